/*
 * Finds the log file under the user's state folder and appends a header and lines to it in one
 * write, reporting failure as an error code and not by an exception of its own.
 */
#include "ui/logic/history_log.h"

#include "ui/logic/native_line_ends.h"
#include "ui/logic/user_state_folder.h"

#include <cerrno>
#include <fstream>

std::filesystem::path HistoryLogFile() {
    const std::filesystem::path folder = UserStateFolder();
    return folder.empty() ? folder : folder / "veltor-updater" / "history.log";
}

std::error_code AppendToHistoryLog(const std::filesystem::path& file, const std::string& header,
                                   std::span<const std::string> lines) {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) {
        return error;
    }
    // Cleared first, so that a value left by an earlier call is not reported as the reason; EIO
    // stands in when opening sets none.
    errno = 0;
    std::ofstream out(file, std::ios::binary | std::ios::app);
    if (!out) {
        return {errno != 0 ? errno : EIO, std::generic_category()};
    }
    // A text file of the system, as Save... writes one: CR LF on Windows, also within a line
    // of several lines.
    std::string text = header + '\n';
    for (const std::string& line : lines) {
        text += line + '\n';
    }
    out << WithNativeLineEnds(text);
    // Closing flushes the buffer, so a full disk may show only now; the check has to come after
    // it.
    out.close();
    if (!out) {
        return std::make_error_code(std::errc::io_error);
    }
    return {};
}
