// The line under the progress bar: how many blocks of the image the unit has taken, at what
// rate, and how long the rest will take at that rate.
#pragma once

#include <chrono>
#include <string>

// Whether the line says how long the rest will take: not once the session has ended.
enum class TimeLeft { Shown, Dropped };

// E.g. "Block 64 of 128, 2048 bytes/s, 0:02 left". Empty when blocksTotal is 0; without rate
// and time left before the first block or when no time has passed yet.
std::string FormatProgressLine(int blocksDone, int blocksTotal, std::chrono::milliseconds elapsed,
                               TimeLeft timeLeft = TimeLeft::Shown);
