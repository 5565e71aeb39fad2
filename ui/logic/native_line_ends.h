// Line ends as text files have them on this system: "\r\n" on Windows, "\n" elsewhere.
#pragma once

#include <string>
#include <string_view>

// The text, whose lines end in "\n", with the system's line ends.
std::string WithNativeLineEnds(std::string_view text);
