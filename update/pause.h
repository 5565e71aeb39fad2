// How the update worker and the version query pause; tests swap in a fast or recording one.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

using PauseFunction = std::function<void(std::chrono::milliseconds)>;

inline void RealPause(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}
