// How each session of a run ended: the --json result event and, with several ports, the
// summary on stderr.
#pragma once

#include "cli/output/exit_codes.h"
#include "update/update_observer.h"

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct SessionResult {
    std::string port;
    std::optional<UpdateOutcome> outcome; // empty when no session could be started
    ExitCode code = ExitCode::Unit;
    std::chrono::milliseconds duration{0};
    UpdateTally tally;
};

// OutcomeName, or "not-started".
std::string_view ResultName(const SessionResult& result);

// A header line and one row per session, each ending in a line break; failures are marked.
std::string FormatSessionSummary(std::span<const SessionResult> results);
