// Whether a unit received a firmware image intact: every whole 32-byte block of the image the
// session sent from, in order, and nothing else (the bytes after the last whole block are never
// sent).
#pragma once

#include <cstdint>
#include <span>
#include <string>

struct FirmwareImage;

struct ImageCheck {
    bool intact = false;
    std::string summary; // one line without line break
};

// Compares with the snapshot, not the file, which may have changed since it was read.
ImageCheck CheckReceivedImage(std::span<const std::uint8_t> received, const FirmwareImage& image);
