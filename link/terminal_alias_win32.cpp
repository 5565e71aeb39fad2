#include "link/terminal_alias.h"

// Windows has no terminal aliases among its port names.
TerminalAlias ResolveTerminalAlias(const std::string& /*path*/) {
    return {};
}
