// What only a local port shows of the time-out rules (the rules every kind of port keeps are in
// serial_contract_test.cpp): writes against a full or vanished line, terminal settings changed by
// another program, time-outs that belong to one open port.
#include "link/link_error.h"
#include "open_port_test.h"
#include "support/terminal_io.h"

#include <gtest/gtest.h>

#include <stop_token>
#include <termios.h>
#include <thread>

namespace {
using namespace std::chrono_literals;

class SerialBackendOnPty : public OpenPortTest {
  protected:
    void SetUp() override {
        std::error_code reason;
        ASSERT_EQ(port.Open(unit.DevicePath(), reason), 0) << reason.message();
    }

    PseudoTerminal unit{PseudoTerminal::DeviceSide::Untouched};
};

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
        UseTimeouts({.readInterByte = 50ms, .readConstant = 300ms});
        const TimedRead read = Read(5);
        EXPECT_EQ(read.received, Bytes{});
        EXPECT_FALSE(read.error);
        EXPECT_GE(read.ms, 250);
        EXPECT_LT(read.ms, 1500);
    }
}

TEST_F(SerialBackendOnPty, AWriteToAPortWhoseUnitIsGoneFailsAtOnce) {
    UseTimeouts({.writeConstant = 2000ms});
    unit.Close();
    std::error_code error;
    std::size_t written = 0;
    const long long ms = ElapsedMs([&] { written = Write({0x81, 0x77, 0xF1, 0x85, 0x6E}, error); });
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(IsPortLost(error)) << error.message();
    EXPECT_LT(ms, 500);
}

TEST_F(SerialBackendOnPty, AWriteTheLineCannotTakeEndsAtItsTimeoutWithThePartialCount) {
    UseTimeouts({.writeConstant = 200ms});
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
    UseTimeouts({.writePerByte = 3ms, .writeConstant = 10ms});
    const Bytes large(256 * 1024, 0x3C);
    Bytes arrived;
    std::jthread reader([&] { arrived = ReceiveFromPort(unit, large.size(), 1000ms); });
    std::error_code error;
    EXPECT_EQ(Write(large, error), large.size());
    EXPECT_FALSE(error);
    reader.join();
    EXPECT_EQ(arrived.size(), large.size());
}

TEST_F(SerialBackendOnPty, TimeoutsBelongToAnOpenPortAndGoWithIt) {
    SerialTimeouts timeouts;
    EXPECT_EQ(serial.GetTimeouts(kInvalidPortHandle, timeouts), LinkError::PortNotOpen);
    EXPECT_EQ(serial.SetTimeouts(kInvalidPortHandle, timeouts), LinkError::PortNotOpen);
    const PortHandle handle = port.m_hPort;
    port.ClosePort();
    EXPECT_EQ(serial.GetTimeouts(handle, timeouts), LinkError::PortNotOpen);
    EXPECT_EQ(serial.SetTimeouts(handle, timeouts), LinkError::PortNotOpen);
}
} // namespace
