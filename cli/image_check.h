// Whether a unit received a firmware image intact: every whole 32-byte block of the file, in
// order, and nothing else (the bytes after the last whole block are never sent).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

struct ImageCheck {
    bool intact = false;
    std::string summary; // one line without line break
};

// Reads the file in pieces, so that a large image is never held twice.
ImageCheck CheckReceivedImage(std::span<const std::uint8_t> received,
                              const std::filesystem::path& file);
