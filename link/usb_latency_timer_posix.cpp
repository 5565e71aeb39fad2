#include "link/usb_latency_timer.h"

#include <fstream>
#include <system_error>

std::optional<UsbLatencyTimer> FindUsbLatencyTimer(const std::string& devicePath,
                                                   const std::filesystem::path& sysRoot) {
    std::error_code error;
    const std::filesystem::path device = std::filesystem::canonical(devicePath, error);
    const std::string adapter = (error ? std::filesystem::path(devicePath) : device).filename();
    const std::filesystem::path timerFile =
        sysRoot / "bus" / "usb-serial" / "devices" / adapter / "latency_timer";
    if (adapter.empty() || !std::filesystem::exists(timerFile, error)) {
        return std::nullopt;
    }
    return ReadLatencyTimerAgain(UsbLatencyTimer{.adapter = adapter, .file = timerFile});
}

std::optional<UsbLatencyTimer> ReadLatencyTimerAgain(const std::optional<UsbLatencyTimer>& timer) {
    if (!timer || timer->file.empty()) {
        return timer;
    }
    UsbLatencyTimer now = *timer;
    int value = 0;
    if (std::ifstream(now.file) >> value) {
        now.milliseconds = value;
    }
    return now;
}

std::string LatencyTimerRemedy(const UsbLatencyTimer& timer) {
    return "    echo 1 | sudo tee /sys/bus/usb-serial/devices/" + timer.adapter +
           "/latency_timer\n"
           "    or: setserial /dev/" +
           timer.adapter + " low_latency\n";
}
