// A pseudo-terminal pair standing in for a serial line: the unit (or a test playing it) serves the
// controlling side; the device side is what an updater opens as its serial port.
#pragma once

#include "sim/unique_fd.h"

#include <string>

class PseudoTerminal {
  public:
    // How the device side starts. The virtual unit holds it open in raw mode, so that bytes sent
    // before an updater opens the port wait in its input queue and the controlling side never
    // sees a hang-up between two updater sessions. A test of the port leaves it as the system
    // made it, so that configuring the line stays the port's job.
    enum class DeviceSide { HeldRaw, Untouched };

    // Opens the pair; throws std::system_error when the system has no pseudo-terminal to give.
    explicit PseudoTerminal(DeviceSide side = DeviceSide::HeldRaw);

    // The controlling side, non-blocking: a far end that never reads cannot stall the unit.
    int Master() const { return m_master.Get(); }
    const std::string& DevicePath() const { return m_devicePath; }
    bool IsOpen() const { return m_master.IsOpen(); }
    // Closes both sides, as a pulled cable would: the device side reads end-of-file or EIO.
    void Close();

  private:
    UniqueFd m_master;
    UniqueFd m_deviceHold;
    std::string m_devicePath;
};
