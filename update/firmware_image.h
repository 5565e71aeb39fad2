// A snapshot of a firmware image: the whole file read once, before a session opens, so that
// exactly these bytes are sent however the file changes meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

// Images of this many bytes or more have 65,536 blocks or more: the count of blocks sent, a
// 16-bit value, could never reach theirs, so they are refused.
constexpr std::size_t kMaxImageBytes = 2'097'152;

enum class ImageProblem {
    None,
    CannotOpen, // missing, not a regular file, or access refused
    ReadError,  // opened, but its length or bytes could not be read
    TooSmall,   // shorter than one block: nothing would be sent
    TooLarge,   // kMaxImageBytes or more
};

struct FirmwareImage {
    std::filesystem::path path;
    std::vector<std::uint8_t> bytes; // empty unless problem is None or TooSmall
    std::uintmax_t fileSize = 0;     // as measured when it was read
    ImageProblem problem = ImageProblem::None;
    std::error_code error; // why, when problem is not None

    // Blocks that a session sends, and the bytes at the end that no block carries.
    int WholeBlocks() const;
    std::size_t UnsentTailBytes() const;
};

// Reads the file at path once. Never throws; a failure is recorded in problem.
std::shared_ptr<const FirmwareImage> LoadFirmwareImage(const std::filesystem::path& path);
