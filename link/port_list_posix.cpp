// Serial ports on POSIX systems. Linux names them from sysfs, which also tells real devices from
// virtual consoles and gives USB adapters a readable description; macOS lists /dev/cu.*.
#include "link/port_list.h"

#include "link/serial_api.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <tuple>

#ifdef __linux__
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {
const fs::path DEV_DIRECTORY = "/dev";

// Splits "ttyUSB10" into ("ttyUSB", 10) so that numbered ports sort by their number.
std::tuple<std::string, unsigned long long, std::string> NaturalKey(const std::string& name) {
    std::size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])) != 0) {
        --digits;
    }
    const std::string prefix = name.substr(0, digits);
    const std::string number = name.substr(digits);
    // Too many digits for a number: the name itself still orders the ports.
    const unsigned long long value = number.empty() || number.size() > 18 ? 0 : std::stoull(number);
    return {prefix, value, name};
}

bool CanBeOpened(const std::string& path) {
    SerialApi& serial = PlatformSerial();
    std::error_code error;
    const PortHandle port = serial.OpenPort(path, error);
    if (port == INVALID_PORT_HANDLE) {
        return false;
    }
    serial.ClosePort(port);
    return true;
}

#ifdef __linux__
const fs::path TTY_CLASS_DIRECTORY = "/sys/class/tty";

std::optional<std::string> ReadFirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) {
        return std::nullopt;
    }
    return line;
}

// The 8250 driver registers a fixed number of ttyS ports whether or not a UART sits behind
// them; those report the port type PORT_UNKNOWN (0).
bool IsUartWithoutHardware(const std::string& name) {
    if (!name.starts_with("ttyS")) {
        return false;
    }
    if (const auto type = ReadFirstLine(TTY_CLASS_DIRECTORY / name / "type")) {
        return *type == "0";
    }
    const int fd =
        ::open((DEV_DIRECTORY / name).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false; // the open probe decides
    }
    serial_struct serial{};
    const bool unknown = ::ioctl(fd, TIOCGSERIAL, &serial) == 0 && serial.type == PORT_UNKNOWN;
    ::close(fd);
    return unknown;
}

// A USB adapter's maker and product, read from the USB device above the tty's interface.
std::string UsbDescription(const std::string& name) {
    std::error_code error;
    fs::path directory = fs::canonical(TTY_CLASS_DIRECTORY / name / "device", error);
    if (error) {
        return {};
    }
    for (; directory.has_relative_path(); directory = directory.parent_path()) {
        if (!fs::exists(directory / "idVendor", error)) {
            continue;
        }
        std::string description;
        for (const char* file : {"manufacturer", "product"}) {
            if (const auto text = ReadFirstLine(directory / file); text && !text->empty()) {
                description += (description.empty() ? "" : " ") + *text;
            }
        }
        return description;
    }
    return {};
}

std::vector<SerialPortEntry> CandidatePorts() {
    std::vector<SerialPortEntry> ports;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(TTY_CLASS_DIRECTORY, error)) {
        const std::string name = entry.path().filename().string();
        // Consoles and pseudo-terminals have no device behind them.
        if (!fs::exists(entry.path() / "device", error) || IsUartWithoutHardware(name)) {
            continue;
        }
        ports.push_back({(DEV_DIRECTORY / name).string(), UsbDescription(name)});
    }
    return ports;
}
#else
// The call-out devices: opening them does not wait for a carrier.
std::vector<SerialPortEntry> CandidatePorts() {
    std::vector<SerialPortEntry> ports;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(DEV_DIRECTORY, error)) {
        if (entry.path().filename().string().starts_with("cu.")) {
            ports.push_back({entry.path().string(), {}});
        }
    }
    return ports;
}
#endif
} // namespace

std::vector<SerialPortEntry> ListSerialPorts() {
    std::vector<SerialPortEntry> ports = CandidatePorts();
    std::erase_if(ports, [](const SerialPortEntry& port) { return !CanBeOpened(port.name); });
    std::ranges::sort(ports, {}, [](const SerialPortEntry& port) { return NaturalKey(port.name); });
    return ports;
}

std::string DevicePathForPort(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        return name;
    }
    return (DEV_DIRECTORY / name).string();
}
