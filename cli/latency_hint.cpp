#include "cli/latency_hint.h"

#include <array>
#include <cstdio>
#include <filesystem>

namespace {

// The kernel names USB serial adapters ttyUSBn; the commands need a real name to be copied.
std::string AdapterName(std::string_view devicePath) {
    const std::string name = std::filesystem::path(devicePath).filename().string();
    return name.starts_with("ttyUSB") ? name : "ttyUSB0";
}

} // namespace

std::optional<std::string> LatencyHint(int blocksAcknowledged,
                                       std::chrono::microseconds meanRoundTrip,
                                       std::string_view devicePath) {
    if (blocksAcknowledged < kLatencyHintAfterBlocks ||
        meanRoundTrip <= kSlowRoundTripFactor * kBlockWireTime) {
        return std::nullopt;
    }
    const std::string adapter = AdapterName(devicePath);
    std::array<char, 160> summary{};
    std::snprintf(summary.data(), summary.size(),
                  "hint: a block takes %.1f ms to be acknowledged, but only %.1f ms on the wire.\n",
                  static_cast<double>(meanRoundTrip.count()) / 1000.0,
                  static_cast<double>(kBlockWireTime.count()) / 1000.0);
    return std::string(summary.data()) +
           "  USB serial adapters hold received bytes back for up to their latency timer (often\n"
           "  16 ms) before passing them on. Lowering it to 1 ms speeds the update up:\n"
           "    Linux:   echo 1 | sudo tee /sys/bus/usb-serial/devices/" +
           adapter +
           "/latency_timer\n"
           "             or: setserial /dev/" +
           adapter +
           " low_latency\n"
           "    Windows: Device Manager > Ports (COM & LPT) > the adapter > Port Settings >\n"
           "             Advanced > Latency Timer (msec) = 1\n";
}
