/*
 * Holds RoffLines to a table of plain texts and their escaped forms, the empty text included.
 */
#include "manual/roff_text.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

struct RoffCase {
    std::string_view text;
    std::string_view roff;
};

TEST(RoffLines, EscapesWhatRoffWouldReadOtherwise) {
    // Only a dot or apostrophe at the very start of a line gets \& in front; after spaces or
    // inside the line it stays bare.
    const RoffCase cases[] = {
        {"--port", "\\-\\-port"},
        {"C:\\fw\\image.bin", "C:\\efw\\eimage.bin"},
        {".start\n'quoted\nin.side 'it'", "\\&.start\n\\&'quoted\nin.side 'it'"},
        {"  .indented", "  .indented"},
        {"", ""},
    };
    for (const RoffCase& c : cases) {
        EXPECT_EQ(RoffLines(c.text), c.roff) << c.text;
    }
}

} // namespace
