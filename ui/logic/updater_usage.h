// What veltor-updater says about itself: its --help and the parts of its manual page. Plain
// text, so that the program can print it before any window system is asked for.
#pragma once

#include "args/option_table.h"

#include <span>
#include <string>
#include <string_view>

std::string_view UpdaterSummary();
std::span<const std::string_view> UpdaterUsageForms();
// Prose paragraphs (see args::FilledLines).
std::string_view UpdaterDescription();
std::span<const args::OptionText> UpdaterOptions();
std::span<const args::OptionText> UpdaterFiles();
std::span<const args::OptionText> UpdaterEnvironment();
std::string UpdaterHelpText();

// Whether the arguments (without the program name) ask for the help text or the version.
bool AsksForHelp(std::span<char* const> arguments);
bool AsksForVersion(std::span<char* const> arguments);
