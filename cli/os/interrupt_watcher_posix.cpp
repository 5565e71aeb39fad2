#include "cli/os/interrupt_watcher.h"

#include <csignal>
#include <pthread.h>
#include <thread>

// A thread of its own waits for the signals, so that a request can do more than a signal
// handler may: take locks, wake the main thread.
struct InterruptWatcher::Listener {
    explicit Listener(InterruptWatcher& watcher) {
        sigemptyset(&signals);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            sigaddset(&signals, signal);
        }
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
        thread = std::thread([this, &watcher] { Listen(watcher); });
    }

    ~Listener() {
        stopping = true;
        // Directed at the listener's thread alone, so it is the one to take it.
        pthread_kill(thread.native_handle(), SIGTERM);
        thread.join();
    }

    void Listen(InterruptWatcher& watcher) {
        for (;;) {
            int signal = 0;
            if (sigwait(&signals, &signal) != 0) {
                continue;
            }
            if (stopping) {
                return;
            }
            watcher.Interrupt();
        }
    }

    sigset_t signals{};
    std::atomic<bool> stopping{false};
    std::thread thread;
};

InterruptWatcher::InterruptWatcher() : m_listener(std::make_unique<Listener>(*this)) {}

InterruptWatcher::~InterruptWatcher() = default;
