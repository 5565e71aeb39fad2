// Open when one configuring call fails: the port stays open, the failure shows as -1 and the
// next Open retries on the same handle.
#include "link/comport.h"
#include "pseudo_terminal.h"

#include <gtest/gtest.h>

namespace {
enum class Call { None, PurgePort, GetLineSettings, SetLineSettings, GetTimeouts, SetTimeouts };

// Forwards to the real backend, except for the one call chosen to fail.
class FailingSerial final : public SerialApi {
  public:
    Call failing = Call::None;

    PortHandle OpenPort(const std::string& path, std::error_code& error) override {
        return m_real.OpenPort(path, error);
    }
    bool PurgePort(PortHandle port) override {
        return failing != Call::PurgePort && m_real.PurgePort(port);
    }
    bool PurgeInput(PortHandle port) override { return m_real.PurgeInput(port); }
    bool GetLineSettings(PortHandle port, SerialLineSettings& settings) override {
        return failing != Call::GetLineSettings && m_real.GetLineSettings(port, settings);
    }
    bool SetLineSettings(PortHandle port, const SerialLineSettings& settings) override {
        return failing != Call::SetLineSettings && m_real.SetLineSettings(port, settings);
    }
    bool GetTimeouts(PortHandle port, SerialTimeouts& timeouts) override {
        return failing != Call::GetTimeouts && m_real.GetTimeouts(port, timeouts);
    }
    bool SetTimeouts(PortHandle port, const SerialTimeouts& timeouts) override {
        return failing != Call::SetTimeouts && m_real.SetTimeouts(port, timeouts);
    }
    std::size_t WritePort(PortHandle port, const std::uint8_t* data, std::size_t count) override {
        return m_real.WritePort(port, data, count);
    }
    std::size_t ReadPort(PortHandle port, std::uint8_t* buffer, std::size_t count) override {
        return m_real.ReadPort(port, buffer, count);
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
        PseudoTerminal unit;
        FailingSerial serial;
        CComPort port(serial);
        port.m_strPortPath = unit.DevicePath();

        serial.failing = c.failing;
        EXPECT_EQ(port.Open(), c.result);
        ASSERT_NE(port.m_hPort, INVALID_PORT_HANDLE);
        const PortHandle handle = port.m_hPort;
        EXPECT_EQ(port.m_dcb.BaudRate, 115200u) << "the link settings are applied to m_dcb";
        if (c.result == -1) {
            EXPECT_EQ(port.m_lastResult, 0);
            SerialTimeouts applied;
            ASSERT_TRUE(PlatformSerial().GetTimeouts(handle, applied));
            EXPECT_EQ(applied.ReadTotalTimeoutConstant, 0u) << "no time-outs reach the port";
        }

        serial.failing = Call::None;
        EXPECT_EQ(port.Open(), 0);
        EXPECT_EQ(port.m_hPort, handle);
        port.ClosePort();
    }
}
} // namespace
