// The unit's positive answers as they come on the line, checksum included, for scripted lines.
#pragma once

#include "support/scripted_serial.h"

inline const Bytes kOpenAnswer = {0x81, 0xF1, 0x77, 0xC5, 0xAE};
inline const Bytes kBlockAck = {0x81, 0xF1, 0x77, 0x76, 0x5F};
inline const Bytes kExitAnswer = {0x81, 0xF1, 0x77, 0x77, 0x60};
