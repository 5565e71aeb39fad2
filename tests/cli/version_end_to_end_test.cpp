// veltor-update version, run as a process against a virtual unit in this test process.
#include "json_object.h"
#include "updater_process.h"

#include "sim/virtual_unit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>

namespace {

// Runs the version command against simulated units and checks the exit code, the text or JSON
// printed and the reason given for a failure. The table of VersionCase rows gives each run one
// unit, and cuts the parts that vary out of the JSON so that the rest can be compared whole.
// VersionSeveralPortsTest keeps three units and hands their ports over through Args in the order
// of units, so an index there is also a place in the --port order. The units are served from this
// process while the updater is a child, so they must live until the run ends; Report() then tells
// how many requests arrived.
struct VersionCase {
    std::string name;
    int identificationAnswerLength;
    bool json;
    int exitCode;
    std::string out;
    std::string firstErrLine;
};

// googletest finds this by argument-dependent lookup and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const VersionCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class VersionEndToEndTest : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionEndToEndTest, PrintsTheVersionOrTheFailure) {
    const VersionCase& testCase = GetParam();
    VirtualUnitOptions options;
    options.identificationAnswerLength = testCase.identificationAnswerLength;
    VirtualUnit unit(options);
    std::vector<std::string> args = {"version", "--port", unit.DevicePath()};
    if (testCase.json) {
        args.push_back("--json");
    }

    const ProcessResult result = RunUpdater(args);

    EXPECT_EQ(result.exitCode, testCase.exitCode) << result.err;
    // JSON events carry the time, the port and the run's id after their name.
    const std::string stamp = R"("time":")";
    std::string out = result.out;
    // Text output has no stamp and is compared as it is. In JSON the time takes 24 characters and
    // the run's id 32, both skipped by length, while the port between them is checked. Erasing up
    // to the comma after the id turns {"event":"version","time":...,"run":"...","sw":... into
    // {"event":"version","sw":...
    if (const std::size_t time = out.find(stamp); time != std::string::npos) {
        const std::string port = R"(","port":")" + unit.DevicePath() + R"(","run":")";
        EXPECT_EQ(out.substr(time + stamp.size() + 24, port.size()), port) << out;
        EXPECT_EQ(out.substr(time + stamp.size() + 24 + port.size() + 32, 2), "\",") << out;
        out.erase(time, stamp.size() + 24 + port.size() + 32 + 2);
    }
    EXPECT_EQ(out, testCase.out);
    const auto errLines = Lines(result.err);
    // front() on an empty vector is undefined, so an empty stderr is compared as an empty string.
    EXPECT_EQ(errLines.empty() ? "" : errLines.front(), testCase.firstErrLine);
    // Exactly one request, for the short answers too: the updater does not ask again.
    EXPECT_EQ(unit.Report().identificationRequests, 1);
}

// The unit's nine version bytes are 1 to 9 here, read in threes: message catalogue 1 2 3, software
// 4 5 6, OS 7 8 9. Text pads only the OS numbers to two digits. The newline is a literal of its
// own because a raw string would keep the backslash.
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionEndToEndTest,
    testing::Values(
        VersionCase{"Text", 15, false, 0,
                    "Received Version Data:\n\nSW:\t4.5.6\nMSGCat:\t1.2.3\nOS:\t07.08.09\n", ""},
        VersionCase{"Json", 15, true, 0,
                    R"({"event":"version","sw":[4,5,6],"msgcat":[1,2,3],"os":[7,8,9]})"
                    "\n",
                    ""},
        VersionCase{"ShortAnswer", 14, false, 5, "", "Cannot read version info!"},
        VersionCase{"ShortAnswerJson", 14, true, 5,
                    R"({"event":"error","text":"Cannot read version info!",)"
                    R"("reason":"the unit's answer had 14 bytes, not 15"})"
                    "\n",
                    "Cannot read version info!"}),
    [](const testing::TestParamInfo<VersionCase>& info) { return info.param.name; });

