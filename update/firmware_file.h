// Read-only access to a firmware image on disk. Only regular files are accepted: the open never
// blocks on a FIFO or device, which could otherwise hang the worker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <system_error>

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
    // Length in bytes; -1, with error set, when it cannot be determined.
    std::int64_t GetLength(std::error_code& error) const;
    // Reads up to count bytes at the current position; returns the count read, or -1 with
    // error set.
    std::ptrdiff_t Read(std::uint8_t* buffer, std::size_t count, std::error_code& error);
    void Close();

  private:
    static constexpr std::intptr_t NO_FILE = -1;
    std::intptr_t m_native = NO_FILE; // a file descriptor, or a Win32 handle
};
