#include "cli/command_link.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/json_lines.h"
#include "link/comport.h"
#include "link/port_diagnostics.h"
#include "update/version_query.h"

#include <iostream>

int RunVersionCommand(const CliOptions& options) {
    TracingSerial tracing(PlatformSerial(), std::cerr);
    CComPort port(SerialFor(options, tracing));
    const SimulatedUnit unit(options.simulate);
    port.m_strPortPath = DevicePathFor(options, unit);

    const VersionQueryResult result = QueryVersion(port);
    const bool portOpened = !port.m_openError;

    if (result.version) {
        std::cout << (options.json ? JsonVersionEvent(*result.version) + "\n" : result.text)
                  << std::flush;
        return static_cast<int>(ExitCode::Ok);
    }
    if (options.json) {
        std::cout << JsonErrorEvent(result.text) << '\n' << std::flush;
    }
    std::cerr << result.text << '\n';
    if (!result.detail.empty()) {
        std::cerr << "  " << result.detail << '\n';
    }
    if (!portOpened) {
        ToolMessage() << DescribeOpenFailure(port.m_strPortPath, port.m_openError);
    }
    return static_cast<int>(ExitCode::Unit);
}
