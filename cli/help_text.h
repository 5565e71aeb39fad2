// The text of veltor-update --help; its options part comes from the option table.
#pragma once

#include <string>

std::string HelpText();
