// How an update session ended. Front ends take exit codes and end states from this, never from
// the status texts.
#pragma once

#include <string_view>

enum class UpdateOutcome {
    Complete,     // the unit accepted the transfer exit: the whole image was taken
    PortError,    // the port could not be opened or configured
    FileError,    // the image could not be used (missing, unreadable, too small or too large)
    NoConnection, // the unit did not answer
    Refused,      // the unit answered with something else than the session needs
    Failed,       // the unit did not accept the transfer exit
    Stopped,      // a stop was requested before the unit's verdict
};

// A stable lower-case name ("complete", "port-error", ...) for logs and JSON.
std::string_view OutcomeName(UpdateOutcome outcome);
