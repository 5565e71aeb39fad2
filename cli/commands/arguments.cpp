/*
 * Turns the command line into CliOptions or a usage error. Each option's text is paired by name
 * with a handler at compile time, and the parser works from the resulting table; a handler stores
 * its value and returns an empty string, or returns the error text. ParseArguments then looks up
 * the command among the operands, fills in the environment's port and has the combination checked.
 * The firmware path is stored last, once nothing was found wrong.
 */
#include "cli/commands/arguments.h"

#include "args/option_handlers.h"
#include "args/update_command_line.h"
#include "base/utf8_path.h"
#include "cli/os/file_identity.h"
#include "link/port_list.h"
#include "link/remote_port_address.h"
#include "link/terminal_alias.h"
#include "update/image_pin.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace {

using CliOption = args::Option<CliOptions>;

// Remote ports are the same when named alike; local ones when their names lead to one device,
// whichever link, relative path, bare name or terminal alias (/dev/tty) reaches it.
bool SamePort(const std::string& first, const std::string& second) {
    if (first == second) {
        return true;
    }
    // Equal names have already matched, so differing names with a remote one among them are
    // separate ports. No device path is looked up for them.
    if (IsRemotePortName(first) || IsRemotePortName(second)) {
        return false;
    }
    return SameFileOrDevice(TerminalBehind(DevicePathForPort(first)),
                            TerminalBehind(DevicePathForPort(second)));
}

// Two sessions on one port would interleave their frames on the line: a port given again under
// any name is refused.
std::string AddPort(CliOptions& options, const args::Given& given) {
    std::string name(given.value);
    const auto same = std::ranges::find_if(
        options.ports, [&name](const std::string& port) { return SamePort(port, name); });
    if (same != options.ports.end()) {
        std::string error = std::string(given.name) + " " + name + " given twice";
        // If ttyUSB0 follows /dev/ttyUSB0 and both lead to one device, the error names the second
        // and adds "(the same port as /dev/ttyUSB0)". The same spelling twice needs no such
        // addition.
        if (*same != name) {
            error += " (the same port as " + *same + ")";
        }
        return error;
    }
    options.ports.push_back(std::move(name));
    return {};
}

std::string SetLog(CliOptions& options, const args::Given& given) {
    // A non-empty path is the mark that the option was already given; CheckCombination reads the
    // same mark to tell whether a log is wanted.
    if (!options.log.empty()) {
        return std::string(given.name) + " given twice";
    }
    options.log = PathFromUtf8(given.value);
    return {};
}

// A digest is checked now; a digest file only when the image is read, beside which it may lie.
std::string SetExpectedSha256(CliOptions& options, const args::Given& given) {
    if (!options.expectSha256.empty()) {
        return std::string(given.name) + " given twice";
    }
    // No hex digest can begin with @, so the two forms cannot be confused. The @ is stored too,
    // because it is all that later tells a file name from a digest.
    if (given.value.starts_with('@')) {
        if (given.value.size() == 1) {
            return std::string(given.name) + " @FILE needs a file name";
        }
        options.expectSha256 = given.value;
        return {};
    }
    const std::optional<std::string> sha256 = ParseSha256Hex(given.value);
    if (!sha256) {
        return args::BadValue(given) + " (64 hex digits, or @FILE)";
    }
    // The parsed form is kept, not the text as typed, so later comparisons need not deal with
    // spelling.
    options.expectSha256 = *sha256;
    return {};
}

// The field is a template argument, so each instantiation is a plain function of the handler's
// signature and one body serves all three files. That a certificate needs its key is left to
// CheckCombination, since the options may come in either order.
template <std::filesystem::path TlsClientSettings::*Field>
std::string SetTlsFile(CliOptions& options, const args::Given& given) {
    if (!(options.tls.*Field).empty()) {
        return std::string(given.name) + " given twice";
    }
    options.tls.*Field = PathFromUtf8(given.value);
    return {};
}

// Repeating a switch is harmless, as it only sets true again; options that carry a value refuse a
// second one.
template <bool CliOptions::*Field> std::string SetSwitch(CliOptions& options, const args::Given&) {
    options.*Field = true;
    return {};
}

using CliHandler = args::Handler<CliOptions>;

// What each option of the command line's texts does; the texts name and explain them.
constexpr std::array kHandlers = {
    CliHandler{"--port", AddPort},
    CliHandler{"--simulate", SetSwitch<&CliOptions::simulate>},
    CliHandler{"--trace", SetSwitch<&CliOptions::trace>},
    CliHandler{"--json", SetSwitch<&CliOptions::json>},
    CliHandler{"--log", SetLog},
    CliHandler{"--log-blocks", SetSwitch<&CliOptions::logBlocks>},
    CliHandler{"--expect-sha256", SetExpectedSha256},
    CliHandler{"--tls-ca", SetTlsFile<&TlsClientSettings::caFile>},
    CliHandler{"--tls-cert", SetTlsFile<&TlsClientSettings::certFile>},
    CliHandler{"--tls-key", SetTlsFile<&TlsClientSettings::keyFile>},
    // Reading stops at these, so that they win wherever they stand.
    CliHandler{"--help", [](CliOptions&, const args::Given&) { return std::string(); }, true},
    CliHandler{"--version",
               [](CliOptions& options, const args::Given&) {
                   // The command is the only field ParseArguments keeps after such an early stop.
                   // --help can leave it alone because it starts as Command::Help.
                   options.command = Command::ToolVersion;
                   return std::string();
               },
               true},
};
static_assert(args::PairsByName(args::kUpdateOptions, kHandlers),
              "every option text needs one handler of its name, and every handler one text");

