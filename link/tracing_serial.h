// A SerialApi that passes every call on and logs, for --trace, each frame written and each
// answer read: time since the start, the bytes in hex and what they mean. The inner layer's
// remarks (how a remote port was negotiated) are logged as note lines.
#pragma once

#include "link/frame.h"
#include "link/serial_api.h"

#include <chrono>
#include <ostream>
#include <string_view>
#include <vector>

class TracingSerial final : public SerialApi {
  public:
    TracingSerial(SerialApi& inner, std::ostream& log);
    TracingSerial(const TracingSerial&) = delete;
    TracingSerial& operator=(const TracingSerial&) = delete;

    // The inner layer's remarks on this port are logged as note lines; notes is not used.
    PortHandle OpenPort(const std::string& path, std::error_code& error,
                        const SerialNoteSink& notes) override;
    std::error_code PurgePort(PortHandle port) override;
    std::error_code PurgeInput(PortHandle port, std::size_t& discarded) override;
    bool HasPhysicalLine(PortHandle port) override;
    std::error_code GetLineSettings(PortHandle port, SerialLineSettings& settings) override;
    std::error_code SetLineSettings(PortHandle port, const SerialLineSettings& settings) override;
    std::error_code GetTimeouts(PortHandle port, SerialTimeouts& timeouts) override;
    std::error_code SetTimeouts(PortHandle port, const SerialTimeouts& timeouts) override;
    std::size_t WritePort(PortHandle port, const std::uint8_t* data, std::size_t count,
                          std::error_code& error) override;
    std::size_t ReadPort(PortHandle port, std::uint8_t* buffer, std::size_t count,
                         std::error_code& error) override;
    void ClosePort(PortHandle port) override;
    // Logged as a note line.
    void Remark(PortHandle port, std::string_view remark) override;

  private:
    void Log(std::string_view event);
    // Says once per request when what came back began with the request itself.
    void NoteEcho(FrameBytes received);

    SerialApi& m_inner;
    std::vector<std::uint8_t> m_lastRequest;
    std::vector<std::uint8_t> m_readSinceRequest; // up to the request's length
    bool m_echoNoted = false;
    std::ostream& m_log;
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};
