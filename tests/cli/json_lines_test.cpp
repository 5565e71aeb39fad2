#include "cli/json_lines.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;

TEST(JsonLinesTest, EscapesWhatJsonRequires) {
    EXPECT_EQ(JsonString("plain"), R"("plain")");
    EXPECT_EQ(JsonString(R"(say "hi" \ there)"), R"("say \"hi\" \\ there")");
    EXPECT_EQ(JsonString("a\nb\tc\rd\be\ff"), R"("a\nb\tc\rd\be\ff")");
    EXPECT_EQ(JsonString(std::string_view("\x01\x1f\0", 3)), R"("\u0001\u001f\u0000")");
}

TEST(JsonLinesTest, PassesUtf8AndPrintableAsciiThrough) {
    EXPECT_EQ(JsonString("Grüße 100% / ok"), "\"Grüße 100% / ok\"");
    EXPECT_EQ(JsonString("\x7f"), "\"\x7f\"");
}

TEST(JsonLinesTest, TimestampsAreUtcWithMilliseconds) {
    EXPECT_EQ(UtcTimestamp(system_clock::time_point{}), "1970-01-01T00:00:00.000Z");
    // 2024-02-29 23:59:59.987, a leap day just before midnight.
    const auto leapDay = sys_days(year{2024} / February / 29) + hours(23) + minutes(59) +
                         seconds(59) + milliseconds(987) + microseconds(999);
    EXPECT_EQ(UtcTimestamp(leapDay), "2024-02-29T23:59:59.987Z");
}

TEST(JsonLinesTest, EventsStartWithNameTimeAndPortThenTheFieldsInOrder) {
    const system_clock::time_point epoch{};
    EXPECT_EQ(JsonEvent("status", "COM3", epoch).Text("text", "Session is Open!").Line(),
              R"({"event":"status","time":"1970-01-01T00:00:00.000Z","port":"COM3",)"
              R"("text":"Session is Open!"})");
    EXPECT_EQ(JsonEvent("version", "/dev/ttyUSB0", epoch)
                  .Numbers("sw", {4, 5, 255})
                  .Number("exitCode", -1)
                  .Line(),
              R"({"event":"version","time":"1970-01-01T00:00:00.000Z","port":"/dev/ttyUSB0",)"
              R"("sw":[4,5,255],"exitCode":-1})");
}

} // namespace
