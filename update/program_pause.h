// The pauses of the programs' sessions and version queries. A shipped build pauses for the full
// time. A test build (CMake option VELTOR_TEST_PAUSE_SCALE) multiplies every pause by the factor
// in the environment variable VELTOR_PAUSE_SCALE, so that the test suite can run the real
// programs without waiting out seconds of pauses in each session.
#pragma once

#include "link/answer_reader.h"
#include "update/pause.h"

#include <algorithm>

// How long the programs pause where a session asks for full.
std::chrono::milliseconds ProgramPauseLength(std::chrono::milliseconds full);

// The pause the programs give their update sessions.
inline void ProgramPause(std::chrono::milliseconds full) {
    RealPause(ProgramPauseLength(full));
}

// How long the programs follow a unit that keeps asking for more time for one request,
// shortened like the pauses in a test build, but never below the wait after one such answer.
inline std::chrono::milliseconds ProgramPendingBound() {
    return std::max<std::chrono::milliseconds>(ProgramPauseLength(kResponsePendingBound),
                                               AnswerReader::kPendingWait);
}
