#include "link/comport.h"

#include "link/frame.h"
#include "link/link_error.h"

#include <algorithm>
#include <array>

namespace {
constexpr std::uint8_t kLinkDataBits = 8;
constexpr int kMaxFrameLength = 255; // plus the checksum fills the 256-byte frame buffer

// Milliseconds; a read of N bytes ends at the latest 3 * N + 200 ms after it began.
constexpr CommTimeouts kLinkTimeouts = {
    .ReadIntervalTimeout = 200,
    .ReadTotalTimeoutMultiplier = 3,
    .ReadTotalTimeoutConstant = 200,
    .WriteTotalTimeoutMultiplier = 3,
    .WriteTotalTimeoutConstant = 10,
};

// 115200 8N1, binary, no flow control of any kind, DTR and RTS held off. fParity is kept as
// read: with no parity it has no effect on the line.
void ApplyLinkSettings(DeviceControlBlock& dcb) {
    dcb.BaudRate = kLineBaudRate;
    dcb.fBinary = true;
    dcb.fOutxCtsFlow = false;
    dcb.fOutxDsrFlow = false;
    dcb.fDtrControl = kLineDtrControlDisable;
    dcb.fDsrSensitivity = false;
    dcb.fOutX = false;
    dcb.fInX = false;
    dcb.fNull = false;
    dcb.fRtsControl = kLineRtsControlDisable;
    dcb.fAbortOnError = false;
    dcb.ByteSize = kLinkDataBits;
    dcb.Parity = kLineNoparity;
    dcb.StopBits = kLineOnestopbit;
}
} // namespace

CComPort::CComPort(SerialApi& serial) : m_serial(serial) {}

CComPort::~CComPort() {
    ClosePort();
}

int CComPort::Open(const std::string& path, std::error_code& reason) {
    reason.clear();
    if (m_hPort != kInvalidPortHandle && m_strPortPath != path) {
        ClosePort();
    }
    m_strPortPath = path;
    if (m_hPort == kInvalidPortHandle) {
        m_hPort = m_serial.OpenPort(m_strPortPath, reason, {});
        if (m_hPort == kInvalidPortHandle) {
            return 1;
        }
    }
    // Nothing from an earlier exchange may be taken for an answer; a port that cannot even be
    // purged fails on the settings below.
    m_serial.PurgePort(m_hPort);

    // A failed read leaves m_dcb as it was; applying it below decides the outcome.
    SerialLineSettings reported;
    m_lastResult = m_serial.GetLineSettings(m_hPort, reported) ? 0 : 1;
    if (m_lastResult == 1) {
        TakeLineSettings(reported, m_dcb);
    }
    reason = ApplyLineSettings();
    if (reason) {
        return -1;
    }

    // The port's own time-outs are read only to learn that it answers; the link's replace them.
    SerialTimeouts current;
    reason = m_serial.GetTimeouts(m_hPort, current);
    m_lastResult = reason ? 0 : 1;
    if (reason) {
        return -1;
    }
    m_timeouts = kLinkTimeouts;
    reason = m_serial.SetTimeouts(m_hPort, TimeoutsOf(m_timeouts));
    m_lastResult = reason ? 0 : 1;
    return reason ? -1 : 0;
}

std::error_code CComPort::ApplyLineSettings() {
    if (m_hPort == kInvalidPortHandle) {
        return LinkError::PortNotOpen;
    }
    ApplyLinkSettings(m_dcb);
    const std::error_code error = m_serial.SetLineSettings(m_hPort, LineSettingsOf(m_dcb));
    m_lastResult = error ? 0 : 1;
    return error;
}

std::error_code CComPort::PurgeInput(std::size_t& discarded) {
    discarded = 0;
    if (m_hPort == kInvalidPortHandle) {
        return LinkError::PortNotOpen;
    }
    return m_serial.PurgeInput(m_hPort, discarded);
}

bool CComPort::HasPhysicalLine() const {
    return m_hPort != kInvalidPortHandle && m_serial.HasPhysicalLine(m_hPort);
}

void CComPort::Remark(std::string_view remark) {
    if (m_hPort != kInvalidPortHandle) {
        m_serial.Remark(m_hPort, remark);
    }
}

int CComPort::SendFrame(const std::uint8_t* data, int len, std::error_code& error) {
    error.clear();
    if (data == nullptr || len < 1 || len > kMaxFrameLength) {
        error = std::make_error_code(std::errc::invalid_argument);
        return -1;
    }
    std::array<std::uint8_t, kMaxFrameLength + 1> frame;
    std::copy_n(data, len, frame.begin());
    frame[len] = FrameChecksum(FrameBytes(frame.data(), static_cast<std::size_t>(len)));
    const int frameLength = len + 1;
    if (m_hPort == kInvalidPortHandle) {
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
    if (m_hPort == kInvalidPortHandle) {
        error = LinkError::PortNotOpen;
        return 0;
    }
    return static_cast<std::uint32_t>(m_serial.ReadPort(m_hPort, buffer, count, error));
}

void CComPort::ClosePort() {
    if (m_hPort != kInvalidPortHandle) {
        m_serial.ClosePort(m_hPort);
        m_hPort = kInvalidPortHandle;
    }
}
