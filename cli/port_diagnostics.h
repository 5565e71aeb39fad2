// Why a port could not be opened, in the user's terms and with the remedy, for stderr.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

struct ProcessHoldingPort {
    int pid = 0;
    std::string name;
};

// Processes that have device open, found through procRoot/<pid>/fd (Linux only; elsewhere,
// and for processes of other users that cannot be looked into, nothing is found).
std::vector<ProcessHoldingPort> ProcessesHolding(const std::filesystem::path& device,
                                                 const std::filesystem::path& procRoot = "/proc");

// The group that owns the file, or empty when it cannot be told.
std::string GroupOwning(const std::filesystem::path& file);

// One or more lines, each ending in a line break. openError is the OS's reason; empty means the
// port opened but its line settings could not be applied.
std::string DescribeOpenFailure(const std::string& devicePath, std::error_code openError);
