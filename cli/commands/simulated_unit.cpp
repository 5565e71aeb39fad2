/*
 * Gives callers one class for the virtual unit whether or not it is built in: without
 * VELTOR_HAS_VIRTUAL_UNIT each method is a stub that reports no unit, so callers need no
 * conditional code.
 */
#include "cli/commands/simulated_unit.h"

#ifndef VELTOR_HAS_VIRTUAL_UNIT

bool SimulatedUnit::Available() {
    return false;
}
SimulatedUnit::SimulatedUnit(bool) {}
bool SimulatedUnit::Running() const {
    return false;
}
std::string SimulatedUnit::DevicePath() const {
    return {};
}
ImageCheck SimulatedUnit::CheckFlash(const FirmwareImage&) const {
    return {};
}

#else

bool SimulatedUnit::Available() {
    return true;
}

SimulatedUnit::SimulatedUnit(bool wanted) {
    if (wanted) {
        m_unit.emplace();
    }
}

bool SimulatedUnit::Running() const {
    return m_unit.has_value();
}

std::string SimulatedUnit::DevicePath() const {
    return m_unit ? m_unit->DevicePath() : "";
}

ImageCheck SimulatedUnit::CheckFlash(const FirmwareImage& image) const {
    if (!m_unit) {
        return {};
    }
    const VirtualUnitReport report = m_unit->Report();
    ImageCheck check = CheckReceivedImage(report.image, image);
    // Errors count even when the image matched: two of them leave intact false and both texts in
    // the summary.
    for (const std::string& error : report.errors) {
        check.intact = false;
        check.summary += "; protocol error: " + error;
    }
    return check;
}

#endif