constexpr std::array kOptions = args::WithHandlers(args::kUpdateOptions, kHandlers);

struct CommandName {
    std::string_view name;
    Command command;
};

constexpr std::array kCommands = {
    CommandName{"ports", Command::Ports},
    CommandName{"flash", Command::Flash},
    CommandName{"version", Command::Version},
    CommandName{"help", Command::Help},
};
static_assert(args::PairsByName(args::kUpdateCommands, kCommands),
              "every command text needs one command of its name, and every command one text");

// The match is exact and case-sensitive: "flash" is found, "Flash" gives nullopt.
std::optional<Command> CommandNamed(std::string_view name) {
    const auto named = std::ranges::find(kCommands, name, &CommandName::name);
    if (named == kCommands.end()) {
        return std::nullopt;
    }
    return named->command;
}

// Checks what a command needs and what it does not take, once everything is read.
std::string CheckCombination(const CliOptions& options, std::span<const std::string_view> given,
                             std::span<const std::string_view> operands) {
    // This branch always returns, so the checks below it concern flash and version only.
    if (options.command == Command::Ports) {
        if (std::ranges::any_of(given, [](std::string_view name) { return name != "--json"; })) {
            return "'ports' takes no option but --json";
        }
        if (!operands.empty()) {
            return "unexpected argument '" + std::string(operands.front()) + "'";
        }
        return {};
    }
    // The operands no longer include the command. For "flash a.bin b.bin" there are 2 where 1 is
    // wanted, so operands[1], b.bin, is reported. Too few can only happen to flash, since no count
    // is below 0.
    const std::size_t operandsWanted = options.command == Command::Flash ? 1 : 0;
    if (operands.size() < operandsWanted) {
        return "'flash' needs a firmware FILE";
    }
    if (operands.size() > operandsWanted) {
        return "unexpected argument '" + std::string(operands[operandsWanted]) + "'";
    }
    if (operandsWanted == 1 && operands.front().empty()) {
        return "'flash' needs a firmware FILE, not an empty name";
    }
    if (!options.ports.empty() && options.simulate) {
        return "--port and --simulate exclude each other";
    }
    // A port from the environment is already in the list by now and satisfies this check.
    if (options.ports.empty() && !options.simulate) {
        return "--port PORT (or --simulate) is needed";
    }
    if (options.command == Command::Version && !options.log.empty()) {
        return "--log is for 'flash'";
    }
    // The two tests differ exactly when one file is given without the other; both or neither pass.
    if (options.tls.certFile.empty() != options.tls.keyFile.empty()) {
        return "--tls-cert and --tls-key go together";
    }
    if (!options.expectSha256.empty() && options.command != Command::Flash) {
        return "--expect-sha256 is for 'flash'";
    }
    if (options.logBlocks && options.log.empty()) {
        return "--log-blocks needs --log FILE";
    }
    return {};
}

} // namespace

// The table has static storage, so the span stays valid for the whole run.
std::span<const CliOption> OptionTable() {
    return kOptions;
}

ParsedArguments ParseArguments(std::span<const std::string_view> args,
                               std::string_view environmentPort) {
    ParsedArguments parsed;
    CliOptions& options = parsed.options;
    const args::Reading reading = args::ReadArguments(OptionTable(), args, options);
    if (reading.ended) {
        // --help or --version: nothing else given matters.
        ParsedArguments asked;
        // Only the command is copied into a fresh result, so ports or files read before the stop
        // do not leak into it.
        asked.options.command = options.command;
        return asked;
    }
    parsed.usageError = reading.error;
    if (!parsed.usageError.empty()) {
        return parsed;
    }
    if (reading.operands.empty()) {
        parsed.usageError = "no command given";
        return parsed;
    }
    const std::optional<Command> command = CommandNamed(reading.operands.front());
    if (!command) {
        parsed.usageError = "unknown command '" + std::string(reading.operands.front()) + "'";
        return parsed;
    }
    options.command = *command;
    // Help skips the combination check, so "help --port COM3" is accepted, but an error met while
    // reading has already been returned above.
    if (options.command == Command::Help) {
        return {};
    }
    const auto operands = std::span(reading.operands).subspan(1);
    const bool takesPort = options.command == Command::Flash || options.command == Command::Version;
    // This must come before CheckCombination, which would otherwise demand --port. It is skipped
    // under --simulate, so the environment can never cause the clash of the two.
    if (takesPort && options.ports.empty() && !options.simulate && !environmentPort.empty()) {
        options.ports.emplace_back(environmentPort);
    }
    parsed.usageError = CheckCombination(options, reading.options, operands);
    // Only a passed check guarantees that an operand exists, so front() must not be reached after
    // an error.
    if (parsed.usageError.empty() && options.command == Command::Flash) {
        options.firmware = PathFromUtf8(operands.front());
    }
    return parsed;
}
