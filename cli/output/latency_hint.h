// The one-time hint about a slow USB serial adapter: when the unit's acknowledgements come back
// far slower than the bytes need on the wire, the adapter's latency timer is a usual cause.
#pragma once

#include "link/frame.h"
#include "link/usb_latency_timer.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// A transfer-data frame (39 bytes) and its acknowledgement (5 bytes) on the line.
inline constexpr std::chrono::microseconds kBlockWireTime =
    std::chrono::duration_cast<std::chrono::microseconds>(
        WireTime(kTransferDataFrameLength + 1 + kBlockAnswerLength));
// Blocks to wait for before the mean round trip is judged.
inline constexpr int kLatencyHintAfterBlocks = 50;
// "Far above" the wire time: more than this many times it.
inline constexpr int kSlowRoundTripFactor = 4;

// The shortest latency timer an adapter has.
inline constexpr int kShortestLatencyTimerMs = 1;

// The hint text (several lines) when the port is a USB serial adapter with a latency timer, at
// least kLatencyHintAfterBlocks blocks were acknowledged and their mean round trip is more than
// kSlowRoundTripFactor times the wire time; otherwise nothing. It advises lowering the timer
// only when the timer is above 1 ms or its value is not known; at 1 ms it says that the unit
// itself answers slowly. portUsed is the port the session talks through.
std::optional<std::string> LatencyHint(int blocksAcknowledged,
                                       std::chrono::microseconds meanRoundTrip,
                                       std::string_view portUsed,
                                       const std::optional<UsbLatencyTimer>& timer);
