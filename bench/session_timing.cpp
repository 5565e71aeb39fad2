#include "link/comport.h"
#include "measurements.h"
#include "update/firmware_image.h"
#include "update/status_texts.h"
#include "update/update_observer.h"
#include "update/update_session.h"

#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

// Takes the time of the session's opening and of every acknowledgement.
class TimingObserver final : public IUpdateObserver {
  public:
    void PostUpdateStatus(std::string text) override {
        const auto now = Clock::now();
        const std::scoped_lock lock(m_mutex);
        if (text == status_text::kSessionOpen) {
            m_sessionOpen = now;
        }
        m_lastStatus = std::move(text);
    }

    void PostUpdateProgress(int) override {
        const auto now = Clock::now();
        const std::scoped_lock lock(m_mutex);
        m_lastAcknowledgement = now;
        ++m_blocks;
    }

    void FillIn(SessionTiming& timing) const {
        const std::scoped_lock lock(m_mutex);
        timing.lastStatus = m_lastStatus;
        timing.blocks = m_blocks;
        timing.blockPhase = m_lastAcknowledgement - m_sessionOpen;
    }

  private:
    mutable std::mutex m_mutex;
    std::string m_lastStatus;
    Clock::time_point m_sessionOpen{};
    Clock::time_point m_lastAcknowledgement{};
    int m_blocks = 0;
};

} // namespace

SessionTiming TimeUpdateSession(const std::string& devicePath, const std::filesystem::path& image,
                                bool realPauses) {
    TimingObserver observer;
    CComPort port;
    if (!realPauses) {
        port.m_pause = [](std::chrono::milliseconds) {};
    }
    const auto start = Clock::now();
    StartUpdate(port,
                {.portPath = devicePath, .image = LoadFirmwareImage(image), .observer = &observer});
    WaitForUpdateThread(port);
    SessionTiming timing;
    timing.total = Clock::now() - start;
    observer.FillIn(timing);
    return timing;
}
