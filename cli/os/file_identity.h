// Whether two names lead to one file or one device, however each is spelt: two --port names for
// one device, a --log file that is the firmware image. One file per OS.
#pragma once

#include "cli/os/stream_writer.h"

#include <filesystem>

// On POSIX: the same real path (symbolic links, "." and ".." and relative paths resolved, as
// far as the path exists), the same file (st_dev and st_ino: a hard link too) or the same
// character device (st_rdev: a second device node too). On Windows: the same DOS device (COM3,
// \\.\COM3, NUL), or the same file on the same volume. Nothing is opened that could be a device,
// so asking has no effect on a port's lines.
bool SameFileOrDevice(const std::filesystem::path& first, const std::filesystem::path& second);

// Whether stdout or stderr is the file at path, opened under any name (the same file on the same
// volume): text written to it would change that file.
bool StreamIsFile(StandardStream stream, const std::filesystem::path& path);
