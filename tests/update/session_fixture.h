// Runs update sessions against the virtual unit on a real pseudo-terminal and records what the
// worker posted and how long it asked to pause.
#pragma once

#include "sim/virtual_unit.h"
#include "support/scratch_dir.h"
#include "update/update_observer.h"
#include "update/update_session.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Keeps every event the worker posted; the texts are rendered from them as users see them.
class RecordingObserver : public IUpdateObserver {
  public:
    void PostUpdateEvent(UpdateEvent event) override;

    std::vector<UpdateEvent> Events() const;
    std::vector<std::string> Texts() const;
    // The bar's positions: each acknowledged block's percentage, and a refused block's.
    std::vector<int> Progress() const;
    std::vector<std::string> Details() const;
    std::optional<UpdateOutcome> Outcome() const;
    std::optional<UpdateResult> Result() const;

    // Called on the worker thread after each status text, for tests that act mid-session.
    std::function<void(const std::string&)> onStatus;

  private:
    mutable std::mutex m_mutex;
    std::vector<UpdateEvent> m_events;
};

// The worker's pauses are recorded and skipped, so a session runs at the speed of the line.
struct RecordedPauses {
    std::vector<std::chrono::milliseconds> Take() const;
    PauseFunction Function();

  private:
    mutable std::mutex m_mutex;
    std::vector<std::chrono::milliseconds> m_pauses;
};

// One session on a fresh record: the image is read, the session started and waited for.
struct SessionRun {
    explicit SessionRun(SerialApi& serial = PlatformSerial()) : job(serial) {
        job.m_pause = pauses.Function();
    }

    RecordingObserver observer;
    RecordedPauses pauses;
    CUpdateJob job;

    void Run(const std::string& portPath, const std::filesystem::path& firmware);
    // Starts the session without waiting; false when it could not be started.
    bool Start(const std::string& portPath, const std::filesystem::path& firmware);
};
