// Carries the update worker's events to the GUI thread in the order they were posted. The
// hand-over goes through a standard mutex, so the sanitizers see every event pass between the
// threads, whatever the toolkit does inside its own event queue.
#pragma once

#include "update/update_events.h"

#include <deque>
#include <mutex>
#include <optional>

class NotificationQueue {
  public:
    void Push(UpdateEvent event);
    std::optional<UpdateEvent> Pop();

  private:
    std::mutex m_mutex;
    std::deque<UpdateEvent> m_pending;
};
