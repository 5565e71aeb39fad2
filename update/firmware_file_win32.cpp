// The firmware file on Win32: opened for reading with no sharing, so nobody can change the
// image while it is read; only disk files are accepted.
#include "update/firmware_file.h"

#include "base/windows_api.h"
#include "update/image_error.h"

namespace {
// The header keeps the handle as a plain integer, so it needs no Windows types; this and the cast
// in Open convert between the two.
HANDLE ToHandle(std::intptr_t native) {
    return reinterpret_cast<HANDLE>(native);
}

std::error_code LastError() {
    // GetLastError holds only the thread's latest code, so this must run before any further Win32
    // call.
    return {static_cast<int>(GetLastError()), std::system_category()};
}
} // namespace

CFirmwareFile::~CFirmwareFile() {
    Close();
}

bool CFirmwareFile::Open(const std::filesystem::path& path, std::error_code& error) {
    Close();
    // Read access, no sharing: nobody may change the image while it is being sent.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileW reports failure with INVALID_HANDLE_VALUE rather than null; as an integer that
    // is -1, the same value as kNoFile.
    if (handle == INVALID_HANDLE_VALUE) {
        error = LastError();
        return false;
    }
    // Pipes and consoles can be opened by name through the same call, so the type is checked on
    // the open handle. Closing the handle before setting the error does no harm here, as the error
    // does not come from GetLastError.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        error = ImageError::NotRegularFile;
        return false;
    }
    m_native = reinterpret_cast<std::intptr_t>(handle);
    return true;
}

bool CFirmwareFile::IsOpen() const {
    return m_native != kNoFile;
}

std::optional<FileStamp> CFirmwareFile::Stamp(std::error_code& error) const {
    LARGE_INTEGER size{};
    FILE_BASIC_INFO times{};
    if (!IsOpen()) {
        error = std::make_error_code(std::errc::bad_file_descriptor);
        return std::nullopt;
    }
    // The second query is skipped when the first fails, so the code fetched below belongs to the
    // call that failed.
    if (!GetFileSizeEx(ToHandle(m_native), &size) ||
        !GetFileInformationByHandleEx(ToHandle(m_native), FileBasicInfo, &times, sizeof times)) {
        error = LastError();
        return std::nullopt;
    }
    // The times stay in FILETIME units, since stamps are only compared with each other; ChangedAt
    // alone converts one. ChangeTime also moves when only the metadata changes.
    return FileStamp{.size = size.QuadPart,
                     .modified = times.LastWriteTime.QuadPart,
                     .changed = times.ChangeTime.QuadPart};
}

std::chrono::system_clock::time_point ChangedAt(const FileStamp& stamp) {
    // FILETIME counts 100 ns from 1601; the system clock counts from 1970.
    constexpr std::int64_t kUnixEpochIn100ns = 116'444'736'000'000'000;
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    // A stamp of 116'444'736'010'000'000 leaves 10'000'000 ticks of 100 ns after the subtraction,
    // which is one second past the start of 1970.
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            Ticks(stamp.changed - kUnixEpochIn100ns)));
}

bool CFirmwareFile::Rewind(std::error_code& error) {
    LARGE_INTEGER start{};
    // The file pointer belongs to the handle and each Read moves it on, so a second pass over the
    // file has to start with this call.
    if (!SetFilePointerEx(ToHandle(m_native), start, nullptr, FILE_BEGIN)) {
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
    while (total < count) {
        DWORD got = 0;
        // The handle was opened without overlapped I/O, so ReadFile returns only when it is done,
        // and it continues where the previous turn stopped.
        if (!ReadFile(ToHandle(m_native), buffer + total, static_cast<DWORD>(count - total), &got,
                      nullptr)) {
            error = LastError();
            return -1;
        }
        // Success with zero bytes is how ReadFile reports the end of the file; the total so far is
        // returned as a short count.
        if (got == 0) {
            break;
        }
        total += got;
    }
    return static_cast<std::ptrdiff_t>(total);
}

void CFirmwareFile::Close() {
    if (m_native != kNoFile) {
        CloseHandle(ToHandle(m_native));
        // Marks the object as closed, so that a repeated Close, such as the destructor's, does not
        // close the handle value twice.
        m_native = kNoFile;
    }
}
