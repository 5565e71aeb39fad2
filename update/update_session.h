// The update session: a worker thread that opens the port, checks the image snapshot, opens a
// programming session, sends the image in 32-byte blocks, ends the transfer and judges the
// unit's last answer, posting a typed event for each step, and its result, to the job's
// observer.
#pragma once

#include "base/steady_now.h"
#include "link/comport.h"
#include "update/pause.h"
#include "update/program_pause.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class IUpdateObserver;
struct FirmwareImage;

enum : int {
    STATE_OPEN_PORT = 0,
    STATE_OPEN_SESSION = 1,
    STATE_SET_SPEED = 2,
    STATE_SEND_BLOCK = 3,
    STATE_WAIT_BLOCK_ACK = 4,
    STATE_WAIT_EXIT_ACK = 8,
    STATE_DONE = 9,
};

// The state of the running (or last) session. Written only by workers; with several sessions at
// once, it shows whichever stepped last. Each session steps through a state of its own.
extern std::atomic<int> g_updateState;

// The record of one update job: the port it borrows and what the worker needs beside it. Its
// owner keeps it for as long as sessions may run on it; the destructor stops a running worker
// and waits for it, so that no worker outlives the record.
class CUpdateJob {
  public:
    explicit CUpdateJob(SerialApi& serial = PlatformSerial());
    ~CUpdateJob();
    CUpdateJob(const CUpdateJob&) = delete;
    CUpdateJob& operator=(const CUpdateJob&) = delete;

    CComPort m_port;
    std::string m_portPath; // the port the session opens, as StartUpdate was given it
    std::filesystem::path m_strFirmwarePath;
    std::shared_ptr<const FirmwareImage> m_firmwareImage; // read once, before the session opens
    std::atomic<int> m_running{0};
    std::thread m_hThread;
    std::thread::id m_threadId;
    IUpdateObserver* m_pOwner = nullptr;
    PauseFunction m_pause = RealPause;
    // A unit that keeps asking for more time is followed this long for one request, measured on
    // m_clock; past it the session ends with that reason.
    std::chrono::milliseconds m_pendingBound = ProgramPendingBound();
    SteadyNow m_clock = RealSteadyNow;
};

// What one session needs: where, what and to whom it reports.
struct UpdateJob {
    std::string portPath;
    std::shared_ptr<const FirmwareImage> image; // from LoadFirmwareImage, taken before the start
    IUpdateObserver* observer = nullptr;        // must outlive the session
};

// The worker's body. Runs one session on the record and returns 0 on every path; the session
// runs only while job->m_running is 1, and the end sequence (port closed, then m_running
// cleared, then SessionEnded posted) always runs.
unsigned UpdateThreadProc(CUpdateJob* job);

// Starts a session for job on a thread of its own. Returns false, starting nothing and leaving
// the record as it was, while a session is active; also false, with the running mark cleared,
// when no thread could be made. A finished worker's thread is released before the next starts.
bool StartUpdate(CUpdateJob& record, UpdateJob job);

// The running mark while a stop has been asked for: not 1, so the worker ends after its current
// step; not 0, so the owner can still tell that the worker has not finished its end sequence.
constexpr int kRunningStopRequested = 2;

// Asks a running session to stop after its current step and returns at once; false when no
// session was running. Once the transfer-exit request is on the line the unit's verdict is
// still read, so that a verdict that arrives is never lost.
bool RequestUpdateStop(CUpdateJob& record);

// Waits until the session has ended and releases its thread.
void WaitForUpdateThread(CUpdateJob& record);

// Asks a running session to stop after its current step and waits for its worker.
void StopUpdateThread(CUpdateJob& record);
