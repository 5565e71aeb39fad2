// The virtual unit behind --simulate, started in this process. It lives on a pseudo-terminal,
// which only POSIX systems have.
#pragma once

#include "cli/image_check.h"

#include <filesystem>
#include <optional>
#include <string>

#ifndef _WIN32
#include "sim/virtual_unit.h"
#endif

class SimulatedUnit {
  public:
    static bool Available();

    // Starts the unit, with its default behaviour, when wanted and available.
    explicit SimulatedUnit(bool wanted);

    bool Running() const;
    std::string DevicePath() const;
    // After a flash: the image check, failed as well when the unit saw a protocol error.
    ImageCheck CheckFlash(const std::filesystem::path& firmware) const;

  private:
#ifndef _WIN32
    std::optional<VirtualUnit> m_unit;
#endif
};
