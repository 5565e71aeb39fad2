/*
 * Runs version queries one at a time, joining the previous thread before a new start and on
 * destruction.
 */
#include "ui/logic/version_query_worker.h"

#include <system_error>
#include <utility>

VersionQueryWorker::~VersionQueryWorker() {
    Wait();
}

bool VersionQueryWorker::Start(CComPort& port, std::string path, PauseFunction pause, Done done) {
    // Assigning to a thread that is still joinable would terminate the program.
    Wait();
    try {
        m_thread = std::thread([&port, path = std::move(path), pause = std::move(pause),
                                done = std::move(done)] { done(QueryVersion(port, path, pause)); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void VersionQueryWorker::Wait() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}
