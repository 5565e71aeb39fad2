// The text of veltor-update --help, and its parts for the manual page: both are made from the
// same usage forms, commands, option table, notes and exit statuses, so they cannot disagree.
#pragma once

#include "args/option_table.h"

#include <span>
#include <string>
#include <string_view>

std::string HelpText();

// The NAME line after "veltor-update - ".
std::string_view HelpSummary();
// What follows the program's name on each usage line; a line break where a long one continues.
std::span<const std::string_view> UsageForms();
// Prose paragraphs (see args::FilledLines): what the program does, before the commands.
std::string_view HelpDescription();
// The commands, as name and help, in the order of the help text.
std::span<const args::OptionText> HelpCommands();
// Prose paragraphs after the options: stderr, output that waits, interrupts.
std::string_view HelpNotes();
// The exit statuses, as the number and what it means; then a paragraph for several ports.
std::span<const args::OptionText> ExitStatuses();
std::string_view ExitStatusNote();
// The environment variables the program reads.
std::span<const args::OptionText> HelpEnvironment();
