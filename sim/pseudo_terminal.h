// A pseudo-terminal pair in raw mode. The unit serves the master side; the device side is what
// an updater opens as its serial port.
#pragma once

#include "sim/unique_fd.h"

#include <string>

class PseudoTerminal {
  public:
    // Opens the pair; throws std::system_error when the system has no pseudo-terminal to give.
    PseudoTerminal();

    int Master() const { return m_master.Get(); }
    const std::string& DevicePath() const { return m_devicePath; }
    bool IsOpen() const { return m_master.IsOpen(); }
    // Closes both sides, as a pulled cable would: the device side reads end-of-file or EIO.
    void Close();

  private:
    UniqueFd m_master;
    // Held open for the unit's lifetime: bytes sent before an updater opens the device wait in
    // its input queue, and the master never sees a hang-up between two updater sessions.
    UniqueFd m_deviceHold;
    std::string m_devicePath;
};
