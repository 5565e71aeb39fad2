/*
 * Formats a moment as local time, with or without the date, through one shared helper.
 */
#include "ui/logic/local_time.h"

#include <array>

namespace {

std::string Formatted(std::chrono::system_clock::time_point moment, const char* format) {
    const std::tm local = LocalCalendarTime(moment);
    // The longer format needs 19 characters and the terminator, so 32 are enough.
    std::array<char, 32> text{};
    std::strftime(text.data(), text.size(), format, &local);
    return text.data();
}

} // namespace

std::string LocalTimeOfDay(std::chrono::system_clock::time_point moment) {
    return Formatted(moment, "%H:%M:%S");
}

std::string LocalDateTime(std::chrono::system_clock::time_point moment) {
    return Formatted(moment, "%Y-%m-%d %H:%M:%S");
}