TEST(VersionEndToEndTest, MissingPortFailsWithTheReason) {
    const ProcessResult result = RunUpdater({"version", "--port", "/dev/ttyNOSUCHPORT7"});

    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(Lines(result.err).front(), "Cannot read version info!");
    EXPECT_NE(result.err.find("no port /dev/ttyNOSUCHPORT7"), std::string::npos) << result.err;
}

// With several ports the reason's first line names its port; the hint under it reads as it does
// for flash, indented and without the port before the indent.
TEST(VersionEndToEndTest, MissingPortsGiveTheirHintsAsFlashDoes) {
    const ProcessResult result =
        RunUpdater({"version", "--port", "/dev/ttyNOSUCHPORT7", "--port", "/dev/ttyNOSUCHPORT8"});

    EXPECT_EQ(result.exitCode, 3);
    const std::vector<std::string> lines = Lines(result.err);
    for (const std::string port : {"/dev/ttyNOSUCHPORT7", "/dev/ttyNOSUCHPORT8"}) {
        // Matches a whole line: the program's name, the port as a label, then the reason, which
        // names the port again.
        EXPECT_NE(std::ranges::find(lines, "veltor-update: " + port + ": no port " + port + "."),
                  lines.end())
            << result.err;
    }
    // Counts whole lines, so the hint must start with its indent and carry no port label, once for
    // each of the two ports.
    EXPECT_EQ(std::ranges::count(lines, "  List the ports that can be opened with: veltor-update "
                                        "ports"),
              2)
        << result.err;
}

