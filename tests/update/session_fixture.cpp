#include "session_fixture.h"

#include "update/firmware_image.h"
#include "update/update_session.h"

#include <fstream>
#include <iterator>
#include <random>
#include <unistd.h>

void RecordingObserver::PostUpdateStatus(std::string text) {
    {
        std::lock_guard lock(m_mutex);
        m_texts.push_back(text);
    }
    if (onStatus) {
        onStatus(text);
    }
}

void RecordingObserver::PostUpdateProgress(int percent) {
    std::lock_guard lock(m_mutex);
    m_progress.push_back(percent);
}

void RecordingObserver::PostUpdateDetail(std::string text) {
    std::lock_guard lock(m_mutex);
    m_details.push_back(std::move(text));
}

void RecordingObserver::PostUpdateOutcome(UpdateOutcome outcome) {
    std::lock_guard lock(m_mutex);
    m_outcome = outcome;
}

std::vector<std::string> RecordingObserver::Details() const {
    std::lock_guard lock(m_mutex);
    return m_details;
}

std::optional<UpdateOutcome> RecordingObserver::Outcome() const {
    std::lock_guard lock(m_mutex);
    return m_outcome;
}

std::vector<std::string> RecordingObserver::Texts() const {
    std::lock_guard lock(m_mutex);
    return m_texts;
}

std::vector<int> RecordingObserver::Progress() const {
    std::lock_guard lock(m_mutex);
    return m_progress;
}

std::vector<std::chrono::milliseconds> RecordedPauses::Take() const {
    std::lock_guard lock(m_mutex);
    return m_pauses;
}

PauseFunction RecordedPauses::Function() {
    return [this](std::chrono::milliseconds duration) {
        std::lock_guard lock(m_mutex);
        m_pauses.push_back(duration);
    };
}

bool SessionRun::Start(const std::string& portPath, const std::filesystem::path& firmware) {
    return StartUpdate(
        port, {.portPath = portPath, .image = LoadFirmwareImage(firmware), .observer = &observer});
}

void SessionRun::Run(const std::string& portPath, const std::filesystem::path& firmware) {
    if (Start(portPath, firmware)) {
        WaitForUpdateThread(port);
    }
}
