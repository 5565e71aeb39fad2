#include "cli/output/log_file.h"
#include "base/utf8_path.h"

namespace log_file_reason {

std::string CannotOpen(const std::filesystem::path& file, const std::string& why) {
    return "cannot open " + PathToUtf8(file) + " for the log: " + why;
}

std::string IsImage(const std::filesystem::path& file) {
    return "--log " + PathToUtf8(file) + " is the firmware image";
}

std::string NoReader(const std::filesystem::path& file) {
    return "--log " + PathToUtf8(file) + " is a FIFO that no reader opened within " +
           std::to_string(LogFile::kReaderWait.count()) + " s (start its reader first)";
}

std::string WrongKind(const std::filesystem::path& file, std::string_view kind) {
    return "--log " + PathToUtf8(file) + " is " + std::string(kind) +
           "; the log goes to a regular file, a FIFO or the null device";
}

} // namespace log_file_reason
