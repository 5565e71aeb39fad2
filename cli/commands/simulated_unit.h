// The virtual unit behind --simulate, started in this process. It lives on a pseudo-terminal and
// is built only where it has one (VELTOR_HAS_VIRTUAL_UNIT).
#pragma once

#include "sim/image_check.h"

#include <optional>
#include <string>

#ifdef VELTOR_HAS_VIRTUAL_UNIT
#include "sim/virtual_unit.h"
#endif

class SimulatedUnit {
  public:
    static bool Available();

    // Starts the unit, with its default behaviour, when wanted and available.
    explicit SimulatedUnit(bool wanted);

    bool Running() const;
    std::string DevicePath() const;
    // After a flash: the image check against the snapshot that was sent, failed as well when
    // the unit saw a protocol error.
    ImageCheck CheckFlash(const FirmwareImage& image) const;

  private:
#ifdef VELTOR_HAS_VIRTUAL_UNIT
    std::optional<VirtualUnit> m_unit;
#endif
};
