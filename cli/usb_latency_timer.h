// The latency timer of a USB serial adapter: how long it holds received bytes back before
// passing them on. Only adapters whose driver shows the timer have one here.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

struct UsbLatencyTimer {
    std::string adapter;               // the OS's name for it, e.g. ttyUSB3 or COM3
    std::optional<int> milliseconds{}; // the current value, when it could be read
};

// The timer of the adapter behind devicePath (links such as /dev/serial/by-id/... are followed),
// or nothing when the port is no such adapter. sysRoot is where Linux mounts its device tree;
// Windows looks the port up in its serial-device map instead.
std::optional<UsbLatencyTimer> FindUsbLatencyTimer(const std::string& devicePath,
                                                   const std::filesystem::path& sysRoot = "/sys");

// How to lower the timer on this OS, as indented lines to copy.
std::string LatencyTimerRemedy(const UsbLatencyTimer& timer);
