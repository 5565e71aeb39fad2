/*
 * Checks that names are made fit for display by escaping control characters and invalid UTF-8,
 * leaving other text unchanged.
 */
#include "cli/output/printable_text.h"

#include <gtest/gtest.h>

namespace {

TEST(PrintableName, EscapesControlCharactersAndKeepsTheRest) {
    struct Case {
        std::string_view name;
        std::string_view shown;
    };
    // The explicit length 5 keeps the NUL inside the view. The "csi" literal is split because
    // "\x9b2" would be read as one hex escape.
    const Case cases[] = {
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {R"(C:\fw\image.bin)", R"(C:\fw\image.bin)"}, // backslashes stay
        {"a\nb\rc\td", R"(a\nb\rc\td)"},
        {"\x1b[2J", R"(\e[2J)"},
        {std::string_view("nul\0x", 5), R"(nul\x00x)"},
        {"del\x7f", R"(del\x7f)"},
        {"caf\xc3\xa9", "caf\xc3\xa9"}, // UTF-8 stays
        {"csi\xc2\x9b"
         "2J",
         R"(csi\u009b2J)"},                // a C1 control
        {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},  // U+00A0 is no control
        {"lone\x9b", R"(lone\x9b)"},       // not UTF-8
        {"cut\xe2\x82", R"(cut\xe2\x82)"}, // a sequence cut short
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintableName(c.name), c.shown) << testing::PrintToString(std::string(c.name));
    }
}

} // namespace
