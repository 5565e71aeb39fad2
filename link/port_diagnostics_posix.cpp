#include "link/port_diagnostics.h"
#include "link/port_diagnostics_os.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Names the holders when ProcessesHolding finds some; otherwise the advice stays general.
std::string DescribeBusy(const std::string& devicePath) {
    std::string text = devicePath + " is in use by another program";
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

// More than three characters means at least one after the prefix, and keeps the indexing in range:
// "COM3" and "com12" pass, "COM" and "COM3a" do not.
bool IsWindowsPortName(const std::string& name) {
    return name.size() > 3 && (name[0] == 'C' || name[0] == 'c') &&
           (name[1] == 'O' || name[1] == 'o') && (name[2] == 'M' || name[2] == 'm') &&
           name.find_first_not_of("0123456789", 3) == std::string::npos;
}

// A device under /dev that does not exist was most likely named by a bare name: a Windows
// port name, or a file in the working directory that a bare name does not reach.
std::string MisnamedPortHint(const std::filesystem::path& devicePath) {
    // Compares the direct parent only, so a path in a subfolder such as /dev/serial/by-id gets no
    // hint.
    if (devicePath.parent_path() != "/dev") {
        return {};
    }
    const std::string name = devicePath.filename().string();
    if (IsWindowsPortName(name)) {
        return "  " + name +
               " is a Windows port name; on this system serial ports are named like "
               "/dev/ttyUSB0.\n";
    }
    std::error_code error;
    // The bare name is looked up relative to the working directory. symlink_status does not follow
    // a link, so a dangling one counts as existing; a failed lookup counts as absent.
    if (std::filesystem::exists(std::filesystem::symlink_status(name, error))) {
        return "  " + name + " in the working directory was not tried: a bare name means " +
               devicePath.string() + "; give ./" + name + " for that one.\n";
    }
    return {};
}

// How to join group, with sudo and without: indented lines, each ending in a break.
std::string JoinGroupRemedy(const std::string& group) {
    std::string user = "$USER";
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr) {
        user = found->pw_name;
    }
    // A system installed with a root password has no sudo; su then asks for root's.
    return "  Add yourself to that group with: sudo usermod -aG " + group +
           " $USER\n  or, without sudo: su -c 'usermod -aG " + group + " " + user +
           "'\n  then log out and in again.\n";
}

std::string DescribePermission(const std::string& devicePath) {
    const std::string group = GroupOwning(devicePath);
    if (group.empty() || group == "root") {
        return "permission denied for " + devicePath + ".\n";
    }
    return "permission denied for " + devicePath + ": it belongs to group '" + group + "'.\n" +
           JoinGroupRemedy(group);
}

} // namespace

std::string GroupOwning(const std::filesystem::path& file) {
    struct stat status {};
    // stat follows symlinks, so a link yields the group of the device behind it.
    if (::stat(file.c_str(), &status) != 0) {
        return {};
    }
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    // A group id without an entry returns 0 and leaves found null, so both tests are needed.
    if (::getgrgid_r(status.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return {};
    }
    // The name lies in buffer; the returned string copies it before buffer is freed.
    return found->gr_name;
}

std::string DescribeOsOpenFailure(const std::string& devicePath, std::error_code error,
                                  std::string_view listPortsHint) {
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
        return DescribePermission(devicePath);
    }
    if (error == std::errc::device_or_resource_busy) {
        return DescribeBusy(devicePath);
    }
    if (error == std::errc::no_such_file_or_directory || error == std::errc::no_such_device ||
        error == std::errc::no_such_device_or_address) {
        // The hint on the name may be empty; the port list hint follows either way.
        return "no port " + devicePath + ".\n" + MisnamedPortHint(devicePath) +
               std::string(listPortsHint);
    }
    // ENOTTY: the path exists but does not take terminal calls, as with a regular file.
    if (error == std::errc::inappropriate_io_control_operation) {
        return devicePath + " is not a serial port.\n" + std::string(listPortsHint);
    }
    return "cannot open " + devicePath + ": " + error.message() + "\n";
}
