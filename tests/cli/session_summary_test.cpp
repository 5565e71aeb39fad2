/*
 * Checks the whole text of the session summary for one complete, one refused and one never started
 * session.
 */
#include "cli/output/session_summary.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using std::chrono::milliseconds;

TEST(SessionSummaryTest, OneRowPerPortWithEveryFailureMarked) {
    const std::vector<SessionResult> results = {
        {"/dev/ttyUSB0", UpdateOutcome::Complete, ExitCode::Ok, milliseconds(6120), {3, 0}},
        {"COM12", UpdateOutcome::Refused, ExitCode::Unit, milliseconds(2040), {1, 2}},
        {"COM3", std::nullopt, ExitCode::Unit, milliseconds(0), {}},
    };
    // 6120 ms shows as 6.1 s, a missing outcome as not-started, and ExitCode::Unit as exit 5,
    // which both failed rows carry.
    EXPECT_EQ(FormatSessionSummary(results),
              "veltor-update: 3 units, 2 failed\n"
              "  /dev/ttyUSB0  complete         6.1 s      3 blocks   0 retries\n"
              "  COM12         refused          2.0 s      1 blocks   2 retries  FAILED, exit 5\n"
              "  COM3          not-started      0.0 s      0 blocks   0 retries  FAILED, exit 5\n");
}

} // namespace
