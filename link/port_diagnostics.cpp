/*
 * Finds the processes that hold a device by walking procRoot, and words a failed open.
 * DescribeOpenFailure handles an empty error code and remote port names itself and leaves the rest
 * to the OS-specific DescribeOsOpenFailure.
 */
#include "link/port_diagnostics.h"

#include "link/port_diagnostics_os.h"
#include "link/remote_port_address.h"

#include <fstream>

namespace {

namespace fs = std::filesystem;

// "1234" passes, "self" does not; std::stoi below relies on this. Empty text needs its own test
// because the search finds no wrong character in it.
bool IsNumber(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

std::string ReadFirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

} // namespace

std::vector<ProcessHoldingPort> ProcessesHolding(const fs::path& device, const fs::path& procRoot) {
    std::vector<ProcessHoldingPort> holders;
    std::error_code error;
    // The fd links name the real device, so a symlink given by the user must be resolved before
    // comparing.
    const fs::path target = fs::canonical(device, error);
    if (error) {
        return holders;
    }
    for (const auto& process : fs::directory_iterator(procRoot, error)) {
        const std::string pid = process.path().filename().string();
        if (!IsNumber(pid)) {
            continue;
        }
        // An fd folder that cannot be opened gives an empty loop, and the search goes on with the
        // next process.
        std::error_code fdError;
        for (const auto& fd : fs::directory_iterator(process.path() / "fd", fdError)) {
            std::error_code linkError;
            if (fs::read_symlink(fd.path(), linkError) == target) {
                holders.push_back({std::stoi(pid), ReadFirstLine(process.path() / "comm")});
                // One entry per process, however many descriptors it has on the device.
                break;
            }
        }
    }
    return holders;
}

std::string DescribeOpenFailure(const std::string& devicePath, std::error_code openError,
                                std::string_view listPortsHint) {
    if (!openError) {
        return devicePath + " was opened, but its line settings (115200 8N1) could not be "
                            "applied.\n";
    }
    if (IsRemotePortName(devicePath)) {
        // The reason is the network's or the serial server's, not a device file's.
        return "cannot open " + devicePath + ": " + openError.message() + "\n";
    }
    return DescribeOsOpenFailure(devicePath, openError, listPortsHint);
}
