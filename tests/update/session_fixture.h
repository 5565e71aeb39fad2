// Runs update sessions against the virtual unit on a real pseudo-terminal and records what the
// worker posted and how long it asked to pause.
#pragma once

#include "link/comport.h"
#include "sim/virtual_unit.h"
#include "support/scratch_dir.h"
#include "update/update_observer.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class RecordingObserver : public IUpdateObserver {
  public:
    void PostUpdateStatus(std::string text) override;
    void PostUpdateProgress(int percent) override;
    void PostUpdateDetail(std::string text) override;
    void PostUpdateOutcome(UpdateOutcome outcome) override;

    std::vector<std::string> Texts() const;
    std::vector<int> Progress() const;
    std::vector<std::string> Details() const;
    std::optional<UpdateOutcome> Outcome() const;

    // Called on the worker thread after each status text, for tests that act mid-session.
    std::function<void(const std::string&)> onStatus;

  private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
    std::vector<int> m_progress;
    std::vector<std::string> m_details;
    std::optional<UpdateOutcome> m_outcome;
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
    SessionRun() { port.m_pause = pauses.Function(); }

    RecordingObserver observer;
    RecordedPauses pauses;
    CComPort port;

    void Run(const std::string& portPath, const std::filesystem::path& firmware);
    // Starts the session without waiting; false when it could not be started.
    bool Start(const std::string& portPath, const std::filesystem::path& firmware);
};
