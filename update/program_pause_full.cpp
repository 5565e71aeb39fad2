// Shipped builds: the programs pause for the full time, whatever the environment says.
#include "update/program_pause.h"

std::chrono::milliseconds ProgramPauseLength(std::chrono::milliseconds full) {
    return full;
}
