// veltor-update against lines and units that misbehave, run as a process: the exit code and the
// texts come from what the unit really did, and an echoing line works like a plain one.
#include "updater_process.h"

#include "sim/virtual_unit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// How a run may end: its exit code, its last status line, a part of stderr (or empty) and the
// whole blocks the unit holds.
struct FlashEnd {
    int exitCode;
    std::string lastLine;
    std::string onStderr;
    std::size_t blocksHeld;
};

struct FlashCase {
    const char* name;
    std::function<void(VirtualUnitOptions&)> unit;
    std::size_t imageSize;
    int exitCode;
    std::string lastLine;
    std::string onStderr;
    std::size_t blocksHeld;
    // The other true end of a race the case cannot settle, taken when the run exits with its
    // code; none where the case has one end only.
    std::optional<FlashEnd> orElse = std::nullopt;
};

void PrintTo(const FlashCase& c, std::ostream* out) {
    *out << c.name;
}

class HostileFlashTest : public testing::TestWithParam<FlashCase> {};

TEST_P(HostileFlashTest, ExitCodeAndTextsFollowTheUnit) {
    const FlashCase& c = GetParam();
    VirtualUnitOptions options;
    c.unit(options);
    VirtualUnit unit(options);
    ScratchDir dir;
    const auto image = dir.WriteImage(c.imageSize);

    const ProcessResult result =
        RunUpdater({"flash", "--trace", "--port", unit.DevicePath(), image.string()});

    const FlashEnd end = c.orElse && result.exitCode == c.orElse->exitCode
                             ? *c.orElse
                             : FlashEnd{c.exitCode, c.lastLine, c.onStderr, c.blocksHeld};
    EXPECT_EQ(result.exitCode, end.exitCode) << result.err;
    const auto lines = Lines(result.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), end.lastLine);
    EXPECT_TRUE(Contains(result.err, end.onStderr)) << result.err;
    auto expected = ReadBytes(image);
    expected.resize(end.blocksHeld * 32);
    EXPECT_EQ(unit.Report().image, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileFlashTest,
    testing::Values(
        FlashCase{"EchoingLine", [](auto& o) { o.echoRequests = true; }, 100, 0,
                  "Firware Update complete! Please unplug unit now.",
                  "echo: the line returned the 39-byte request", 3},
        FlashCase{"RefusedTransferExit",
                  [](auto& o) {
                      o.refuse = RefusedRequest::TransferExit;
                      o.refusalReason = 0x72;
                  },
                  64, 5, "Update failed! Please switch off and on ignition and try again!",
                  "unit refused service 0x37: reason 0x72 generalProgrammingFailure", 2},
        FlashCase{"UnitAsksForMoreTime",
                  [](auto& o) {
                      o.pendingBlock = 1;
                      o.pendingExit = true;
                      o.pendingFor = std::chrono::milliseconds(300);
                  },
                  100, 0, "Firware Update complete! Please unplug unit now.",
                  "the unit asked for more time", 3},
        // A copy of an acknowledgement in the same write is purged before the next request:
        // the run completes and says that the line delivered bytes that answered nothing.
        FlashCase{"CopyOfAnAcknowledgementInItsWrite",
                  [](auto& o) {
                      o.extraAfterBlock = 0;
                      o.extraBytes = {0x81, 0xF1, 0x77, 0x76, 0x5F};
                  },
                  100, 0, "Firware Update complete! Please unplug unit now.",
                  "the line delivered 5 bytes that answered nothing", 3},
        // Late, on its own, it is read as the next block's answer on a pseudo-terminal, and
        // every later answer one exchange late: the transfer exit fails, never a false success.
        // A run slowed by a loaded machine asks for the next block only after the copy's 2 ms:
        // the purge drops it and the run truly completes, every block held, saying so.
        FlashCase{"LateCopyOfAnAcknowledgement",
                  [](auto& o) {
                      o.paceAtLineRate = true;
                      o.extraAfterBlock = 0;
                      o.extraBytes = {0x81, 0xF1, 0x77, 0x76, 0x5F};
                      o.extraDelay = std::chrono::milliseconds(2);
                  },
                  100, 5, "Update failed! Please switch off and on ignition and try again!", "", 3,
                  FlashEnd{0, "Firware Update complete! Please unplug unit now.",
                           "the line delivered 5 bytes that answered nothing", 3}},
        FlashCase{"EmptyImage", [](auto&) {}, 0, 4,
                  "ERROR: firmware file too small (less than 32 bytes)! Update not started.", "",
                  0},
        FlashCase{"ImageOf31Bytes", [](auto&) {}, 31, 4,
                  "ERROR: firmware file too small (less than 32 bytes)! Update not started.", "",
                  0}),
    [](const auto& info) { return std::string(info.param.name); });

