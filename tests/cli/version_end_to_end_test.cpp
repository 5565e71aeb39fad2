// veltor-update version, run as a process against a virtual unit in this test process.
#include "updater_process.h"

#include "sim/virtual_unit.h"

#include <gtest/gtest.h>

namespace {

struct VersionCase {
    std::string name;
    int identificationAnswerLength;
    bool json;
    int exitCode;
    std::string out;
    std::string firstErrLine;
};

void PrintTo(const VersionCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class VersionEndToEndTest : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionEndToEndTest, PrintsTheVersionOrTheFailure) {
    const VersionCase& testCase = GetParam();
    VirtualUnitOptions options;
    options.identificationAnswerLength = testCase.identificationAnswerLength;
    VirtualUnit unit(options);
    std::vector<std::string> args = {"version", "--port", unit.DevicePath()};
    if (testCase.json) {
        args.push_back("--json");
    }

    const ProcessResult result = RunUpdater(args);

    EXPECT_EQ(result.exitCode, testCase.exitCode) << result.err;
    // JSON events carry the time and the port after their name.
    const std::string stamp = R"("time":")";
    std::string out = result.out;
    if (const std::size_t time = out.find(stamp); time != std::string::npos) {
        const std::string port = R"(","port":")" + unit.DevicePath() + R"(",)";
        EXPECT_EQ(out.substr(time + stamp.size() + 24, port.size()), port) << out;
        out.erase(time, stamp.size() + 24 + port.size());
    }
    EXPECT_EQ(out, testCase.out);
    const auto errLines = Lines(result.err);
    EXPECT_EQ(errLines.empty() ? "" : errLines.front(), testCase.firstErrLine);
    EXPECT_EQ(unit.Report().identificationRequests, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VersionEndToEndTest,
    testing::Values(
        VersionCase{"Text", 15, false, 0,
                    "Received Version Data:\n\nSW:\t4.5.6\nMSGCat:\t1.2.3\nOS:\t07.08.09\n", ""},
        VersionCase{"Json", 15, true, 0,
                    R"({"event":"version","sw":[4,5,6],"msgcat":[1,2,3],"os":[7,8,9]})"
                    "\n",
                    ""},
        VersionCase{"ShortAnswer", 14, false, 5, "", "Cannot read version info!"},
        VersionCase{"ShortAnswerJson", 14, true, 5,
                    R"({"event":"error","text":"Cannot read version info!",)"
                    R"("reason":"the unit's answer had 14 bytes, not 15"})"
                    "\n",
                    "Cannot read version info!"}),
    [](const testing::TestParamInfo<VersionCase>& info) { return info.param.name; });

TEST(VersionEndToEndTest, MissingPortFailsWithTheReason) {
    const ProcessResult result = RunUpdater({"version", "--port", "/dev/ttyNOSUCHPORT7"});

    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(Lines(result.err).front(), "Cannot read version info!");
    EXPECT_NE(result.err.find("no port /dev/ttyNOSUCHPORT7"), std::string::npos) << result.err;
}

TEST(VersionEndToEndTest, TraceDecodesRequestAndAnswer) {
    const ProcessResult result = RunUpdater({"version", "--simulate", "--trace"});

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("TX 82 77 F1 1A 9F A3 | identification request\n"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find(" 01 02 03 04 05 06 07 08 09 "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("answer code 0x5A (identification answer)\n"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("] port closed\n"), std::string::npos) << result.err;
}

} // namespace
