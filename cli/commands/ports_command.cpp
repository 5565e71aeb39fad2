#include "cli/commands/commands.h"
#include "cli/output/port_listing.h"
#include "link/port_list.h"

#include <iostream>

// The list goes to stdout, for scripts; why a port is missing from it goes to stderr.
int RunPortsCommand(const CliOptions& options) {
    const PortSurvey survey = SurveySerialPorts();
    for (const SerialPortEntry& port : survey.openable) {
        std::cout << (options.json ? PortEvent(port).Line() : PortLine(port)) << '\n';
    }
    std::cout << std::flush;
    std::cerr << PortSurveyNote(survey) << std::flush;
    return 0;
}
