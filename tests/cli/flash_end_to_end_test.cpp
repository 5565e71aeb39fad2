// veltor-update flash, run as a process against a virtual unit in this test process.
#include "json_object.h"
#include "updater_process.h"

#include "res/tool_version.h"
#include "sim/virtual_unit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

namespace {

using namespace std::chrono_literals;
using TextLines = std::vector<std::string>;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The event with its "time", "port" and "run" fields taken out, once their shape is checked.
std::string WithoutTimePortAndRun(const std::string& line) {
    // The offsets count characters. The opening of the time field takes 9, its value 24 and the
    // closing quote 1, which is the 8 + 2 + 24 that must lead to the port field. The opening of
    // the run field takes 8 and its value 32, so the closing quote stands at run + 40. The run
    // must follow the port's closing quote directly.
    const std::size_t time = line.find(R"(,"time":")");
    const std::size_t port = line.find(R"(,"port":")");
    const std::size_t portEnd = line.find('"', port + 9);
    const std::size_t run = line.find(R"(,"run":")");
    if (time == std::string::npos || port != time + 8 + 2 + 24 || portEnd == std::string::npos ||
        run != portEnd + 1 || line.compare(run + 8 + 32, 1, "\"") != 0) {
        // Returned rather than asserted, so the caller's comparison fails and prints the offending
        // line.
        return "malformed: " + line;
    }
    // Joins what stands before the time to what follows the run: a status event shrinks to
    // {"event":"status","text":"..."}, which can be compared whole.
    return line.substr(0, time) + line.substr(run + 8 + 32 + 1);
}

std::string DurationOf(const std::string& event) {
    // 13 is the length of the field name with its quotes and colon. The event must contain the
    // field with a comma after the number; the digits up to that comma are returned.
    const std::size_t at = event.find(R"("durationMs":)") + 13;
    return event.substr(at, event.find(',', at) - at);
}

// The one flash through the program that keeps the pauses as shipped: 1000 ms after the
// open-session request, 1000 ms after the transfer-exit request and 3000 ms for the reboot.
TEST(FlashEndToEndTest, FullUpdatePrintsEveryStatusAndNothingElseAndTakesItsPauses) {
    ScratchDir dir;
    VirtualUnit unit;
    const auto image = dir.WriteImage(100);

    const auto startedAt = std::chrono::steady_clock::now();
    const ProcessResult result =
        RunUpdater({"flash", "--port", unit.DevicePath(), image}, {}, Pauses::Real);
    const auto took = std::chrono::steady_clock::now() - startedAt;

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_GE(took, 5s);
    EXPECT_EQ(Lines(result.out), (TextLines{
                                     "opening firmware file...",
                                     "trying to open programm session...",
                                     "Session is Open!",
                                     "33% completed. Upload frame No. 1",
                                     "66% completed. Upload frame No. 2",
                                     "100% completed. Upload frame No. 3",
                                     "Firware Update sucessfull - rebooting... please wait!",
                                     "Firware Update complete! Please unplug unit now.",
                                 }));
    // The only line on stderr names the image before the session: its size, what will not be
    // sent, and the SHA-256 of the whole file (as sha256sum gives it).
    EXPECT_EQ(result.err, "veltor-update: image " + image.string() +
                              ": 100 bytes, 3 blocks of 32 bytes; 4 bytes at the end are not a "
                              "whole block and will not be sent; SHA-256 "
                              "4eeef5473738c10d164abf7ab08236b72a4155a564ea57d930e1ed6b519c438b\n");
    auto wholeBlocks = ReadBytes(image);
    wholeBlocks.resize(96);
    const VirtualUnitReport report = unit.Report();
    EXPECT_EQ(report.image, wholeBlocks);
    EXPECT_TRUE(report.errors.empty());
}

TEST(FlashEndToEndTest, JsonWithSimulatedUnitReportsEventsAndTheImageCheck) {
    ScratchDir dir;
    const auto image = dir.WriteImage(64 + 5);

    const ProcessResult result = RunUpdater({"flash", "--simulate", "--json", image});

    EXPECT_EQ(result.exitCode, 0) << result.err;
    TextLines events;
    for (const std::string& line : Lines(result.out)) {
        events.push_back(WithoutTimePortAndRun(line));
    }
    ASSERT_EQ(events.size(), 11u) << result.out;
    const std::string toolVersion = R"("toolVersion":")" + std::string(ToolVersion()) + R"(",)";
    EXPECT_TRUE(events.front().starts_with(R"({"event":"image",)" + toolVersion + R"("path":")"))
        << events.front();
    EXPECT_EQ(events.back(), R"({"event":"result",)" + toolVersion +
                                 R"("outcome":"complete","exitCode":0,"durationMs":)" +
                                 DurationOf(events.back()) +
                                 R"(,"blocksAcknowledged":2,"retries":0,"unexpectedBytes":0})");
    EXPECT_EQ(
        TextLines(events.begin() + 1, events.end() - 1),
        (TextLines{
            R"({"event":"status","text":"opening firmware file..."})",
            R"({"event":"status","text":"trying to open programm session..."})",
            R"({"event":"status","text":"Session is Open!"})",
            R"({"event":"status","text":"50% completed. Upload frame No. 1"})",
            R"({"event":"progress","percent":50})",
            R"({"event":"status","text":"100% completed. Upload frame No. 2"})",
            R"({"event":"progress","percent":100})",
            R"({"event":"status","text":"Firware Update sucessfull - rebooting... please wait!"})",
            R"({"event":"status","text":"Firware Update complete! Please unplug unit now."})",
        }));
    EXPECT_TRUE(Contains(result.err, "2 blocks of 32 bytes; 5 bytes at the end are not a whole "
                                     "block and will not be sent; SHA-256 "))
        << result.err;
    EXPECT_TRUE(result.err.ends_with("veltor-update: virtual unit received 2 blocks intact\n"))
        << result.err;
}

// A file name in another encoding than UTF-8 (here Latin-1 "ä" and a stray byte) still gives
// valid JSON on stdout and in the log: the bytes that are not UTF-8 become U+FFFD.
TEST(FlashEndToEndTest, FileNameThatIsNotUtf8GivesValidJson) {
    ScratchDir dir;
    const auto image = dir.WriteImage(64, "fw-\xE4-\xFF.bin");
    const auto log = dir.Path() / "bench.jsonl";

    const ProcessResult result =
        RunUpdater({"flash", "--simulate", "--json", "--log", log.string(), image});

    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto logBytes = ReadBytes(log);
    for (const std::string& stream : {result.out, std::string(logBytes.begin(), logBytes.end())}) {
        const TextLines lines = Lines(stream);
        ASSERT_FALSE(lines.empty());
        for (const std::string& line : lines) {
            EXPECT_TRUE(ParseJsonObject(line).has_value()) << line;
        }
        const auto imageEvent = ParseJsonObject(lines.front());
        ASSERT_TRUE(imageEvent.has_value()) << lines.front();
        EXPECT_EQ(imageEvent->at("event"), "image");
        EXPECT_TRUE(imageEvent->at("path").ends_with("fw-\xEF\xBF\xBD-\xEF\xBF\xBD.bin"))
            << imageEvent->at("path");
    }
}

// An image of whole blocks only: nothing is left over to warn about.
TEST(FlashEndToEndTest, ImageOfWholeBlocksSaysEveryByteIsSent) {
    ScratchDir dir;
    const ProcessResult result = RunUpdater({"flash", "--simulate", dir.WriteImage(64)});

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(Contains(result.err, ": 64 bytes, 2 blocks of 32 bytes; every byte will be sent; "
                                     "SHA-256 "))
        << result.err;
    EXPECT_FALSE(Contains(result.err, "0 bytes at the end")) << result.err;
}

TEST(FlashEndToEndTest, MissingPortExitsThreeWithOnlyThePortText) {
    ScratchDir dir;
    const ProcessResult result =
        RunUpdater({"flash", "--port", "/dev/ttyNOSUCHPORT7", dir.WriteImage(64)});

    EXPECT_EQ(result.exitCode, 3);
    // Compared whole, so not even the line about opening the firmware file may come before the
    // port text.
    EXPECT_EQ(result.out, "ERROR opening COM port!\n");
    EXPECT_TRUE(Contains(result.err, "no port /dev/ttyNOSUCHPORT7")) << result.err;
    EXPECT_TRUE(Contains(result.err, "veltor-update ports")) << result.err;
}

TEST(FlashEndToEndTest, BarePortNameMeansTheDeviceUnderDev) {
    ScratchDir dir;
    // The name is passed without a directory, and the message must show it with /dev/ in front.
    const ProcessResult result =
        RunUpdater({"flash", "--port", "ttyNOSUCHPORT7", dir.WriteImage(64)});

    EXPECT_EQ(result.exitCode, 3);
    EXPECT_TRUE(Contains(result.err, "no port /dev/ttyNOSUCHPORT7")) << result.err;
}

// A case pairs a unit's behaviour and an image size with the last status line and the exit code
// they must lead to.
struct FailedSessionCase {
    std::string name;
    VirtualUnitOptions unit;
    std::size_t imageSize; // 0: no file at all
    std::string lastStatus;
    int exitCode;
};

void PrintTo(const FailedSessionCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class FlashFailureTest : public testing::TestWithParam<FailedSessionCase> {};

TEST_P(FlashFailureTest, EndsWithTheSessionsTextAndItsCode) {
    const FailedSessionCase& testCase = GetParam();
    ScratchDir dir;
    VirtualUnit unit(testCase.unit);
    const std::filesystem::path image =
        testCase.imageSize > 0 ? dir.WriteImage(testCase.imageSize) : dir.Path() / "missing.bin";

    const ProcessResult result = RunUpdater({"flash", "--port", unit.DevicePath(), image});

    EXPECT_EQ(result.exitCode, testCase.exitCode) << result.err;
    const auto lines = Lines(result.out);
    ASSERT_FALSE(lines.empty());
    // Only the last line is compared, since the lines before it depend on how far the session got.
    EXPECT_EQ(lines.back(), testCase.lastStatus);
    // The exclamation mark matters: block lines say "completed." and may appear in a failed run,
    // while "complete!" stands only in the final success text.
    EXPECT_FALSE(Contains(result.out, "complete!"));
}

VirtualUnitOptions WrongOpenAnswer() {
    VirtualUnitOptions options;
    options.wrongOpenAnswer = true;
    return options;
}

VirtualUnitOptions RejectsBlock(std::uint16_t block) {
    VirtualUnitOptions options;
    options.rejectBlock = block;
    return options;
}

VirtualUnitOptions RefusesExit() {
    VirtualUnitOptions options;
    options.exitAnswerCode = 0x7F;
    return options;
}

// 2097152 bytes is 2 * 1024 * 1024, and as the text says "or more", it is the smallest size
// refused. The rejected block shows its answer in decimal: 127 is 0x7F. ExitRefused fails only
// after its two blocks of 32 bytes have been transferred.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlashFailureTest,
    testing::Values(
        FailedSessionCase{"FileMissing", {}, 0, "ERROR opening firmware file!", 4},
        FailedSessionCase{"FileTooLarge",
                          {},
                          2'097'152,
                          "ERROR: firmware file too large (2097152 bytes or more)! Update not "
                          "started.",
                          4},
        FailedSessionCase{"WrongOpenAnswer", WrongOpenAnswer(), 96,
                          "Communication Error! Wrong response on open session. RXB: 5", 5},
        FailedSessionCase{"BlockRejected", RejectsBlock(1), 96,
                          "ERROR: Invalid response: 127. Stopping update!", 5},
        FailedSessionCase{"ExitRefused", RefusesExit(), 64,
                          "Update failed! Please switch off and on ignition and try again!", 5}),
    [](const testing::TestParamInfo<FailedSessionCase>& info) { return info.param.name; });

TEST(FlashEndToEndTest, InterruptStopsBetweenFramesClosesThePortAndExitsSix) {
    ScratchDir dir;
    VirtualUnitOptions slowUnit;
    slowUnit.ackDelay = 150ms; // well inside the 215 ms a block answer may take
    VirtualUnit unit(slowUnit);
    // 40 blocks at 150 ms each take about 6 s, so after the first three there is ample time for
    // the signal to arrive during the transfer.
    const auto image = dir.WriteImage(40 * 32);

    UpdaterProcess updater({"flash", "--trace", "--port", unit.DevicePath(), image});
    // The open-session request and three blocks: the session is mid-transfer.
    ASSERT_TRUE(unit.WaitForFrames(4, 10s));
    // Sent only once the frames have arrived; a signal that came earlier would test the start of
    // the program instead of a running transfer.
    updater.Signal(SIGINT);
    const ProcessResult result = updater.Wait();

    EXPECT_EQ(result.exitCode, 6) << result.err;
    // Both success texts begin with these words, so neither the reboot nor the completion may be
    // announced.
    EXPECT_FALSE(Contains(result.out, "Firware Update"));
    // The end sequence ran: the trace shows the port closed, then the tool's own message.
    EXPECT_TRUE(Contains(result.err, "] port closed\n")) << result.err;
    EXPECT_TRUE(Contains(result.err, "interrupted")) << result.err;
    const VirtualUnitReport report = unit.Report();
    // GoogleTest evaluates the streamed message only when the check fails, so front() is not
    // called on an empty list.
    EXPECT_TRUE(report.errors.empty()) << report.errors.front();
    // Fewer than 40 blocks and no exit request show that the updater broke off the transfer and
    // did not try to finish it, while the empty error list above shows that the unit objected to
    // nothing it received.
    EXPECT_LT(report.blocks, 40);
    EXPECT_FALSE(report.exitReceived);
}

} // namespace
