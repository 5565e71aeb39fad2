/*
 * Counts the user-space instructions of one updater run by starting it under valgrind's callgrind
 * tool and reading the total from the file that tool writes. CountUpdaterInstructions finds
 * valgrind, waits for the child to end and only then parses the file; a failure at one of these
 * steps gives no count.
 */
#include "measurements.h"
#include "support/child_process.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// valgrind's full path from PATH; none when it is not installed.
std::optional<fs::path> FindValgrind() {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty PATH entry means the current directory. With PATH unset there are no entries,
        // so nothing is found.
        const fs::path candidate = fs::path(folder.empty() ? "." : folder) / "valgrind";
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

// The "totals:" line of a callgrind output file: every instruction the program ran in user
// space, all its threads together.
std::optional<std::uint64_t> ReadTotals(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    constexpr std::string_view kTotals = "totals: ";
    while (std::getline(in, line)) {
        if (line.starts_with(kTotals)) {
            // Parsing starts after the 8 characters of the prefix and stops at the first
            // non-digit.
            return std::strtoull(line.c_str() + kTotals.size(), nullptr, 10);
        }
    }
    return std::nullopt;
}

} // namespace

bool InstructionCountAvailable() {
    return FindValgrind().has_value();
}

std::optional<std::uint64_t> CountUpdaterInstructions(const std::vector<std::string>& args,
                                                      const fs::path& outFile) {
    const std::optional<fs::path> valgrind = FindValgrind();
    if (!valgrind) {
        return std::nullopt;
    }
    // Valgrind's own options must precede the program; what follows it goes to the updater.
    std::vector<std::string> argv = {valgrind->string(), "--tool=callgrind",
                                     "--callgrind-out-file=" + outFile.string(),
                                     VELTOR_UPDATE_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    SpawnedChild child;
    try {
        child = SpawnChild(std::move(argv), ChildStream::Null, ChildStream::Null,
                           InheritedEnvironment());
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    // Valgrind passes on the updater's exit code, so a failed flash yields none instead of the
    // count of a shortened run.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return ReadTotals(outFile);
}
