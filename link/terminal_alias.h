// /dev/tty and /dev/console are no terminals of their own: they stand for the process's
// controlling terminal and for the system console's. A port named by either is compared,
// tested for a wire and locked as the terminal behind it, so that one line is never taken twice
// under two names. One file per OS; elsewhere than on Linux no name is an alias.
#pragma once

#include <string>
#include <utility>

struct TerminalAlias {
    bool isAlias = false;
    // The device path of the terminal behind it; empty when none stands behind it (no
    // controlling terminal) or it cannot be found.
    std::string terminal;
};

// What path names, looked up without opening it (opening a port can change its lines). A
// symbolic link to /dev/tty, or another node of its device, is an alias as well.
TerminalAlias ResolveTerminalAlias(const std::string& path);

// path itself, or the terminal behind it where there is one.
inline std::string TerminalBehind(const std::string& path) {
    TerminalAlias alias = ResolveTerminalAlias(path);
    return alias.terminal.empty() ? path : std::move(alias.terminal);
}
