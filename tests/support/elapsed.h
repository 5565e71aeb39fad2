// How long a piece of a test took, for checks of time-outs and pacing.
#pragma once

#include <chrono>

// Milliseconds that body took on the steady clock.
template <typename Body> long long ElapsedMs(Body&& body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}
