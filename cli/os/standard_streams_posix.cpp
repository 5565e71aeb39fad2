#include "cli/os/standard_streams.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

void PrepareStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // open takes the lowest free descriptor: this one, as the lower ones are open by now.
            ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
    // A log file that reaches the file-size limit (ulimit -f) then fails its write with EFBIG,
    // which is reported like a full disk, instead of ending the process and every session.
    std::signal(SIGXFSZ, SIG_IGN);
}
