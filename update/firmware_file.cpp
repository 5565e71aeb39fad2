/*
 * Reads a firmware image through one open handle, with a Win32 and a POSIX implementation chosen
 * by _WIN32. Open closes any earlier file and stores the new handle only once its kind is checked;
 * GetLength and Read then work on it and return -1 when nothing is open. A null m_handle or a
 * negative m_fd marks the closed state, and the destructor closes what is still open.
 */
#include "update/firmware_file.h"

#ifdef _WIN32
#include "link/windows_api.h"
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

CFirmwareFile::~CFirmwareFile() {
    Close();
}

#ifdef _WIN32

bool CFirmwareFile::Open(const std::filesystem::path& path) {
    Close();
    // Read access, no sharing: nobody may change the image while it is being sent.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    // CreateFileW also opens pipes and character devices such as the console; these are turned
    // away before m_handle is set, so the handle must be closed here.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return false;
    }
    m_handle = handle;
    return true;
}

bool CFirmwareFile::IsOpen() const {
    return m_handle != nullptr;
}

std::int64_t CFirmwareFile::GetLength() const {
    LARGE_INTEGER size{};
    if (!IsOpen() || !GetFileSizeEx(m_handle, &size)) {
        return -1;
    }
    return size.QuadPart;
}

std::ptrdiff_t CFirmwareFile::Read(std::uint8_t* buffer, std::size_t count) {
    if (!IsOpen()) {
        return -1;
    }
    // ReadFile may deliver less than asked, so the loop goes on until count bytes are in or a read
    // of 0 marks the end of the file.
    std::size_t total = 0;
    while (total < count) {
        DWORD got = 0;
        if (!ReadFile(m_handle, buffer + total, static_cast<DWORD>(count - total), &got, nullptr)) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        total += got;
    }
    return static_cast<std::ptrdiff_t>(total);
}

void CFirmwareFile::Close() {
    if (m_handle != nullptr) {
        CloseHandle(m_handle);
        m_handle = nullptr;
    }
}

#else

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
    m_fd = fd;
    return true;
}

bool CFirmwareFile::IsOpen() const {
    return m_fd >= 0;
}

std::int64_t CFirmwareFile::GetLength() const {
    struct stat info {};
    if (!IsOpen() || ::fstat(m_fd, &info) != 0) {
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
        ssize_t got = ::read(m_fd, buffer + total, count - total);
        // A signal that arrives before any byte was read is no failure; the same read is tried
        // again.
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

// Resetting m_fd makes a second Close harmless; the number could by then belong to another file.
void CFirmwareFile::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

#endif
