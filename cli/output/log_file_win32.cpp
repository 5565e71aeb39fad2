#include "cli/output/log_file.h"

#include "base/windows_api.h"
#include "cli/os/dos_device_win32.h"
#include "cli/os/file_identity.h"

#include <system_error>

namespace {

namespace fs = std::filesystem;
namespace reason = log_file_reason;

HANDLE AsHandle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

std::string LastErrorText() {
    return std::error_code(static_cast<int>(GetLastError()), std::system_category()).message();
}

} // namespace

LogFile::~LogFile() {
    Close();
}

std::string LogFile::Open(const fs::path& file, const fs::path& image) {
    // A device name is judged by its name alone: opening a serial port changes its lines.
    const std::optional<std::wstring> device = DosDeviceTarget(file);
    if (device && device != DosDeviceTarget(L"NUL")) {
        return reason::WrongKind(file, reason::kDevice);
    }
    if (!device && SameFileOrDevice(file, image)) {
        return reason::IsImage(file);
    }
    // FILE_FLAG_OPEN_REPARSE_POINT: a symbolic link at the path is opened itself, and refused
    // below, instead of being followed.
    const HANDLE handle =
        CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return reason::CannotOpen(file, LastErrorText());
    }
    m_handle = reinterpret_cast<std::intptr_t>(handle);
    std::string_view kind;
    BY_HANDLE_FILE_INFORMATION info{};
    switch (GetFileType(handle)) {
    case FILE_TYPE_DISK:
        if (GetFileInformationByHandle(handle, &info) != 0 &&
            (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            kind = reason::kSymbolicLink;
        }
        break;
    case FILE_TYPE_PIPE:
        break;
    case FILE_TYPE_CHAR:
        if (!device) {
            kind = reason::kDevice;
        }
        break;
    default:
        kind = "of an unknown kind";
        break;
    }
    if (!kind.empty()) {
        Close();
        return reason::WrongKind(file, kind);
    }
    return {};
}

LogWrite LogFile::Write(std::string_view text) {
    LogWrite done;
    while (IsOpen() && done.written < text.size()) {
        DWORD written = 0;
        if (WriteFile(AsHandle(m_handle), text.data() + done.written,
                      static_cast<DWORD>(text.size() - done.written), &written, nullptr) == 0) {
            done.error = {static_cast<int>(GetLastError()), std::system_category()};
            break;
        }
        if (written == 0) {
            break;
        }
        done.written += written;
    }
    return done;
}

// The file is open for appending only, which cannot cut it; a disk that fills makes a write
// fail whole on Windows, so there is seldom anything to take back.
bool LogFile::TakeBack(std::size_t bytes) {
    return bytes > 0 && GetFileType(AsHandle(m_handle)) == FILE_TYPE_PIPE;
}

void LogFile::Close() {
    if (IsOpen()) {
        CloseHandle(AsHandle(m_handle));
        m_handle = kClosed;
    }
}
