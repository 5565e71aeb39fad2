// Each program names itself and the project's one version with --version, wherever the option
// stands, and exits 0; the version is project()'s, with the commit where built from git.
#include "updater_process.h"

#include "res/tool_version.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

// The output and exit status of a shell command line.
struct CommandOutput {
    std::string out;
    int status = -1;
};

CommandOutput RunCommand(const std::string& line) {
    CommandOutput result;
    FILE* pipe = ::popen(line.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    std::array<char, 256> chunk{};
    while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) {
        result.out += chunk.data();
    }
    result.status = ::pclose(pipe);
    return result;
}

TEST(ToolVersionTest, IsTheProjectVersionWithItsCommit) {
    const std::string version(ToolVersion());
    EXPECT_TRUE(version.starts_with(VELTOR_PROJECT_VERSION)) << version;
    const std::string rest = version.substr(std::string_view(VELTOR_PROJECT_VERSION).size());
    EXPECT_TRUE(rest.empty() || (rest.starts_with(" (git ") && rest.ends_with(")"))) << version;
}

TEST(ToolVersionTest, EachProgramNamesItselfAndTheVersion) {
    const std::string expected = std::string(ToolVersion()) + "\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--version"}, {"flash", "--version", "--port", "X"}}) {
        const ProcessResult updater = RunUpdater(args);
        EXPECT_EQ(updater.exitCode, 0) << updater.err;
        EXPECT_EQ(updater.out, "veltor-update " + expected);
    }
    const CommandOutput sim = RunCommand(std::string(VELTOR_SIM_PATH) + " --version");
    EXPECT_EQ(sim.status, 0);
    EXPECT_EQ(sim.out, "veltor-sim " + expected);
}

} // namespace
