// The command line of veltor-update, parsed by hand.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

enum class Command { Help, Ports, Flash, Version };

struct CliOptions {
    Command command = Command::Help;
    std::string port; // as the user gave it: "COM3", "/dev/ttyUSB0", "ttyUSB0"
    std::filesystem::path firmware;
    bool trace = false;
    bool json = false;
    bool simulate = false;
};

struct ParsedArguments {
    CliOptions options;
    std::string usageError; // empty when the arguments are valid
};

// args excludes the program name. Options may stand before or after the command; "--" ends
// them. --help (or -h, or the command "help") anywhere asks for the help text.
ParsedArguments ParseArguments(std::span<const std::string_view> args);
