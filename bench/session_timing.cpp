/*
 * Times one update session from the events it posts. The observer stamps the opening and each
 * acknowledgement while the session runs, and the calling thread waits for the session's thread
 * before it copies the results out. A mutex guards the state the two share.
 */
#include "measurements.h"
#include "update/firmware_image.h"
#include "update/update_events.h"
#include "update/update_observer.h"
#include "update/update_session.h"

#include <mutex>
#include <variant>

namespace {

using Clock = std::chrono::steady_clock;

// Takes the time of the session's opening and of every acknowledgement, and how it ended.
class TimingObserver final : public IUpdateObserver {
  public:
    void PostUpdateEvent(UpdateEvent event) override {
        // Taken before the lock, so that waiting for the mutex does not lengthen the measured
        // times.
        const auto now = Clock::now();
        const std::scoped_lock lock(m_mutex);
        if (std::holds_alternative<update_event::SessionOpened>(event)) {
            m_sessionOpen = now;
        } else if (std::holds_alternative<update_event::BlockAcknowledged>(event)) {
            m_lastAcknowledgement = now;
            ++m_blocks;
        } else if (const auto* ended = std::get_if<update_event::SessionEnded>(&event)) {
            m_complete = ended->result.outcome == UpdateOutcome::Complete;
        }
    }

    void FillIn(SessionTiming& timing) const {
        const std::scoped_lock lock(m_mutex);
        timing.complete = m_complete;
        timing.blocks = m_blocks;
        // Opened at 2.0 s with the last acknowledgement at 5.5 s, the phase is 3.5 s.
        timing.blockPhase = m_lastAcknowledgement - m_sessionOpen;
    }

  private:
    mutable std::mutex m_mutex;
    bool m_complete = false;
    Clock::time_point m_sessionOpen{};
    Clock::time_point m_lastAcknowledgement{};
    int m_blocks = 0;
};

} // namespace

SessionTiming TimeUpdateSession(const std::string& devicePath, const std::filesystem::path& image,
                                bool realPauses) {
    TimingObserver observer;
    CUpdateJob job;
    if (!realPauses) {
        job.m_pause = [](std::chrono::milliseconds) {};
    }
    // LoadFirmwareImage runs while the arguments below are built, so total includes reading the
    // image.
    const auto start = Clock::now();
    StartUpdate(job,
                {.portPath = devicePath, .image = LoadFirmwareImage(image), .observer = &observer});
    // The job holds a pointer to the local observer, so the thread must end before this function
    // returns.
    WaitForUpdateThread(job);
    SessionTiming timing;
    timing.total = Clock::now() - start;
    observer.FillIn(timing);
    return timing;
}
