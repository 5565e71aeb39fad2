// The local time of day of a moment, for the dialog's history.
#pragma once

#include <chrono>
#include <string>

// "HH:MM:SS" in the local time zone.
std::string LocalTimeOfDay(std::chrono::system_clock::time_point moment);
