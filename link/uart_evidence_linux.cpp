/*
 * Decides from sysfs whether a terminal has a UART behind it. The terminal itself must resolve
 * first; then the usb-serial bus is checked, then the type attribute, and the reason says which of
 * them decided.
 */
#include "link/uart_evidence.h"

#include <fstream>
#include <system_error>

namespace {
// The last part of the path a sysfs link points at ("usb-serial", "ftdi_sio"), or empty.
std::string LinkTarget(const std::filesystem::path& link) {
    std::error_code error;
    // canonical needs the target to exist, so a missing link ends as an empty string, not an
    // exception.
    const std::filesystem::path target = std::filesystem::canonical(link, error);
    return error ? std::string() : target.filename().string();
}
} // namespace

UartEvidence FindUartBehindTerminal(unsigned int major, unsigned int minor,
                                    const std::filesystem::path& sysRoot) {
    // For 4:64 this is /sys/dev/char/4:64, a link whose target carries the terminal's name, such
    // as ttyS0.
    const std::filesystem::path terminal =
        sysRoot / "dev" / "char" / (std::to_string(major) + ":" + std::to_string(minor));
    const std::string name = LinkTarget(terminal);
    if (name.empty()) {
        return {.uart = false, .reason = "the device tree does not show this terminal"};
    }
    const std::string driver = LinkTarget(terminal / "device" / "driver");
    const std::string driverText = driver.empty() ? std::string() : " (driver " + driver + ")";
    if (LinkTarget(terminal / "device" / "subsystem") == "usb-serial") {
        return {.uart = true, .reason = name + " is a USB serial bridge" + driverText};
    }
    int type = 0;
    // A missing file or text that is no number fails the read and counts as no UART.
    if (std::ifstream(terminal / "type") >> type && type != 0) {
        return {.uart = true,
                .reason = name + " is a UART of type " + std::to_string(type) + driverText};
    }
    return {.uart = false, .reason = name + " has no UART behind it" + driverText};
}
