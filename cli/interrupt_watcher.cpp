#include "cli/interrupt_watcher.h"

#include "update/update_session.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

void InterruptWatcher::Interrupt() {
    m_interrupted = true;
    RequestUpdateStop(m_port);
}

#ifdef _WIN32

namespace {
std::atomic<InterruptWatcher*> g_activeWatcher{nullptr};

// Runs on a thread the system starts for the console event.
BOOL WINAPI OnConsoleControl(DWORD event) {
    InterruptWatcher* watcher = g_activeWatcher;
    if (watcher == nullptr || (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)) {
        return FALSE;
    }
    watcher->Interrupt();
    return TRUE;
}
} // namespace

InterruptWatcher::InterruptWatcher(CComPort& port) : m_port(port) {
    g_activeWatcher = this;
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

InterruptWatcher::~InterruptWatcher() {
    SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    g_activeWatcher = nullptr;
}

#else

InterruptWatcher::InterruptWatcher(CComPort& port) : m_port(port) {
    sigemptyset(&m_signals);
    sigaddset(&m_signals, SIGINT);
    sigaddset(&m_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &m_signals, nullptr);
    m_thread = std::thread(&InterruptWatcher::Watch, this);
}

InterruptWatcher::~InterruptWatcher() {
    m_stopping = true;
    // Directed at the watcher's thread alone, so it is the one to take it.
    pthread_kill(m_thread.native_handle(), SIGTERM);
    m_thread.join();
}

void InterruptWatcher::Watch() {
    for (;;) {
        int signal = 0;
        if (sigwait(&m_signals, &signal) != 0) {
            continue;
        }
        if (m_stopping) {
            return;
        }
        Interrupt();
    }
}

#endif
