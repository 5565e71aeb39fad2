// A test playing the unit on the controlling side of a pseudo-terminal.
#pragma once

#include "sim/pseudo_terminal.h"
#include "support/bytes.h"

#include <chrono>
#include <cstddef>

// Sends bytes to the port; fails the test unless all of them go out within a few seconds.
void SendToPort(const PseudoTerminal& unit, const Bytes& bytes);

// What the port wrote: up to maxCount bytes, ending once nothing more arrives for quiet.
Bytes ReceiveFromPort(const PseudoTerminal& unit, std::size_t maxCount,
                      std::chrono::milliseconds quiet = std::chrono::milliseconds(100));
