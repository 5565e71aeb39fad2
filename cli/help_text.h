// The text of veltor-update --help; its options part comes from the option table.
#pragma once

#include <string>
#include <string_view>

std::string HelpText();
// The parts around the options, for the manual page: the name line, usage and commands up to
// "Options:", and what follows the options.
std::string_view HelpIntro();
std::string_view HelpClosing();
