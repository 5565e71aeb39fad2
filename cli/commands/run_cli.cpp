#include "args/update_help_text.h"
#include "base/utf8_path.h"
#include "cli/commands/command_link.h"
#include "cli/commands/commands.h"
#include "cli/os/file_identity.h"
#include "cli/output/exit_codes.h"
#include "cli/output/printable_text.h"
#include "link/tls_settings.h"
#include "res/tool_version.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

// Status texts appended to the image would be sent as firmware by the next flash of it, so a
// run whose stdout or stderr is the image is refused before anything is written. The reason
// goes to whichever of the two is not the image; when both are, only the exit code tells.
bool RefusesStreamsOntoImage(const std::filesystem::path& image) {
    const bool out = StreamIsFile(StandardStream::Out, image);
    const bool err = StreamIsFile(StandardStream::Err, image);
    if (!out && !err) {
        return false;
    }
    const std::string reason = std::string(kToolName) +
                               (out && err ? "stdout and stderr are"
                                : out      ? "stdout is"
                                           : "stderr is") +
                               " the firmware image " + PrintableName(PathToUtf8(image)) +
                               ": redirect them elsewhere (see veltor-update --help)\n";
    if (!err) {
        std::cerr << reason << std::flush;
    } else if (!out) {
        std::cout << reason << std::flush;
    }
    return true;
}

} // namespace

int RunCli(std::span<const std::string_view> args) {
    const char* environmentPort = std::getenv("VELTOR_PORT");
    const ParsedArguments parsed =
        ParseArguments(args, environmentPort != nullptr ? environmentPort : "");
    if (parsed.options.command == Command::Flash && !parsed.options.firmware.empty() &&
        RefusesStreamsOntoImage(parsed.options.firmware)) {
        return static_cast<int>(ExitCode::Usage);
    }
    if (!parsed.usageError.empty()) {
        ToolMessage() << PrintableName(parsed.usageError) << " (see veltor-update --help)\n";
        return static_cast<int>(ExitCode::Usage);
    }
    const CliOptions& options = parsed.options;
    if (options.simulate && !SimulatedUnit::Available()) {
        ToolMessage()
            << "--simulate is not available on this system (the virtual unit runs on Linux)\n";
        return static_cast<int>(ExitCode::Usage);
    }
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
        break;
    }
    std::cout << args::UpdateHelpText() << std::flush;
    return static_cast<int>(ExitCode::Ok);
}
