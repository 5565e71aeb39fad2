#include "link/usb_latency_timer.h"

#include "base/windows_api.h"

#include <array>
#include <string_view>

namespace {

// "\\.\COM3" and "COM3" both name COM3.
std::wstring PortName(const std::string& devicePath) {
    std::string_view name = devicePath;
    if (name.starts_with("\\\\.\\")) {
        name.remove_prefix(4);
    }
    return std::wstring(name.begin(), name.end());
}

} // namespace

// The serial-device map names each COM port's driver device; FTDI's virtual COM ports (VCP),
// the adapters with a latency timer, show up there as \Device\VCPn.
std::optional<UsbLatencyTimer> FindUsbLatencyTimer(const std::string& devicePath,
                                                   const std::filesystem::path&) {
    HKEY map = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &map) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    const std::wstring port = PortName(devicePath);
    std::optional<UsbLatencyTimer> found;
    for (DWORD index = 0; !found; ++index) {
        std::array<wchar_t, 256> device{};
        std::array<wchar_t, 64> name{};
        DWORD deviceLength = static_cast<DWORD>(device.size());
        DWORD nameBytes = static_cast<DWORD>(name.size() * sizeof(wchar_t));
        DWORD type = 0;
        if (RegEnumValueW(map, index, device.data(), &deviceLength, nullptr, &type,
                          reinterpret_cast<BYTE*>(name.data()), &nameBytes) != ERROR_SUCCESS) {
            break;
        }
        if (type == REG_SZ && port == name.data() &&
            std::wstring_view(device.data()).starts_with(L"\\Device\\VCP")) {
            found = UsbLatencyTimer{.adapter = std::string(port.begin(), port.end())};
        }
    }
    RegCloseKey(map);
    return found;
}

// The registry shows no value that the hint could read back.
std::optional<UsbLatencyTimer> ReadLatencyTimerAgain(const std::optional<UsbLatencyTimer>& timer) {
    return timer;
}

std::string LatencyTimerRemedy(const UsbLatencyTimer&) {
    return "    Device Manager > Ports (COM & LPT) > the adapter > Port Settings >\n"
           "    Advanced > Latency Timer (msec) = 1\n";
}
