#include "link/port_diagnostics.h"
#include "link/port_diagnostics_os.h"

namespace {
// Win32 error codes of CreateFileW.
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kAccessDenied = 5;
} // namespace

std::string GroupOwning(const std::filesystem::path&) {
    return {};
}

std::string DescribeOsOpenFailure(const std::string& devicePath, std::error_code error,
                                  std::string_view listPortsHint) {
    if (error.value() == kFileNotFound || error.value() == kPathNotFound) {
        return "no port " + devicePath + ".\n" + std::string(listPortsHint);
    }
    if (error.value() == kAccessDenied) {
        // A COM port is opened for exclusive use: another program that holds it refuses access.
        return devicePath + " is in use by another program, or access to it is refused.\n"
                            "  Close the program that holds it and try again.\n";
    }
    return "cannot open " + devicePath + ": " + error.message() + "\n";
}
