#include "cli/commands/commands.h"
#include "cli/os/command_line.h"
#include "cli/os/standard_streams.h"
#include "cli/output/exit_codes.h"

#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

int main(int argc, char** argv) {
    PrepareStandardStreams();
    const std::vector<std::string> arguments = CommandLineArguments(argc, argv);
    const std::vector<std::string_view> args(arguments.begin(), arguments.end());
    try {
        return RunCli(args);
    } catch (const std::system_error& error) {
        // The OS refused a resource the tool needs, such as the virtual unit's pseudo-terminal.
        std::cerr << "veltor-update: " << error.what() << '\n';
        return static_cast<int>(ExitCode::Port);
    }
}
