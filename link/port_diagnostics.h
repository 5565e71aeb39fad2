// Why a port could not be opened, in the user's terms and with the remedy. Shared by the
// command-line tool (for stderr) and the dialog (for its state field and history).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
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

// The line that says where the ports that can be opened are listed; each front end names its
// own way. The command-line tool's is the default.
inline constexpr std::string_view kListPortsWithCommand =
    "  List the ports that can be opened with: veltor-update ports\n";

// One or more lines, each ending in a line break. openError is the OS's reason; empty means the
// port opened but its line settings could not be applied. listPortsHint follows the reasons
// that mean "no such port".
std::string DescribeOpenFailure(const std::string& devicePath, std::error_code openError,
                                std::string_view listPortsHint = kListPortsWithCommand);
