// The small OS-facing serial interface under CComPort. It mirrors the calls the link makes
// (open exclusively, purge, line settings, time-outs, blocking read and write, close) so that
// one backend per OS can implement it and tests can make a single call fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

using PortHandle = std::intptr_t;
constexpr PortHandle kInvalidPortHandle = -1;

// The DCB's values, prefixed so that they do not collide with the macros of <windows.h>.
constexpr std::uint8_t kLineDtrControlDisable = 0;
constexpr std::uint8_t kLineRtsControlDisable = 0;
constexpr std::uint8_t kLineNoparity = 0;
constexpr std::uint8_t kLineOnestopbit = 0;

// The line settings the link reads and applies, named as in the Win32 DCB. Fields the link
// leaves as read are kept by the backend itself.
struct SerialLineSettings {
    std::uint32_t BaudRate = 0;
    bool fBinary = false;
    bool fParity = false;
    bool fOutxCtsFlow = false;
    bool fOutxDsrFlow = false;
    std::uint8_t fDtrControl = 0;
    bool fDsrSensitivity = false;
    bool fOutX = false;
    bool fInX = false;
    bool fNull = false;
    std::uint8_t fRtsControl = 0;
    bool fAbortOnError = false;
    std::uint8_t ByteSize = 8;
    std::uint8_t Parity = kLineNoparity;
    std::uint8_t StopBits = kLineOnestopbit;
};

// Milliseconds, with the Win32 COMMTIMEOUTS meaning: a read of N bytes ends when N bytes have
// arrived, when more than ReadIntervalTimeout passes between two bytes, or at
// N * ReadTotalTimeoutMultiplier + ReadTotalTimeoutConstant after it began.
struct SerialTimeouts {
    std::uint32_t ReadIntervalTimeout = 0;
    std::uint32_t ReadTotalTimeoutMultiplier = 0;
    std::uint32_t ReadTotalTimeoutConstant = 0;
    std::uint32_t WriteTotalTimeoutMultiplier = 0;
    std::uint32_t WriteTotalTimeoutConstant = 0;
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
