/*
 * Turns the command line into a command with its options, or into one usage error. A single pass
 * over the arguments sorts them into the command word, operands and options; an option is looked
 * up in a static table, and its entry's handler writes straight into the options being built.
 * Handlers and checks share one convention: they return the error text, and an empty string means
 * success. Parsing stops at the first error, and rules that span several arguments are checked
 * only after the pass.
 */
#include "cli/arguments.h"

#include <algorithm>
#include <array>
#include <optional>

namespace {

// The duplicate check compares the text as typed and runs before the port is added, so a refused
// port leaves the list as it was. The ports keep their command-line order.
std::string AddPort(CliOptions& options, std::string_view port) {
    if (std::find(options.ports.begin(), options.ports.end(), port) != options.ports.end()) {
        return "--port " + std::string(port) + " given twice";
    }
    options.ports.emplace_back(port);
    return {};
}

// An empty path stands for "no log yet". This holds because ParseArguments refuses an empty value
// before it calls a handler.
std::string SetLog(CliOptions& options, std::string_view file) {
    if (!options.log.empty()) {
        return "--log given twice";
    }
    options.log = std::filesystem::path(file);
    return {};
}

// An empty second field marks a flag: it takes no value and its handler ignores the one passed.
// The other entries need a value, and the field is the word shown for it in the "needs a" error.
constexpr std::array kOptions = {
    OptionSpec{"--port", "PORT",
               "The serial port: COM3 on Windows; a device path on Linux and macOS\n"
               "(/dev/ttyUSB0; a bare ttyUSB0 means /dev/ttyUSB0). A port on a\n"
               "serial server across the network: rfc2217://HOST:PORT (Telnet\n"
               "COM-PORT-OPTION: 115200 8N1 is set on the server's line) or\n"
               "socket://HOST:PORT (raw TCP: the line settings are the server's\n"
               "business). HOST is a name, an IPv4 address or [IPv6]. flash takes\n"
               "--port more than once: one session per port, all at the same time,\n"
               "all with the same image.",
               AddPort},
    OptionSpec{"--simulate", "",
               "Talks to a built-in virtual unit on a pseudo-terminal instead of a\n"
               "port (Linux only). After a flash that the unit accepted, reports on\n"
               "stderr whether the virtual unit received every whole block of the\n"
               "image intact.",
               [](CliOptions& options, std::string_view) {
                   options.simulate = true;
                   return std::string();
               }},
    OptionSpec{"--trace", "",
               "Logs every frame sent and every answer received on stderr: time since\n"
               "the start in ms, the bytes in hex, and what they mean (service, block\n"
               "number, answer code). For a remote port, \"note:\" lines tell how the\n"
               "connection and the server's line were set up.",
               [](CliOptions& options, std::string_view) {
                   options.trace = true;
                   return std::string();
               }},
    OptionSpec{"--json", "",
               "Writes one JSON object a line to stdout instead of plain text. Every\n"
               "event has \"event\", \"time\" (UTC, ms) and \"port\":\n"
               "  image     path, size, blocks, unsentBytes, sha256 (before the session)\n"
               "  status    text: a status text\n"
               "  detail    text: the unit's reason beside a status text\n"
               "  progress  percent: an acknowledged block\n"
               "  result    outcome, exitCode, durationMs, blocksAcknowledged, retries\n"
               "            (the last event of each session)\n"
               "  version   sw, msgcat, os: three numbers each\n"
               "  error     text: \"Cannot read version info!\"",
               [](CliOptions& options, std::string_view) {
                   options.json = true;
                   return std::string();
               }},
    OptionSpec{"--log", "FILE",
               "flash: appends the session's JSON events (as --json shows them) to FILE,\n"
               "one a line, written as they happen, whatever stdout shows.",
               SetLog},
};

std::optional<Command> CommandNamed(std::string_view name) {
    if (name == "ports") {
        return Command::Ports;
    }
    if (name == "flash") {
        return Command::Flash;
    }
    if (name == "version") {
        return Command::Version;
    }
    if (name == "help") {
        return Command::Help;
    }
    return std::nullopt;
}

bool IsHelpOption(std::string_view arg) {
    return arg == "--help" || arg == "-h";
}

// Only a full name matches, so "--sim" does not find "--simulate". The pointer leads into the
// static table and stays valid; null means no such option.
const OptionSpec* OptionNamed(std::string_view name) {
    const auto found = std::find_if(kOptions.begin(), kOptions.end(),
                                    [name](const OptionSpec& spec) { return spec.name == name; });
    return found == kOptions.end() ? nullptr : &*found;
}

// Checks what a command needs and what it does not take, once everything is read.
std::string CheckCombination(const CliOptions& options, bool anyOption,
                             std::span<const std::string_view> operands) {
    if (options.command == Command::Ports) {
        if (anyOption) {
            return "'ports' takes no options";
        }
        if (!operands.empty()) {
            return "unexpected argument '" + std::string(operands.front()) + "'";
        }
        return {};
    }
    // Only 'flash' can fail the "too few" test, as the other commands want 0 operands; that is why
    // its message can name 'flash' outright.
    const std::size_t operandsWanted = options.command == Command::Flash ? 1 : 0;
    if (operands.size() < operandsWanted) {
        return "'flash' needs a firmware FILE";
    }
    if (operands.size() > operandsWanted) {
        // The index of the first surplus operand equals the number wanted: for "flash a.bin b.bin"
        // that is operands[1], so 'b.bin' is reported.
        return "unexpected argument '" + std::string(operands[operandsWanted]) + "'";
    }
    if (!options.ports.empty() && options.simulate) {
        return "--port and --simulate exclude each other";
    }
    // Together with the test above, this leaves either at least one port or the simulation, never
    // both and never neither.
    if (options.ports.empty() && !options.simulate) {
        return "--port PORT (or --simulate) is needed";
    }
    if (options.command == Command::Version) {
        if (options.ports.size() > 1) {
            return "'version' takes one --port";
        }
        if (!options.log.empty()) {
            return "--log is for 'flash'";
        }
    }
    return {};
}

} // namespace

