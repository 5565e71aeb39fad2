// The text of veltor-update --help.
#pragma once

#include <string_view>

extern const std::string_view kHelpText;
