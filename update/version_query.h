// The version query: asks the unit for its identification and formats the three version
// triples. Runs on the caller's thread and closes the port when done, so that the next session
// opens the port that is chosen then.
#pragma once

#include "link/comport.h"
#include "link/frame.h"
#include "update/pause.h"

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
    LineFault,       // the port went away, or the line garbled the request
};

struct VersionQueryResult {
    std::optional<VersionInfo> version; // empty when no identification answer arrived
    VersionFailure failure = VersionFailure::None;
    std::error_code reason;                // PortError and LineFault: why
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

VersionQueryResult QueryVersion(CComPort& port, const PauseFunction& pause = RealPause);
