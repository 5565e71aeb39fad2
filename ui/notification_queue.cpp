/*
 * A mutex-guarded first-in, first-out queue whose Pop gives nullopt at once when nothing is
 * pending.
 */
#include "ui/notification_queue.h"

#include <utility>

void NotificationQueue::Push(UpdateNotification notification) {
    const std::lock_guard lock(m_mutex);
    m_pending.push_back(std::move(notification));
}

std::optional<UpdateNotification> NotificationQueue::Pop() {
    const std::lock_guard lock(m_mutex);
    if (m_pending.empty()) {
        return std::nullopt;
    }
    // Moved out first, as pop_front destroys the element.
    UpdateNotification front = std::move(m_pending.front());
    m_pending.pop_front();
    return front;
}
