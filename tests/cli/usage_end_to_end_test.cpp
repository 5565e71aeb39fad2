// The command line itself: usage errors and --help, run as a process.
#include "updater_process.h"

#include <gtest/gtest.h>

namespace {

class UsageErrorEndToEndTest : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(UsageErrorEndToEndTest, ExitsTwoWithAOneLineHint) {
    const ProcessResult result = RunUpdater(GetParam());

    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    const auto lines = Lines(result.err);
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_TRUE(lines.front().starts_with("veltor-update: ")) << lines.front();
    EXPECT_TRUE(lines.front().ends_with("(see veltor-update --help)")) << lines.front();
}

INSTANTIATE_TEST_SUITE_P(Cases, UsageErrorEndToEndTest,
                         testing::Values(std::vector<std::string>{},
                                         std::vector<std::string>{"upload"},
                                         std::vector<std::string>{"flash", "--verbose", "x.bin"},
                                         std::vector<std::string>{"flash", "--port", "COM3"},
                                         std::vector<std::string>{"version"}));

TEST(HelpEndToEndTest, DocumentsCommandsOptionsAndExitCodes) {
    const ProcessResult result = RunUpdater({"--help"});

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    for (const std::string part :
         {"veltor-update ports", "flash (--port PORT... | --simulate)", "version", "--trace",
          "--json", "  --log FILE   flash: appends", "first port in --port order", "--simulate",
          "Exit status:", "  2  usage error", "  3  the port", "  4  the firmware file",
          "  5  no connection", "  6  interrupted"}) {
        EXPECT_NE(result.out.find(part), std::string::npos) << part;
    }
}

// Whatever ports this machine has: one JSON object per line, each with the port's fields.
TEST(PortsEndToEndTest, JsonGivesOneObjectPerPort) {
    const ProcessResult text = RunUpdater({"ports"});
    const ProcessResult json = RunUpdater({"ports", "--json"});

    EXPECT_EQ(json.exitCode, 0);
    EXPECT_EQ(json.err, "");
    EXPECT_EQ(Lines(json.out).size(), Lines(text.out).size());
    for (const std::string& line : Lines(json.out)) {
        EXPECT_TRUE(line.starts_with(R"({"event":"port","time":")")) << line;
        EXPECT_NE(line.find(R"(,"usbVendorId":")"), std::string::npos) << line;
        EXPECT_TRUE(line.ends_with("\"}")) << line;
    }
}

} // namespace
