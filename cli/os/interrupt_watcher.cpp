#include "cli/os/interrupt_watcher.h"

#include <utility>

void InterruptWatcher::OnRequest(std::function<void()> handler) {
    const std::scoped_lock lock(m_mutex);
    m_handler = std::move(handler);
    if (m_interrupted && m_handler) {
        m_handler();
    }
}

void InterruptWatcher::PauseUnlessInterrupted(std::chrono::milliseconds duration) {
    std::unique_lock lock(m_mutex);
    m_requested.wait_for(lock, duration, [this] { return m_interrupted.load(); });
}

void InterruptWatcher::Interrupt() {
    {
        const std::scoped_lock lock(m_mutex);
        m_interrupted = true;
        if (m_handler) {
            m_handler();
        }
    }
    m_requested.notify_all();
}
