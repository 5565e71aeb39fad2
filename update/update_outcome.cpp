/*
 * Maps outcomes to string literals, so the returned view stays valid for the whole run.
 */
#include "update/update_outcome.h"

std::string_view OutcomeName(UpdateOutcome outcome) {
    switch (outcome) {
    case UpdateOutcome::Complete:
        return "complete";
    case UpdateOutcome::PortError:
        return "port-error";
    case UpdateOutcome::FileError:
        return "file-error";
    case UpdateOutcome::NoConnection:
        return "no-connection";
    case UpdateOutcome::Refused:
        return "refused";
    case UpdateOutcome::Failed:
        return "failed";
    case UpdateOutcome::Stopped:
        return "stopped";
    }
    // Only a value outside the enumerators gets here; each named outcome returns above.
    return "unknown";
}
