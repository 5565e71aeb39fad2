/*
 * Prints the serial ports found, one per line, and returns 0 even when there are none.
 */
#include "cli/commands.h"
#include "cli/port_listing.h"
#include "link/port_list.h"

#include <iostream>

int RunPortsCommand(const CliOptions& options) {
    for (const SerialPortEntry& port : ListSerialPorts()) {
        std::cout << (options.json ? PortEvent(port).Line() : PortLine(port)) << '\n';
    }
    std::cout << std::flush;
    return 0;
}