// Another program (stty, run as root) puts the port into canonical mode in the middle of a
// flash: answers without a line end are then held back by the terminal, and no wait may
// outlast its time-out because of it. An interrupt still ends the run within a step.
TEST(HostilePortTest, SettingsChangedByAnotherProgramDoNotHoldTheRun) {
    using namespace std::chrono_literals;
    ScratchDir dir;
    VirtualUnitOptions slowUnit;
    slowUnit.ackDelay = 100ms;
    VirtualUnit unit(slowUnit);
    const auto image = dir.WriteImage(40 * 32);
    UpdaterProcess updater({"flash", "--port", unit.DevicePath(), image.string()});
    ASSERT_TRUE(unit.WaitForFrames(4, 10s));

    // The updater marked the port exclusive: only root gets a second description of it.
    const int other = ::open(unit.DevicePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (other < 0) {
        updater.Signal(SIGINT);
        updater.Wait();
        GTEST_SKIP() << "only root can open the port the updater holds";
    }
    termios changed{};
    ASSERT_EQ(::tcgetattr(other, &changed), 0);
    changed.c_lflag |= ICANON;
    changed.c_cc[VMIN] = 1;
    changed.c_cc[VTIME] = 0;
    ASSERT_EQ(::tcsetattr(other, TCSANOW, &changed), 0);
    ::close(other);

    std::this_thread::sleep_for(500ms);
    const auto interruptedAt = std::chrono::steady_clock::now();
    updater.Signal(SIGINT);
    const ProcessResult result = updater.Wait();
    EXPECT_EQ(result.exitCode, 6) << result.err;
    EXPECT_LT(std::chrono::steady_clock::now() - interruptedAt, 5s);
    EXPECT_LT(unit.Report().blocks, 40);
}

// A unit that keeps asking for more time does not make the run deaf: Ctrl-C inside the wait
// ends it at once, before the transfer exit.
TEST(HostilePortTest, AnInterruptEndsTheWaitForABusyUnit) {
    using namespace std::chrono_literals;
    VirtualUnitOptions busy;
    busy.pendingBlock = 1;
    busy.pendingTimes = 1'000'000;
    busy.pendingFor = 100ms;
    VirtualUnit unit(busy);
    ScratchDir dir;
    UpdaterProcess updater({"flash", "--port", unit.DevicePath(), dir.WriteImage(100).string()});
    ASSERT_TRUE(unit.WaitForFrames(3, 10s));
    std::this_thread::sleep_for(500ms);
    const auto interruptedAt = std::chrono::steady_clock::now();
    updater.Signal(SIGINT);
    const ProcessResult result = updater.Wait();
    EXPECT_EQ(result.exitCode, 6) << result.err;
    EXPECT_LT(std::chrono::steady_clock::now() - interruptedAt, 2s);
    EXPECT_FALSE(unit.Report().exitReceived);
}

// Each open of the cloning device makes a new pseudo-terminal with nothing on it: refused with
// that reason instead of waiting out ten retries.
TEST(HostilePortTest, TheCloningDeviceIsRefused) {
    ScratchDir dir;
    const ProcessResult result =
        RunUpdater({"flash", "--port", "/dev/ptmx", dir.WriteImage(100).string()});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_TRUE(Contains(result.err, "makes a new pseudo-terminal at every open")) << result.err;
}

TEST(HostileVersionTest, EchoingLineShowsTheVersion) {
    VirtualUnitOptions options;
    options.echoRequests = true;
    VirtualUnit unit(options);
    const ProcessResult result = RunUpdater({"version", "--port", unit.DevicePath()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "Received Version Data:\n\nSW:\t4.5.6\nMSGCat:\t1.2.3\nOS:\t07.08.09\n");
}

// An identification answer with one version bit flipped on the wire, or one from other
// addresses, shows no version: the reason says why.
TEST(HostileVersionTest, AGarbledOrForeignAnswerIsNoVersion) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> answer;
        std::string reason;
    };
    const Case cases[] = {
        {"SW 4 flipped to 5",
         {0x8B, 0xF1, 0x77, 0x5A, 0x9F, 1, 2, 3, 5, 5, 6, 7, 8, 9, 0x19},
         "the answer's checksum is wrong"},
        {"from 12 34",
         {0x8B, 0x12, 0x34, 0x5A, 0x9F, 9, 9, 9, 9, 9, 9, 9, 9, 9, 0x1B},
         "the answer did not come from the unit's addresses"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualUnitOptions options;
        options.identificationAnswerBytes = c.answer;
        VirtualUnit unit(options);
        const ProcessResult result = RunUpdater({"version", "--json", "--port", unit.DevicePath()});
        EXPECT_EQ(result.exitCode, 5);
        EXPECT_TRUE(Contains(result.out, R"("reason":")" + c.reason + R"(")")) << result.out;
        EXPECT_FALSE(Contains(result.out, R"("event":"version")")) << result.out;
    }
}

TEST(HostileVersionTest, WrongAnswerCodeIsNoVersion) {
    VirtualUnitOptions options;
    options.identificationAnswerCode = 0x1A;
    VirtualUnit unit(options);
    const ProcessResult result = RunUpdater({"version", "--port", unit.DevicePath()});
    EXPECT_EQ(result.exitCode, 5);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(Contains(result.err, "Cannot read version info!")) << result.err;
}

} // namespace
