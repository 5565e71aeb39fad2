/*
 * Checks when the live progress display is drawn: the output must be a terminal, its type must not
 * be "dumb", and tracing must be off.
 */
#include "cli/output/live_progress.h"

#include <gtest/gtest.h>

namespace {

TEST(LiveProgressTest, DrawnOnlyOnATerminalThatCanRedrawAndWithoutTrace) {
    struct Case {
        bool terminal;
        std::string_view term;
        bool tracing;
        bool drawn;
    };
    // An empty type still draws. Each undrawn row breaks just one condition.
    const Case cases[] = {
        {true, "xterm-256color", false, true}, {true, "", false, true},
        {true, "dumb", false, false},          {false, "xterm", false, false},
        {true, "xterm", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.term) + (c.terminal ? " terminal" : " pipe") +
                     (c.tracing ? " --trace" : ""));
        EXPECT_EQ(ShowsLiveProgress(c.terminal, c.term, c.tracing), c.drawn);
    }
}

} // namespace
