#include "cli/os/stream_writer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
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

std::optional<PipeSpace> PipeSpaceOf(StandardStream stream) {
    const int fd = Descriptor(stream);
    struct stat found {};
    if (::fstat(fd, &found) != 0 || !S_ISFIFO(found.st_mode)) {
        return std::nullopt;
    }
    const int size = ::fcntl(fd, F_GETPIPE_SZ);
    int unread = 0;
    if (size < 0 || ::ioctl(fd, FIONREAD, &unread) != 0 || unread < 0) {
        return std::nullopt;
    }
    // A pipe is full when each of its pages holds something, not when its bytes add up to its
    // size: a write that does not fit in the rest of the last page starts a new one. So any two
    // pages in a row hold more than one page's bytes, and the pages in use are at most twice
    // the unread bytes' worth, and one more.
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t pages = static_cast<std::size_t>(size) / page;
    const std::size_t used =
        unread == 0 ? 0
                    : std::min(pages, (2 * static_cast<std::size_t>(unread) + page - 1) / page + 1);
    return PipeSpace{.size = static_cast<std::size_t>(size), .free = (pages - used) * page};
}
