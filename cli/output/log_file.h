// The --log file of flash, which the JSON events are appended to. Only a regular file, a FIFO or
// the null device takes them: on a terminal or a serial port they would go out on its line, and
// in the firmware image they would change what the next run sends. One file per OS.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

// What one LogFile::Write did: the bytes the file took, and the error that stopped it, if any.
struct LogWrite {
    std::size_t written = 0;
    std::error_code error;
};

class LogFile {
  public:
    // How long Open waits for a FIFO's reader to open it.
    static constexpr std::chrono::seconds kReaderWait{2};

    LogFile() = default;
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Opens file to append to, or returns why it cannot take the log. Refused are the firmware
    // image under any name, a symbolic link at file's path (it is not followed) and every kind of
    // file but the three above. A file of the wrong kind is refused before it is opened, as
    // opening a serial port already changes its lines; a file that does not exist is made. A
    // FIFO that no reader opens within kReaderWait is refused.
    std::string Open(const std::filesystem::path& file, const std::filesystem::path& image);
    bool IsOpen() const { return m_handle != kClosed; }
    // Appends as much of text as the file takes now. On POSIX a FIFO whose reader is slow is
    // not waited for; Windows cannot ask a pipe, so there a write may wait for its reader. A
    // failed write leaves the file open for the next.
    LogWrite Write(std::string_view text);
    // After a failed write: takes back the last bytes written, the start of a line the write
    // could not end, so that the file holds whole lines only. True when they are gone (cut off a
    // regular file; a pipe's reader has them already and a new one starts afresh); false when
    // they cannot be taken back, such as when another writer has appended since.
    bool TakeBack(std::size_t bytes);

  private:
    void Close();

    // A file descriptor on POSIX, a HANDLE on Windows, where -1 is INVALID_HANDLE_VALUE.
    static constexpr std::intptr_t kClosed = -1;
    std::intptr_t m_handle = kClosed;
};

// The reasons Open gives, worded alike on every OS.
namespace log_file_reason {
std::string CannotOpen(const std::filesystem::path& file, const std::string& why);
std::string IsImage(const std::filesystem::path& file);
std::string NoReader(const std::filesystem::path& file);
// kind: "a folder", kSymbolicLink, ...
std::string WrongKind(const std::filesystem::path& file, std::string_view kind);
inline constexpr std::string_view kSymbolicLink = "a symbolic link (name the file it leads to)";
inline constexpr std::string_view kDevice =
    "a device other than the null device, such as a terminal or a serial port";
} // namespace log_file_reason
