// Port listing on Windows: the ports COM1 to COM98 that can be opened right now.
#include "link/port_list.h"

#include "link/remote_port_address.h"
#include "link/windows_api.h"

#include <string_view>
#include <utility>

namespace {

constexpr int kFirstPortNumber = 1;
constexpr int kLastPortNumber = 98;
constexpr std::string_view kDevicePrefix = R"(\\.\)";

// Opens the port without sharing, as the link will, so that a port another program holds is
// left out; closes it again at once without touching its settings.
bool CanOpen(const std::string& devicePath) {
    const std::wstring widePath(devicePath.begin(), devicePath.end()); // the path is ASCII
    const HANDLE handle = CreateFileW(widePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(handle);
    return true;
}

} // namespace

std::vector<SerialPortEntry> ListSerialPorts() {
    std::vector<SerialPortEntry> ports;
    for (int number = kFirstPortNumber; number <= kLastPortNumber; ++number) {
        std::string name = "COM" + std::to_string(number);
        if (CanOpen(DevicePathForPort(name))) {
            ports.push_back({std::move(name), {}, {}, std::nullopt});
        }
    }
    return ports;
}

std::string DevicePathForPort(const std::string& name) {
    if (name.starts_with(kDevicePrefix) || IsRemotePortName(name)) {
        return name;
    }
    return std::string(kDevicePrefix) + name;
}
