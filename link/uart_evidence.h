// What the Linux device tree says about the hardware behind a terminal: whether a UART sends its
// bytes on a wire at the baud rate. Only such a line lets an answer's arrival time tell a late
// copy from a real answer; a terminal with no UART behind it (a unit with native USB on cdc-acm,
// Bluetooth's rfcomm, a console) may deliver an answer as soon as the unit sends it.
#pragma once

#include <filesystem>
#include <string>

struct UartEvidence {
    bool uart = false;
    std::string reason; // what was seen, for the trace
};

// The terminal with the character device number major:minor, looked up under sysRoot: a UART
// driven by the kernel's serial core (its "type" attribute names a known UART, not 0) or a USB
// serial bridge (its device sits on the usb-serial bus); anything else, or what cannot be read,
// is no UART.
UartEvidence FindUartBehindTerminal(unsigned int major, unsigned int minor,
                                    const std::filesystem::path& sysRoot = "/sys");
