#include "cli/commands.h"
#include "link/port_list.h"

#include <iostream>

int RunPortsCommand() {
    for (const SerialPortEntry& entry : ListSerialPorts()) {
        std::cout << entry.name << '\t' << entry.description << '\n';
    }
    std::cout << std::flush;
    return 0;
}
