// Holds the update worker in its first pause until the test opens the gate; later pauses pass
// at once. Lets a test act while a session is surely running.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class PauseGate {
  public:
    void Pause() {
        std::unique_lock lock(m_mutex);
        m_held = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    bool WaitUntilHeld(std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [this] { return m_held; });
    }
    void Open() {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_open = false;
};
