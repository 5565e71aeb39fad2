/*
 * Takes one run of the program from its arguments to its exit code. Usage errors and an
 * unavailable simulation end it before any command starts; otherwise the TLS settings are applied
 * and the chosen command runs, its return value becoming the exit code.
 */
#include "cli/command_link.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/help_text.h"
#include "link/tls_settings.h"
#include "res/tool_version.h"

#include <cstdlib>
#include <iostream>

int RunCli(std::span<const std::string_view> args) {
    // Null when the variable is unset; it is turned into empty text below, because a string_view
    // must not be built from a null pointer.
    const char* environmentPort = std::getenv("VELTOR_PORT");
    const ParsedArguments parsed =
        ParseArguments(args, environmentPort != nullptr ? environmentPort : "");
    if (!parsed.usageError.empty()) {
        ToolMessage() << parsed.usageError << " (see veltor-update --help)\n";
        return static_cast<int>(ExitCode::Usage);
    }
    const CliOptions& options = parsed.options;
    if (options.simulate && !SimulatedUnit::Available()) {
        ToolMessage()
            << "--simulate is not available on this system (the virtual unit runs on Linux)\n";
        return static_cast<int>(ExitCode::Usage);
    }
    // Done before the switch, so that the settings are in place whichever command runs.
    SetTlsClientSettings(options.tls);
    switch (options.command) {
    case Command::Ports:
        return RunPortsCommand(options);
    case Command::Flash:
        return RunFlashCommand(options);
    case Command::Version:
        return RunVersionCommand(options);
    case Command::ToolVersion:
        std::cout << "veltor-update " << ToolVersion() << '\n' << std::flush;
        return static_cast<int>(ExitCode::Ok);
    case Command::Help:
        // Leaves the switch for the help text below, where a value without a case would end up
        // too.
        break;
    }
    std::cout << HelpText() << std::flush;
    return static_cast<int>(ExitCode::Ok);
}
