#include "cli/output/latency_hint.h"

#include <array>
#include <cstdio>

namespace {

std::string Milliseconds(double value) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.1f ms", value);
    return text.data();
}

} // namespace

std::optional<std::string> LatencyHint(int blocksAcknowledged,
                                       std::chrono::microseconds meanRoundTrip,
                                       std::string_view portUsed,
                                       const std::optional<UsbLatencyTimer>& timer) {
    if (!timer || blocksAcknowledged < kLatencyHintAfterBlocks ||
        meanRoundTrip <= kSlowRoundTripFactor * kBlockWireTime) {
        return std::nullopt;
    }
    const std::string slow = "hint: a block on " + std::string(portUsed) + " takes " +
                             Milliseconds(static_cast<double>(meanRoundTrip.count()) / 1000.0) +
                             " to be acknowledged, but only " +
                             Milliseconds(static_cast<double>(kBlockWireTime.count()) / 1000.0) +
                             " on the wire.\n";
    // A timer of 1 ms cannot cost several milliseconds a block: the unit is what is slow.
    if (timer->milliseconds && *timer->milliseconds <= kShortestLatencyTimerMs) {
        return slow + "  The USB serial adapter " + timer->adapter +
               " passes received bytes on within " + std::to_string(*timer->milliseconds) +
               " ms already,\n"
               "  so the unit itself answers slowly; no setting of this PC speeds that up.\n";
    }
    const std::string now =
        timer->milliseconds ? ", now " + std::to_string(*timer->milliseconds) + " ms" : "";
    return slow + "  The USB serial adapter " + timer->adapter +
           " holds received bytes back for up to its latency timer" + now +
           ".\n"
           "  Lowering the timer to 1 ms speeds the update up:\n" +
           LatencyTimerRemedy(*timer) +
           "  The unit's own answer time can be the cause too; then no setting here helps.\n";
}
