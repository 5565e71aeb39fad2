#include "cli/commands/arguments.h"

#include "args/option_handlers.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Leaves the environment's port out of the call; the test of that default calls ParseArguments
// itself.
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

// VELTOR_PORT names the port of a bench whose scripts leave --port out; what is given wins.
TEST(ArgumentsTest, TheEnvironmentsPortIsTheDefault) {
    struct Case {
        std::vector<std::string_view> args;
        std::string_view environmentPort;
        std::vector<std::string> ports;
        std::string usageError;
    };
    // The --simulate row must give no port and no error: a --port on the command line excludes
    // --simulate, but one that comes from the environment just gives way to it.
    const Case cases[] = {
        {{"flash", "fw.bin"}, "/dev/ttyUSB3", {"/dev/ttyUSB3"}, ""},
        {{"version"}, "rfc2217://10.0.0.5:2217", {"rfc2217://10.0.0.5:2217"}, ""},
        {{"flash", "--port", "COM4", "fw.bin"}, "/dev/ttyUSB3", {"COM4"}, ""},
        {{"flash", "--simulate", "fw.bin"}, "/dev/ttyUSB3", {}, ""},
        {{"flash", "fw.bin"}, "", {}, "--port PORT (or --simulate) is needed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.environmentPort));
        const ParsedArguments parsed = ParseArguments(c.args, c.environmentPort);
        EXPECT_EQ(parsed.usageError, c.usageError);
        EXPECT_EQ(parsed.options.ports, c.ports);
    }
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
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments;
    // a list of one element does without them. B before A shows that the ports keep the order
    // given and are not sorted.
    EXPECT_EQ(parsed.options.ports, (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(parsed.options.log, "bench.jsonl");
    EXPECT_FALSE(parsed.options.logBlocks);
    // Here --log-blocks stands before the --log it depends on, so that dependency can only be
    // judged once the whole line has been read.
    const ParsedArguments blocks =
        Parse({"flash", "--log-blocks", "--port", "A", "--log", "bench.jsonl", "fw.bin"});
    ASSERT_EQ(blocks.usageError, "");
    EXPECT_TRUE(blocks.options.logBlocks);
}

// C, A, B is neither sorted nor grouped by the two spellings of --port, so a parser that did
// either would fail here.
TEST(ArgumentsTest, VersionTakesSeveralPortsInOrder) {
    const ParsedArguments parsed = Parse({"version", "--port", "C", "--port", "A", "--port=B"});
    ASSERT_EQ(parsed.usageError, "");
    EXPECT_EQ(parsed.options.ports, (std::vector<std::string>{"C", "A", "B"}));
}

// Without the "--", a word with a leading dash is read as an option, as '-p' is among the usage
// errors below.
TEST(ArgumentsTest, DoubleDashLetsAFileNameStartWithADash) {
    const ParsedArguments parsed = Parse({"flash", "--port", "p", "--", "-odd.bin"});
    ASSERT_EQ(parsed.usageError, "");
    EXPECT_EQ(parsed.options.firmware, "-odd.bin");
}

// Unlike 'flash' and 'version', this command is complete with neither --port nor --simulate.
TEST(ArgumentsTest, PortsTakesOnlyJson) {
    const ParsedArguments plain = Parse({"ports"});
    ASSERT_EQ(plain.usageError, "");
    EXPECT_EQ(plain.options.command, Command::Ports);
    EXPECT_FALSE(plain.options.json);
    const ParsedArguments json = Parse({"ports", "--json"});
    ASSERT_EQ(json.usageError, "");
    EXPECT_TRUE(json.options.json);
}

// Two of these lines are incomplete without the help request: the 'flash' one has no firmware file
// and the 'version' one no port. Help must therefore win over the checks for what is missing.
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

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// UsageErrorCase. The arguments flash, --port, COM3 print as "{ flash --port COM3 }" in a failure
// message.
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

// Some rows break two rules and so fix which one is reported: "flash --bogus fw.bin" has no port
// either, yet the unknown option is named, and 'ports' with --log gets its own message rather than
// the one 'version' gets.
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
        UsageErrorCase{{"flash", "--port", "COM3", ""},
                       "'flash' needs a firmware FILE, not an empty name"},
        UsageErrorCase{{"flash", "--simulate", "--", ""},
                       "'flash' needs a firmware FILE, not an empty name"},
        UsageErrorCase{{"version", "--port", "COM3", "extra"}, "unexpected argument 'extra'"},
        UsageErrorCase{{"version", "--port"}, "--port needs a PORT"},
        UsageErrorCase{{"version", "--port="}, "--port needs a PORT"},
        UsageErrorCase{{"flash", "--port", "a", "--port", "a", "fw.bin"}, "--port a given twice"},
        UsageErrorCase{{"flash", "--port", "socket://[::1]:7", "--port=socket://[::1]:7", "f"},
                       "--port socket://[::1]:7 given twice"},
        // A bare name is the device of that name, whether or not it exists here.
        UsageErrorCase{{"flash", "--port", "ttyNOSUCH0", "--port", "/dev/ttyNOSUCH0", "f"},
                       "--port /dev/ttyNOSUCH0 given twice (the same port as ttyNOSUCH0)"},
        UsageErrorCase{{"version", "--port", "a", "--port", "a"}, "--port a given twice"},
        UsageErrorCase{{"flash", "--port", "a", "--log-blocks", "fw.bin"},
                       "--log-blocks needs --log FILE"},
        UsageErrorCase{{"version", "--port", "a", "--log-blocks"}, "--log-blocks needs --log FILE"},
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

// Stand-ins for ports in a scratch folder: "unit" and "other" are two files, the rest are other
// names of "unit" or of the null device.
class ArgumentsDuplicatePortTest : public testing::Test {
  protected:
    ArgumentsDuplicatePortTest() {
        std::ofstream(Port("unit")).put('u');
        std::ofstream(Port("other")).put('o');
        // The folder has to exist for "sub/../unit" to resolve, since the system walks through it
        // before going back up.
        fs::create_directory(Port("sub"));
        fs::create_symlink(Port("unit"), Port("by-id"));
        // A relative target is resolved from the link's own folder, so this leads to "by-id" and
        // from there to "unit", two links to follow.
        fs::create_symlink("by-id", Port("link-to-link"));
        // A hard link is the same file under a second name with no link to follow, so resolving
        // paths alone cannot match it to "unit".
        fs::create_hard_link(Port("unit"), Port("hard"));
        fs::create_symlink("/dev/null", Port("null-link"));
    }

    // Joins without normalising, so "sub/../unit" and "./unit" reach the parser with their dots,
    // and the name need not exist.
    std::string Port(const std::string& name) const { return (m_dir.Path() / name).string(); }

    // The flash command line with both ports; its usage error.
    static std::string Error(const std::string& first, const std::string& second) {
        return Parse({"flash", "--port", first, "--port", second, "fw.bin"}).usageError;
    }

  private:
    ScratchDir m_dir;
};

TEST_F(ArgumentsDuplicatePortTest, AnotherNameOfTheSameDeviceIsGivenTwice) {
    const std::string unit = Port("unit");
    // The last alias is relative to the current directory and is compared with an absolute path.
    for (const std::string& alias :
         {Port("by-id"), Port("link-to-link"), Port("hard"), Port("sub/../unit"), Port("./unit"),
          fs::relative(unit).string()}) {
        // The message names the later port first and the earlier one in parentheses, hence both
        // orders are tried. A port repeated in the same spelling gets no parentheses, as the usage
        // errors above show.
        EXPECT_EQ(Error(unit, alias),
                  "--port " + alias + " given twice (the same port as " + unit + ")");
        EXPECT_EQ(Error(alias, unit),
                  "--port " + unit + " given twice (the same port as " + alias + ")");
    }
    EXPECT_EQ(Error("/dev/null", Port("null-link")),
              "--port " + Port("null-link") + " given twice (the same port as /dev/null)");
}

// A second device node with the numbers of the null device is the null device.
TEST_F(ArgumentsDuplicatePortTest, ASecondNodeOfTheSameDeviceIsGivenTwice) {
    struct stat null {};
    ASSERT_EQ(::stat("/dev/null", &null), 0);
    const std::string node = Port("null-node");
    // The new node has an inode of its own, so only st_rdev, the device number it stands for, ties
    // it to /dev/null. Making one usually takes privileges, so a failure skips the test.
    if (::mknod(node.c_str(), S_IFCHR | 0600, null.st_rdev) != 0) {
        GTEST_SKIP() << "no permission to make a device node";
    }
    EXPECT_EQ(Error("/dev/null", node),
              "--port " + node + " given twice (the same port as /dev/null)");
}

TEST_F(ArgumentsDuplicatePortTest, DifferentPortsAreTaken) {
    struct Case {
        std::string first;
        std::string second;
    };
    // The list covers two plain files, a device against a file, a name that does not exist, which
    // is no usage error at this stage, and a remote address that merely contains a local path.
    for (const Case& c : {
             Case{Port("unit"), Port("other")},
             Case{Port("null-link"), Port("unit")},
             Case{Port("unit"), Port("no-such-port")},
             // Remote ports are compared as given: the server decides what a name reaches.
             Case{"socket://127.0.0.1:4001", "socket://localhost:4001"},
             Case{"rfc2217://bench:4001", "socket://bench:4001"},
             Case{Port("unit"), "socket://" + Port("unit") + ":1"},
         }) {
        const ParsedArguments parsed =
            Parse({"flash", "--port", c.first, "--port", c.second, "fw.bin"});
        EXPECT_EQ(parsed.usageError, "") << c.first << " " << c.second;
        // The ports come back as they were typed: "null-link" stays the link's path and is not
        // replaced by what it points to.
        EXPECT_EQ(parsed.options.ports, (std::vector<std::string>{c.first, c.second}));
    }
}

// The option texts live apart from their handlers and are paired by name: a name on one side
// only, or twice on one side, must not pair.
TEST(ArgumentsTest, OptionTextsPairWithHandlersByNameOnly) {
    struct Case {
        std::vector<std::string_view> texts;
        std::vector<std::string_view> handlers;
        bool pairs;
    };
    const Case cases[] = {
        {{"--a", "--b"}, {"--b", "--a"}, true}, {{"--a", "--b"}, {"--a"}, false},
        {{"--a"}, {"--a", "--b"}, false},       {{"--a", "--a"}, {"--a"}, false},
        {{"--a"}, {"--a", "--a"}, false},       {{}, {}, true},
    };
    for (const Case& c : cases) {
        std::vector<args::OptionText> texts;
        for (const std::string_view name : c.texts) {
            texts.push_back({name, "", "", ""});
        }
        std::vector<args::Handler<int>> handlers;
        for (const std::string_view name : c.handlers) {
            handlers.push_back({name, nullptr});
        }
        EXPECT_EQ(args::PairsByName(texts, handlers), c.pairs)
            << testing::PrintToString(c.texts) << " " << testing::PrintToString(c.handlers);
    }
}

TEST(ArgumentsTest, EachTextGetsTheHandlerOfItsNameInTheTextsOrder) {
    constexpr std::array kTexts = {args::OptionText{"--first", "", "", "First."},
                                   args::OptionText{"--second", "", "", "Second."}};
    constexpr std::array kHandlers = {
        args::Handler<int>{"--second",
                           [](int& target, const args::Given&) {
                               target = 2;
                               return std::string();
                           },
                           true},
        args::Handler<int>{"--first", [](int& target, const args::Given&) {
                               target = 1;
                               return std::string();
                           }}};
    constexpr auto kTable = args::WithHandlers(kTexts, kHandlers);
    for (std::size_t i = 0; i < kTable.size(); ++i) {
        int target = 0;
        EXPECT_EQ(kTable[i].apply(target, {}), "");
        EXPECT_EQ(target, static_cast<int>(i + 1)) << kTable[i].name;
        EXPECT_EQ(kTable[i].help, kTexts[i].help);
        EXPECT_EQ(kTable[i].endsReading, i == 1);
    }
}

} // namespace
