// What the dialog says when it cannot offer a port: the text that stands in an empty port list,
// with the likely cause on this OS, and the hint that follows "no such port".
#pragma once

#include <string>
#include <string_view>

inline constexpr std::string_view kListPortsInDialog =
    "  Open the port list to see the ports that can be opened.\n";

// Several lines; the first is "No serial port found".
std::string NoSerialPortText();
