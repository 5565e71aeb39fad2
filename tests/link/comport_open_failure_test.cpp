// Open when one configuring call fails: the port stays open, the failure shows as -1 with the
// call's reason and the next Open retries on the same handle.
#include "link/comport.h"
#include "link/link_error.h"
#include "sim/pseudo_terminal.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {
enum class Call { None, PurgePort, GetLineSettings, SetLineSettings, GetTimeouts, SetTimeouts };

// What the failing call reports.
const std::error_code kRefused = std::make_error_code(std::errc::io_error);

// Forwards to the real backend, except for the one call chosen to fail.
class FailingSerial final : public SerialApi {
  public:
    Call failing = Call::None;

    PortHandle OpenPort(const std::string& path, std::error_code& error,
                        const SerialNoteSink& notes) override {
        return m_real.OpenPort(path, error, notes);
    }
    std::error_code PurgePort(PortHandle port) override {
        return failing == Call::PurgePort ? kRefused : m_real.PurgePort(port);
    }
    std::error_code PurgeInput(PortHandle port, std::size_t& discarded) override {
        return m_real.PurgeInput(port, discarded);
    }
    bool HasPhysicalLine(PortHandle port) override { return m_real.HasPhysicalLine(port); }
    std::error_code GetLineSettings(PortHandle port, SerialLineSettings& settings) override {
        return failing == Call::GetLineSettings ? kRefused : m_real.GetLineSettings(port, settings);
    }
    std::error_code SetLineSettings(PortHandle port, const SerialLineSettings& settings) override {
        return failing == Call::SetLineSettings ? kRefused : m_real.SetLineSettings(port, settings);
    }
    std::error_code GetTimeouts(PortHandle port, SerialTimeouts& timeouts) override {
        return failing == Call::GetTimeouts ? kRefused : m_real.GetTimeouts(port, timeouts);
    }
    std::error_code SetTimeouts(PortHandle port, const SerialTimeouts& timeouts) override {
        return failing == Call::SetTimeouts ? kRefused : m_real.SetTimeouts(port, timeouts);
    }
    std::size_t WritePort(PortHandle port, const std::uint8_t* data, std::size_t count,
                          std::error_code& error) override {
        return m_real.WritePort(port, data, count, error);
    }
    std::size_t ReadPort(PortHandle port, std::uint8_t* buffer, std::size_t count,
                         std::error_code& error) override {
        return m_real.ReadPort(port, buffer, count, error);
    }
    void ClosePort(PortHandle port) override { m_real.ClosePort(port); }

  private:
    SerialApi& m_real = PlatformSerial();
};

struct FailureCase {
    const char* name;
    Call failing;
    int result;
};

TEST(ComPortOpenFailure, AFailedConfiguringStepLeavesThePortOpenForTheNextOpen) {
    const FailureCase cases[] = {
        {"applying the line settings", Call::SetLineSettings, -1},
        {"reading the time-outs", Call::GetTimeouts, -1},
        {"applying the time-outs", Call::SetTimeouts, -1},
        {"reading the line settings (not examined)", Call::GetLineSettings, 0},
        {"purging (not examined)", Call::PurgePort, 0},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        PseudoTerminal unit{PseudoTerminal::DeviceSide::Untouched};
        FailingSerial serial;
        CComPort port(serial);
        port.m_strPortPath = unit.DevicePath();

        serial.failing = c.failing;
        std::error_code reason;
        EXPECT_EQ(port.Open(reason), c.result);
        EXPECT_EQ(reason, c.result == 0 ? std::error_code() : kRefused)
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

        serial.failing = Call::None;
        EXPECT_EQ(port.Open(reason), 0);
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
    port.m_strPortPath = "/dev/ptmx";
    std::error_code reason;
    EXPECT_EQ(port.Open(reason), 1) << "the port itself cannot be opened";
    EXPECT_EQ(reason, LinkError::CloningDevice) << reason.message();
    EXPECT_EQ(port.m_hPort, kInvalidPortHandle);
}
} // namespace
