// The pauses of the programs' sessions and version queries. A shipped build pauses for the full
// time. A test build (CMake option VELTOR_TEST_PAUSE_SCALE) multiplies every pause by the factor
// in the environment variable VELTOR_PAUSE_SCALE, so that the test suite can run the real
// programs without waiting out seconds of pauses in each session.
#pragma once

#include "update/pause.h"

// How long the programs pause where a session asks for full.
std::chrono::milliseconds ProgramPauseLength(std::chrono::milliseconds full);

// The pause the programs give their update sessions.
inline void ProgramPause(std::chrono::milliseconds full) {
    RealPause(ProgramPauseLength(full));
}
