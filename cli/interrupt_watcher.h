// Ctrl-C and termination requests during a flash: instead of killing the process they clear
// the record's running mark, so the session stops after its current step and its end sequence
// closes the file and the port.
#pragma once

#include <atomic>

#ifndef _WIN32
#include <csignal>
#include <thread>
#endif

class InterruptWatcher {
  public:
    // Make it before any other thread starts: on POSIX, SIGINT and SIGTERM are blocked here for
    // this thread and every thread started later, and only the watcher's own thread takes them.
    // They stay blocked after the watcher is gone; the process ends soon after a flash anyway.
    explicit InterruptWatcher(std::atomic<int>& runningMark);
    ~InterruptWatcher();
    InterruptWatcher(const InterruptWatcher&) = delete;
    InterruptWatcher& operator=(const InterruptWatcher&) = delete;

    bool Interrupted() const { return m_interrupted; }
    // What a request does: remembers it and clears the running mark.
    void Interrupt();

  private:
    std::atomic<int>& m_runningMark;
    std::atomic<bool> m_interrupted{false};
#ifndef _WIN32
    void Watch();

    sigset_t m_signals{};
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
#endif
};