std::span<const OptionSpec> OptionTable() {
    return kOptions;
}

ParsedArguments ParseArguments(std::span<const std::string_view> args) {
    ParsedArguments parsed;
    CliOptions& options = parsed.options;
    std::optional<Command> command;
    std::vector<std::string_view> operands;
    bool anyOption = false;
    bool optionsEnded = false;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // A lone "-" counts as an ordinary word, as does anything after "--". The first such word
        // is the command and later ones are operands, so options may stand before the command,
        // between operands or after them.
        if (optionsEnded || !arg.starts_with("-") || arg == "-") {
            if (!command) {
                command = CommandNamed(arg);
                if (!command) {
                    parsed.usageError = "unknown command '" + std::string(arg) + "'";
                    return parsed;
                }
            } else {
                operands.push_back(arg);
            }
            continue;
        }
        if (IsHelpOption(arg)) {
            // Drops what was read so far and returns the same default result as the 'help'
            // command. An error in an earlier argument has already returned and takes precedence.
            return {};
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t equals = arg.find('=');
        // Without '=' the length is npos and the name is the whole argument. Only the first '='
        // splits: "--log=a=b" gives the name "--log" and the value "a=b".
        const std::string_view name = arg.substr(0, equals);
        const OptionSpec* spec = OptionNamed(name);
        // A flag given a value, such as "--json=1", is refused here like an unknown name.
        if (spec == nullptr || (spec->valueName.empty() && equals != std::string_view::npos)) {
            parsed.usageError = "unknown option '" + std::string(arg) + "'";
            return parsed;
        }
        std::string_view value;
        if (!spec->valueName.empty()) {
            if (equals != std::string_view::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                // Takes the next argument whatever it looks like, even with a leading dash, and
                // advances the index so that the loop does not read it again.
                value = args[++i];
            }
            // Catches "--port=", an empty next argument and an option that ends the line.
            if (value.empty()) {
                parsed.usageError =
                    std::string(spec->name) + " needs a " + std::string(spec->valueName);
                return parsed;
            }
        }
        parsed.usageError = spec->apply(options, value);
        if (!parsed.usageError.empty()) {
            return parsed;
        }
        anyOption = true;
    }

    if (!command) {
        parsed.usageError = "no command given";
        return parsed;
    }
    options.command = *command;
    // Returns before the combination check, so operands and options given with 'help' are not held
    // against it.
    if (options.command == Command::Help) {
        return {};
    }
    parsed.usageError = CheckCombination(options, anyOption, operands);
    if (parsed.usageError.empty() && options.command == Command::Flash) {
        // front() is valid here, as the check has just made sure that 'flash' has exactly one
        // operand.
        options.firmware = std::filesystem::path(operands.front());
    }
    return parsed;
}
