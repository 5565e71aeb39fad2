// Serial ports on POSIX systems. Linux names them from sysfs, which also tells real devices from
// virtual consoles and tells what a USB adapter is, and adds udev's stable names; macOS lists
// /dev/cu.*.
#include "link/port_list_posix.h"
#include "link/port_list.h"

#include "link/serial_api.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <system_error>
#include <tuple>
#include <utility>

#ifdef __linux__
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {
const fs::path kDevDirectory = "/dev";

fs::path DevDirectory(const fs::path& root) {
    return root / "dev";
}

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

// Why the port cannot be opened now; no error when it can.
std::error_code OpenProbe(const std::string& path) {
    SerialApi& serial = PlatformSerial();
    std::error_code error;
    const PortHandle port = serial.OpenPort(path, error, {});
    if (port == kInvalidPortHandle) {
        return error ? error : std::make_error_code(std::errc::io_error);
    }
    serial.ClosePort(port);
    return {};
}

// A device file that is gone, or a driver without its device, is no port at all.
bool IsAbsent(std::error_code error) {
    return error == std::errc::no_such_file_or_directory || error == std::errc::no_such_device ||
           error == std::errc::no_such_device_or_address;
}

#ifdef __linux__
fs::path TtyClassDirectory(const fs::path& root) {
    return root / "sys" / "class" / "tty";
}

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
bool IsUartWithoutHardware(const fs::path& root, const std::string& name) {
    if (!name.starts_with("ttyS")) {
        return false;
    }
    if (const auto type = ReadFirstLine(TtyClassDirectory(root) / name / "type")) {
        return *type == "0";
    }
    const int fd =
        ::open((DevDirectory(root) / name).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false; // the open probe decides
    }
    serial_struct serial{};
    const bool unknown = ::ioctl(fd, TIOCGSERIAL, &serial) == 0 && serial.type == PORT_UNKNOWN;
    ::close(fd);
    return unknown;
}

// What the USB device above the tty's interface tells: the first folder upwards from the tty's
// device that has an idVendor file.
std::optional<UsbIdentity> UsbIdentityOf(const fs::path& ttyClassEntry) {
    std::error_code error;
    fs::path directory = fs::canonical(ttyClassEntry / "device", error);
    if (error) {
        return std::nullopt;
    }
    for (; directory.has_relative_path(); directory = directory.parent_path()) {
        if (!fs::exists(directory / "idVendor", error)) {
            continue;
        }
        const auto read = [&directory](const char* file) {
            return ReadFirstLine(directory / file).value_or("");
        };
        return UsbIdentity{.vendorId = read("idVendor"),
                           .productId = read("idProduct"),
                           .serialNumber = read("serial"),
                           .manufacturer = read("manufacturer"),
                           .product = read("product")};
    }
    return std::nullopt;
}

// "maker product", either of them left out when the adapter does not tell.
std::string DescriptionOf(const std::optional<UsbIdentity>& usb) {
    std::string description;
    if (usb) {
        for (const std::string& text : {usb->manufacturer, usb->product}) {
            if (!text.empty()) {
                description += (description.empty() ? "" : " ") + text;
            }
        }
    }
    return description;
}

// udev's links in dev/serial/by-id, keyed by the name of the tty they point at (they are
// relative: ../../ttyUSB0). When several point at one tty, the first in name order wins.
std::map<std::string, std::string> StableNames(const fs::path& root) {
    std::map<std::string, std::string> names;
    std::error_code error;
    for (const fs::directory_entry& link :
         fs::directory_iterator(DevDirectory(root) / "serial" / "by-id", error)) {
        std::error_code linkError;
        const fs::path target = fs::read_symlink(link.path(), linkError);
        if (linkError) {
            continue;
        }
        const std::string path = link.path().string();
        const auto [entry, added] = names.try_emplace(target.filename().string(), path);
        if (!added && path < entry->second) {
            entry->second = path;
        }
    }
    return names;
}

std::vector<SerialPortEntry> CandidatePorts(const fs::path& root) {
    std::vector<SerialPortEntry> ports;
    const auto stableNames = StableNames(root);
    std::error_code error;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(TtyClassDirectory(root), error)) {
        const std::string name = entry.path().filename().string();
        // Consoles and pseudo-terminals have no device behind them.
        if (!fs::exists(entry.path() / "device", error) || IsUartWithoutHardware(root, name)) {
            continue;
        }
        const auto stable = stableNames.find(name);
        const std::optional<UsbIdentity> usb = UsbIdentityOf(entry.path());
        ports.push_back({.name = (DevDirectory(root) / name).string(),
                         .description = DescriptionOf(usb),
                         .stableName = stable == stableNames.end() ? "" : stable->second,
                         .usb = usb});
    }
    return ports;
}
#else
// The call-out devices: opening them does not wait for a carrier.
std::vector<SerialPortEntry> CandidatePorts(const fs::path& root) {
    std::vector<SerialPortEntry> ports;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(DevDirectory(root), error)) {
        if (entry.path().filename().string().starts_with("cu.")) {
            ports.push_back({entry.path().string(), {}, {}, std::nullopt});
        }
    }
    return ports;
}
#endif
} // namespace

std::vector<SerialPortEntry> ListSerialPorts() {
    return ListSerialPortsUnder("/");
}

PortSurvey SurveySerialPorts() {
    return SurveySerialPortsUnder("/");
}

std::vector<SerialPortEntry> ListSerialPortsUnder(const fs::path& root) {
    return SurveySerialPortsUnder(root).openable;
}

PortSurvey SurveySerialPortsUnder(const fs::path& root) {
    std::vector<SerialPortEntry> ports = CandidatePorts(root);
    std::ranges::sort(ports, {}, [](const SerialPortEntry& port) { return NaturalKey(port.name); });
    PortSurvey survey;
    for (SerialPortEntry& port : ports) {
        const std::error_code error = OpenProbe(port.name);
        if (!error) {
            survey.openable.push_back(std::move(port));
        } else if (!IsAbsent(error)) {
            survey.refused.push_back({.name = port.name, .reason = error});
        }
    }
    return survey;
}

std::string DevicePathForPort(const std::string& name) {
    if (name.find('/') != std::string::npos) {
        return name;
    }
    return (kDevDirectory / name).string();
}
