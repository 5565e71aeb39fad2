// veltor-update as a production bench runs it: odd standard streams, signals, a log, several
// units at once. Run as a process against virtual units in this test process.
#include "json_object.h"
#include "updater_process.h"

#include "sim/virtual_unit.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kComplete = "Firware Update complete! Please unplug unit now.";
constexpr int kSlowImageBlocks = 40;

bool Contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// The summary row of a port: its name, padded to the longest name, then its outcome.
bool SummaryRowSays(const std::string& err, const std::string& port, const std::string& outcome) {
    for (const std::string& line : Lines(err)) {
        const std::string row = line.substr(
            line.find_first_not_of(' ') == std::string::npos ? 0 : line.find_first_not_of(' '));
        if (row.starts_with(port + " ")) {
            const std::size_t at = row.find_first_not_of(' ', port.size());
            return at != std::string::npos && row.compare(at, outcome.size(), outcome) == 0;
        }
    }
    return false;
}

// Acknowledgements slow enough that a signal reliably lands mid-transfer.
VirtualUnitOptions SlowUnit() {
    VirtualUnitOptions options;
    options.ackDelay = 150ms;
    return options;
}

// Whether the device's exclusive mark is set, as a later opener would meet it.
bool ExclusiveMarkSet(const std::string& device) {
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    int exclusive = 0;
    const bool asked = fd >= 0 && ::ioctl(fd, TIOCGEXCL, &exclusive) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return !asked || exclusive != 0;
}

struct StreamCase {
    std::string name;
    StreamSetup streams;
    std::optional<int> signal; // sent once the transfer is under way
    int exitCode;
    std::string out; // exact stdout, when captured
};

