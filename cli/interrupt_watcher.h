// Ctrl-C and termination requests during a flash: instead of killing the process they ask the
// session to stop, so that it ends after its current step and its end sequence closes the port.
#pragma once

#include <atomic>

class CComPort;

#ifndef _WIN32
#include <csignal>
#include <thread>
#endif

class InterruptWatcher {
  public:
    // Make it before any other thread starts: on POSIX, SIGINT and SIGTERM are blocked here for
    // this thread and every thread started later, and only the watcher's own thread takes them.
    // They stay blocked after the watcher is gone; the process ends soon after a flash anyway.
    explicit InterruptWatcher(CComPort& port);
    ~InterruptWatcher();
    InterruptWatcher(const InterruptWatcher&) = delete;
    InterruptWatcher& operator=(const InterruptWatcher&) = delete;

    bool Interrupted() const { return m_interrupted; }
    // What a request does: remembers it and asks the session to stop.
    void Interrupt();

  private:
    CComPort& m_port;
    std::atomic<bool> m_interrupted{false};
#ifndef _WIN32
    void Watch();

    sigset_t m_signals{};
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
#endif
};
