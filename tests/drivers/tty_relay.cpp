// tty_relay TERMINAL OTHER: copies bytes both ways between two terminals, raw, until it is
// terminated or one side hangs up. The guest uses it to put the virtual unit, which serves on a
// pseudo-terminal of its own, behind the USB gadget's serial port (/dev/ttyGS0).
#include <array>
#include <cstdio>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

int OpenRaw(const char* path) {
    const int fd = ::open(path, O_RDWR | O_NOCTTY);
    termios tio{};
    if (fd < 0 || ::tcgetattr(fd, &tio) != 0) {
        std::perror(path);
        return -1;
    }
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

// Moves what is waiting on from to to; false when from hung up.
bool Pass(int from, int to) {
    std::array<char, 4096> buffer{};
    const ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got <= 0) {
        return false;
    }
    for (ssize_t sent = 0; sent < got;) {
        const ssize_t written = ::write(to, buffer.data() + sent, static_cast<size_t>(got - sent));
        if (written <= 0) {
            return false;
        }
        sent += written;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tty_relay TERMINAL OTHER\n");
        return 2;
    }
    const int first = OpenRaw(argv[1]);
    const int second = OpenRaw(argv[2]);
    if (first < 0 || second < 0) {
        return 1;
    }
    for (;;) {
        std::array<pollfd, 2> ends{{{first, POLLIN, 0}, {second, POLLIN, 0}}};
        if (::poll(ends.data(), ends.size(), -1) < 0) {
            continue;
        }
        if ((ends[0].revents != 0 && !Pass(first, second)) ||
            (ends[1].revents != 0 && !Pass(second, first))) {
            return 0;
        }
    }
}
