#include "cli/os/interrupt_watcher.h"

#include <windows.h>

#include <thread>

namespace {

std::mutex g_watcherMutex; // orders a console event with the watcher's end
InterruptWatcher* g_watcher = nullptr;
std::atomic<bool> g_watcherGone{false};

// How long a closing console waits for the sessions' end sequences; the system allows about 5 s.
constexpr auto kCloseGrace = std::chrono::milliseconds(4500);

// Runs on a thread the system starts for the console event.
BOOL WINAPI OnConsoleControl(DWORD event) {
    {
        const std::scoped_lock lock(g_watcherMutex);
        if (g_watcher == nullptr) {
            return FALSE;
        }
        g_watcher->Interrupt();
    }
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        return TRUE;
    }
    // Closing the console, logging off or shutting down ends the process once this returns:
    // give the sessions their end sequence first.
    const auto giveUpAt = std::chrono::steady_clock::now() + kCloseGrace;
    while (!g_watcherGone && std::chrono::steady_clock::now() < giveUpAt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return TRUE;
}

} // namespace

struct InterruptWatcher::Listener {
    explicit Listener(InterruptWatcher& watcher) {
        {
            const std::scoped_lock lock(g_watcherMutex);
            g_watcher = &watcher;
            g_watcherGone = false;
        }
        SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    }

    ~Listener() {
        {
            const std::scoped_lock lock(g_watcherMutex);
            g_watcher = nullptr;
        }
        g_watcherGone = true;
        SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    }

    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
};

InterruptWatcher::InterruptWatcher() : m_listener(std::make_unique<Listener>(*this)) {}

InterruptWatcher::~InterruptWatcher() = default;
