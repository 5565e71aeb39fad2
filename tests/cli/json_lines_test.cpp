#include "cli/json_lines.h"

#include <gtest/gtest.h>

namespace {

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

TEST(JsonLinesTest, EventsHaveTheDocumentedShape) {
    EXPECT_EQ(JsonStatusEvent("33% completed. Upload frame No. 1"),
              R"({"event":"status","text":"33% completed. Upload frame No. 1"})");
    EXPECT_EQ(JsonProgressEvent(33), R"({"event":"progress","percent":33})");
    EXPECT_EQ(JsonErrorEvent("Cannot read version info!"),
              R"({"event":"error","text":"Cannot read version info!"})");
    const VersionInfo version{.sw = {4, 5, 6}, .msgcat = {1, 2, 3}, .os = {7, 8, 255}};
    EXPECT_EQ(JsonVersionEvent(version),
              R"({"event":"version","sw":[4,5,6],"msgcat":[1,2,3],"os":[7,8,255]})");
}

} // namespace
