// A section-1 manual page made from a program's help: its description, the option table and the
// notes after the options, so that the page says what --help says.
#pragma once

#include "args/option_table.h"

#include <span>
#include <string>
#include <string_view>

struct ManPageSource {
    std::string_view program;     // "veltor-update"
    std::string_view summary;     // the NAME line after the dash
    std::string_view version;     // shown in the page's footer
    std::string_view description; // shown as written, line by line
    std::span<const args::OptionText> options;
    std::string_view notes; // after the options; may be empty
};

std::string ManPage(const ManPageSource& source);
