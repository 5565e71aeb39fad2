// The version query: asks the unit for its identification and formats the three version
// triples. Runs on the caller's thread and closes the port when done, so that the next session
// opens the port that is chosen then.
#pragma once

#include "link/frame.h"

#include <optional>
#include <string>
#include <string_view>

class CComPort;

inline constexpr std::string_view kVersionReadFailed = "Cannot read version info!";

struct VersionQueryResult {
    std::optional<VersionInfo> version; // empty when no complete answer arrived
    std::string text;                   // the formatted version text, or the failure text
    std::string detail;                 // the unit's reason when it refused, else empty
};

std::string FormatVersionText(const VersionInfo& version);
VersionQueryResult QueryVersion(CComPort& port);
