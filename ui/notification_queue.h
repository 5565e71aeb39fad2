// Carries the update worker's notifications to the GUI thread in the order they were posted.
// The hand-over goes through a standard mutex, so the sanitizers see every text pass between the
// threads, whatever Qt does inside its own event queue.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

// A status text (the receiver's own copy) or a progress percentage.
using UpdateNotification = std::variant<std::string, int>;

class NotificationQueue {
  public:
    void Push(UpdateNotification notification);
    std::optional<UpdateNotification> Pop();

  private:
    std::mutex m_mutex;
    std::deque<UpdateNotification> m_pending;
};
