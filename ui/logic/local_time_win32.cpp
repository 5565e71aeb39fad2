/*
 * Formats a moment as the local time of day.
 */
#include "ui/logic/local_time.h"

#include <array>
#include <ctime>

std::string LocalTimeOfDay(std::chrono::system_clock::time_point moment) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
    std::tm local{};
    // The Microsoft function takes the destination first, the reverse of localtime_r's order.
    localtime_s(&local, &seconds);
    std::array<char, 16> text{};
    std::strftime(text.data(), text.size(), "%H:%M:%S", &local);
    return text.data();
}
