#include "cli/os/file_identity.h"

#include "base/windows_api.h"
#include "cli/os/dos_device_win32.h"

#include <optional>
#include <tuple>

namespace {

namespace fs = std::filesystem;

using FileId = std::tuple<DWORD, DWORD, DWORD>; // volume serial number, file index

std::optional<FileId> IdOfHandle(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle, &info) == 0) {
        return std::nullopt;
    }
    return FileId{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// Opened without access rights, which is enough to ask a file who it is.
std::optional<FileId> IdOf(const fs::path& path) {
    const HANDLE handle =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    const std::optional<FileId> id = IdOfHandle(handle);
    CloseHandle(handle);
    return id;
}

} // namespace

bool SameFileOrDevice(const fs::path& first, const fs::path& second) {
    // A device is never opened here: opening a serial port can change its lines.
    const std::optional<std::wstring> firstDevice = DosDeviceTarget(first);
    const std::optional<std::wstring> secondDevice = DosDeviceTarget(second);
    if (firstDevice || secondDevice) {
        return firstDevice == secondDevice;
    }
    const std::optional<FileId> firstId = IdOf(first);
    const std::optional<FileId> secondId = IdOf(second);
    if (firstId && secondId) {
        return firstId == secondId;
    }
    // Names of files that do not exist (yet) are compared as the paths they resolve to.
    std::error_code firstError;
    std::error_code secondError;
    const fs::path firstReal = fs::weakly_canonical(first, firstError);
    const fs::path secondReal = fs::weakly_canonical(second, secondError);
    return !firstError && !secondError && firstReal == secondReal;
}

bool StreamIsFile(StandardStream stream, const fs::path& path) {
    const HANDLE handle =
        GetStdHandle(stream == StandardStream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        GetFileType(handle) != FILE_TYPE_DISK) {
        return false;
    }
    const std::optional<FileId> open = IdOfHandle(handle);
    return open && !DosDeviceTarget(path) && open == IdOf(path);
}
