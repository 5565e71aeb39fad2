// The POSIX backend's reads and writes keep the Win32 time-out rules the link is written
// against. Each case sets time-outs far apart so that the wide timing windows still tell the
// rules apart.
#include "open_port_test.h"

#include <gtest/gtest.h>

#include <stop_token>
#include <thread>

namespace {
using namespace std::chrono_literals;

class SerialBackendOnPty : public OpenPortTest {
  protected:
    void SetUp() override {
        port.m_strPortPath = unit.DevicePath();
        ASSERT_EQ(port.Open(), 0);
    }

    PseudoTerminal unit;
};

TEST_F(SerialBackendOnPty, TheIntervalTimeoutEndsAReadOnceBytesStopComing) {
    UseTimeouts({.ReadIntervalTimeout = 100, .ReadTotalTimeoutConstant = 3000});
    unit.Send({1, 2, 3});
    long long ms = 0;
    EXPECT_EQ(Read(10, ms), (Bytes{1, 2, 3}));
    EXPECT_GE(ms, 60);
    EXPECT_LT(ms, 1500);
}

TEST_F(SerialBackendOnPty, TheIntervalTimerStartsOnlyWithTheFirstByte) {
    UseTimeouts({.ReadIntervalTimeout = 50, .ReadTotalTimeoutConstant = 500});
    long long ms = 0;
    EXPECT_EQ(Read(5, ms), Bytes{});
    EXPECT_GE(ms, 400);
    EXPECT_LT(ms, 2000);
}

TEST_F(SerialBackendOnPty, TheTotalTimeoutEndsAReadWhileBytesStillTrickleIn) {
    UseTimeouts({.ReadIntervalTimeout = 300, .ReadTotalTimeoutConstant = 400});
    std::jthread trickle([this](std::stop_token stop) {
        for (int i = 0; i < 60 && !stop.stop_requested(); ++i) {
            unit.Send({0x55});
            std::this_thread::sleep_for(50ms);
        }
    });
    long long ms = 0;
    const Bytes received = Read(100, ms);
    trickle.request_stop();
    EXPECT_GE(received.size(), 2u);
    EXPECT_LT(received.size(), 100u);
    EXPECT_GE(ms, 350);
    EXPECT_LT(ms, 1500);
}

TEST_F(SerialBackendOnPty, AReadWakesWhenItsLastByteArrivesInALaterPiece) {
    UseTimeouts({.ReadIntervalTimeout = 3000, .ReadTotalTimeoutConstant = 5000});
    std::jthread pieces([this] {
        for (const Bytes& piece : {Bytes{1, 2}, Bytes{3, 4, 5}, Bytes{6}}) {
            std::this_thread::sleep_for(30ms);
            unit.Send(piece);
        }
    });
    long long ms = 0;
    EXPECT_EQ(Read(6, ms), (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_LT(ms, 1500);
}

TEST_F(SerialBackendOnPty, AWriteTheLineCannotTakeEndsAtItsTimeoutWithThePartialCount) {
    UseTimeouts({.WriteTotalTimeoutConstant = 200});
    // Far more than the pseudo-terminal buffers while nobody reads the unit's side.
    const Bytes flood(1 << 20, 0xA5);
    std::size_t written = 0;
    const long long ms =
        ElapsedMs([&] { written = serial.WritePort(port.m_hPort, flood.data(), flood.size()); });
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, flood.size());
    EXPECT_GE(ms, 150);
    EXPECT_LT(ms, 2000);
}

TEST_F(SerialBackendOnPty, AWriteLargerThanTheBufferCompletesWhileTheUnitReads) {
    UseTimeouts({.WriteTotalTimeoutMultiplier = 3, .WriteTotalTimeoutConstant = 10});
    const Bytes large(256 * 1024, 0x3C);
    Bytes arrived;
    std::jthread reader([&] { arrived = unit.Receive(large.size(), 1000ms); });
    EXPECT_EQ(serial.WritePort(port.m_hPort, large.data(), large.size()), large.size());
    reader.join();
    EXPECT_EQ(arrived.size(), large.size());
}

TEST_F(SerialBackendOnPty, TimeoutsBelongToAnOpenPortAndGoWithIt) {
    SerialTimeouts timeouts;
    EXPECT_FALSE(serial.GetTimeouts(INVALID_PORT_HANDLE, timeouts));
    EXPECT_FALSE(serial.SetTimeouts(INVALID_PORT_HANDLE, timeouts));
    const PortHandle handle = port.m_hPort;
    port.ClosePort();
    EXPECT_FALSE(serial.GetTimeouts(handle, timeouts));
    EXPECT_FALSE(serial.SetTimeouts(handle, timeouts));
}
} // namespace
