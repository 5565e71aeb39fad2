// What the update worker reports to its owner. Both calls are posts: the receiver must queue
// the notification and return at once, never waiting on another thread.
#pragma once

#include <string>

class IUpdateObserver {
  public:
    virtual ~IUpdateObserver() = default;
    // text is the receiver's own copy.
    virtual void PostUpdateStatus(std::string text) = 0;
    // percent is 0..100.
    virtual void PostUpdateProgress(int percent) = 0;
};
