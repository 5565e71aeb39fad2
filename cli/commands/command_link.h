// What flash and version talk through: the platform's serial backend, logged with --trace, and
// the device of --port or of the virtual unit.
#pragma once

#include "cli/commands/arguments.h"
#include "cli/commands/simulated_unit.h"
#include "link/port_list.h"
#include "link/terminal_alias.h"
#include "link/tracing_serial.h"

#include <iostream>
#include <string>

inline SerialApi& SerialFor(const CliOptions& options, TracingSerial& tracing) {
    return options.trace ? static_cast<SerialApi&>(tracing) : PlatformSerial();
}

// The port's name as the user gave it, or the virtual unit's device.
inline std::string PortNameFor(const std::string& port, const SimulatedUnit& unit) {
    return unit.Running() ? unit.DevicePath() : port;
}

// /dev/tty and /dev/console are resolved to the terminal behind them (see TerminalAlias).
inline std::string DevicePathFor(const std::string& port, const SimulatedUnit& unit) {
    return unit.Running() ? unit.DevicePath() : TerminalBehind(DevicePathForPort(port));
}

// Messages of the tool itself on stderr carry its name, apart from the system's texts. For use
// before a session's output is queued, such as for usage errors.
inline std::ostream& ToolMessage() {
    return std::cerr << "veltor-update: ";
}

inline constexpr std::string_view kToolName = "veltor-update: ";
