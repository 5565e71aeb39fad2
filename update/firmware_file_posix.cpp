// The firmware file on POSIX: only regular files are accepted, and the open never blocks on a
// FIFO or a device.
#include "update/firmware_file.h"

#include "update/image_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The generic category makes an errno comparable with std::errc, which the image texts in
// status_texts.cpp test for. Call it directly after the failed call, before anything else can
// overwrite errno.
std::error_code LastError() {
    return {errno, std::generic_category()};
}
} // namespace

CFirmwareFile::~CFirmwareFile() {
    Close();
}

bool CFirmwareFile::Open(const std::filesystem::path& path, std::error_code& error) {
    // A reused object gives up its former file first, so no descriptor leaks, and a failed Open
    // leaves the object closed.
    Close();
    // O_NONBLOCK so that opening a FIFO or a device cannot block; only regular files are kept.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = LastError();
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // POSIX lets a folder be opened read-only, so a folder is noticed only here; it gets its
        // own code because the user is told about it in different words.
        error = S_ISDIR(info.st_mode) ? std::make_error_code(std::errc::is_a_directory)
                                      : make_error_code(ImageError::NotRegularFile);
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_native = fd;
    return true;
}

bool CFirmwareFile::IsOpen() const {
    return m_native != kNoFile;
}

std::optional<FileStamp> CFirmwareFile::Stamp(std::error_code& error) const {
    struct stat info {};
    if (!IsOpen()) {
        error = std::make_error_code(std::errc::bad_file_descriptor);
        return std::nullopt;
    }
    if (::fstat(static_cast<int>(m_native), &info) != 0) {
        error = LastError();
        return std::nullopt;
    }
    // Seconds and nanoseconds merge into one count since 1970: 5 s and 20 ns become 5'000'000'020.
    // The seconds are widened to 64 bits before the multiplication, which a 32-bit time_t would
    // overflow.
    constexpr std::int64_t kNanoseconds = 1'000'000'000;
    return FileStamp{.size = static_cast<std::int64_t>(info.st_size),
                     .modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * kNanoseconds +
                                 info.st_mtim.tv_nsec,
                     .changed = static_cast<std::int64_t>(info.st_ctim.tv_sec) * kNanoseconds +
                                info.st_ctim.tv_nsec};
}

std::chrono::system_clock::time_point ChangedAt(const FileStamp& stamp) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::nanoseconds(stamp.changed)));
}

bool CFirmwareFile::Rewind(std::error_code& error) {
    if (::lseek(static_cast<int>(m_native), 0, SEEK_SET) != 0) {
        error = LastError();
        return false;
    }
    return true;
}

std::ptrdiff_t CFirmwareFile::Read(std::uint8_t* buffer, std::size_t count,
                                   std::error_code& error) {
    if (!IsOpen()) {
        error = std::make_error_code(std::errc::bad_file_descriptor);
        return -1;
    }
    std::size_t total = 0;
    // A single read may deliver less than asked for: of 100 bytes, 60 may come first, and the next
    // turn asks for 40 at buffer + 60.
    while (total < count) {
        ssize_t got = ::read(static_cast<int>(m_native), buffer + total, count - total);
        // A signal arrived before any byte did; total is unchanged, so the same request is simply
        // repeated.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = LastError();
            return -1;
        }
        // End of file is no error: the caller sees it as a count below the one asked for, which is
        // how ReadFromStart learns that nothing lies beyond the measured size.
        if (got == 0) {
            break;
        }
        total += static_cast<std::size_t>(got);
    }
    return static_cast<std::ptrdiff_t>(total);
}

void CFirmwareFile::Close() {
    if (m_native != kNoFile) {
        ::close(static_cast<int>(m_native));
        // Without this reset, the destructor after an explicit Close would close the same number
        // again, which may by then belong to another file.
        m_native = kNoFile;
    }
}
