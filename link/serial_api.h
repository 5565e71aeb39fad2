// The small OS-facing serial interface under CComPort. It mirrors the calls the link makes
// (open exclusively, purge, line settings, time-outs, blocking read and write, close) so that
// one backend per OS can implement it and tests can make a single call fail.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

using PortHandle = std::intptr_t;
constexpr PortHandle kInvalidPortHandle = -1;

enum class SerialParity : std::uint8_t { None, Odd, Even, Mark, Space };
enum class SerialStopBits : std::uint8_t { One, OnePointFive, Two };
enum class SerialFlowControl : std::uint8_t { None, RtsCts, DtrDsr, XonXoff };

// A line's settings in terms any serial device has. Each backend maps them to its own form (a
// Win32 DCB, termios, RFC 2217 options) and keeps whatever else its device has as it found it.
struct SerialLineSettings {
    std::uint32_t baudRate = 0; // 0: not known
    std::uint8_t dataBits = 8;
    SerialParity parity = SerialParity::None;
    SerialStopBits stopBits = SerialStopBits::One;
    SerialFlowControl flowControl = SerialFlowControl::None;
    bool dtr = false; // the modem lines, held on or off while no flow control uses them
    bool rts = false;

    bool operator==(const SerialLineSettings&) const = default;
};

// With the Win32 time-out meaning: a read of N bytes ends when N bytes have arrived, when more
// than readInterByte passes between two bytes, or at N * readPerByte + readConstant after it
// began; a write of N bytes ends at N * writePerByte + writeConstant. A zero interval is not
// used; per-byte and constant both zero mean no total bound.
struct SerialTimeouts {
    std::chrono::milliseconds readInterByte{0};
    std::chrono::milliseconds readPerByte{0};
    std::chrono::milliseconds readConstant{0};
    std::chrono::milliseconds writePerByte{0};
    std::chrono::milliseconds writeConstant{0};

    bool operator==(const SerialTimeouts&) const = default;
};

// Receives a backend's remarks on how it set a port up, such as its negotiation with a serial
// server, for a log. An empty sink drops them.
using SerialNoteSink = std::function<void(std::string_view note)>;

// Every operation reports failure with a std::error_code: the OS's reason, a LinkError, or a
// RemotePortError for ports on a serial server. A read or write that ends short on the port's
// time-outs is not a failure: silence is left to the caller to judge.
class SerialApi {
  public:
    virtual ~SerialApi() = default;

    // Opens an existing port for exclusive use. On failure returns kInvalidPortHandle and
    // sets error to the reason. notes receives this port's remarks on how it was set up, on the
    // thread that uses the port, for as long as it is open; local ports make none.
    virtual PortHandle OpenPort(const std::string& path, std::error_code& error,
                                const SerialNoteSink& notes) = 0;
    // Abandons pending transfers and empties both buffers.
    virtual std::error_code PurgePort(PortHandle port) = 0;
    // Empties the input buffer only: bytes that arrived before a request can never be taken
    // for its answer, and a frame still being written is not cut. discarded is set to the count
    // of received bytes it threw away unread, as far as the backend can see them.
    virtual std::error_code PurgeInput(PortHandle port, std::size_t& discarded) = 0;
    // Whether what is written must cross a serial wire at the line's baud rate before the far
    // end can have it, so that no answer can arrive sooner: true for a local serial port, false
    // for a pseudo-terminal, a serial server (whose far end may be one) and wherever the
    // backend cannot tell.
    virtual bool HasPhysicalLine(PortHandle port) = 0;
    virtual std::error_code GetLineSettings(PortHandle port, SerialLineSettings& settings) = 0;
    // Also sets the modem lines (DTR, RTS) the settings ask for.
    virtual std::error_code SetLineSettings(PortHandle port,
                                            const SerialLineSettings& settings) = 0;
    virtual std::error_code GetTimeouts(PortHandle port, SerialTimeouts& timeouts) = 0;
    virtual std::error_code SetTimeouts(PortHandle port, const SerialTimeouts& timeouts) = 0;
    // Both block within the port's time-outs and return the count transferred. error is set
    // when the transfer failed, and to LinkError::PortLost (or the remote kind's equivalent)
    // when the port has gone away; it is cleared otherwise.
    virtual std::size_t WritePort(PortHandle port, const std::uint8_t* data, std::size_t count,
                                  std::error_code& error) = 0;
    virtual std::size_t ReadPort(PortHandle port, std::uint8_t* buffer, std::size_t count,
                                 std::error_code& error) = 0;
    virtual void ClosePort(PortHandle port) = 0;
    // A remark of the link's own on how it judges what this port's line delivers, for a log:
    // a layer that keeps one writes it down, every other layer drops it.
    virtual void Remark(PortHandle /*port*/, std::string_view /*remark*/) {}
};

// The serial layer of this program, shared process-wide: local ports through the OS's backend
// (termios or Win32), rfc2217://HOST:PORT and socket://HOST:PORT through a serial server.
SerialApi& PlatformSerial();
