// Read-only access to a firmware image on disk. Only regular files are accepted: the open never
// blocks on a FIFO or device, which could otherwise hang the worker.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

// What tells one state of a file's content from another: its size and the times of its last
// modification and last change, in the OS's own units.
struct FileStamp {
    std::int64_t size = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    bool operator==(const FileStamp&) const = default;
};

// When the file's last change (content or metadata) happened, on the system clock.
std::chrono::system_clock::time_point ChangedAt(const FileStamp& stamp);

class CFirmwareFile {
  public:
    CFirmwareFile() = default;
    ~CFirmwareFile();
    CFirmwareFile(const CFirmwareFile&) = delete;
    CFirmwareFile& operator=(const CFirmwareFile&) = delete;

    // True when path names an existing regular file that could be opened for reading; else
    // error says why (the OS's reason, or ImageError::NotRegularFile).
    bool Open(const std::filesystem::path& path, std::error_code& error);
    bool IsOpen() const;
    // The file's stamp now; nothing, with error set, when it cannot be read.
    std::optional<FileStamp> Stamp(std::error_code& error) const;
    // Back to the first byte, for another read of the whole file.
    bool Rewind(std::error_code& error);
    // Reads up to count bytes at the current position; returns the count read, or -1 with
    // error set.
    std::ptrdiff_t Read(std::uint8_t* buffer, std::size_t count, std::error_code& error);
    void Close();

  private:
    static constexpr std::intptr_t kNoFile = -1;
    std::intptr_t m_native = kNoFile; // a file descriptor, or a Win32 handle
};
