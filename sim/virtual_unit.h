// The virtual unit: a device simulator on a pseudo-terminal that answers as a real unit would
// and checks everything it is sent. Used by tests, benchmarks and the demo.
#pragma once

#include "sim/unit_options.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class VirtualUnit {
  public:
    explicit VirtualUnit(VirtualUnitOptions options = {});
    ~VirtualUnit(); // stops answering and closes the pseudo-terminal
    VirtualUnit(const VirtualUnit&) = delete;
    VirtualUnit& operator=(const VirtualUnit&) = delete;

    // Path of the pseudo-terminal's device side, to be opened like a serial port.
    const std::string& DevicePath() const;
    // A snapshot of what arrived so far.
    VirtualUnitReport Report() const;
    // Waits until at least count frames have arrived; false if the time ran out first.
    bool WaitForFrames(std::size_t count, std::chrono::milliseconds timeout) const;
    // Closes the line now, as a pulled cable would.
    void Vanish();

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
