// A bash completion script made from a program's option table and commands, so that it offers
// exactly what the program reads.
#pragma once

#include "args/option_table.h"

#include <span>
#include <string>
#include <string_view>

struct CompletionSource {
    std::string_view program;                   // "veltor-update"
    std::span<const std::string_view> commands; // offered before a command is given; may be empty
    std::span<const args::OptionText> options;
    bool fileOperands = false; // words that are no option name files
};

std::string BashCompletion(const CompletionSource& source);
