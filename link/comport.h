// CComPort: the record of the serial port and of one update job. The port fields and Open /
// SendFrame belong to the link; the job fields are used by the update session.
#pragma once

#include "link/serial_api.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

class IUpdateObserver;
struct FirmwareImage;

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
    // A port that is open for another path than m_strPortPath is closed first: the port used
    // is always the port named.
    int Open();
    // Applies 115200 8N1 with no flow control to m_dcb and the open port; the result also goes
    // to m_lastResult. False when no port is open or the settings were refused.
    bool ApplyLineSettings();
    // Drops every byte that has arrived so far; done before each request.
    void PurgeInput();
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
    std::string m_openedPath;    // the path m_hPort was opened for

    // Job fields.
    std::filesystem::path m_strFirmwarePath;
    std::shared_ptr<const FirmwareImage> m_firmwareImage; // read once, before the session opens
    std::atomic<int> m_running{0};
    std::thread m_hThread;
    std::thread::id m_threadId;
    IUpdateObserver* m_pOwner = nullptr;
    PauseFunction m_pause = RealPause;

    SerialApi& m_serial;
};
