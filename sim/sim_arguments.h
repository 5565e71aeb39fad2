// The command line of veltor-sim: each option sets one field of the unit's options.
#pragma once

#include "args/option_table.h"
#include "sim/virtual_unit.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

struct SimArguments {
    VirtualUnitOptions unit;
    std::optional<std::filesystem::path> savePath; // the received image goes here on exit
    bool helpAsked = false;
    bool versionAsked = false; // the program's own version, not the unit's
};

struct ArgumentError {
    std::string text;
};

// arguments without the program name.
std::variant<SimArguments, ArgumentError>
ParseSimArguments(std::span<const std::string_view> arguments);

// The options that ParseSimArguments reads.
std::span<const args::Option<SimArguments>> SimOptionTable();

// What the program does, in prose paragraphs (see args::FilledLines): after SimUsage's usage
// line, and the manual page's description.
std::string_view SimDescription();

// One line per option, for --help and after an argument error.
std::string SimUsage();
