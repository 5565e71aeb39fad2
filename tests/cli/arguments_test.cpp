#include "cli/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

ParsedArguments Parse(std::vector<std::string_view> args) {
    return ParseArguments(args);
}

TEST(ArgumentsTest, ReadsEveryOptionInAnyPosition) {
    const ParsedArguments parsed =
        Parse({"--json", "flash", "fw.bin", "--port=/dev/ttyUSB0", "--trace"});
    ASSERT_EQ(parsed.usageError, "");
    EXPECT_EQ(parsed.options.command, Command::Flash);
    EXPECT_EQ(parsed.options.ports, std::vector<std::string>{"/dev/ttyUSB0"});
    EXPECT_EQ(parsed.options.firmware, "fw.bin");
    EXPECT_TRUE(parsed.options.json);
    EXPECT_TRUE(parsed.options.trace);
    EXPECT_FALSE(parsed.options.simulate);
}

TEST(ArgumentsTest, PortValueMayFollowAsItsOwnArgument) {
    const ParsedArguments parsed = Parse({"version", "--port", "COM3"});
    ASSERT_EQ(parsed.usageError, "");
    EXPECT_EQ(parsed.options.command, Command::Version);
    EXPECT_EQ(parsed.options.ports, std::vector<std::string>{"COM3"});
}

TEST(ArgumentsTest, SimulateStandsInForThePort) {
    const ParsedArguments parsed = Parse({"flash", "--simulate", "fw.bin"});
    ASSERT_EQ(parsed.usageError, "");
    EXPECT_TRUE(parsed.options.simulate);
    EXPECT_TRUE(parsed.options.ports.empty());
}

TEST(ArgumentsTest, FlashTakesSeveralPortsInOrderAndALog) {
    const ParsedArguments parsed =
        Parse({"flash", "--port", "B", "--log", "bench.jsonl", "--port=A", "fw.bin"});
    ASSERT_EQ(parsed.usageError, "");
    EXPECT_EQ(parsed.options.ports, (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(parsed.options.log, "bench.jsonl");
}

TEST(ArgumentsTest, DoubleDashLetsAFileNameStartWithADash) {
    const ParsedArguments parsed = Parse({"flash", "--port", "p", "--", "-odd.bin"});
    ASSERT_EQ(parsed.usageError, "");
    EXPECT_EQ(parsed.options.firmware, "-odd.bin");
}

TEST(ArgumentsTest, PortsTakesOnlyJson) {
    const ParsedArguments plain = Parse({"ports"});
    ASSERT_EQ(plain.usageError, "");
    EXPECT_EQ(plain.options.command, Command::Ports);
    EXPECT_FALSE(plain.options.json);
    const ParsedArguments json = Parse({"ports", "--json"});
    ASSERT_EQ(json.usageError, "");
    EXPECT_TRUE(json.options.json);
}

TEST(ArgumentsTest, HelpWinsWhereverItStands) {
    for (const auto& args : std::vector<std::vector<std::string_view>>{
             {"--help"}, {"-h"}, {"help"}, {"flash", "--port", "p", "--help"}, {"version", "-h"}}) {
        const ParsedArguments parsed = Parse(args);
        EXPECT_EQ(parsed.usageError, "") << args.front();
        EXPECT_EQ(parsed.options.command, Command::Help) << args.front();
    }
}

struct UsageErrorCase {
    std::vector<std::string_view> args;
    std::string_view error;
};

void PrintTo(const UsageErrorCase& testCase, std::ostream* out) {
    *out << "{";
    for (const std::string_view arg : testCase.args) {
        *out << " " << arg;
    }
    *out << " }";
}

class ArgumentsUsageErrorTest : public testing::TestWithParam<UsageErrorCase> {};

TEST_P(ArgumentsUsageErrorTest, NamesTheProblem) {
    EXPECT_EQ(Parse(GetParam().args).usageError, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentsUsageErrorTest,
    testing::Values(
        UsageErrorCase{{}, "no command given"}, UsageErrorCase{{"--trace"}, "no command given"},
        UsageErrorCase{{"frobnicate"}, "unknown command 'frobnicate'"},
        UsageErrorCase{{"flash", "--bogus", "fw.bin"}, "unknown option '--bogus'"},
        UsageErrorCase{{"flash", "-p", "COM3", "fw.bin"}, "unknown option '-p'"},
        UsageErrorCase{{"flash", "--port", "COM3"}, "'flash' needs a firmware FILE"},
        UsageErrorCase{{"flash", "--port", "COM3", "a.bin", "b.bin"},
                       "unexpected argument 'b.bin'"},
        UsageErrorCase{{"version", "--port", "COM3", "extra"}, "unexpected argument 'extra'"},
        UsageErrorCase{{"version", "--port"}, "--port needs a PORT"},
        UsageErrorCase{{"version", "--port="}, "--port needs a PORT"},
        UsageErrorCase{{"flash", "--port", "a", "--port", "a", "fw.bin"}, "--port a given twice"},
        UsageErrorCase{{"version", "--port", "a", "--port", "b"}, "'version' takes one --port"},
        UsageErrorCase{{"version", "--port", "a", "--log", "x"}, "--log is for 'flash'"},
        UsageErrorCase{{"flash", "--port", "a", "--log"}, "--log needs a FILE"},
        UsageErrorCase{{"flash", "--json=yes", "--port", "a", "fw.bin"},
                       "unknown option '--json=yes'"},
        UsageErrorCase{{"ports", "--log", "x"}, "'ports' takes no option but --json"},
        UsageErrorCase{{"version"}, "--port PORT (or --simulate) is needed"},
        UsageErrorCase{{"flash", "fw.bin"}, "--port PORT (or --simulate) is needed"},
        UsageErrorCase{{"version", "--port", "COM3", "--simulate"},
                       "--port and --simulate exclude each other"},
        UsageErrorCase{{"ports", "--json", "--port", "COM3"}, "'ports' takes no option but --json"},
        UsageErrorCase{{"ports", "extra"}, "unexpected argument 'extra'"}));

} // namespace
