// Open when one configuring call fails: the port stays open, the failure shows as -1 with the
// call's reason and the next Open retries on the same handle.
#include "link/comport.h"
#include "link/link_error.h"
#include "sim/pseudo_terminal.h"
#include "support/failing_serial.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

struct FailureCase {
    const char* name;
    SerialCall failing;
    // -1 for a step whose failure Open reports, 0 for one whose failure it passes over.
    int result;
};

TEST(ComPortOpenFailure, AFailedConfiguringStepLeavesThePortOpenForTheNextOpen) {
    const FailureCase cases[] = {
        {"applying the line settings", SerialCall::SetLineSettings, -1},
        {"reading the time-outs", SerialCall::GetTimeouts, -1},
        {"applying the time-outs", SerialCall::SetTimeouts, -1},
        {"reading the line settings (not examined)", SerialCall::GetLineSettings, 0},
        {"purging (not examined)", SerialCall::PurgePort, 0},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        PseudoTerminal unit{PseudoTerminal::DeviceSide::Untouched};
        FailingSerial serial;
        CComPort port(serial);

        serial.failing = c.failing;
        std::error_code reason;
        EXPECT_EQ(port.Open(unit.DevicePath(), reason), c.result);
        EXPECT_EQ(reason, c.result == 0 ? std::error_code() : kRefusedByPort)
            << "the failing call's reason, and none when Open succeeds";
        ASSERT_NE(port.m_hPort, kInvalidPortHandle);
        const PortHandle handle = port.m_hPort;
        EXPECT_EQ(port.m_dcb.BaudRate, 115200u) << "the link settings are applied to m_dcb";
        if (c.result == -1) {
            EXPECT_EQ(port.m_lastResult, 0);
            SerialTimeouts applied;
            ASSERT_FALSE(PlatformSerial().GetTimeouts(handle, applied));
            EXPECT_EQ(applied.readConstant.count(), 0) << "no time-outs reach the port";
        }

        serial.failing = SerialCall::None;
        EXPECT_EQ(port.Open(unit.DevicePath(), reason), 0);
        EXPECT_FALSE(reason);
        EXPECT_EQ(port.m_hPort, handle);
        port.ClosePort();
    }
}

// Each open of the cloning device makes a new pseudo-terminal that no unit is on: a session on
// it could only ever time out, so it is refused with that reason.
TEST(ComPortOpenFailure, TheCloningDeviceIsRefusedWithItsReason) {
    if (::access("/dev/ptmx", R_OK | W_OK) != 0) {
        GTEST_SKIP() << "no /dev/ptmx here";
    }
    CComPort port;
    std::error_code reason;
    EXPECT_EQ(port.Open("/dev/ptmx", reason), 1) << "the port itself cannot be opened";
    EXPECT_EQ(reason, LinkError::CloningDevice) << reason.message();
    EXPECT_EQ(port.m_hPort, kInvalidPortHandle);
}
} // namespace
