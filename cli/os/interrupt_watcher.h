// Ctrl-C, hang-up and termination requests: instead of ending the process they call the request
// handler, which asks the sessions to stop, so that each ends after its current step and its
// end sequence closes the port. One file per OS does the listening.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class InterruptWatcher {
  public:
    // Make it before any other thread starts: on POSIX, SIGINT, SIGTERM and SIGHUP are blocked
    // here for this thread and every thread started later, and only the watcher's own thread
    // takes them. They stay blocked after the watcher is gone, so a late request is ignored.
    InterruptWatcher();
    ~InterruptWatcher();
    InterruptWatcher(const InterruptWatcher&) = delete;
    InterruptWatcher& operator=(const InterruptWatcher&) = delete;

    // What a request does from now on. Called at once when a request came already, so that
    // none is lost between the start of the watcher and the start of the sessions.
    void OnRequest(std::function<void()> handler);

    bool Interrupted() const { return m_interrupted; }
    // Sleeps for duration, or until a request comes.
    void PauseUnlessInterrupted(std::chrono::milliseconds duration);
    // What the platform's listener does on a request.
    void Interrupt();

  private:
    struct Listener; // the platform's part

    std::atomic<bool> m_interrupted{false};
    std::mutex m_mutex; // guards m_handler and orders Interrupt with the pause
    std::condition_variable m_requested;
    std::function<void()> m_handler;
    std::unique_ptr<Listener> m_listener;
};
