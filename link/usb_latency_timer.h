// The latency timer of a USB serial adapter: how long it holds received bytes back before
// passing them on. Only adapters whose driver shows the timer have one here.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

struct UsbLatencyTimer {
    std::string adapter;               // the OS's name for it, e.g. ttyUSB3 or COM3
    std::optional<int> milliseconds{}; // the value when it was read, when it could be read
    std::filesystem::path file{};      // where the OS shows the value, when it shows it
};

// The timer of the adapter behind devicePath (links such as /dev/serial/by-id/... are followed),
// or nothing when the port is no such adapter. sysRoot is where Linux mounts its device tree;
// Windows looks the port up in its serial-device map instead.
std::optional<UsbLatencyTimer> FindUsbLatencyTimer(const std::string& devicePath,
                                                   const std::filesystem::path& sysRoot = "/sys");

// The timer as it is now: the updater itself may have lowered it for the session (see the
// termios backend's low-latency request), so the value read before the port was opened can be
// out of date.
std::optional<UsbLatencyTimer> ReadLatencyTimerAgain(const std::optional<UsbLatencyTimer>& timer);

// How to lower the timer on this OS, as indented lines to copy.
std::string LatencyTimerRemedy(const UsbLatencyTimer& timer);
