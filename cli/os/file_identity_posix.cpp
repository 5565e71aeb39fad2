#include "cli/os/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

fs::path RealPath(const fs::path& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    if (error) {
        return path.lexically_normal();
    }
    const fs::path real = fs::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : real;
}

} // namespace

bool SameFileOrDevice(const fs::path& first, const fs::path& second) {
    if (RealPath(first) == RealPath(second)) {
        return true;
    }
    struct stat a {};
    struct stat b {};
    if (::stat(first.c_str(), &a) != 0 || ::stat(second.c_str(), &b) != 0) {
        return false;
    }
    const bool sameDevice = S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode) && a.st_rdev == b.st_rdev;
    return sameDevice || (a.st_dev == b.st_dev && a.st_ino == b.st_ino);
}

bool StreamIsFile(StandardStream stream, const fs::path& path) {
    struct stat open {};
    struct stat named {};
    const int fd = stream == StandardStream::Out ? STDOUT_FILENO : STDERR_FILENO;
    return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && S_ISREG(open.st_mode) &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}
