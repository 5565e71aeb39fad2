// Carries the workers' reports to the GUI thread in the order they were posted: an update
// session's events and a version query's result. The hand-over goes through a standard mutex, so
// the sanitizers see every report pass between the threads, whatever the toolkit does inside its
// own event queue.
#pragma once

#include "update/update_events.h"
#include "update/version_query.h"

#include <deque>
#include <mutex>
#include <optional>
#include <variant>

using WorkerNotification = std::variant<UpdateEvent, VersionQueryResult>;

class NotificationQueue {
  public:
    // True when the queue was empty: only then does the reader need waking, as it takes every
    // notification there is each time it is woken.
    bool Push(WorkerNotification notification);
    std::optional<WorkerNotification> Pop();

  private:
    std::mutex m_mutex;
    std::deque<WorkerNotification> m_pending;
};
