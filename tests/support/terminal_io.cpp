/*
 * Moves bytes through the controlling side of a pseudo-terminal, with poll limiting how long a
 * transfer waits for the port's side. Sending writes first and waits only when refused; receiving
 * waits before each read.
 */
#include "support/terminal_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <unistd.h>

namespace {
// Limits each wait for room, not the whole send: it starts anew after every EAGAIN.
constexpr int kSendWaitMs = 5000;

// Waits until fd is ready for events or the wait ends; true when it is ready.
bool WaitFor(int fd, short events, int waitMs) {
    pollfd entry{.fd = fd, .events = events, .revents = 0};
    // poll also counts a hang-up or an error as ready, so the following read or write must still
    // check its own result.
    return ::poll(&entry, 1, waitMs) > 0;
}
} // namespace

void SendToPort(const PseudoTerminal& unit, const Bytes& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t result = ::write(unit.Master(), bytes.data() + sent, bytes.size() - sent);
        if (result > 0) {
            sent += static_cast<std::size_t>(result);
        } else if (result < 0 && errno == EAGAIN && WaitFor(unit.Master(), POLLOUT, kSendWaitMs)) {
            continue;
        } else {
            ADD_FAILURE() << "sent " << sent << " of " << bytes.size()
                          << " bytes to the port: " << std::strerror(errno);
            return;
        }
    }
}

Bytes ReceiveFromPort(const PseudoTerminal& unit, std::size_t maxCount,
                      std::chrono::milliseconds quiet) {
    Bytes received(maxCount);
    std::size_t count = 0;
    // The quiet time restarts after each chunk, so a steady stream can last longer than quiet.
    while (count < maxCount && WaitFor(unit.Master(), POLLIN, static_cast<int>(quiet.count()))) {
        const ssize_t result = ::read(unit.Master(), received.data() + count, maxCount - count);
        if (result <= 0) {
            break;
        }
        count += static_cast<std::size_t>(result);
    }
    received.resize(count);
    return received;
}
