// CComPort: the record of the serial port and of one update job. The port fields and Open /
// SendFrame belong to the link; the job fields are used by the update session.
#pragma once

#include "link/serial_api.h"
#include "update/firmware_file.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <thread>

class IUpdateObserver;

// How the worker and the version query pause; tests swap in a fast or recording one.
using PauseFunction = std::function<void(std::chrono::milliseconds)>;
void RealPause(std::chrono::milliseconds duration);

class CComPort {
  public:
    explicit CComPort(SerialApi& serial = PlatformSerial());
    // Waits for a worker that still runs on this record (it is asked to stop first), so that
    // no worker outlives the record. Does not close the port.
    ~CComPort();
    CComPort(const CComPort&) = delete;
    CComPort& operator=(const CComPort&) = delete;

    // 0: open and configured; 1: could not be opened; -1: open, but configuring failed.
    int Open();
    // Appends the checksum and writes len + 1 bytes. -1 for null data or a len outside 1..255
    // (nothing is written); otherwise len + 1, whether or not the write succeeded.
    int SendFrame(const std::uint8_t* data, int len);
    // Reads up to count bytes within the port's time-outs; 0 when no port is open.
    std::uint32_t ReadAnswer(std::uint8_t* buffer, std::uint32_t count);
    // Closes the port if one is open and marks it closed.
    void ClosePort();

    // Port fields.
    std::string m_strPortPath;
    PortHandle m_hPort = INVALID_PORT_HANDLE;
    int m_lastResult = 0;
    SerialLineSettings m_dcb{};
    SerialTimeouts m_timeouts{};
    std::error_code m_openError; // the OS's reason for the last failed open, for front ends

    // Job fields.
    std::filesystem::path m_strFirmwarePath;
    CFirmwareFile m_firmwareFile;
    std::atomic<int> m_running{0};
    std::thread m_hThread;
    std::thread::id m_threadId;
    IUpdateObserver* m_pOwner = nullptr;
    PauseFunction m_pause = RealPause;

    SerialApi& m_serial;
};
