#include "ui/logic/notification_queue.h"

#include <utility>

void NotificationQueue::Push(WorkerNotification notification) {
    const std::lock_guard lock(m_mutex);
    m_pending.push_back(std::move(notification));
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
