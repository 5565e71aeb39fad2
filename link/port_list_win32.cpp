// Port listing on Windows: the serial ports the system describes, from SetupAPI (devices with
// the COM port interface, and those of the Ports class, which older drivers register only
// under), with their adapter's maker, product, USB ids and serial number; and besides them the
// names COM1 to COM256, tried as they are, for ports the system does not describe: virtual port
// drivers that register in classes of their own, and Wine, which describes none. Only ports
// that can be opened right now are listed.
#include "link/port_list.h"

#include "base/windows_api.h"
#include "link/remote_port_address.h"
#include "link/windows_device_ids.h"
#include "link/windows_text.h"

// First, so that the header after it defines the device class GUIDs rather than declares them.
#include <initguid.h>

#include <devguid.h>
#include <setupapi.h>

#include <charconv>
#include <map>
#include <string_view>
#include <utility>

namespace {

constexpr int kLastProbedPortNumber = 256;
constexpr std::string_view kDevicePrefix = R"(\\.\)";
constexpr std::string_view kComPrefix = "COM";
// GUID_DEVINTERFACE_COMPORT, whose header (ntddser.h) wants the driver kit's types.
constexpr GUID kComPortInterface = {
    0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};

// The number of a name "COM<digits>", or 0 for any other name (LPT1, a printer of the Ports
// class).
int ComNumber(std::string_view name) {
    if (!name.starts_with(kComPrefix)) {
        return 0;
    }
    const std::string_view digits = name.substr(kComPrefix.size());
    const char* const end = digits.data() + digits.size();
    int number = 0;
    const auto [stop, error] = std::from_chars(digits.data(), end, number);
    return error == std::errc() && stop == end && number > 0 ? number : 0;
}

// Opens the port without sharing, as the link will, so that a port another program holds is
// left out; closes it again at once without touching its settings.
bool CanOpen(const std::string& devicePath) {
    const std::wstring widePath(devicePath.begin(), devicePath.end()); // COM names are ASCII
    const HANDLE handle = CreateFileW(widePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(handle);
    return true;
}

class DeviceSet {
  public:
    DeviceSet(const GUID& guid, DWORD flags)
        : m_handle(SetupDiGetClassDevsW(&guid, nullptr, nullptr, flags | DIGCF_PRESENT)) {}
    ~DeviceSet() {
        if (m_handle != INVALID_HANDLE_VALUE) {
            SetupDiDestroyDeviceInfoList(m_handle);
        }
    }
    DeviceSet(const DeviceSet&) = delete;
    DeviceSet& operator=(const DeviceSet&) = delete;

    // Calls visit(set, device) for every device in the set.
    template <typename Visit> void ForEach(Visit visit) const {
        if (m_handle == INVALID_HANDLE_VALUE) {
            return;
        }
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof(device);
        for (DWORD index = 0; SetupDiEnumDeviceInfo(m_handle, index, &device) != 0; ++index) {
            visit(m_handle, device);
        }
    }

  private:
    HDEVINFO m_handle;
};

// A text property of the device (for a list such as the hardware ids, its first entry); empty
// when the device has none.
std::string TextProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
    DWORD size = 0;
    SetupDiGetDeviceRegistryPropertyW(set, &device, property, nullptr, nullptr, 0, &size);
    if (size == 0) {
        return {};
    }
    // Room for the terminating zeros that a value stored without them lacks.
    std::wstring text(size / sizeof(wchar_t) + 2, L'\0');
    if (SetupDiGetDeviceRegistryPropertyW(set, &device, property, nullptr,
                                          reinterpret_cast<PBYTE>(text.data()), size,
                                          nullptr) == 0) {
        return {};
    }
    return Utf8Of(text.c_str());
}

std::string InstanceId(HDEVINFO set, SP_DEVINFO_DATA& device) {
    DWORD length = 0;
    SetupDiGetDeviceInstanceIdW(set, &device, nullptr, 0, &length);
    if (length == 0) {
        return {};
    }
    std::wstring id(length, L'\0');
    if (SetupDiGetDeviceInstanceIdW(set, &device, id.data(), length, nullptr) == 0) {
        return {};
    }
    return Utf8Of(id.c_str());
}

// The port's name ("COM3") from the device's hardware key, where every port driver keeps it.
std::string PortName(HDEVINFO set, SP_DEVINFO_DATA& device) {
    const HKEY key =
        SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
    if (key == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::wstring name(64, L'\0');
    DWORD type = 0;
    auto size = static_cast<DWORD>((name.size() - 1) * sizeof(wchar_t));
    const LSTATUS status = RegQueryValueExW(key, L"PortName", nullptr, &type,
                                            reinterpret_cast<LPBYTE>(name.data()), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ) {
        return {};
    }
    return Utf8Of(name.c_str());
}

// "maker product", either left out when the system does not know it, as on Linux.
std::string Description(const std::string& manufacturer, const std::string& product) {
    if (manufacturer.empty() || product.empty()) {
        return manufacturer + product;
    }
    return manufacturer + " " + product;
}

SerialPortEntry EntryFor(std::string name, HDEVINFO set, SP_DEVINFO_DATA& device) {
    const std::string product = TextProperty(set, device, SPDRP_DEVICEDESC);
    std::optional<UsbIdentity> usb = UsbIdentityFromDeviceIds(
        TextProperty(set, device, SPDRP_HARDWAREID), InstanceId(set, device));
    if (!usb) {
        return {std::move(name), product, {}, std::nullopt};
    }
    usb->manufacturer = TextProperty(set, device, SPDRP_MFG);
    usb->product = product;
    std::string description = Description(usb->manufacturer, usb->product);
    return {std::move(name), std::move(description), {}, std::move(usb)};
}

// Every COM port the system describes, by number; a port both sets hold is taken once.
std::map<int, SerialPortEntry> PortsTheSystemKnows() {
    std::map<int, SerialPortEntry> ports;
    const auto add = [&ports](HDEVINFO set, SP_DEVINFO_DATA& device) {
        std::string name = PortName(set, device);
        const int number = ComNumber(name);
        if (number != 0 && !ports.contains(number)) {
            ports.emplace(number, EntryFor(std::move(name), set, device));
        }
    };
    DeviceSet(kComPortInterface, DIGCF_DEVICEINTERFACE).ForEach(add);
    DeviceSet(GUID_DEVCLASS_PORTS, 0).ForEach(add);
    return ports;
}

} // namespace

std::vector<SerialPortEntry> ListSerialPorts() {
    std::map<int, SerialPortEntry> candidates = PortsTheSystemKnows();
    for (int number = 1; number <= kLastProbedPortNumber; ++number) {
        candidates.try_emplace(number, SerialPortEntry{"COM" + std::to_string(number), {}});
    }
    std::vector<SerialPortEntry> ports;
    for (auto& [number, entry] : candidates) {
        if (CanOpen(DevicePathForPort(entry.name))) {
            ports.push_back(std::move(entry));
        }
    }
    return ports;
}

PortSurvey SurveySerialPorts() {
    return {.openable = ListSerialPorts(), .refused = {}};
}

std::string DevicePathForPort(const std::string& name) {
    if (name.starts_with(kDevicePrefix) || IsRemotePortName(name)) {
        return name;
    }
    return std::string(kDevicePrefix) + name;
}
