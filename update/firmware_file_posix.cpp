// The firmware file on POSIX: only regular files are accepted, and the open never blocks on a
// FIFO or a device.
#include "update/firmware_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CFirmwareFile::~CFirmwareFile() {
    Close();
}

bool CFirmwareFile::Open(const std::filesystem::path& path) {
    Close();
    // O_NONBLOCK so that opening a FIFO or a device cannot block; only regular files are kept.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_native = fd;
    return true;
}

bool CFirmwareFile::IsOpen() const {
    return m_native != NO_FILE;
}

std::int64_t CFirmwareFile::GetLength() const {
    struct stat info {};
    if (!IsOpen() || ::fstat(static_cast<int>(m_native), &info) != 0) {
        return -1;
    }
    return static_cast<std::int64_t>(info.st_size);
}

std::ptrdiff_t CFirmwareFile::Read(std::uint8_t* buffer, std::size_t count) {
    if (!IsOpen()) {
        return -1;
    }
    std::size_t total = 0;
    while (total < count) {
        ssize_t got = ::read(static_cast<int>(m_native), buffer + total, count - total);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        total += static_cast<std::size_t>(got);
    }
    return static_cast<std::ptrdiff_t>(total);
}

void CFirmwareFile::Close() {
    if (m_native != NO_FILE) {
        ::close(static_cast<int>(m_native));
        m_native = NO_FILE;
    }
}
