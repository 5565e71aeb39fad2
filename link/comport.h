// CComPort: the record of the serial port, with Open and SendFrame.
#pragma once

#include "link/comport_settings.h"
#include "link/serial_api.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

// The record of one serial port: where it is, its handle, and the line settings and time-outs
// applied to it. Every operation reports failure with a std::error_code; what was lost or
// refused travels with the call, never in the record.
class CComPort {
  public:
    explicit CComPort(SerialApi& serial = PlatformSerial());
    // Closes the port if one is still open.
    ~CComPort();
    CComPort(const CComPort&) = delete;
    CComPort& operator=(const CComPort&) = delete;

    // Opens the port at path and configures it; m_strPortPath names it from then on. 0: open and
    // configured; 1: could not be opened; -1: open, but configuring failed. reason says why when
    // the result is not 0. A port that is open for another path is closed first: the port used
    // is always the port named.
    int Open(const std::string& path, std::error_code& reason);
    // Applies 115200 8N1 with no flow control to m_dcb and the open port; m_lastResult also
    // records whether it worked.
    std::error_code ApplyLineSettings();
    // Drops every byte that has arrived so far, done before each request; discarded is how many
    // there were.
    std::error_code PurgeInput(std::size_t& discarded);
    // Whether the port's line is a wire that every byte crosses at the baud rate.
    bool HasPhysicalLine() const;
    // Hands a remark on the open port's line to the serial layer's log, if it keeps one.
    void Remark(std::string_view remark);
    // Appends the checksum and writes len + 1 bytes. -1 for null data or a len outside 1..255
    // (nothing is written); otherwise len + 1, whether or not the write succeeded: error says
    // whether it did.
    int SendFrame(const std::uint8_t* data, int len, std::error_code& error);
    // Reads up to count bytes within the port's time-outs. error is set when the read failed
    // (LinkError::PortNotOpen when no port is open), not when it merely ended short.
    std::uint32_t ReadBytes(std::uint8_t* buffer, std::uint32_t count, std::error_code& error);
    // Closes the port if one is open and marks it closed.
    void ClosePort();

    std::string m_strPortPath;
    PortHandle m_hPort = kInvalidPortHandle;
    int m_lastResult = 0;
    DeviceControlBlock m_dcb{};
    CommTimeouts m_timeouts{};

    SerialApi& m_serial;
};
