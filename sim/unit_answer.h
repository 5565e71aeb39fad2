// Composing the unit's answer frames: addresses swapped, checksum by the frame rule, and cut or
// padded to the number of bytes the unit is told to send.
#pragma once

#include "link/frame.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

constexpr std::size_t kMaxFrameLength = FrameLengthFromFormat(0xFF); // 63 data bytes

struct UnitAnswer {
    std::array<std::uint8_t, kMaxFrameLength> bytes{};
    std::size_t length = 0;             // 0: nothing is sent
    std::chrono::milliseconds delay{0}; // waited before sending
    bool closeLineInstead = false;      // the line goes dead and nothing is sent
    std::vector<std::uint8_t> trailing; // sent right behind the answer
    // Above 0: trailing goes out this long after the answer, in a write of its own.
    std::chrono::milliseconds trailingDelay{0};
    // Above 0: the first splitAfter bytes go out, then the rest after a pause of splitGap.
    std::size_t splitAfter = 0;
    std::chrono::milliseconds splitGap{0};
    // The first splitAfter bytes go out this many times more, splitGap apart, before the rest.
    int repeatFirst = 0;
};

// An answer frame carrying data. With wireLength below the frame's length only its first
// wireLength bytes go out; above it, zero data bytes are added and the format byte and checksum
// follow suit (up to the largest frame).
UnitAnswer ComposeAnswer(std::initializer_list<std::uint8_t> data, int wireLength);
UnitAnswer ComposeAnswer(std::span<const std::uint8_t> data, int wireLength);
// Bytes sent as they are (up to the largest frame), whatever the frame rule says.
UnitAnswer RawAnswer(std::span<const std::uint8_t> bytes);
