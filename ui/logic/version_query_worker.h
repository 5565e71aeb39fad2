// Runs the version query on a thread of its own, so that the window stays responsive while the
// unit is asked; the result is handed to a callback on that thread.
#pragma once

#include "link/comport.h"
#include "update/pause.h"
#include "update/version_query.h"

#include <functional>
#include <string>
#include <thread>

class VersionQueryWorker {
  public:
    // Called on the worker's thread with the query's result; must only post it and return.
    using Done = std::function<void(VersionQueryResult)>;

    VersionQueryWorker() = default;
    // Waits for a query that still runs.
    ~VersionQueryWorker();
    VersionQueryWorker(const VersionQueryWorker&) = delete;
    VersionQueryWorker& operator=(const VersionQueryWorker&) = delete;

    // Queries the unit at path on port, which the worker borrows until done has been called.
    // False when no thread could be made; nothing runs then.
    bool Start(CComPort& port, std::string path, PauseFunction pause, Done done);
    // Waits until the query that was started last has finished and releases its thread.
    void Wait();

  private:
    std::thread m_thread;
};
