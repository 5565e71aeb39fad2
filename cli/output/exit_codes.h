// The exit codes of veltor-update, and how a session's outcome maps to them.
#pragma once

#include "update/update_outcome.h"

#include <optional>
#include <span>

enum class ExitCode : int {
    Ok = 0,
    Usage = 2,
    Port = 3,
    File = 4,
    Unit = 5, // no connection, or the unit refused or failed the update
    Interrupted = 6,
};

// Ok only for a completed update. A session stopped before the unit's verdict gives
// Interrupted; with no outcome at all (no session ran) it is Interrupted when Ctrl-C was seen,
// else Unit.
ExitCode ExitCodeForOutcome(std::optional<UpdateOutcome> outcome, bool interrupted);

// Several sessions at once: Ok when every one is Ok, otherwise the code of the first that is not,
// in the order given (the order of --port).
ExitCode CombinedExitCode(std::span<const ExitCode> codes);
