#include "link/terminal_alias.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

namespace fs = std::filesystem;

// Linux's numbers of the two aliases, and of the first pseudo-terminal slaves.
constexpr unsigned kAliasMajor = 5;
constexpr unsigned kControllingTerminalMinor = 0;
constexpr unsigned kConsoleMinor = 1;
constexpr unsigned kPtySlaveMajor = 136;
constexpr unsigned kPtySlaveMajors = 8;
constexpr unsigned kMinorsPerMajor = 256;

bool IsDevice(const fs::path& path, dev_t device) {
    struct stat found {};
    return ::stat(path.c_str(), &found) == 0 && S_ISCHR(found.st_mode) && found.st_rdev == device;
}

std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The node of a character device: a pseudo-terminal's by its number, others by the name the
// kernel gives them in sysfs. Empty when it cannot be found.
std::string NodeOf(dev_t device) {
    const unsigned number = major(device);
    if (number >= kPtySlaveMajor && number < kPtySlaveMajor + kPtySlaveMajors) {
        const fs::path pts =
            "/dev/pts/" +
            std::to_string((number - kPtySlaveMajor) * kMinorsPerMajor + minor(device));
        return IsDevice(pts, device) ? pts.string() : std::string();
    }
    std::ifstream uevent("/sys/dev/char/" + std::to_string(number) + ":" +
                         std::to_string(minor(device)) + "/uevent");
    for (std::string line; std::getline(uevent, line);) {
        if (line.starts_with("DEVNAME=")) {
            const fs::path node = "/dev/" + line.substr(8);
            return IsDevice(node, device) ? node.string() : std::string();
        }
    }
    return {};
}

// The controlling terminal's device number, field 7 of /proc/self/stat; 0 when there is none.
dev_t ControllingTerminal() {
    const std::string stat = FirstLine("/proc/self/stat");
    // The command name, field 2, is in parentheses and may hold spaces: fields count from its end.
    const std::size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) {
        return 0;
    }
    std::istringstream fields(stat.substr(nameEnd + 1));
    std::string state;
    long long parent = 0;
    long long group = 0;
    long long session = 0;
    std::int64_t terminal = 0;
    fields >> state >> parent >> group >> session >> terminal;
    const auto encoded = static_cast<std::uint64_t>(terminal);
    return makedev(static_cast<unsigned>((encoded >> 8) & 0xFFF),
                   static_cast<unsigned>((encoded & 0xFF) | ((encoded >> 12) & 0xFFF00)));
}

// The console's terminal: the last of the active consoles, and for tty0 the virtual terminal
// in front.
std::string ConsoleTerminal() {
    const std::string active = FirstLine("/sys/class/tty/console/active");
    std::string name = active.substr(
        active.find_last_of(' ') == std::string::npos ? 0 : active.find_last_of(' ') + 1);
    if (name == "tty0") {
        name = FirstLine("/sys/class/tty/tty0/active");
    }
    if (name.empty()) {
        return {};
    }
    const fs::path node = "/dev/" + name;
    struct stat found {};
    return ::stat(node.c_str(), &found) == 0 && S_ISCHR(found.st_mode) ? node.string()
                                                                       : std::string();
}

} // namespace

TerminalAlias ResolveTerminalAlias(const std::string& path) {
    struct stat found {};
    if (::stat(path.c_str(), &found) != 0 || !S_ISCHR(found.st_mode) ||
        major(found.st_rdev) != kAliasMajor) {
        return {};
    }
    if (minor(found.st_rdev) == kControllingTerminalMinor) {
        const dev_t terminal = ControllingTerminal();
        return {.isAlias = true, .terminal = terminal == 0 ? std::string() : NodeOf(terminal)};
    }
    if (minor(found.st_rdev) == kConsoleMinor) {
        return {.isAlias = true, .terminal = ConsoleTerminal()};
    }
    return {};
}
