// Lists the serial ports that can be opened right now, for the port choosers of the
// command-line tool and the dialog.
#pragma once

#include <optional>
#include <string>
#include <system_error>
#include <vector>

// What a USB adapter tells about itself; each text may be empty when the adapter leaves it out.
struct UsbIdentity {
    std::string vendorId;  // four hex digits, e.g. "0403"
    std::string productId; // four hex digits, e.g. "6001"
    std::string serialNumber;
    std::string manufacturer;
    std::string product;
};

struct SerialPortEntry {
    std::string name;        // what the user picks and passes on: "COM3", "/dev/ttyUSB0"
    std::string description; // e.g. the USB adapter's maker and product; may be empty
    // A name that stays with the adapter whatever order it was plugged in, also accepted as a
    // port: /dev/serial/by-id/... on Linux. Empty where the OS has none.
    std::string stableName{};
    std::optional<UsbIdentity> usb{}; // when the port is a USB adapter that the OS describes
};

// Ports that exist and are not held by another program, in rising order of their numbers
// (ttyUSB2 before ttyUSB10). Each candidate is opened and closed at once.
std::vector<SerialPortEntry> ListSerialPorts();

// A port whose device exists but that could not be opened, and the OS's reason.
struct RefusedPort {
    std::string name;
    std::error_code reason;
};

struct PortSurvey {
    std::vector<SerialPortEntry> openable; // as ListSerialPorts gives them
    std::vector<RefusedPort> refused;      // in the same order; never on Windows, where a port
                                           // that fails to open is busy or absent
};

// The same probe as ListSerialPorts, keeping what it left out and why.
PortSurvey SurveySerialPorts();

// The path to open for a name the user gave: "COM3" -> "\\.\COM3" on Windows; on POSIX a bare
// "ttyUSB0" -> "/dev/ttyUSB0", anything with a slash unchanged. Remote ports
// (rfc2217://HOST:PORT, socket://HOST:PORT) stay as they are everywhere.
std::string DevicePathForPort(const std::string& name);
