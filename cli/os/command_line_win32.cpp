#include "cli/os/command_line.h"

#include "link/windows_text.h"

#include <windows.h>

#include <shellapi.h>

#include <memory>

namespace {

struct LocalFreer {
    void operator()(LPWSTR* block) const { LocalFree(block); }
};

} // namespace

// Split with the system's quoting rules, which the C runtime's argv follows too; argv itself is
// the fallback should the command line not be readable.
std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    int count = 0;
    const std::unique_ptr<LPWSTR[], LocalFreer> wide(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!wide) {
        return {argv + 1, argv + argc};
    }
    std::vector<std::string> arguments;
    for (int index = 1; index < count; ++index) {
        arguments.push_back(Utf8Of(wide[index]));
    }
    return arguments;
}
