// The POSIX port listing on a device tree other than the system's, e.g. a copy made for a test.
#pragma once

#include "link/port_list.h"

#include <filesystem>
#include <vector>

// As ListSerialPorts, with dev and sys (Linux) looked up under root instead of "/".
std::vector<SerialPortEntry> ListSerialPortsUnder(const std::filesystem::path& root);
// As SurveySerialPorts, under root.
PortSurvey SurveySerialPortsUnder(const std::filesystem::path& root);
