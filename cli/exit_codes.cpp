#include "cli/exit_codes.h"

ExitCode ExitCodeForOutcome(std::optional<UpdateOutcome> outcome, bool interrupted) {
    if (!outcome) {
        return interrupted ? ExitCode::Interrupted : ExitCode::Unit;
    }
    // Once there is an outcome, interrupted no longer counts: a session that completed gives Ok
    // even if Ctrl-C came afterwards.
    switch (*outcome) {
    case UpdateOutcome::Complete:
        return ExitCode::Ok;
    case UpdateOutcome::PortError:
        return ExitCode::Port;
    case UpdateOutcome::FileError:
        return ExitCode::File;
    case UpdateOutcome::NoConnection:
    case UpdateOutcome::Refused:
    case UpdateOutcome::Failed:
        return ExitCode::Unit;
    case UpdateOutcome::Stopped:
        return ExitCode::Interrupted;
    }
    return ExitCode::Unit;
}
