// A section-1 manual page made from a program's help texts and option table, so that the page
// says what --help says. Texts are paragraphs as the help texts write them (see
// args::FilledLines): roff fills them; lines that start with a space are kept as written.
#pragma once

#include "args/option_table.h"

#include <span>
#include <string>
#include <string_view>

struct ManPageSource {
    std::string_view program;                   // "veltor-update"
    std::string_view summary;                   // the NAME line after the dash
    std::string_view version;                   // shown in the page's footer
    std::string_view date;                      // "2027-01-04", shown in the footer
    std::span<const std::string_view> synopsis; // what follows the program's name, one a form
    std::string_view description;
    std::span<const args::OptionText> commands{}; // a COMMANDS section when not empty
    std::span<const args::OptionText> options{};
    std::string_view notes{}; // after the options, in NOTES
    std::span<const args::OptionText> exitStatuses{};
    std::string_view exitStatusNote{};
    std::span<const args::OptionText> environment{};
    std::span<const args::OptionText> files{};
    std::span<const args::OptionText> examples{}; // name: the command line; help: what it does
    std::span<const std::string_view> seeAlso{};  // "veltor-sim(1)"
};

std::string ManPage(const ManPageSource& source);
