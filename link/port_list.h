// Lists the serial ports that can be opened right now, for the port choosers of the
// command-line tool and the dialog.
#pragma once

#include <string>
#include <vector>

struct SerialPortEntry {
    std::string name;        // what the user picks and passes on: "COM3", "/dev/ttyUSB0"
    std::string description; // e.g. the USB adapter's maker and product; may be empty
};

// Ports that exist and are not held by another program, in rising order of their numbers
// (ttyUSB2 before ttyUSB10). Each candidate is opened and closed at once.
std::vector<SerialPortEntry> ListSerialPorts();

// The path to open for a name the user gave: "COM3" -> "\\.\COM3" on Windows; on POSIX a bare
// "ttyUSB0" -> "/dev/ttyUSB0", anything with a slash unchanged. Remote ports
// (rfc2217://HOST:PORT, socket://HOST:PORT) stay as they are everywhere.
std::string DevicePathForPort(const std::string& name);
