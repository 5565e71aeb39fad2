#include "cli/arguments.h"

#include <optional>
#include <vector>

namespace {

constexpr std::string_view kPortOption = "--port";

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

// Checks what a command needs and what it does not take, once everything is read.
std::string CheckCombination(const CliOptions& options, bool portGiven,
                             std::span<const std::string_view> operands) {
    if (options.command == Command::Ports) {
        if (portGiven || options.trace || options.json || options.simulate) {
            return "'ports' takes no options";
        }
        if (!operands.empty()) {
            return "unexpected argument '" + std::string(operands.front()) + "'";
        }
        return {};
    }
    const std::size_t operandsWanted = options.command == Command::Flash ? 1 : 0;
    if (operands.size() < operandsWanted) {
        return "'flash' needs a firmware FILE";
    }
    if (operands.size() > operandsWanted) {
        return "unexpected argument '" + std::string(operands[operandsWanted]) + "'";
    }
    if (portGiven && options.simulate) {
        return "--port and --simulate exclude each other";
    }
    if (!portGiven && !options.simulate) {
        return "--port PORT (or --simulate) is needed";
    }
    return {};
}

} // namespace

ParsedArguments ParseArguments(std::span<const std::string_view> args) {
    ParsedArguments parsed;
    CliOptions& options = parsed.options;
    std::optional<Command> command;
    std::vector<std::string_view> operands;
    bool portGiven = false;
    bool optionsEnded = false;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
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
            return {};
        }
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--trace") {
            options.trace = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--simulate") {
            options.simulate = true;
        } else if (arg == kPortOption || arg.starts_with("--port=")) {
            if (portGiven) {
                parsed.usageError = "--port given twice";
                return parsed;
            }
            std::string_view value;
            if (arg != kPortOption) {
                value = arg.substr(kPortOption.size() + 1);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            }
            if (value.empty()) {
                parsed.usageError = "--port needs a PORT";
                return parsed;
            }
            options.port = value;
            portGiven = true;
        } else {
            parsed.usageError = "unknown option '" + std::string(arg) + "'";
            return parsed;
        }
    }

    if (!command) {
        parsed.usageError = "no command given";
        return parsed;
    }
    options.command = *command;
    if (options.command == Command::Help) {
        return {};
    }
    parsed.usageError = CheckCombination(options, portGiven, operands);
    if (parsed.usageError.empty() && options.command == Command::Flash) {
        options.firmware = std::filesystem::path(operands.front());
    }
    return parsed;
}
