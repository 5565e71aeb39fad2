// Where a rate or a time left reads the time now: the steady clock, or a clock a test moves by
// hand so that it needs no sleep.
#pragma once

#include <chrono>
#include <functional>

using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

inline std::chrono::steady_clock::time_point RealSteadyNow() {
    return std::chrono::steady_clock::now();
}
