// Carries the update worker's notifications to the GUI thread in the order they were posted.
// The hand-over goes through a standard mutex, so the sanitizers see every text pass between the
// threads, whatever the toolkit does inside its own event queue.
#pragma once

#include "update/update_outcome.h"

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

struct StatusNotification {
    std::string text;
};
struct DetailNotification {
    std::string text;
};
struct ProgressNotification {
    int percent = 0;
};

// The receiver's own copy of what the worker posted.
using UpdateNotification =
    std::variant<StatusNotification, DetailNotification, ProgressNotification, UpdateOutcome>;

class NotificationQueue {
  public:
    void Push(UpdateNotification notification);
    std::optional<UpdateNotification> Pop();

  private:
    std::mutex m_mutex;
    std::deque<UpdateNotification> m_pending;
};
