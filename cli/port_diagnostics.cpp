/*
 * Turns the error from a failed port open into text for the user. DescribeOpenFailure first deals
 * with an empty error and with remote ports, then passes the rest to the DescribeOsFailure built
 * for the platform. Outside Windows that one also looks up who holds a busy device, or which group
 * owns a forbidden one. A lookup that finds nothing gives an empty result, and the text falls back
 * to more general wording.
 */
#include "cli/port_diagnostics.h"

#include "link/remote_port_address.h"

#include <fstream>

#ifndef _WIN32
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

const std::string kListPortsHint =
    "  List the ports that can be opened with: veltor-update ports\n";

// Accepts digits only, which keeps entries such as "self" away from std::stoi, which would throw
// on them.
bool IsNumber(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// A file that cannot be read gives an empty line, not an exception.
std::string ReadFirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

#ifdef _WIN32
// Win32 error codes of CreateFileW.
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kAccessDenied = 5;

// Compares the bare value without its category, so the error must carry a Win32 code.
std::string DescribeOsFailure(const std::string& devicePath, std::error_code error) {
    if (error.value() == kFileNotFound || error.value() == kPathNotFound) {
        return "no port " + devicePath + ".\n" + kListPortsHint;
    }
    if (error.value() == kAccessDenied) {
        // A COM port is opened for exclusive use: another program that holds it refuses access.
        return devicePath + " is in use by another program, or access to it is refused.\n"
                            "  Close the program that holds it and try again.\n";
    }
    return "cannot open " + devicePath + ": " + error.message() + "\n";
}
#else
std::string DescribeBusy(const std::string& devicePath) {
    std::string text = devicePath + " is in use by another program";
    // Looked up after the open failed, so the holder may be gone by now or belong to another user;
    // an empty list therefore does not contradict the busy error.
    const auto holders = ProcessesHolding(devicePath);
    if (holders.empty()) {
        return text + ".\n  Close the program that holds it (a terminal program, a modem "
                      "manager, another updater) and try again.\n";
    }
    text += ":\n";
    for (const ProcessHoldingPort& holder : holders) {
        text += "  process " + std::to_string(holder.pid) + " (" + holder.name + ")\n";
    }
    return text + "  Close it and try again.\n";
}

std::string DescribePermission(const std::string& devicePath) {
    const std::string group = GroupOwning(devicePath);
    // Without a group name there is nothing to put into the command, and membership of root would
    // reach far beyond this port.
    if (group.empty() || group == "root") {
        return "permission denied for " + devicePath + ".\n";
    }
    return "permission denied for " + devicePath + ": it belongs to group '" + group +
           "'.\n  Add yourself to that group with: sudo usermod -aG " + group +
           " $USER\n  then log out and in again.\n";
}

// The comparisons use portable std::errc conditions, which errno values in the system category map
// to.
std::string DescribeOsFailure(const std::string& devicePath, std::error_code error) {
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
        return DescribePermission(devicePath);
    }
    if (error == std::errc::device_or_resource_busy) {
        return DescribeBusy(devicePath);
    }
    if (error == std::errc::no_such_file_or_directory || error == std::errc::no_such_device ||
        error == std::errc::no_such_device_or_address) {
        return "no port " + devicePath + ".\n" + kListPortsHint;
    }
    if (error == std::errc::inappropriate_io_control_operation) {
        return devicePath + " is not a serial port.\n" + kListPortsHint;
    }
    return "cannot open " + devicePath + ": " + error.message() + "\n";
}
#endif

} // namespace

// Each entry in a process's fd directory is a symbolic link to what it has open, so a process
// holds the device when one of these links equals the device's resolved path.
std::vector<ProcessHoldingPort> ProcessesHolding(const fs::path& device, const fs::path& procRoot) {
    std::vector<ProcessHoldingPort> holders;
    std::error_code error;
    // The device may be named through a link, such as one under /dev/serial/by-id, while the fd
    // links show the real path, so it is resolved before comparing.
    const fs::path target = fs::canonical(device, error);
    if (error) {
        return holders;
    }
    for (const auto& process : fs::directory_iterator(procRoot, error)) {
        const std::string pid = process.path().filename().string();
        if (!IsNumber(pid)) {
            continue;
        }
        // Separate from the outer error: an fd directory that cannot be opened gives an empty
        // loop, and the search goes on with the next process.
        std::error_code fdError;
        for (const auto& fd : fs::directory_iterator(process.path() / "fd", fdError)) {
            std::error_code linkError;
            // A link that cannot be read, perhaps because it was just closed, gives an empty path,
            // which never equals the resolved target.
            if (fs::read_symlink(fd.path(), linkError) == target) {
                holders.push_back({std::stoi(pid), ReadFirstLine(process.path() / "comm")});
                // One match is enough; a process with two descriptors on the device is listed
                // once.
                break;
            }
        }
    }
    return holders;
}

std::string GroupOwning(const fs::path& file) {
#ifdef _WIN32
    (void)file;
    return {};
#else
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        return {};
    }
    // getgrgid_r puts the entry's strings here, and gr_name points into it; the return copies the
    // name before the buffer goes. An entry too large for it makes the call fail, and the result
    // is empty.
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    // An id without a group entry can return 0 and leave found null, so both are tested.
    if (::getgrgid_r(status.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return {};
    }
    return found->gr_name;
#endif
}

std::string DescribeOpenFailure(const std::string& devicePath, std::error_code openError) {
    // Must come first: no error means the open itself worked, and the branches below would report
    // it as failed.
    if (!openError) {
        return devicePath + " was opened, but its line settings (115200 8N1) could not be "
                            "applied.\n";
    }
    if (IsRemotePortName(devicePath)) {
        // The reason is the network's or the serial server's, not a device file's.
        return "cannot open " + devicePath + ": " + openError.message() + "\n";
    }
    return DescribeOsFailure(devicePath, openError);
}
