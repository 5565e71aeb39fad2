// A device of the Ports class that exists only in the registry, described as a USB adapter
// whose port is a given COM name, so that the port listing's SetupAPI path can be tested
// against a port that a virtual unit really answers on. Removed again when it goes out of
// scope. It changes the system's device list: for a Wine prefix made for the test only.
#pragma once

#include <windows.h>

#include <setupapi.h>

#include <string>

struct PhantomPortDescription {
    std::wstring instanceId; // USB\VID_0403&PID_6001\A50285BI
    std::wstring hardwareId; // USB\VID_0403&PID_6001&REV_0600
    std::wstring manufacturer;
    std::wstring description;
    std::wstring portName; // COM7
};

class PhantomPortDevice {
  public:
    explicit PhantomPortDevice(const PhantomPortDescription& description);
    ~PhantomPortDevice();
    PhantomPortDevice(const PhantomPortDevice&) = delete;
    PhantomPortDevice& operator=(const PhantomPortDevice&) = delete;

    // Empty when the device was registered with every property; otherwise the step that failed.
    const std::string& Failure() const { return m_failure; }

  private:
    HDEVINFO m_set;
    SP_DEVINFO_DATA m_device{};
    bool m_registered = false;
    std::string m_failure;
};
