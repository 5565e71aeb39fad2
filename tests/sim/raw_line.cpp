/*
 * Sends frames over a terminal line and collects the answers by polling a non-blocking descriptor,
 * each wait bounded by a time-out. The reads hand back whatever came, even if it is less than
 * asked for, and leave the judgement to the test.
 */
#include "raw_line.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

Bytes WithChecksum(FrameBytes frame) {
    Bytes bytes(frame.begin(), frame.end());
    bytes.push_back(FrameChecksum(frame));
    return bytes;
}

RawLine::RawLine(const std::string& devicePath)
    : m_fd(::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
    termios tio{};
    EXPECT_GE(m_fd, 0) << devicePath;
    // LOCK_NB lets a line that is locked elsewhere fail at once instead of blocking the test.
    EXPECT_EQ(::flock(m_fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(::ioctl(m_fd, TIOCEXCL), 0);
    EXPECT_EQ(::tcgetattr(m_fd, &tio), 0);
    ::cfmakeraw(&tio);
    // TCSANOW keeps bytes that already wait to be read; TCSAFLUSH would discard them.
    EXPECT_EQ(::tcsetattr(m_fd, TCSANOW, &tio), 0);
}

RawLine::~RawLine() {
    if (m_fd >= 0) {
        // As the updater does: the pseudo-terminal would keep the mark for the next opener.
        ::ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);
    }
}

void RawLine::Write(FrameBytes bytes) const {
    // One write must take the whole buffer; there is no retry. The assertion leaves only this
    // method, so the calling test runs on after a failure.
    ASSERT_EQ(::write(m_fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

Bytes RawLine::Receive(std::size_t count, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Bytes received(count);
    std::size_t have = 0;
    while (have < count) {
        // One deadline covers all the reads, so trickling bytes do not extend the wait. Rounding
        // up turns a rest of 0.3 ms into a poll of 1 ms instead of 0.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd watched{m_fd, POLLIN, 0};
        // The rest is tested before poll because a negative time-out would make poll wait without
        // end.
        if (left.count() <= 0 || ::poll(&watched, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        const ssize_t got = ::read(m_fd, received.data() + have, count - have);
        if (got <= 0) {
            break;
        }
        have += static_cast<std::size_t>(got);
    }
    received.resize(have);
    return received;
}

Bytes RawLine::ReceiveUntilQuiet(std::chrono::milliseconds quiet) const {
    Bytes received;
    pollfd watched{m_fd, POLLIN, 0};
    // The quiet time starts anew with each chunk. A hang-up without readable data ends the loop
    // too.
    while (::poll(&watched, 1, static_cast<int>(quiet.count())) > 0 &&
           (watched.revents & POLLIN) != 0) {
        std::array<std::uint8_t, 256> chunk{};
        const ssize_t count = ::read(m_fd, chunk.data(), chunk.size());
        if (count <= 0) {
            break;
        }
        received.insert(received.end(), chunk.begin(), chunk.begin() + count);
    }
    return received;
}

bool RawLine::HangsUpWithin(std::chrono::milliseconds timeout) const {
    pollfd watched{m_fd, POLLIN, 0};
    // poll reports POLLHUP without being asked for it in the events.
    if (::poll(&watched, 1, static_cast<int>(timeout.count())) <= 0 ||
        (watched.revents & POLLHUP) == 0) {
        return false;
    }
    std::uint8_t byte = 0;
    const ssize_t count = ::read(m_fd, &byte, 1);
    // A byte still waiting gives a count of 1 and thus false, so earlier answers must be read
    // first.
    return count == 0 || (count < 0 && errno == EIO);
}
