// What the update worker reports to its owner: one typed event per step, the last of them
// SessionEnded. Every call is a post: the receiver must keep its own copy and return at once,
// never waiting on another thread.
#pragma once

#include "update/update_events.h"

class IUpdateObserver {
  public:
    virtual ~IUpdateObserver() = default;
    virtual void PostUpdateEvent(UpdateEvent event) = 0;
};
