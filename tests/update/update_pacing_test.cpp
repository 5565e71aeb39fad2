// The session's pauses in real time, measured with wide windows.
#include "session_fixture.h"
#include "update/firmware_image.h"
#include "update/status_texts.h"
#include "update/update_session.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace st = status_text;

namespace {

class TimedObserver : public IUpdateObserver {
  public:
    void PostUpdateEvent(UpdateEvent event) override {
        if (auto text = StatusText(event)) {
            std::lock_guard lock(m_mutex);
            m_texts.emplace_back(std::move(*text), Clock::now());
        }
    }

    // Milliseconds from the text that starts with `from` to the one that starts with `to`.
    long Gap(std::string_view from, std::string_view to) const {
        std::lock_guard lock(m_mutex);
        auto find = [this](std::string_view prefix) {
            return std::find_if(m_texts.begin(), m_texts.end(),
                                [&](const auto& t) { return t.first.starts_with(prefix); });
        };
        const auto a = find(from);
        const auto b = find(to);
        if (a == m_texts.end() || b == m_texts.end()) {
            return -1;
        }
        return static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(b->second - a->second).count());
    }

  private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, Clock::time_point>> m_texts;
};

TEST(UpdatePacing, RealPausesBetweenTheSteps) {
    VirtualUnitOptions options;
    options.ignoreOpenRequests = 1;
    VirtualUnit unit(options);
    ScratchDir dir;
    TimedObserver observer;
    CUpdateJob job;
    ASSERT_TRUE(StartUpdate(job, {.portPath = unit.DevicePath(),
                                  .image = LoadFirmwareImage(dir.WriteImage(32)),
                                  .observer = &observer}));
    WaitForUpdateThread(job);

    struct Window {
        std::string from, to;
        long low, high;
    };
    // 1000 ms after the request plus a 215 ms read that gets nothing; then 500 + 1000 ms;
    // 1000 ms after the exit request plus the 200 ms silence that ends its read; then 3000 ms.
    const Window windows[] = {
        {st::OpeningSession(), "No connection. Retry 10", 1150, 1700},
        {"No connection. Retry 10", st::SessionOpen(), 1450, 2000},
        {"100% completed", st::UpdateSuccessful(), 1150, 1800},
        {st::UpdateSuccessful(), st::UpdateComplete(), 2950, 3500},
    };
    for (const auto& w : windows) {
        const long gap = observer.Gap(w.from, w.to);
        EXPECT_GE(gap, w.low) << w.from << " -> " << w.to;
        EXPECT_LE(gap, w.high) << w.from << " -> " << w.to;
    }
}

} // namespace
