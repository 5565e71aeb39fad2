#include "cli/output/latency_hint.h"

#include "updater_process.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

const UsbLatencyTimer kAdapter{.adapter = "ttyUSB3", .milliseconds = 16};

TEST(LatencyHintTest, WireTimeIsFortyFourBytesAtTheLineRate) {
    EXPECT_EQ(kBlockWireTime, microseconds(3819));
}

TEST(LatencyHintTest, NothingBeforeFiftyBlocksOrNearTheWireTime) {
    // Here the time is long enough and only the block count falls short; the next two lines have
    // the count but not the time.
    EXPECT_FALSE(LatencyHint(kLatencyHintAfterBlocks - 1, milliseconds(16), "/dev/x", kAdapter));
    EXPECT_FALSE(LatencyHint(50, microseconds(3900), "/dev/x", kAdapter));
    // The limit is exclusive: exactly four wire times, 4 * 3819 = 15276 microseconds, gives no
    // hint, and one microsecond more does.
    EXPECT_FALSE(LatencyHint(50, 4 * kBlockWireTime, "/dev/x", kAdapter));
}

// An adapter whose timer is already at 1 ms holds nothing back for long: the advice to lower it
// cannot help, so the hint says that the unit is slow instead.
TEST(LatencyHintTest, AtOneMillisecondTheUnitItselfIsSlow) {
    const UsbLatencyTimer lowTimer{.adapter = "ttyUSB3", .milliseconds = 1};
    const auto hint = LatencyHint(200, milliseconds(16), "/dev/ttyUSB3", lowTimer);
    ASSERT_TRUE(hint);
    EXPECT_NE(hint->find("within 1 ms already"), std::string::npos) << *hint;
    EXPECT_NE(hint->find("the unit itself answers slowly"), std::string::npos) << *hint;
    EXPECT_EQ(hint->find("Lowering the timer"), std::string::npos) << *hint;
    const auto unknown =
        LatencyHint(200, milliseconds(16), "COM3", UsbLatencyTimer{.adapter = "COM3"});
    ASSERT_TRUE(unknown);
    EXPECT_NE(unknown->find("Lowering the timer to 1 ms"), std::string::npos) << *unknown;
}

// A pseudo-terminal, a built-in UART or a network port has no latency timer to blame.
TEST(LatencyHintTest, NothingForAPortWithoutALatencyTimer) {
    EXPECT_FALSE(LatencyHint(200, milliseconds(16), "/dev/pts/4", std::nullopt));
}

TEST(LatencyHintTest, NamesThePortUsedTheTimerAndTheOtherCause) {
    EXPECT_TRUE(LatencyHint(50, 4 * kBlockWireTime + microseconds(1), "/dev/x", kAdapter));
    // The port's path does not contain the adapter's name, so the hint has to show both.
    const auto hint = LatencyHint(200, milliseconds(16), "/dev/serial/by-id/usb-FTDI", kAdapter);
    ASSERT_TRUE(hint);
    for (const char* part :
         {"a block on /dev/serial/by-id/usb-FTDI takes 16.0 ms", "3.8 ms", "adapter ttyUSB3",
          "latency timer, now 16 ms", "The unit's own answer time can be the cause too"}) {
        EXPECT_NE(hint->find(part), std::string::npos) << part << "\n" << *hint;
    }
}

#ifndef _WIN32
// Imitates the part of /sys that the lookup reads; each test gets its own tree with just the
// adapters it adds.
struct SysTree : testing::Test {
    ScratchDir sys;
    void AddAdapter(const std::string& name, const std::string& timer) {
        const auto dir = sys.Path() / "bus" / "usb-serial" / "devices" / name;
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "latency_timer") << timer;
    }
};

TEST_F(SysTree, AnAdapterWithATimerIsFoundWithItsValue) {
    AddAdapter("ttyUSB3", "16\n");
    const auto timer = FindUsbLatencyTimer("/dev/ttyUSB3", sys.Path());
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->adapter, "ttyUSB3");
    EXPECT_EQ(timer->milliseconds, 16);
    // The remedy names the real /sys path, although the timer was found in the scratch tree.
    EXPECT_NE(LatencyTimerRemedy(*timer).find("/sys/bus/usb-serial/devices/ttyUSB3/latency_timer"),
              std::string::npos);
}

// The updater lowers the timer itself during a session: the hint reads it again when it judges.
TEST_F(SysTree, TheTimerIsReadAgainWhenJudged) {
    AddAdapter("ttyUSB3", "16\n");
    const auto before = FindUsbLatencyTimer("/dev/ttyUSB3", sys.Path());
    AddAdapter("ttyUSB3", "1\n");
    EXPECT_EQ(before->milliseconds, 16);
    EXPECT_EQ(ReadLatencyTimerAgain(before)->milliseconds, 1);
    EXPECT_FALSE(ReadLatencyTimerAgain(std::nullopt));
}

TEST_F(SysTree, OtherPortsHaveNone) {
    AddAdapter("ttyUSB3", "16\n");
    // An adapter is present in the tree, so these fail because the port does not match, not
    // because the tree is empty.
    EXPECT_FALSE(FindUsbLatencyTimer("/dev/ttyUSB0", sys.Path()));
    EXPECT_FALSE(FindUsbLatencyTimer("/dev/pts/4", sys.Path()));
    EXPECT_FALSE(FindUsbLatencyTimer("", sys.Path()));
}

TEST_F(SysTree, ALinkIsFollowedToTheAdapter) {
    AddAdapter("ttyUSB3", "1\n");
    ScratchDir dev;
    std::ofstream(dev.Path() / "ttyUSB3").put('x');
    // The link's own name has no entry in the tree, so the timer can be found only through the
    // link's target.
    std::filesystem::create_symlink(dev.Path() / "ttyUSB3", dev.Path() / "usb-FTDI-port0");
    const auto timer = FindUsbLatencyTimer((dev.Path() / "usb-FTDI-port0").string(), sys.Path());
    ASSERT_TRUE(timer);
    EXPECT_EQ(timer->adapter, "ttyUSB3");
    EXPECT_EQ(timer->milliseconds, 1);
}
#endif

} // namespace
