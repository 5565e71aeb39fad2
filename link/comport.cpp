#include "link/comport.h"

#include "link/frame.h"
#include "link/link_error.h"

#include <algorithm>
#include <array>

namespace {
constexpr std::uint8_t LINK_DATA_BITS = 8;
constexpr int MAX_FRAME_LENGTH = 255; // plus the checksum fills the 256-byte frame buffer

// Milliseconds; a read of N bytes ends at the latest 3 * N + 200 ms after it began.
constexpr SerialTimeouts LINK_TIMEOUTS = {
    .ReadIntervalTimeout = 200,
    .ReadTotalTimeoutMultiplier = 3,
    .ReadTotalTimeoutConstant = 200,
    .WriteTotalTimeoutMultiplier = 3,
    .WriteTotalTimeoutConstant = 10,
};

// 115200 8N1, binary, no flow control of any kind, DTR and RTS held off. fParity is kept as
// read: with no parity it has no effect on the line.
void ApplyLinkSettings(SerialLineSettings& dcb) {
    dcb.BaudRate = LINE_BAUD_RATE;
    dcb.fBinary = true;
    dcb.fOutxCtsFlow = false;
    dcb.fOutxDsrFlow = false;
    dcb.fDtrControl = LINE_DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = false;
    dcb.fOutX = false;
    dcb.fInX = false;
    dcb.fNull = false;
    dcb.fRtsControl = LINE_RTS_CONTROL_DISABLE;
    dcb.fAbortOnError = false;
    dcb.ByteSize = LINK_DATA_BITS;
    dcb.Parity = LINE_NOPARITY;
    dcb.StopBits = LINE_ONESTOPBIT;
}
} // namespace

CComPort::CComPort(SerialApi& serial) : m_serial(serial) {}

CComPort::~CComPort() {
    ClosePort();
}

int CComPort::Open(std::error_code& reason) {
    reason.clear();
    if (m_hPort != INVALID_PORT_HANDLE && m_openedPath != m_strPortPath) {
        ClosePort();
    }
    if (m_hPort == INVALID_PORT_HANDLE) {
        m_hPort = m_serial.OpenPort(m_strPortPath, reason, {});
        if (m_hPort == INVALID_PORT_HANDLE) {
            return 1;
        }
        m_openedPath = m_strPortPath;
    }
    // Nothing from an earlier exchange may be taken for an answer; a port that cannot even be
    // purged fails on the settings below.
    m_serial.PurgePort(m_hPort);

    // A failed read leaves m_dcb as it was; applying it below decides the outcome.
    m_lastResult = m_serial.GetLineSettings(m_hPort, m_dcb) ? 0 : 1;
    reason = ApplyLineSettings();
    if (reason) {
        return -1;
    }

    reason = m_serial.GetTimeouts(m_hPort, m_timeouts);
    m_lastResult = reason ? 0 : 1;
    if (reason) {
        return -1;
    }
    m_timeouts = LINK_TIMEOUTS;
    reason = m_serial.SetTimeouts(m_hPort, m_timeouts);
    m_lastResult = reason ? 0 : 1;
    return reason ? -1 : 0;
}

std::error_code CComPort::ApplyLineSettings() {
    if (m_hPort == INVALID_PORT_HANDLE) {
        return LinkError::PortNotOpen;
    }
    ApplyLinkSettings(m_dcb);
    const std::error_code error = m_serial.SetLineSettings(m_hPort, m_dcb);
    m_lastResult = error ? 0 : 1;
    return error;
}

std::error_code CComPort::PurgeInput(std::size_t& discarded) {
    discarded = 0;
    if (m_hPort == INVALID_PORT_HANDLE) {
        return LinkError::PortNotOpen;
    }
    return m_serial.PurgeInput(m_hPort, discarded);
}

bool CComPort::HasPhysicalLine() const {
    return m_hPort != INVALID_PORT_HANDLE && m_serial.HasPhysicalLine(m_hPort);
}

int CComPort::SendFrame(const std::uint8_t* data, int len, std::error_code& error) {
    error.clear();
    if (data == nullptr || len < 1 || len > MAX_FRAME_LENGTH) {
        error = std::make_error_code(std::errc::invalid_argument);
        return -1;
    }
    std::array<std::uint8_t, MAX_FRAME_LENGTH + 1> frame;
    std::copy_n(data, len, frame.begin());
    frame[len] = FrameChecksum(FrameBytes(frame.data(), static_cast<std::size_t>(len)));
    const int frameLength = len + 1;
    if (m_hPort == INVALID_PORT_HANDLE) {
        error = LinkError::PortNotOpen;
        return frameLength;
    }
    const std::size_t written =
        m_serial.WritePort(m_hPort, frame.data(), static_cast<std::size_t>(frameLength), error);
    if (!error && written != static_cast<std::size_t>(frameLength)) {
        error = LinkError::WriteIncomplete;
    }
    return frameLength;
}

std::uint32_t CComPort::ReadBytes(std::uint8_t* buffer, std::uint32_t count,
                                  std::error_code& error) {
    if (m_hPort == INVALID_PORT_HANDLE) {
        error = LinkError::PortNotOpen;
        return 0;
    }
    return static_cast<std::uint32_t>(m_serial.ReadPort(m_hPort, buffer, count, error));
}

void CComPort::ClosePort() {
    if (m_hPort != INVALID_PORT_HANDLE) {
        m_serial.ClosePort(m_hPort);
        m_hPort = INVALID_PORT_HANDLE;
        m_openedPath.clear();
    }
}
