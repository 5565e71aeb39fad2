/*
 * Turns session results into a plain-text table. A first pass finds the longest port name and
 * counts the failures, and a second writes the rows padded to that width, since the header and the
 * padding need totals that are known only after seeing every result.
 */
#include "cli/output/session_summary.h"

#include <algorithm>
#include <array>
#include <cstdio>

std::string_view ResultName(const SessionResult& result) {
    return result.outcome ? OutcomeName(*result.outcome) : "not-started";
}

std::string FormatSessionSummary(std::span<const SessionResult> results) {
    std::size_t portWidth = 0;
    std::size_t failures = 0;
    for (const SessionResult& result : results) {
        portWidth = std::max(portWidth, result.port.size());
        failures += result.code != ExitCode::Ok ? 1 : 0;
    }
    std::string text = "veltor-update: " + std::to_string(results.size()) + " units, " +
                       std::to_string(failures) + " failed\n";
    for (const SessionResult& result : results) {
        text += "  " + result.port + std::string(portWidth - result.port.size(), ' ');
        // The port is added outside this buffer, so a long name cannot crowd out the figures;
        // snprintf would cut a longer row at 95 characters.
        std::array<char, 96> row{};
        // The string copy supplies the closing null that %s needs and a string_view does not
        // promise. A duration of 2500 ms prints as 2.5 s.
        std::snprintf(row.data(), row.size(), "  %-13s %6.1f s  %5d blocks  %2d retries",
                      std::string(ResultName(result)).c_str(),
                      static_cast<double>(result.duration.count()) / 1000.0,
                      result.tally.blocksAcknowledged, result.tally.retries);
        text += row.data();
        if (result.code != ExitCode::Ok) {
            text += "  FAILED, exit " + std::to_string(static_cast<int>(result.code));
        }
        text += '\n';
    }
    return text;
}
