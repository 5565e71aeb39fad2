// The POSIX backend's reads and writes keep the Win32 time-out rules the link is written
// against. Each case sets time-outs far apart so that the wide timing windows still tell the
// rules apart.
#include "link/link_error.h"
#include "open_port_test.h"

#include <gtest/gtest.h>

#include <stop_token>
#include <termios.h>
#include <thread>

namespace {
using namespace std::chrono_literals;

class SerialBackendOnPty : public OpenPortTest {
  protected:
    void SetUp() override {
        port.m_strPortPath = unit.DevicePath();
        std::error_code reason;
        ASSERT_EQ(port.Open(reason), 0) << reason.message();
    }

    PseudoTerminal unit;
};

TEST_F(SerialBackendOnPty, TheIntervalTimeoutEndsAReadOnceBytesStopComing) {
    UseTimeouts({.ReadIntervalTimeout = 100, .ReadTotalTimeoutConstant = 3000});
    unit.Send({1, 2, 3});
    const TimedRead read = Read(10);
    EXPECT_EQ(read.received, (Bytes{1, 2, 3}));
    EXPECT_FALSE(read.error) << "a short read is no failure";
    EXPECT_GE(read.ms, 60);
    EXPECT_LT(read.ms, 1500);
}

TEST_F(SerialBackendOnPty, TheIntervalTimerStartsOnlyWithTheFirstByte) {
    UseTimeouts({.ReadIntervalTimeout = 50, .ReadTotalTimeoutConstant = 500});
    const TimedRead read = Read(5);
    EXPECT_EQ(read.received, Bytes{});
    EXPECT_GE(read.ms, 400);
    EXPECT_LT(read.ms, 2000);
}

TEST_F(SerialBackendOnPty, TheTotalTimeoutEndsAReadWhileBytesStillTrickleIn) {
    UseTimeouts({.ReadIntervalTimeout = 300, .ReadTotalTimeoutConstant = 400});
    std::jthread trickle([this](std::stop_token stop) {
        for (int i = 0; i < 60 && !stop.stop_requested(); ++i) {
            unit.Send({0x55});
            std::this_thread::sleep_for(50ms);
        }
    });
    const TimedRead read = Read(100);
    trickle.request_stop();
    EXPECT_GE(read.received.size(), 2u);
    EXPECT_LT(read.received.size(), 100u);
    EXPECT_FALSE(read.error);
    EXPECT_GE(read.ms, 350);
    EXPECT_LT(read.ms, 1500);
}

TEST_F(SerialBackendOnPty, AReadWakesWhenItsLastByteArrivesInALaterPiece) {
    UseTimeouts({.ReadIntervalTimeout = 3000, .ReadTotalTimeoutConstant = 5000});
    std::jthread pieces([this] {
        for (const Bytes& piece : {Bytes{1, 2}, Bytes{3, 4, 5}, Bytes{6}}) {
            std::this_thread::sleep_for(30ms);
            unit.Send(piece);
        }
    });
    const TimedRead read = Read(6);
    EXPECT_EQ(read.received, (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(read.error);
    EXPECT_LT(read.ms, 1500);
}

// The far end's silence and its disappearance both leave a read short; only the second is a
// failure, and it ends the read at once instead of at its total time-out.
TEST_F(SerialBackendOnPty, AReadFailsAtOnceOnlyWhenTheUnitsSideIsGone) {
    struct Case {
        const char* name;
        bool unplugged;
        long long earliestMs;
        long long latestMs;
    };
    const Case cases[] = {
        {"quiet line", false, 750, 5000},
        {"unplugged", true, 0, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseTimeouts({.ReadIntervalTimeout = 100, .ReadTotalTimeoutConstant = 1000});
        if (c.unplugged) {
            unit.Unplug();
        }
        const TimedRead read = Read(5);
        EXPECT_EQ(read.received, Bytes{});
        EXPECT_EQ(IsPortLost(read.error), c.unplugged) << read.error.message();
        EXPECT_EQ(static_cast<bool>(read.error), c.unplugged);
        EXPECT_GE(read.ms, c.earliestMs);
        EXPECT_LT(read.ms, c.latestMs);
    }
}

// Another program (stty, a terminal emulator) may change the terminal's settings while the port
// is open; no read may then wait past its deadline.
TEST_F(SerialBackendOnPty, SettingsChangedByAnotherProgramDoNotStretchARead) {
    struct Case {
        const char* name;
        tcflag_t localFlags;
        cc_t minimum;
        cc_t tenths;
    };
    const Case cases[] = {
        {"canonical mode (stty icanon)", ICANON, 1, 0},
        {"a read waits for one byte (stty min 1)", 0, 1, 0},
        {"a read waits five seconds (stty time 50)", 0, 0, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        termios changed{};
        ASSERT_EQ(::tcgetattr(static_cast<int>(port.m_hPort), &changed), 0);
        changed.c_lflag |= c.localFlags;
        changed.c_cc[VMIN] = c.minimum;
        changed.c_cc[VTIME] = c.tenths;
        ASSERT_EQ(::tcsetattr(static_cast<int>(port.m_hPort), TCSANOW, &changed), 0);
        UseTimeouts({.ReadIntervalTimeout = 50, .ReadTotalTimeoutConstant = 300});
        const TimedRead read = Read(5);
        EXPECT_EQ(read.received, Bytes{});
        EXPECT_FALSE(read.error);
        EXPECT_GE(read.ms, 250);
        EXPECT_LT(read.ms, 1500);
    }
}

TEST_F(SerialBackendOnPty, AWriteToAPortWhoseUnitIsGoneFailsAtOnce) {
    UseTimeouts({.WriteTotalTimeoutConstant = 2000});
    unit.Unplug();
    std::error_code error;
    std::size_t written = 0;
    const long long ms = ElapsedMs([&] { written = Write({0x81, 0x77, 0xF1, 0x85, 0x6E}, error); });
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(IsPortLost(error)) << error.message();
    EXPECT_LT(ms, 500);
}

TEST_F(SerialBackendOnPty, AWriteTheLineCannotTakeEndsAtItsTimeoutWithThePartialCount) {
    UseTimeouts({.WriteTotalTimeoutConstant = 200});
    // Far more than the pseudo-terminal buffers while nobody reads the unit's side.
    const Bytes flood(1 << 20, 0xA5);
    std::error_code error;
    std::size_t written = 0;
    const long long ms = ElapsedMs([&] { written = Write(flood, error); });
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, flood.size());
    EXPECT_FALSE(error) << "a write cut short by its time-out is no failure";
    EXPECT_GE(ms, 150);
    EXPECT_LT(ms, 2000);
}

TEST_F(SerialBackendOnPty, AWriteLargerThanTheBufferCompletesWhileTheUnitReads) {
    UseTimeouts({.WriteTotalTimeoutMultiplier = 3, .WriteTotalTimeoutConstant = 10});
    const Bytes large(256 * 1024, 0x3C);
    Bytes arrived;
    std::jthread reader([&] { arrived = unit.Receive(large.size(), 1000ms); });
    std::error_code error;
    EXPECT_EQ(Write(large, error), large.size());
    EXPECT_FALSE(error);
    reader.join();
    EXPECT_EQ(arrived.size(), large.size());
}

TEST_F(SerialBackendOnPty, TimeoutsBelongToAnOpenPortAndGoWithIt) {
    SerialTimeouts timeouts;
    EXPECT_EQ(serial.GetTimeouts(INVALID_PORT_HANDLE, timeouts), LinkError::PortNotOpen);
    EXPECT_EQ(serial.SetTimeouts(INVALID_PORT_HANDLE, timeouts), LinkError::PortNotOpen);
    const PortHandle handle = port.m_hPort;
    port.ClosePort();
    EXPECT_EQ(serial.GetTimeouts(handle, timeouts), LinkError::PortNotOpen);
    EXPECT_EQ(serial.SetTimeouts(handle, timeouts), LinkError::PortNotOpen);
}
} // namespace
