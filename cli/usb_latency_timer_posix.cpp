/*
 * Finds the adapter's name from the device path and looks for its latency_timer file under
 * sysRoot; that file's existence is what marks the port as an adapter with a timer.
 */
#include "cli/usb_latency_timer.h"

#include <fstream>
#include <system_error>

std::optional<UsbLatencyTimer> FindUsbLatencyTimer(const std::string& devicePath,
                                                   const std::filesystem::path& sysRoot) {
    std::error_code error;
    const std::filesystem::path device = std::filesystem::canonical(devicePath, error);
    // A link resolved to /dev/ttyUSB0 gives ttyUSB0; if the path cannot be resolved, its own last
    // part is tried.
    const std::string adapter = (error ? std::filesystem::path(devicePath) : device).filename();
    const std::filesystem::path timerFile =
        sysRoot / "bus" / "usb-serial" / "devices" / adapter / "latency_timer";
    if (adapter.empty() || !std::filesystem::exists(timerFile, error)) {
        return std::nullopt;
    }
    UsbLatencyTimer timer{.adapter = adapter};
    int value = 0;
    // An unreadable value leaves milliseconds empty, yet the timer is still returned.
    if (std::ifstream(timerFile) >> value) {
        timer.milliseconds = value;
    }
    return timer;
}

std::string LatencyTimerRemedy(const UsbLatencyTimer& timer) {
    return "    echo 1 | sudo tee /sys/bus/usb-serial/devices/" + timer.adapter +
           "/latency_timer\n"
           "    or: setserial /dev/" +
           timer.adapter + " low_latency\n";
}
