/*
 * Words a failed open for stderr, giving an alias with no terminal behind it a message of its own
 * and leaving other failures to DescribeOpenFailure.
 */
#include "cli/output/port_failure.h"

#include "cli/output/printable_text.h"
#include "link/port_diagnostics.h"
#include "link/terminal_alias.h"

std::string DescribePortFailure(const std::string& devicePath, std::error_code openError) {
    const std::string shown = PrintableName(devicePath);
    // Resolved from the raw path, as escaping may have changed the shown one.
    if (const TerminalAlias alias = ResolveTerminalAlias(devicePath);
        openError && alias.isAlias && alias.terminal.empty()) {
        return "cannot open " + shown +
               ": it stands for a terminal, and there is none behind it (no controlling "
               "terminal, as under a service, cron or setsid, or no console found); name the "
               "port itself.\n";
    }
    return DescribeOpenFailure(shown, openError);
}
