// The local time of a moment, for the dialog's history and the header of each session it keeps.
#pragma once

#include <chrono>
#include <ctime>
#include <string>

// The moment in the local time zone; the only function here that differs by system.
std::tm LocalCalendarTime(std::chrono::system_clock::time_point moment);

// "HH:MM:SS" in the local time zone.
std::string LocalTimeOfDay(std::chrono::system_clock::time_point moment);
// "YYYY-MM-DD HH:MM:SS" in the local time zone.
std::string LocalDateTime(std::chrono::system_clock::time_point moment);
