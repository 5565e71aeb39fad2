// What flash and version talk through: the platform's serial backend, logged with --trace, and
// the device of --port or of the virtual unit.
#pragma once

#include "cli/arguments.h"
#include "cli/simulated_unit.h"
#include "cli/tracing_serial.h"
#include "link/port_list.h"

#include <iostream>
#include <string>

inline SerialApi& SerialFor(const CliOptions& options, TracingSerial& tracing) {
    return options.trace ? static_cast<SerialApi&>(tracing) : PlatformSerial();
}

inline std::string DevicePathFor(const CliOptions& options, const SimulatedUnit& unit) {
    return unit.Running() ? unit.DevicePath() : DevicePathForPort(options.port);
}

// Messages of the tool itself on stderr carry its name, apart from the system's texts.
inline std::ostream& ToolMessage() {
    return std::cerr << "veltor-update: ";
}