void PrintTo(const StreamCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class BenchStreamTest : public testing::TestWithParam<StreamCase> {};

// Whatever happens to stdout, stderr or the process, the unit gets only frames, the session
// ends on its own terms and the port is free again at once.
TEST_P(BenchStreamTest, SessionEndsOnItsOwnTermsAndFreesThePort) {
    const StreamCase& testCase = GetParam();
    ScratchDir dir;
    // Only a signal needs a transfer slow enough to land in.
    VirtualUnit unit(testCase.signal ? SlowUnit() : VirtualUnitOptions{});
    const auto image = dir.WriteImage(kSlowImageBlocks * 32);
    // --json makes plenty of output, enough to fill any pipe that is not read.
    UpdaterProcess updater({"flash", "--json", "--port", unit.DevicePath(), image},
                           testCase.streams);
    if (testCase.signal) {
        ASSERT_TRUE(unit.WaitForFrames(4, 10s));
        updater.Signal(*testCase.signal);
    }
    const ProcessResult result = updater.Wait();

    EXPECT_EQ(result.exitCode, testCase.exitCode) << result.err;
    if (testCase.streams.out == StreamMode::FirstLine) {
        EXPECT_TRUE(result.out.starts_with(R"({"event":"image",)")) << result.out;
    }
    const VirtualUnitReport report = unit.Report();
    EXPECT_TRUE(report.errors.empty()) << report.errors.front();
    EXPECT_EQ(report.exitReceived, !testCase.signal);
    EXPECT_FALSE(ExclusiveMarkSet(unit.DevicePath()));
    if (testCase.signal) {
        EXPECT_LT(report.blocks, kSlowImageBlocks);
        if (testCase.streams.err == StreamMode::Captured) {
            EXPECT_TRUE(Contains(result.err, "interrupted")) << result.err;
        }
    } else {
        EXPECT_EQ(report.blocks, kSlowImageBlocks);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BenchStreamTest,
    testing::Values(
        StreamCase{"StdoutClosed", {.out = StreamMode::Closed}, {}, 0, ""},
        StreamCase{"StderrClosed", {.err = StreamMode::Closed}, {}, 0, ""},
        StreamCase{"BothClosed", {StreamMode::Closed, StreamMode::Closed}, {}, 0, ""},
        StreamCase{"FirstLineThenReaderGone", {.out = StreamMode::FirstLine}, {}, 0, ""},
        StreamCase{"StdoutNobodyReads", {.out = StreamMode::Full}, {}, 0, ""},
        StreamCase{"StdoutNobodyReadsThenCtrlC", {.out = StreamMode::Full}, SIGINT, 6, ""},
        StreamCase{"HangUp", {}, SIGHUP, 6, ""},
        StreamCase{"Terminate", {.err = StreamMode::Full}, SIGTERM, 6, ""}),
    [](const testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

TEST(BenchSignalTest, HangUpDuringVersionClosesThePortAndExitsSix) {
    VirtualUnitOptions silent;
    silent.silent = true;
    VirtualUnit unit(silent);
    // The signal comes within the query's full 1000 ms pause.
    UpdaterProcess updater({"version", "--port", unit.DevicePath()}, {}, Pauses::Real);
    ASSERT_TRUE(unit.WaitForFrames(1, 10s));
    updater.Signal(SIGHUP);
    const ProcessResult result = updater.Wait();

    EXPECT_EQ(result.exitCode, 6) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(Contains(result.err, "interrupted")) << result.err;
    EXPECT_FALSE(ExclusiveMarkSet(unit.DevicePath()));
}

TEST(BenchSignalTest, PortCanBeFlashedAgainRightAfterAHangUp) {
    ScratchDir dir;
    VirtualUnit unit(SlowUnit());
    const auto image = dir.WriteImage(kSlowImageBlocks * 32);
    UpdaterProcess stopped({"flash", "--port", unit.DevicePath(), image});
    ASSERT_TRUE(unit.WaitForFrames(4, 10s));
    stopped.Signal(SIGHUP);
    ASSERT_EQ(stopped.Wait().exitCode, 6);
    // The unit may still send the acknowledgement it was delaying when the session stopped; a
    // real unit's late answer would be the same. The port itself is free at once.
    EXPECT_FALSE(ExclusiveMarkSet(unit.DevicePath()));
    std::this_thread::sleep_for(SlowUnit().ackDelay * 2);

    // What is checked is the port, not the transfer: a short image keeps the slow unit's second
    // session short.
    const ProcessResult again =
        RunUpdater({"flash", "--port", unit.DevicePath(), dir.WriteImage(3 * 32, "again.bin")});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(Lines(again.out).back(), kComplete);
}

TEST(BenchLogTest, AppendsEveryEventOfEachRunWhateverStdoutShows) {
    ScratchDir dir;
    VirtualUnit unit;
    const auto image = dir.WriteImage(100);
    const auto log = dir.Path() / "bench.jsonl";

    for (int run = 0; run < 2; ++run) {
        const ProcessResult result = RunUpdater(
            {"flash", "--log", log.string(), "--log-blocks", "--port", unit.DevicePath(), image});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // stdout stays as without --log.
        EXPECT_EQ(Lines(result.out).size(), 8u) << result.out;
        EXPECT_EQ(Lines(result.out).back(), kComplete);
    }

    const auto bytes = ReadBytes(log);
    const auto lines = Lines(std::string(bytes.begin(), bytes.end()));
    ASSERT_EQ(lines.size(), 2u * 13u);
    const std::string portField = R"(,"port":")" + unit.DevicePath() + R"(",)";
    for (const std::string& line : lines) {
        EXPECT_TRUE(line.starts_with(R"({"event":")")) << line;
        EXPECT_TRUE(Contains(line, portField)) << line;
        // "time":"YYYY-MM-DDTHH:MM:SS.mmmZ"
        const std::size_t time = line.find(R"("time":")");
        ASSERT_NE(time, std::string::npos) << line;
        EXPECT_EQ(line.substr(time + 8 + 10, 1), "T") << line;
        EXPECT_EQ(line.substr(time + 8 + 19, 1), ".") << line;
        EXPECT_EQ(line.substr(time + 8 + 23, 2), "Z\"") << line;
    }
    EXPECT_TRUE(Contains(lines.front(),
                         R"("size":100,"blocks":3,"unsentBytes":4,"sha256":)"
                         R"("4eeef5473738c10d164abf7ab08236b72a4155a564ea57d930e1ed6b519c438b"})"))
        << lines.front();
    for (const std::size_t last : {12u, 25u}) {
        EXPECT_TRUE(Contains(lines[last], R"({"event":"result",)")) << lines[last];
        EXPECT_TRUE(Contains(lines[last], R"("outcome":"complete","exitCode":0,"durationMs":)"))
            << lines[last];
        EXPECT_TRUE(lines[last].ends_with(
            R"(,"blocksAcknowledged":3,"retries":0,"unexpectedBytes":0,"logComplete":true})"))
            << lines[last];
    }
}

// The events of one run in the log, parsed, and the run's id that they all carry.
struct LoggedRun {
    std::string run;
    std::vector<std::map<std::string, std::string>> events;
};

// A log's lines grouped by run, in the order the runs wrote them; a line that is not a JSON
// object fails the test.
std::vector<LoggedRun> ReadLoggedRuns(const std::filesystem::path& log) {
    std::vector<LoggedRun> runs;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        auto event = ParseJsonObject(line);
        EXPECT_TRUE(event.has_value()) << line;
        if (!event) {
            continue;
        }
        const std::string run = (*event)["run"];
        if (runs.empty() || runs.back().run != run) {
            runs.push_back({run, {}});
        }
        runs.back().events.push_back(std::move(*event));
    }
    return runs;
}

// A bench record of a 1 MiB image: the image, the session's milestones and the result, not two
// lines per block; with --log-blocks those too. Each run's events carry one id of their own,
// on stdout with --json as in the log.
TEST(BenchLogTest, KeepsTheMilestonesAndOnlyWithLogBlocksEachBlock) {
    constexpr int kBlocks = 32768;
    ScratchDir dir;
    const auto image = dir.WriteImage(std::size_t{kBlocks} * 32);
    const auto log = dir.Path() / "bench.jsonl";
    const std::vector<std::string> milestones = {
        "opening firmware file...", "trying to open programm session...", "Session is Open!",
        "Firware Update sucessfull - rebooting... please wait!", std::string(kComplete)};

    const ProcessResult plain = RunUpdater({"flash", "--simulate", "--log", log.string(), image});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const ProcessResult blocks =
        RunUpdater({"flash", "--simulate", "--json", "--log", log.string(), "--log-blocks", image});
    ASSERT_EQ(blocks.exitCode, 0) << blocks.err;

    const std::vector<LoggedRun> runs = ReadLoggedRuns(log);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_NE(runs[0].run, runs[1].run);
    for (const LoggedRun& run : runs) {
        EXPECT_EQ(run.run.size(), 32u) << run.run;
    }

    std::vector<std::string> plainKinds;
    std::vector<std::string> plainTexts;
    for (const auto& event : runs[0].events) {
        plainKinds.push_back(event.at("event"));
        if (event.at("event") == "status") {
            plainTexts.push_back(event.at("text"));
        }
    }
    EXPECT_EQ(plainKinds, (std::vector<std::string>{"image", "status", "status", "status", "status",
                                                    "status", "result"}));
    EXPECT_EQ(plainTexts, milestones);
    EXPECT_EQ(runs[0].events.back().at("blocksAcknowledged"), std::to_string(kBlocks));

    std::map<std::string, int> blockKinds;
    std::vector<std::string> blockTexts;
    for (const auto& event : runs[1].events) {
        ++blockKinds[event.at("event")];
        if (event.at("event") == "status" && !Contains(event.at("text"), "completed. Upload")) {
            blockTexts.push_back(event.at("text"));
        }
    }
    EXPECT_EQ(blockKinds["progress"], kBlocks);
    EXPECT_EQ(blockKinds["status"], kBlocks + static_cast<int>(milestones.size()));
    EXPECT_EQ(blockTexts, milestones);
    EXPECT_EQ(runs[1].events.size(), 2u * kBlocks + 7u);

    // stdout's events carry the same run id as the log's (a reader that falls behind may miss
    // progress lines there, so they are not counted).
    const std::vector<std::string> out = Lines(blocks.out);
    ASSERT_FALSE(out.empty());
    for (const std::string& line : out) {
        const auto event = ParseJsonObject(line);
        ASSERT_TRUE(event.has_value()) << line;
        ASSERT_EQ(event->at("run"), runs[1].run) << line;
    }
}

TEST(BenchLogTest, ALogThatCannotBeOpenedIsAUsageError) {
    ScratchDir dir;
    const ProcessResult result =
        RunUpdater({"flash", "--log", (dir.Path() / "no/such/dir.log").string(), "--simulate",
                    dir.WriteImage(64)});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(Contains(result.err, "cannot open")) << result.err;
}

TEST(BenchSeveralUnitsTest, OneSessionPerPortAtOnceWithTheFirstFailureAsExitCode) {
    ScratchDir dir;
    VirtualUnit first;
    VirtualUnitOptions refusing;
    refusing.rejectBlock = 1;
    VirtualUnit second(refusing);
    VirtualUnit third;
    const auto image = dir.WriteImage(100);
    const std::vector<VirtualUnit*> units = {&first, &second, &third};

    const ProcessResult result =
        RunUpdater({"flash", "--port", first.DevicePath(), "--port", second.DevicePath(), "--port",
                    third.DevicePath(), image});

    EXPECT_EQ(result.exitCode, 5) << result.err;
    auto wholeBlocks = ReadBytes(image);
    wholeBlocks.resize(96);
    for (VirtualUnit* unit : units) {
        const std::string prefix = unit->DevicePath() + ": ";
        std::vector<std::string> own;
        for (const std::string& line : Lines(result.out)) {
            if (line.starts_with(prefix)) {
                own.push_back(line.substr(prefix.size()));
            }
        }
        ASSERT_FALSE(own.empty()) << result.out;
        EXPECT_EQ(own.front(), "opening firmware file...");
        if (unit == &second) {
            EXPECT_EQ(own.back(), "ERROR: Invalid response: 127. Stopping update!");
            EXPECT_TRUE(SummaryRowSays(result.err, unit->DevicePath(), "refused")) << result.err;
        } else {
            EXPECT_EQ(own.back(), kComplete);
            EXPECT_EQ(unit->Report().image, wholeBlocks);
            EXPECT_TRUE(SummaryRowSays(result.err, unit->DevicePath(), "complete")) << result.err;
        }
    }
    EXPECT_EQ(Lines(result.out).size(), 8u + 8u + 5u) << result.out;
    EXPECT_TRUE(Contains(result.err, "veltor-update: 3 units, 1 failed\n")) << result.err;
    EXPECT_TRUE(Contains(result.err, "FAILED, exit 5")) << result.err;
}

// A production bench drives sixteen units at once: two fail in different ways (one refuses a
// block, one's cable is pulled), and the other fourteen are flashed whole all the same. The
// summary has a row per unit, the exit code is the first failure's, and the log holds valid
// JSON lines, each port's in order from its image event to its result.
TEST(BenchSeveralUnitsTest, SixteenUnitsAtOnceWithTwoFailingInTheirOwnWays) {
    constexpr std::size_t kUnits = 16;
    constexpr std::size_t kRefusing = 4;
    constexpr std::size_t kPulled = 11;
    ScratchDir dir;
    std::vector<std::unique_ptr<VirtualUnit>> units;
    for (std::size_t i = 0; i < kUnits; ++i) {
        VirtualUnitOptions options;
        if (i == kRefusing) {
            options.rejectBlock = 1;
        } else if (i == kPulled) {
            options.vanishAfterBlock = 1;
        }
        units.push_back(std::make_unique<VirtualUnit>(options));
    }
    const auto image = dir.WriteImage(100);
    const std::string log = (dir.Path() / "bench.log").string();
    std::vector<std::string> args = {"flash", "--log", log};
    for (const auto& unit : units) {
        args.insert(args.end(), {"--port", unit->DevicePath()});
    }
    args.push_back(image.string());

    const ProcessResult result = RunUpdater(args);

    EXPECT_EQ(result.exitCode, 5) << result.err;
    EXPECT_TRUE(Contains(result.err, "veltor-update: 16 units, 2 failed\n")) << result.err;
    auto wholeBlocks = ReadBytes(image);
    wholeBlocks.resize(96);
    for (std::size_t i = 0; i < kUnits; ++i) {
        const std::string port = units[i]->DevicePath();
        SCOPED_TRACE(port);
        const std::string outcome = i == kRefusing ? "refused"
                                    : i == kPulled ? "no-connection"
                                                   : "complete";
        EXPECT_TRUE(SummaryRowSays(result.err, port, outcome)) << result.err;
        if (outcome == "complete") {
            EXPECT_EQ(units[i]->Report().image, wholeBlocks);
        }
    }

    std::ifstream logFile(log);
    std::map<std::string, std::vector<std::string>> eventsPerPort;
    for (std::string line; std::getline(logFile, line);) {
        ASSERT_TRUE(line.starts_with(R"({"event":")") && line.ends_with("}")) << line;
        const std::size_t portAt = line.find(R"("port":")");
        ASSERT_NE(portAt, std::string::npos) << line;
        const std::size_t portStart = portAt + 8;
        const std::string port = line.substr(portStart, line.find('"', portStart) - portStart);
        const std::size_t nameStart = 10;
        eventsPerPort[port].push_back(
            line.substr(nameStart, line.find('"', nameStart) - nameStart));
    }
    ASSERT_EQ(eventsPerPort.size(), kUnits);
    for (const auto& [port, events] : eventsPerPort) {
        SCOPED_TRACE(port);
        EXPECT_EQ(events.front(), "image");
        EXPECT_EQ(events.back(), "result");
        EXPECT_EQ(std::count(events.begin(), events.end(), "result"), 1);
    }
}

// Ctrl-C in the middle of sixteen transfers stops every session after its current step: none
// reaches the transfer exit, and every port is released, its exclusive mark cleared.
TEST(BenchSeveralUnitsTest, CtrlCStopsSixteenUnitsAndReleasesEveryPort) {
    constexpr std::size_t kUnits = 16;
    ScratchDir dir;
    VirtualUnitOptions slow;
    slow.ackDelay = std::chrono::milliseconds(50);
    std::vector<std::unique_ptr<VirtualUnit>> units;
    std::vector<std::string> args = {"flash"};
    for (std::size_t i = 0; i < kUnits; ++i) {
        units.push_back(std::make_unique<VirtualUnit>(slow));
        args.insert(args.end(), {"--port", units.back()->DevicePath()});
    }
    args.push_back(dir.WriteImage(kSlowImageBlocks * 32).string());

    UpdaterProcess updater(args);
    for (const auto& unit : units) {
        ASSERT_TRUE(unit->WaitForFrames(3, std::chrono::seconds(20)));
    }
    const auto interruptedAt = std::chrono::steady_clock::now();
    updater.Signal(SIGINT);
    const ProcessResult result = updater.Wait();

    EXPECT_EQ(result.exitCode, 6) << result.err;
    // One step is at most a block's answer time-out and a retry pause.
    EXPECT_LT(std::chrono::steady_clock::now() - interruptedAt, std::chrono::seconds(5));
    for (const auto& unit : units) {
        SCOPED_TRACE(unit->DevicePath());
        EXPECT_FALSE(unit->Report().exitReceived);
        EXPECT_FALSE(ExclusiveMarkSet(unit->DevicePath()));
        EXPECT_TRUE(SummaryRowSays(result.err, unit->DevicePath(), "stopped")) << result.err;
    }
}

} // namespace
