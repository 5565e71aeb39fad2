#include "cli/output/json_lines.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;

TEST(JsonLinesTest, EscapesWhatJsonRequires) {
    EXPECT_EQ(JsonString("plain"), R"("plain")");
    EXPECT_EQ(JsonString(R"(say "hi" \ there)"), R"("say \"hi\" \\ there")");
    EXPECT_EQ(JsonString("a\nb\tc\rd\be\ff"), R"("a\nb\tc\rd\be\ff")");
    // The length is given because the text holds a NUL, at which a view made from the bare literal
    // would end.
    EXPECT_EQ(JsonString(std::string_view("\x01\x1f\0", 3)), R"("\u0001\u001f\u0000")");
}

TEST(JsonLinesTest, PassesUtf8AndPrintableAsciiThrough) {
    EXPECT_EQ(JsonString("Grüße 100% / ok"), "\"Grüße 100% / ok\"");
    EXPECT_EQ(JsonString("\x7f"), "\"\x7f\"");
    // The longest sequences and the edges of the valid ranges.
    EXPECT_EQ(JsonString("\xF0\x9F\x94\xA7 \xED\x9F\xBF \xF4\x8F\xBF\xBF"),
              "\"\xF0\x9F\x94\xA7 \xED\x9F\xBF \xF4\x8F\xBF\xBF\"");
}

// GoogleTest builds test names from name, so it must be unique and hold only letters and digits.
struct InvalidUtf8Case {
    std::string name;
    std::string text;
    std::string quoted; // U+FFFD for each byte that belongs to no valid sequence
};

// GoogleTest finds this overload by argument type and prints the name in place of the raw invalid
// bytes.
void PrintTo(const InvalidUtf8Case& testCase, std::ostream* out) {
    *out << testCase.name;
}

class JsonInvalidUtf8Test : public testing::TestWithParam<InvalidUtf8Case> {};

TEST_P(JsonInvalidUtf8Test, BecomesReplacementCharacters) {
    EXPECT_EQ(JsonString(GetParam().text), GetParam().quoted);
}

const std::string kFffd = "\xEF\xBF\xBD";

// Replacement goes byte by byte: E2 82, the start of a three-byte sequence, gives two marks, not
// one. A broken sequence must not swallow what follows: after C3 the quote is still seen and
// escaped. ED A0 80 would decode to U+D800 and F4 90 80 80 to 0x110000, so none of their bytes is
// kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonInvalidUtf8Test,
    testing::Values(
        InvalidUtf8Case{"Latin1Byte", "fw-\xE4.bin", "\"fw-" + kFffd + ".bin\""},
        InvalidUtf8Case{"StrayContinuation", "\x80x", "\"" + kFffd + "x\""},
        InvalidUtf8Case{"CutShortAtTheEnd", "a\xE2\x82", "\"a" + kFffd + kFffd + "\""},
        InvalidUtf8Case{"CutShortByAscii", "\xC3\"", "\"" + kFffd + "\\\"\""},
        InvalidUtf8Case{"Overlong", "\xC0\xAF", "\"" + kFffd + kFffd + "\""},
        InvalidUtf8Case{"OverlongThreeBytes", "\xE0\x80\xAF", "\"" + kFffd + kFffd + kFffd + "\""},
        InvalidUtf8Case{"Surrogate", "\xED\xA0\x80", "\"" + kFffd + kFffd + kFffd + "\""},
        InvalidUtf8Case{"BeyondUnicode", "\xF4\x90\x80\x80",
                        "\"" + kFffd + kFffd + kFffd + kFffd + "\""},
        InvalidUtf8Case{"NeverALeadByte", "\xFF\xFE", "\"" + kFffd + kFffd + "\""}),
    [](const testing::TestParamInfo<InvalidUtf8Case>& info) { return info.param.name; });

TEST(JsonLinesTest, TimestampsAreUtcWithMilliseconds) {
    EXPECT_EQ(UtcTimestamp(system_clock::time_point{}), "1970-01-01T00:00:00.000Z");
    // 2024-02-29 23:59:59.987, a leap day just before midnight.
    const auto leapDay = sys_days(year{2024} / February / 29) + hours(23) + minutes(59) +
                         seconds(59) + milliseconds(987) + microseconds(999);
    // The extra 999 microseconds are cut off, not rounded: rounding would give .988.
    EXPECT_EQ(UtcTimestamp(leapDay), "2024-02-29T23:59:59.987Z");
    // Within the same second only the milliseconds change; the next one starts a new day.
    EXPECT_EQ(UtcTimestamp(leapDay - milliseconds(980)), "2024-02-29T23:59:59.007Z");
    // 59.987 s plus 13 ms is a full minute, which carries through hour and day into March.
    EXPECT_EQ(UtcTimestamp(leapDay + milliseconds(13)), "2024-03-01T00:00:00.000Z");
    // Going back to an earlier second shows that nothing is left over from the call before.
    EXPECT_EQ(UtcTimestamp(leapDay), "2024-02-29T23:59:59.987Z");
}

TEST(JsonLinesTest, EventsStartWithNameTimePortAndRunThenTheFieldsInOrder) {
    const system_clock::time_point epoch{};
    EXPECT_EQ(JsonEvent("status", "COM3", epoch, "r1").Text("text", "Session is Open!").Line(),
              R"({"event":"status","time":"1970-01-01T00:00:00.000Z","port":"COM3","run":"r1",)"
              R"("text":"Session is Open!"})");
    EXPECT_EQ(JsonEvent("version", "/dev/ttyUSB0", epoch, "r2")
                  .Numbers("sw", {4, 5, 255})
                  .Number("exitCode", -1)
                  .Line(),
              R"({"event":"version","time":"1970-01-01T00:00:00.000Z","port":"/dev/ttyUSB0",)"
              R"("run":"r2","sw":[4,5,255],"exitCode":-1})");
}

TEST(JsonLinesTest, EveryEventOfTheProcessCarriesOneRunId) {
    const std::string& run = RunId();
    EXPECT_EQ(run.size(), 32u);
    EXPECT_EQ(run.find_first_not_of("0123456789abcdef"), std::string::npos) << run;
    // Equal addresses mean that both calls return the same object, not merely equal text.
    EXPECT_EQ(&RunId(), &run);
    EXPECT_NE(JsonEvent("status", "COM3").Line().find(R"("run":")" + run + R"(")"),
              std::string::npos);
}

} // namespace
