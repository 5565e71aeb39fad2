#include "cli/output/log_file.h"

#include "cli/os/file_identity.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace reason = log_file_reason;

constexpr std::chrono::milliseconds kReaderPoll{20};

bool IsNullDevice(const struct stat& found) {
    struct stat null {};
    return S_ISCHR(found.st_mode) && ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
           found.st_rdev == null.st_rdev;
}

// What kind of file found is, when that kind cannot take the log; empty when it can.
std::string_view UnfitKind(const struct stat& found) {
    if (S_ISREG(found.st_mode) || S_ISFIFO(found.st_mode) || IsNullDevice(found)) {
        return {};
    }
    if (S_ISLNK(found.st_mode)) {
        return reason::kSymbolicLink;
    }
    if (S_ISCHR(found.st_mode)) {
        return reason::kDevice;
    }
    if (S_ISDIR(found.st_mode)) {
        return "a folder";
    }
    if (S_ISBLK(found.st_mode)) {
        return "a block device";
    }
    if (S_ISSOCK(found.st_mode)) {
        return "a socket";
    }
    return "of an unknown kind";
}

// Opens file with flags, which hold O_NONBLOCK. A FIFO that no reader has opened yet (ENXIO) is
// tried again until one does or LogFile::kReaderWait has passed, which covers a reader started
// just before the run. Returns the descriptor, or -1 with errno set.
int OpenWithReader(const fs::path& file, int flags, bool fifo) {
    const auto giveUpAt = std::chrono::steady_clock::now() + LogFile::kReaderWait;
    for (;;) {
        const int fd = ::open(file.c_str(), flags, 0666);
        if (fd >= 0 || errno != ENXIO || !fifo || std::chrono::steady_clock::now() >= giveUpAt) {
            return fd;
        }
        std::this_thread::sleep_for(kReaderPoll);
    }
}

bool IsFile(const struct stat& found, const fs::path& path) {
    struct stat other {};
    return ::stat(path.c_str(), &other) == 0 && found.st_dev == other.st_dev &&
           found.st_ino == other.st_ino;
}

} // namespace

LogFile::~LogFile() {
    Close();
}

std::string LogFile::Open(const fs::path& file, const fs::path& image) {
    if (SameFileOrDevice(file, image)) {
        return reason::IsImage(file);
    }
    struct stat found {};
    const bool exists = ::lstat(file.c_str(), &found) == 0;
    // A link to a pipe is how shells hand a process substitution (>(collector)) or /dev/stdout
    // over: it is followed, but only to a pipe or the null device, never to a file it could
    // overwrite.
    struct stat target {};
    const bool pipeLink = exists && S_ISLNK(found.st_mode) && ::stat(file.c_str(), &target) == 0 &&
                          (S_ISFIFO(target.st_mode) || IsNullDevice(target));
    if (pipeLink) {
        found = target;
    }
    if (exists) {
        if (const std::string_view kind = UnfitKind(found); !kind.empty()) {
            return reason::WrongKind(file, kind);
        }
    }
    // O_NOFOLLOW: a symbolic link put at the path since is refused, not followed. O_NOCTTY: a
    // terminal put there never becomes the controlling one. O_NONBLOCK: neither the open nor
    // the writes wait for a FIFO's reader, so that a reader who stalls cannot hold up the run.
    const bool fifo = exists && S_ISFIFO(found.st_mode);
    const int fd = OpenWithReader(file,
                                  O_WRONLY | O_APPEND | O_CREAT | (pipeLink ? 0 : O_NOFOLLOW) |
                                      O_NOCTTY | O_CLOEXEC | O_NONBLOCK,
                                  fifo);
    if (fd < 0) {
        if (errno == ENXIO && fifo) {
            return reason::NoReader(file);
        }
        return errno == ELOOP ? reason::WrongKind(file, reason::kSymbolicLink)
                              : reason::CannotOpen(file, std::strerror(errno));
    }
    m_handle = fd;
    // The file opened is checked again: the path may lead elsewhere than when it was looked at.
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        const std::string why = std::strerror(errno);
        Close();
        return reason::CannotOpen(file, why);
    }
    std::string problem;
    if (IsFile(opened, image)) {
        problem = reason::IsImage(file);
    } else if (const std::string_view kind = UnfitKind(opened); !kind.empty()) {
        problem = reason::WrongKind(file, kind);
    } else if (pipeLink && !S_ISFIFO(opened.st_mode) && !IsNullDevice(opened)) {
        problem = reason::WrongKind(file, reason::kSymbolicLink); // swapped since it was looked at
    }
    if (!problem.empty()) {
        Close();
        return problem;
    }
    return {};
}

LogWrite LogFile::Write(std::string_view text) {
    LogWrite done;
    while (IsOpen() && done.written < text.size()) {
        const ssize_t count = ::write(static_cast<int>(m_handle), text.data() + done.written,
                                      text.size() - done.written);
        if (count > 0) {
            done.written += static_cast<std::size_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // EAGAIN: a FIFO whose reader has not made room; the rest is tried later.
        if (count < 0 && errno != EAGAIN) {
            done.error = {errno, std::generic_category()};
        }
        break;
    }
    return done;
}

bool LogFile::TakeBack(std::size_t bytes) {
    const int fd = static_cast<int>(m_handle);
    struct stat opened {};
    if (!IsOpen() || ::fstat(fd, &opened) != 0) {
        return false;
    }
    if (!S_ISREG(opened.st_mode)) {
        return true;
    }
    // Appending leaves the offset at the end of this process's last write: only when the file
    // still ends there are the bytes before it this process's own.
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    const auto count = static_cast<off_t>(bytes);
    return end >= count && opened.st_size == end && ::ftruncate(fd, end - count) == 0;
}

void LogFile::Close() {
    if (IsOpen()) {
        ::close(static_cast<int>(m_handle));
        m_handle = kClosed;
    }
}
