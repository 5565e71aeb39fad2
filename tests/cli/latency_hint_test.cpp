#include "cli/latency_hint.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(LatencyHintTest, WireTimeIsFortyFourBytesAtTheLineRate) {
    EXPECT_EQ(kBlockWireTime, microseconds(3819));
}

TEST(LatencyHintTest, NothingBeforeFiftyBlocks) {
    EXPECT_FALSE(LatencyHint(kLatencyHintAfterBlocks - 1, milliseconds(16), "/dev/ttyUSB0"));
}

TEST(LatencyHintTest, NothingNearTheWireTime) {
    EXPECT_FALSE(LatencyHint(50, microseconds(3900), "/dev/ttyUSB0"));
    EXPECT_FALSE(LatencyHint(50, 4 * kBlockWireTime, "/dev/ttyUSB0"));
}

TEST(LatencyHintTest, SlowRoundTripGetsTheLatencyTimerRemedies) {
    const auto hint = LatencyHint(50, 4 * kBlockWireTime + microseconds(1), "/dev/ttyUSB3");
    ASSERT_TRUE(hint);
    const auto typical = LatencyHint(200, milliseconds(16), "/dev/ttyUSB3");
    ASSERT_TRUE(typical);
    EXPECT_NE(typical->find("16.0 ms"), std::string::npos) << *typical;
    EXPECT_NE(typical->find("3.8 ms"), std::string::npos) << *typical;
    EXPECT_NE(typical->find("echo 1 | sudo tee /sys/bus/usb-serial/devices/ttyUSB3/latency_timer"),
              std::string::npos)
        << *typical;
    EXPECT_NE(typical->find("setserial /dev/ttyUSB3 low_latency"), std::string::npos);
    EXPECT_NE(typical->find("Latency Timer"), std::string::npos);
}

TEST(LatencyHintTest, OtherDevicesGetTheUsualAdapterName) {
    const auto hint = LatencyHint(50, milliseconds(16), "/dev/pts/4");
    ASSERT_TRUE(hint);
    EXPECT_NE(hint->find("/sys/bus/usb-serial/devices/ttyUSB0/latency_timer"), std::string::npos);
}

} // namespace
