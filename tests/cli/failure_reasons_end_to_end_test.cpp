// Why a flash failed, as veltor-update tells it: the exit code, the reason on stderr beside the
// status texts, and the same reason in the JSON events of --log.
#include "updater_process.h"

#include "support/image_kinds.h"

#include "sim/virtual_unit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A file that cannot be opened gives an empty string, so a log that was never written fails the
// searches that follow instead of stopping the test here.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One way to fail: unit, image and portMissing set it up, and the last three members say what the
// process must report.
struct ReasonCase {
    const char* name;
    // Changes the default options before the unit is built; an empty lambda leaves them as they
    // are.
    std::function<void(VirtualUnitOptions&)> unit;
    ImageKind image;
    bool portMissing;
    int exitCode;
    std::string onStderr; // a part of stderr: the reason
    std::string inLog;    // a part of the --log events
};

void PrintTo(const ReasonCase& c, std::ostream* out) {
    *out << c.name;
}

// Used for both the stderr and the log expectation of PulledCable, so the two must carry the same
// words.
const std::string kLost = "the port went away: the adapter was unplugged";

class FailureReasonsEndToEnd : public testing::TestWithParam<ReasonCase> {};

TEST_P(FailureReasonsEndToEnd, TheReasonReachesStderrAndTheLog) {
    const ReasonCase& c = GetParam();
    VirtualUnitOptions options;
    // Has to come before the unit is constructed, because the options are handed to its
    // constructor.
    c.unit(options);
    VirtualUnit unit(options);
    ScratchDir dir;
    const auto image = MakeImage(dir, c.image);
    const auto log = dir.Path() / "bench.jsonl";
    // The virtual unit exists in this case too, but the tool gets a path in the scratch directory
    // where the test creates no device.
    const std::string port = c.portMissing ? (dir.Path() / "ttyGONE").string() : unit.DevicePath();

    const ProcessResult result =
        RunUpdater({"flash", "--port", port, "--log", log.string(), image.string()});

    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    EXPECT_TRUE(Contains(result.err, c.onStderr)) << result.err;
    // Read only after RunUpdater has returned the exit code, when the process has ended and writes
    // no more events.
    const std::string events = ReadText(log);
    EXPECT_TRUE(Contains(events, c.inLog)) << events;
    // Each case must end with a result event in the log, also those that fail on the file or the
    // port before a transfer.
    EXPECT_TRUE(Contains(events, R"("event":"result")")) << events;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailureReasonsEndToEnd,
    testing::Values(
        // Ends at once, without counting down retries on a port that cannot come back.
        ReasonCase{"PulledCable", [](auto& o) { o.vanishAfterBlock = 1; }, ImageKind::ThreeBlocks,
                   false, 5, "  " + kLost,
                   R"("outcome":"no-connection","reason":")" + kLost +
                       R"(","exitCode":5,)"
                       R"("durationMs":)"},
        ReasonCase{"RefusedBlock",
                   [](auto& o) {
                       o.refuse = RefusedRequest::Block;
                       o.refusedBlock = 1;
                       o.refusalReason = 0x72;
                   },
                   ImageKind::ThreeBlocks, false, 5,
                   "  unit refused service 0x36: reason 0x72 generalProgrammingFailure",
                   R"("refusal":"unit refused service 0x36: reason 0x72 )"
                   R"(generalProgrammingFailure")"},
        // The unit's refusal of the transfer exit (83 F1 77 7F 37 72 13) with one bit flipped
        // on the wire: 7F became 77, the acceptance's code. A transmission error, not success.
        ReasonCase{"RefusedTransferExitWithAFlippedBit",
                   [](auto& o) { o.exitAnswerBytes = {0x83, 0xF1, 0x77, 0x77, 0x37, 0x72, 0x13}; },
                   ImageKind::ThreeBlocks, false, 5, "  the answer's checksum is wrong",
                   R"("outcome":"failed","reason":"the answer's checksum is wrong")"},
        ReasonCase{"AcknowledgementFromOtherAddresses",
                   [](auto& o) {
                       o.blockAnswerBytes = {0x81, 0x00, 0x00, 0x76, 0xF7};
                   },
                   ImageKind::ThreeBlocks, false, 5,
                   "  the answer did not come from the unit's addresses",
                   R"("outcome":"refused","reason":"the answer did not come from the unit's )"
                   R"(addresses")"},
        // Asks for more time every 100 ms for ever: followed up to the bound, then given up.
        ReasonCase{"UnitKeepsAskingForMoreTime",
                   [](auto& o) {
                       o.pendingBlock = 1;
                       o.pendingTimes = 1'000'000;
                       o.pendingFor = std::chrono::milliseconds(100);
                   },
                   ImageKind::ThreeBlocks, false, 5, "  the unit kept asking for more time",
                   R"("outcome":"no-connection","reason":"the unit kept asking for more time")"},
        ReasonCase{"PortMissing", [](auto&) {}, ImageKind::ThreeBlocks, true, 3, "no port ",
                   R"("outcome":"port-error","reason":"No such file or directory")"},
        ReasonCase{"FileMissing", [](auto&) {}, ImageKind::Missing, false, 4,
                   "image.bin does not exist.", R"("event":"detail")"},
        ReasonCase{"FileIsAPipe", [](auto&) {}, ImageKind::Fifo, false, 4,
                   "image.bin is not a regular file", R"("reason":"not a regular file")"},
        ReasonCase{"FileTooSmall", [](auto&) {}, ImageKind::TooSmall, false, 4,
                   "has 31 bytes, less than one block of 32 bytes",
                   R"("reason":"shorter than one 32-byte block")"}),
    [](const auto& info) { return std::string(info.param.name); });

// The pulled cable ends the session without a single retry: the tally says so.
TEST(FailureReasonsEndToEnd, APulledCableIsNotRetried) {
    VirtualUnitOptions options;
    // The image of 100 bytes has three whole blocks, so the port vanishes with two of them still
    // to send.
    options.vanishAfterBlock = 1;
    VirtualUnit unit(options);
    ScratchDir dir;
    const ProcessResult result =
        RunUpdater({"flash", "--json", "--port", unit.DevicePath(), dir.WriteImage(100).string()});
    EXPECT_EQ(result.exitCode, 5);
    // The comma after the 0 belongs to the pattern and makes the match cover the whole number.
    EXPECT_TRUE(Contains(result.out, R"("blocksAcknowledged":1,"retries":0,)")) << result.out;
}

} // namespace
