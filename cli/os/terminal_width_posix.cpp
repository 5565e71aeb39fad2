#include "cli/os/terminal_width.h"

#include <sys/ioctl.h>
#include <unistd.h>

std::optional<std::size_t> StderrColumns() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
        return std::nullopt;
    }
    return size.ws_col;
}
