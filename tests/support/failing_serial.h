// A serial layer that forwards to the real backend, except for one call chosen to fail with
// kRefusedByPort: from its first use on, or after it succeeded succeedFirst times.
#pragma once

#include "link/serial_api.h"

#include <atomic>
#include <system_error>

enum class SerialCall {
    None,
    PurgePort,
    GetLineSettings,
    SetLineSettings,
    GetTimeouts,
    SetTimeouts
};

inline const std::error_code kRefusedByPort = std::make_error_code(std::errc::io_error);

class FailingSerial final : public SerialApi {
  public:
    SerialCall failing = SerialCall::None;
    int succeedFirst = 0;

    PortHandle OpenPort(const std::string& path, std::error_code& error,
                        const SerialNoteSink& notes) override {
        return m_real.OpenPort(path, error, notes);
    }
    std::error_code PurgePort(PortHandle port) override {
        return Fails(SerialCall::PurgePort) ? kRefusedByPort : m_real.PurgePort(port);
    }
    std::error_code PurgeInput(PortHandle port, std::size_t& discarded) override {
        return m_real.PurgeInput(port, discarded);
    }
    bool HasPhysicalLine(PortHandle port) override { return m_real.HasPhysicalLine(port); }
    std::error_code GetLineSettings(PortHandle port, SerialLineSettings& settings) override {
        return Fails(SerialCall::GetLineSettings) ? kRefusedByPort
                                                  : m_real.GetLineSettings(port, settings);
    }
    std::error_code SetLineSettings(PortHandle port, const SerialLineSettings& settings) override {
        return Fails(SerialCall::SetLineSettings) ? kRefusedByPort
                                                  : m_real.SetLineSettings(port, settings);
    }
    std::error_code GetTimeouts(PortHandle port, SerialTimeouts& timeouts) override {
        return Fails(SerialCall::GetTimeouts) ? kRefusedByPort : m_real.GetTimeouts(port, timeouts);
    }
    std::error_code SetTimeouts(PortHandle port, const SerialTimeouts& timeouts) override {
        return Fails(SerialCall::SetTimeouts) ? kRefusedByPort : m_real.SetTimeouts(port, timeouts);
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
    bool Fails(SerialCall call) { return call == failing && m_uses++ >= succeedFirst; }

    SerialApi& m_real = PlatformSerial();
    std::atomic<int> m_uses{0};
};
