#include "link/comport.h"

#include "link/frame.h"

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

void RealPause(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

CComPort::CComPort(SerialApi& serial) : m_serial(serial) {}

CComPort::~CComPort() {
    if (m_hThread.joinable()) {
        m_running = 0;
        m_hThread.join();
    }
}

int CComPort::Open() {
    if (m_hPort != INVALID_PORT_HANDLE && m_openedPath != m_strPortPath) {
        ClosePort();
    }
    if (m_hPort == INVALID_PORT_HANDLE) {
        m_hPort = m_serial.OpenPort(m_strPortPath, m_openError);
        if (m_hPort == INVALID_PORT_HANDLE) {
            return 1;
        }
        m_openedPath = m_strPortPath;
        m_openError.clear();
    }
    // Nothing from an earlier exchange may be taken for an answer.
    m_serial.PurgePort(m_hPort);

    // A failed read leaves m_dcb as it was; applying it below decides the outcome.
    m_lastResult = m_serial.GetLineSettings(m_hPort, m_dcb);
    if (!ApplyLineSettings()) {
        return -1;
    }

    m_lastResult = m_serial.GetTimeouts(m_hPort, m_timeouts);
    if (m_lastResult == 0) {
        return -1;
    }
    m_timeouts = LINK_TIMEOUTS;
    m_lastResult = m_serial.SetTimeouts(m_hPort, m_timeouts);
    return m_lastResult == 0 ? -1 : 0;
}

bool CComPort::ApplyLineSettings() {
    if (m_hPort == INVALID_PORT_HANDLE) {
        return false;
    }
    ApplyLinkSettings(m_dcb);
    m_lastResult = m_serial.SetLineSettings(m_hPort, m_dcb);
    return m_lastResult != 0;
}

void CComPort::PurgeInput() {
    if (m_hPort != INVALID_PORT_HANDLE) {
        m_serial.PurgeInput(m_hPort);
    }
}

int CComPort::SendFrame(const std::uint8_t* data, int len) {
    if (data == nullptr || len < 1 || len > MAX_FRAME_LENGTH) {
        return -1;
    }
    std::array<std::uint8_t, MAX_FRAME_LENGTH + 1> frame;
    std::copy_n(data, len, frame.begin());
    frame[len] = FrameChecksum(FrameBytes(frame.data(), static_cast<std::size_t>(len)));
    const int frameLength = len + 1;
    // A failed or short write shows only as a missing or short answer.
    if (m_hPort != INVALID_PORT_HANDLE) {
        m_serial.WritePort(m_hPort, frame.data(), static_cast<std::size_t>(frameLength));
    }
    return frameLength;
}

std::uint32_t CComPort::ReadAnswer(std::uint8_t* buffer, std::uint32_t count) {
    if (m_hPort == INVALID_PORT_HANDLE) {
        return 0;
    }
    return static_cast<std::uint32_t>(m_serial.ReadPort(m_hPort, buffer, count));
}

void CComPort::ClosePort() {
    if (m_hPort != INVALID_PORT_HANDLE) {
        m_serial.ClosePort(m_hPort);
        m_hPort = INVALID_PORT_HANDLE;
        m_openedPath.clear();
    }
}