TEST(VersionEndToEndTest, TraceDecodesRequestAndAnswer) {
    const ProcessResult result = RunUpdater({"version", "--simulate", "--trace"});

    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The last byte is the low byte of the sum of those before it: 82 + 77 + F1 + 1A + 9F is 2A3
    // in hex, hence A3.
    EXPECT_NE(result.err.find("TX 82 77 F1 1A 9F A3 | identification request\n"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find(" 01 02 03 04 05 06 07 08 09 "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("answer code 0x5A (identification answer)\n"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("] port closed\n"), std::string::npos) << result.err;
}

// Three units on a bench: the first and the third answer with their versions, the second with
// a short answer.
class VersionSeveralPortsTest : public testing::Test {
  protected:
    VersionSeveralPortsTest() {
        VirtualUnitOptions first;
        VirtualUnitOptions second;
        second.identificationAnswerLength = 14;
        VirtualUnitOptions third;
        // A different number for each group of three, so that groups read in the wrong order would
        // show.
        third.versionBytes = {2, 2, 2, 3, 3, 3, 4, 4, 4};
        for (const VirtualUnitOptions& options : {first, second, third}) {
            // Held by pointer, so the vector can grow without moving a unit that is already
            // serving.
            units.push_back(std::make_unique<VirtualUnit>(options));
        }
    }

    // Works on its own copy of args and appends the ports in the order of units, which decides
    // whose failure becomes the exit code.
    std::vector<std::string> Args(std::vector<std::string> args) const {
        for (const auto& unit : units) {
            args.insert(args.end(), {"--port", unit->DevicePath()});
        }
        return args;
    }

    std::vector<std::unique_ptr<VirtualUnit>> units;
};

// The milliseconds since midnight of an event's "time" (UTC, "YYYY-MM-DDTHH:MM:SS.mmmZ").
long long MillisecondOfDay(const std::string& time) {
    // Offsets count from the start of the date, so hours begin at 11. A time of 01:02:03.004 gives
    // ((1 * 60 + 2) * 60 + 3) * 1000 + 4 = 3723004.
    const auto field = [&time](std::size_t at, std::size_t length) {
        return std::stoll(time.substr(at, length));
    };
    return ((field(11, 2) * 60 + field(14, 2)) * 60 + field(17, 2)) * 1000 + field(20, 3);
}

// Each query pauses 1 s after sending its request: one after another, the answers would come
// at least 1 s apart. Asked at once, they come together, however long the run took to start.
TEST_F(VersionSeveralPortsTest, AsksEveryPortAtOnceAndAnswersForEach) {
    // The pauses must be real: only the full second between answers given in turn lets the 500 ms
    // limit below tell the two ways of asking apart.
    const ProcessResult result = RunUpdater(Args({"version", "--json"}), {}, Pauses::Real);

    // The second port's failure is the exit code, as the first in --port order that failed.
    EXPECT_EQ(result.exitCode, 5) << result.err;
    std::map<std::string, std::map<std::string, std::string>> perPort;
    std::string run;
    std::vector<long long> answeredAt;
    for (const std::string& line : Lines(result.out)) {
        const auto event = ParseJsonObject(line);
        ASSERT_TRUE(event.has_value()) << line;
        // The first event sets the id that the later ones must share.
        run = run.empty() ? event->at("run") : run;
        EXPECT_EQ(event->at("run"), run) << line;
        // Keyed by port because the order in which the answers come is not fixed.
        perPort[event->at("port")] = *event;
        answeredAt.push_back(MillisecondOfDay(event->at("time")));
    }
    // An assertion, since the lines below dereference the largest and smallest time and would have
    // nothing to point at if no event had come.
    ASSERT_EQ(perPort.size(), 3u) << result.out;
    // Answers on both sides of midnight are close across it.
    constexpr long long kDay = 24LL * 60 * 60 * 1000;
    const long long apart =
        *std::ranges::max_element(answeredAt) - *std::ranges::min_element(answeredAt);
    // For 23:59:59.900 and 00:00:00.100 the times are 86399900 and 100, so apart is 86399800. That
    // is over half a day, and the spread becomes 86400000 - 86399800 = 200 ms.
    const long long spread = apart > kDay / 2 ? kDay - apart : apart;
    EXPECT_LT(spread, 500) << "the answers came " << spread << " ms apart: " << result.out;
    const auto& first = perPort[units[0]->DevicePath()];
    EXPECT_EQ(first.at("event"), "version");
    EXPECT_EQ(first.at("sw"), "[4,5,6]");
    const auto& second = perPort[units[1]->DevicePath()];
    EXPECT_EQ(second.at("event"), "error");
    EXPECT_EQ(second.at("reason"), "the unit's answer had 14 bytes, not 15");
    const auto& third = perPort[units[2]->DevicePath()];
    EXPECT_EQ(third.at("event"), "version");
    EXPECT_EQ(third.at("sw"), "[3,3,3]");
    EXPECT_EQ(third.at("os"), "[4,4,4]");
    for (const auto& unit : units) {
        EXPECT_EQ(unit->Report().identificationRequests, 1);
    }
}

TEST_F(VersionSeveralPortsTest, TextLinesStartWithTheirPort) {
    const ProcessResult result = RunUpdater(Args({"version"}));

    EXPECT_EQ(result.exitCode, 5) << result.err;
    const std::string first = units[0]->DevicePath() + ": ";
    const std::string second = units[1]->DevicePath() + ": ";
    const std::string third = units[2]->DevicePath() + ": ";
    for (const std::string& expected :
         {first + "Received Version Data:\n", first + "SW:\t4.5.6\n", first + "OS:\t07.08.09\n",
          third + "Received Version Data:\n", third + "SW:\t3.3.3\n", third + "OS:\t04.04.04\n"}) {
        EXPECT_NE(result.out.find(expected), std::string::npos) << expected << result.out;
    }
    // The failed port leaves no line on stdout; its label is found on stderr alone.
    EXPECT_EQ(result.out.find(second), std::string::npos) << result.out;
    // Searched as one string, so the two lines must follow each other directly, both with the
    // label and the reason indented after it.
    EXPECT_NE(result.err.find(second + "Cannot read version info!\n" + second +
                              "  the unit's answer had 14 bytes, not 15\n"),
              std::string::npos)
        << result.err;
}

} // namespace
