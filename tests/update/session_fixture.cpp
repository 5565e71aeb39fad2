/*
 * Records what the update worker posts and how long it asks to pause, and runs a session for a
 * test. The worker appends events under a mutex; the readers derive texts, details and progress
 * from a copy, so they may run while a session is still posting. Nothing clears the records: a
 * second session on the same SessionRun adds to those of the first.
 */
#include "session_fixture.h"

#include "update/firmware_image.h"
#include "update/status_texts.h"
#include "update/update_session.h"

#include <fstream>
#include <iterator>
#include <random>
#include <unistd.h>

void RecordingObserver::PostUpdateEvent(UpdateEvent event) {
    // Rendered first, because the event is moved away below.
    const std::optional<std::string> text = StatusText(event);
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(event));
    }
    // Called without the lock, so a callback may read Texts() or Events() without deadlocking on
    // the mutex.
    if (text && onStatus) {
        onStatus(*text);
    }
}

std::vector<UpdateEvent> RecordingObserver::Events() const {
    std::lock_guard lock(m_mutex);
    return m_events;
}

std::vector<std::string> RecordingObserver::Texts() const {
    std::vector<std::string> texts;
    for (const UpdateEvent& event : Events()) {
        if (auto text = StatusText(event)) {
            texts.push_back(std::move(*text));
        }
    }
    return texts;
}

std::vector<int> RecordingObserver::Progress() const {
    std::vector<int> progress;
    for (const UpdateEvent& event : Events()) {
        if (const auto* acknowledged = std::get_if<update_event::BlockAcknowledged>(&event)) {
            progress.push_back(acknowledged->percent);
        } else if (const auto* refused = std::get_if<update_event::BlockRefused>(&event)) {
            progress.push_back(refused->percent);
        }
    }
    return progress;
}

std::vector<std::string> RecordingObserver::Details() const {
    std::vector<std::string> details;
    for (const UpdateEvent& event : Events()) {
        if (auto detail = DetailText(event)) {
            details.push_back(std::move(*detail));
        }
    }
    return details;
}

// Gives the first recorded end, even after a second session, and nullopt while none has ended.
std::optional<UpdateResult> RecordingObserver::Result() const {
    std::lock_guard lock(m_mutex);
    for (const UpdateEvent& event : m_events) {
        if (const auto* ended = std::get_if<update_event::SessionEnded>(&event)) {
            return ended->result;
        }
    }
    return std::nullopt;
}

std::optional<UpdateOutcome> RecordingObserver::Outcome() const {
    const auto result = Result();
    return result ? std::optional(result->outcome) : std::nullopt;
}

std::vector<std::chrono::milliseconds> RecordedPauses::Take() const {
    std::lock_guard lock(m_mutex);
    return m_pauses;
}

PauseFunction RecordedPauses::Function() {
    // Holds a pointer to this record, which must outlive the function. It returns at once instead
    // of sleeping.
    return [this](std::chrono::milliseconds duration) {
        std::lock_guard lock(m_mutex);
        m_pauses.push_back(duration);
    };
}

bool SessionRun::Start(const std::string& portPath, const std::filesystem::path& firmware) {
    return StartUpdate(
        job, {.portPath = portPath, .image = LoadFirmwareImage(firmware), .observer = &observer});
}

void SessionRun::Run(const std::string& portPath, const std::filesystem::path& firmware) {
    if (Start(portPath, firmware)) {
        WaitForUpdateThread(job);
    }
}
