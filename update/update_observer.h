// What the update worker reports to its owner. Every call is a post: the receiver must queue
// the notification and return at once, never waiting on another thread.
#pragma once

#include "update/update_outcome.h"

#include <string>

// What a session did on the line, for logs and summaries.
struct UpdateTally {
    int blocksAcknowledged = 0;
    int retries = 0; // unanswered open-session requests and block answers waited for again
};

class IUpdateObserver {
  public:
    virtual ~IUpdateObserver() = default;
    // text is the receiver's own copy.
    virtual void PostUpdateStatus(std::string text) = 0;
    // percent is 0..100.
    virtual void PostUpdateProgress(int percent) = 0;
    // A detail beside the latest status text, such as the reason a unit gave for a refusal.
    // An observer that shows no details need not override it.
    virtual void PostUpdateDetail(std::string /*text*/) {}
    // The session's tally, posted once, just before its outcome.
    virtual void PostUpdateTally(UpdateTally /*tally*/) {}
    // The session's end, posted once, after the port is closed and the record is free again.
    virtual void PostUpdateOutcome(UpdateOutcome /*outcome*/) {}
};
