// The text of veltor-update --help, set from the texts of its command line (see
// args/update_command_line.h), which its manual page is written from too.
#pragma once

#include <string>

namespace args {

std::string UpdateHelpText();

} // namespace args
