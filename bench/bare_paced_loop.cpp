/*
 * Times the sending of data blocks to a serial device with plain POSIX calls, as a reference for
 * the updater's own sessions. The open-session exchange comes first and is not timed; then each
 * frame is written in full and its answer read before the next one goes out. The descriptor is
 * non-blocking, so WriteAll and ReadAnswer do their waiting in poll.
 */
#include "measurements.h"

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kAnswerWaitMs = 1000;

bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count > 0) {
            written += static_cast<std::size_t>(count);
        } else if (count < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else {
            pollfd entry{.fd = fd, .events = POLLOUT, .revents = 0};
            ::poll(&entry, 1, kAnswerWaitMs);
        }
    }
    return true;
}

// Counts the answer's bytes without looking at them. The buffer limits count to 64, and the wait
// starts anew after every piece, so it bounds the gap between pieces and not the whole answer.
bool ReadAnswer(int fd, std::size_t count) {
    std::array<std::uint8_t, 64> answer{};
    std::size_t received = 0;
    while (received < count) {
        pollfd entry{.fd = fd, .events = POLLIN, .revents = 0};
        if (::poll(&entry, 1, kAnswerWaitMs) <= 0) {
            return false;
        }
        const ssize_t got = ::read(fd, answer.data() + received, count - received);
        if (got > 0) {
            received += static_cast<std::size_t>(got);
        } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<Seconds> TimeBarePacedLoop(const std::string& devicePath, int blocks) {
    const int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B115200);
    ::cfsetospeed(&tio, B115200);
    ::tcsetattr(fd, TCSANOW, &tio);

    // All frames and checksums are made before the clock starts, so that the loop times only the
    // exchange.
    std::vector<std::vector<std::uint8_t>> frames;
    const std::array<std::uint8_t, BLOCK_SIZE> image{};
    for (int block = 0; block < blocks; ++block) {
        frames.push_back(WithChecksum(TransferDataFrame(static_cast<std::uint16_t>(block), image)));
    }
    std::optional<Seconds> elapsed;
    if (WriteAll(fd, WithChecksum(OpenSessionRequest())) &&
        ReadAnswer(fd, kOpenSessionAnswerLength)) {
        const auto start = Clock::now();
        bool answered = true;
        // Input left from before is dropped ahead of each frame; otherwise ReadAnswer could count
        // old bytes as this block's answer.
        for (const auto& frame : frames) {
            ::tcflush(fd, TCIFLUSH);
            answered = WriteAll(fd, frame) && ReadAnswer(fd, kBlockAnswerLength);
            if (!answered) {
                break;
            }
        }
        // A single unanswered block leaves elapsed empty, so a partial time is not returned.
        if (answered) {
            elapsed = Clock::now() - start;
        }
    }
    ::close(fd);
    return elapsed;
}
