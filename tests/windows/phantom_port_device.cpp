/*
 * Registers a device through SetupAPI in the constructor and removes it in the destructor. The
 * constructor stops at the first step that fails and leaves that step's name in m_failure instead
 * of throwing, so the destructor has to cope with a device that is only partly set up. It goes by
 * m_registered and m_set to decide what to undo.
 */
#include "tests/windows/phantom_port_device.h"

// First, so that devguid.h defines the class GUIDs rather than declares them.
#include <initguid.h>

#include <devguid.h>

namespace {

// A text property as the registry keeps it, with its terminating zero; a hardware id list ends
// with a second one.
bool SetText(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property, std::wstring text, bool list) {
    if (list) {
        text.push_back(L'\0');
    }
    // The size counts the zero that c_str() supplies. A list "AB" has grown to 3 characters by
    // now, so 4 are written and the last two are zeros.
    const auto size = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    return SetupDiSetDeviceRegistryPropertyW(
               set, &device, property, reinterpret_cast<const BYTE*>(text.c_str()), size) != 0;
}

} // namespace

PhantomPortDevice::PhantomPortDevice(const PhantomPortDescription& description)
    : m_set(SetupDiCreateDeviceInfoList(&GUID_DEVCLASS_PORTS, nullptr)) {
    // SetupAPI rejects the structure unless its size is filled in first.
    m_device.cbSize = sizeof(m_device);
    if (m_set == INVALID_HANDLE_VALUE) {
        m_failure = "SetupDiCreateDeviceInfoList";
        return;
    }
    if (SetupDiCreateDeviceInfoW(m_set, description.instanceId.c_str(), &GUID_DEVCLASS_PORTS,
                                 nullptr, nullptr, 0, &m_device) == 0) {
        m_failure = "SetupDiCreateDeviceInfoW";
        return;
    }
    if (!SetText(m_set, m_device, SPDRP_HARDWAREID, description.hardwareId, true) ||
        !SetText(m_set, m_device, SPDRP_MFG, description.manufacturer, false) ||
        !SetText(m_set, m_device, SPDRP_DEVICEDESC, description.description, false)) {
        m_failure = "SetupDiSetDeviceRegistryPropertyW";
        return;
    }
    if (SetupDiRegisterDeviceInfo(m_set, &m_device, 0, nullptr, nullptr, nullptr) == 0) {
        m_failure = "SetupDiRegisterDeviceInfo";
        return;
    }
    // Set before the key is written, so that the device is removed even if storing PortName fails.
    m_registered = true;
    const HKEY key =
        SetupDiCreateDevRegKeyW(m_set, &m_device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, nullptr, nullptr);
    // This call reports failure with INVALID_HANDLE_VALUE, not with a null key.
    if (key == INVALID_HANDLE_VALUE) {
        m_failure = "SetupDiCreateDevRegKeyW";
        return;
    }
    const std::wstring& port = description.portName;
    const LSTATUS status =
        RegSetValueExW(key, L"PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                       static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        m_failure = "RegSetValueExW PortName";
    }
}

PhantomPortDevice::~PhantomPortDevice() {
    // The device is removed through its set, so the set must be destroyed last.
    if (m_registered) {
        SetupDiRemoveDevice(m_set, &m_device);
    }
    if (m_set != INVALID_HANDLE_VALUE) {
        SetupDiDestroyDeviceInfoList(m_set);
    }
}
