#include "ui/logic/notification_queue.h"

#include <utility>

void NotificationQueue::Push(UpdateEvent event) {
    const std::lock_guard lock(m_mutex);
    m_pending.push_back(std::move(event));
}

std::optional<UpdateEvent> NotificationQueue::Pop() {
    const std::lock_guard lock(m_mutex);
    if (m_pending.empty()) {
        return std::nullopt;
    }
    UpdateEvent front = std::move(m_pending.front());
    m_pending.pop_front();
    return front;
}
