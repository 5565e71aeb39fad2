// Deadlines and the blocking read of the Win32 time-out model, for the backends that build it
// themselves on a wait-for-bytes call (termios, TCP).
#pragma once

#include "link/serial_api.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

using SerialClock = std::chrono::steady_clock;
// No value: wait for ever.
using SerialDeadline = std::optional<SerialClock::time_point>;

// When a transfer of count bytes must have ended; none when per-byte and constant are both 0.
inline SerialDeadline TotalDeadline(SerialClock::time_point start, std::size_t count,
                                    std::chrono::milliseconds perByte,
                                    std::chrono::milliseconds constant) {
    if (perByte.count() == 0 && constant.count() == 0) {
        return std::nullopt;
    }
    return start + perByte * static_cast<std::chrono::milliseconds::rep>(count) + constant;
}

inline SerialDeadline Earliest(SerialDeadline a, SerialDeadline b) {
    if (!a) {
        return b;
    }
    if (!b) {
        return a;
    }
    return std::min(*a, *b);
}

// Milliseconds from now until deadline for poll() and select(), rounded up so that the wait
// never wakes early and spins; -1 (wait for ever) without a deadline.
inline int WaitMilliseconds(SerialDeadline deadline) {
    if (!deadline) {
        return -1;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - SerialClock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// A read of count bytes: ends when they have arrived, when more than readInterByte passes
// between two bytes (timed from the first byte on), or at the total deadline. receive(into,
// room, deadline) waits until deadline for bytes and returns how many it took, 0 when the
// deadline passed or the line ended. A time-out of 0 is not used, as on Win32.
template <typename Receive>
std::size_t ReadWithTimeouts(const SerialTimeouts& timeouts, std::uint8_t* buffer,
                             std::size_t count, Receive&& receive) {
    const SerialDeadline totalDeadline =
        TotalDeadline(SerialClock::now(), count, timeouts.readPerByte, timeouts.readConstant);
    SerialDeadline intervalDeadline;
    std::size_t received = 0;
    while (received < count) {
        const std::size_t taken =
            receive(buffer + received, count - received, Earliest(totalDeadline, intervalDeadline));
        if (taken == 0) {
            break;
        }
        received += taken;
        if (timeouts.readInterByte.count() != 0) {
            intervalDeadline = SerialClock::now() + timeouts.readInterByte;
        }
    }
    return received;
}
