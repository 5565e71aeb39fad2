/*
 * Passes notifications between threads in first-in, first-out order, with one mutex guarding both
 * ends.
 */
#include "ui/logic/notification_queue.h"

#include <utility>

bool NotificationQueue::Push(WorkerNotification notification) {
    const std::lock_guard lock(m_mutex);
    m_pending.push_back(std::move(notification));
    // Tested under the same lock as the insertion, so no Pop can come between.
    return m_pending.size() == 1;
}

std::optional<WorkerNotification> NotificationQueue::Pop() {
    const std::lock_guard lock(m_mutex);
    if (m_pending.empty()) {
        return std::nullopt;
    }
    WorkerNotification front = std::move(m_pending.front());
    m_pending.pop_front();
    return front;
}
