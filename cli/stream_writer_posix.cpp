#include "cli/stream_writer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <unistd.h>

namespace {

int Descriptor(StandardStream stream) {
    return stream == StandardStream::Out ? STDOUT_FILENO : STDERR_FILENO;
}

} // namespace

bool IsTerminal(StandardStream stream) {
    return ::isatty(Descriptor(stream)) != 0;
}

std::optional<std::size_t> WriteWithoutWaiting(StandardStream stream, std::string_view text) {
    const int fd = Descriptor(stream);
    std::size_t written = 0;
    while (written < text.size()) {
        pollfd ready{fd, POLLOUT, 0};
        const int polled = ::poll(&ready, 1, 0);
        if (polled < 0 && errno != EINTR) {
            return std::nullopt;
        }
        if (polled <= 0) {
            return written;
        }
        if ((ready.revents & (POLLERR | POLLNVAL)) != 0) {
            return std::nullopt;
        }
        // A pipe that polls writable takes PIPE_BUF bytes at once, so this write does not wait;
        // the descriptor itself stays blocking, as the shell and the reader share it.
        const std::size_t piece = std::min<std::size_t>(text.size() - written, PIPE_BUF);
        const ssize_t count = ::write(fd, text.data() + written, piece);
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                return written;
            }
            return std::nullopt;
        }
        written += static_cast<std::size_t>(count);
    }
    return written;
}
