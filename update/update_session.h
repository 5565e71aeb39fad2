// The update session: a worker thread that opens the port and the firmware file, opens a
// programming session, sends the image in 32-byte blocks, ends the transfer and judges the
// unit's last answer, posting status texts and progress to the record's owner.
#pragma once

#include <atomic>

class CComPort;

enum : int {
    STATE_OPEN_PORT = 0,
    STATE_OPEN_SESSION = 1,
    STATE_SET_SPEED = 2,
    STATE_SEND_BLOCK = 3,
    STATE_WAIT_BLOCK_ACK = 4,
    STATE_WAIT_EXIT_ACK = 8,
    STATE_DONE = 9,
};

// Images of this many bytes or more need a block number above 16 bits and are refused.
constexpr long long MAX_IMAGE_BYTES = 2'097'152;

// The state of the running (or last) session. Written only by the worker.
extern std::atomic<int> g_updateState;

// The worker's body. Runs one session on the record and returns 0 on every path; the session
// runs only while port->m_running is 1, and the end sequence (file and port closed, then
// m_running cleared) always runs.
unsigned UpdateThreadProc(CComPort* port);

// Starts UpdateThreadProc on a thread of its own. Returns false, starting nothing, while a
// session is active; also false, with the running mark cleared, when no thread could be made.
// A finished worker's thread is released before the next one starts.
bool StartUpdateThread(CComPort& port);

// The running mark while a stop has been asked for: not 1, so the worker ends after its current
// step; not 0, so the owner can still tell that the worker has not finished its end sequence.
constexpr int RUNNING_STOP_REQUESTED = 2;

// Asks a running session to stop after its current step and returns at once; false when no
// session was running.
bool RequestUpdateStop(CComPort& port);

// Waits until the session has ended on its own and releases its thread.
void WaitForUpdateThread(CComPort& port);

// Asks a running session to stop after its current step and waits for its worker.
void StopUpdateThread(CComPort& port);
