#include "cli/output/exit_codes.h"

#include <algorithm>

ExitCode ExitCodeForOutcome(std::optional<UpdateOutcome> outcome, bool interrupted) {
    if (!outcome) {
        return interrupted ? ExitCode::Interrupted : ExitCode::Unit;
    }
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

ExitCode CombinedExitCode(std::span<const ExitCode> codes) {
    const auto failed = std::find_if(codes.begin(), codes.end(),
                                     [](ExitCode code) { return code != ExitCode::Ok; });
    return failed == codes.end() ? ExitCode::Ok : *failed;
}
