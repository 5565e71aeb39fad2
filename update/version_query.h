// The version query: asks the unit for its identification and formats the three version
// triples. Runs on the caller's thread and closes the port when done, so that the next session
// opens the port that is chosen then.
#pragma once

#include "base/steady_now.h"
#include "link/answer_reader.h"
#include "link/comport.h"
#include "link/frame.h"
#include "update/pause.h"
#include "update/program_pause.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

// Why no version could be read.
enum class VersionFailure {
    None,
    PortError,       // the port could not be opened
    NoAnswer,        // nothing came back
    WrongLength,     // an answer of another length than 15 bytes
    WrongAnswerCode, // 15 bytes, but not an identification answer
    Refused,         // the unit refused the request
    LineFault,       // the port went away, or the line garbled the request or the answer
    NotFromUnit,     // a whole answer, but from other addresses than the unit's
    Busy,            // the unit kept asking for more time
};

struct VersionQueryResult {
    std::optional<VersionInfo> version; // empty when no identification answer arrived
    VersionFailure failure = VersionFailure::None;
    std::error_code reason;                // PortError, LineFault, NotFromUnit and Busy: why
    std::optional<NegativeAnswer> refusal; // Refused: the unit's reason
    std::size_t bytesReceived = 0;
    std::uint8_t answerCode = 0; // WrongAnswerCode: the code that came back
};

std::string FormatVersionText(const VersionInfo& version);
// What the message box says: the version text, or "Cannot read version info!".
std::string VersionResultText(const VersionQueryResult& result);
// One line on why the query failed, for a failure other than PortError (whose front end names
// the port and its remedy); empty when it did not fail.
std::string VersionFailureReason(const VersionQueryResult& result);

// How long a unit that asks for more time is followed, on which clock, and what ends the
// wait for it at once.
struct VersionQueryWait {
    std::function<bool()> stop;
    SteadyNow now = RealSteadyNow;
    std::chrono::milliseconds pendingBound = ProgramPendingBound();
};

VersionQueryResult QueryVersion(CComPort& port, const std::string& path,
                                const PauseFunction& pause = RealPause,
                                const VersionQueryWait& wait = {});
