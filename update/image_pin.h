// The SHA-256 an image is expected to have: given as hex, or read from a digest file in the
// format sha256sum writes ("HEX  NAME" a line). A bench that means to flash one release pins its
// digest, and an image with other bytes is never sent.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// 64 hex digits of either case, as 64 lower-case ones; none for anything else.
std::optional<std::string> ParseSha256Hex(std::string_view text);

// fw.bin.sha256 beside fw.bin.
std::filesystem::path DigestFileBeside(const std::filesystem::path& image);

struct DigestFromFile {
    std::string sha256;  // lower-case hex; empty when problem is set
    std::string problem; // why the file gives no digest for the image, e.g. "no line for fw.bin"
};

// The digest on the line of digestFile that names the image's file name (the folders in the
// line's name are not compared: the file may have been written elsewhere).
DigestFromFile ReadDigestFile(const std::filesystem::path& digestFile,
                              const std::filesystem::path& image);

// The dialog's verdict on a chosen image against the digest file beside it.
enum class DigestFileVerdict {
    NoFile,     // nothing to compare with
    Matches,    // the image is the one the file names
    Differs,    // the image has other bytes
    Unreadable, // a file is there, but it gives no digest for the image
};

struct DigestFileCheck {
    DigestFileVerdict verdict = DigestFileVerdict::NoFile;
    std::string text; // for the image summary; empty with NoFile
};

// sha256: the image's digest as read (lower-case hex).
DigestFileCheck CheckDigestFileBeside(const std::filesystem::path& image,
                                      const std::string& sha256);
