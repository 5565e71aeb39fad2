/*
 * Converts to local time with localtime_r, which fills the caller's structure instead of a shared
 * one.
 */
#include "ui/logic/local_time.h"

std::tm LocalCalendarTime(std::chrono::system_clock::time_point moment) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}
