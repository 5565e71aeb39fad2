// A pseudo-terminal standing in for the unit at the far end of a serial line: the port under
// test opens the device side, the test talks through the controlling side.
#pragma once

#include "support/bytes.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class PseudoTerminal {
  public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Path to open like a serial port.
    const std::string& DevicePath() const { return m_devicePath; }
    // Bytes the unit sends to the port.
    void Send(const Bytes& bytes);
    // What the port wrote: up to maxCount bytes, ending once nothing more arrives for quiet.
    Bytes Receive(std::size_t maxCount,
                  std::chrono::milliseconds quiet = std::chrono::milliseconds(100));
    // Closes the unit's side, as if the cable were pulled.
    void Unplug();

  private:
    int m_controller = -1;
    std::string m_devicePath;
};

// Milliseconds that body took on the steady clock.
template <typename Body> long long ElapsedMs(Body&& body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}
