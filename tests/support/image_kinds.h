// Firmware files of every kind a user can pick, good and bad, for the tests of what the
// updater says about each.
#pragma once

#include "support/scratch_dir.h"

#include <filesystem>

enum class ImageKind {
    ThreeBlocks, // 100 bytes: three whole blocks and 4 bytes that are not sent
    Missing,
    Folder,
    Fifo,
    TooSmall, // 31 bytes
    TooLarge, // 2 MiB
};

// Makes the file (or leaves it missing) as image.bin in dir and returns its path.
std::filesystem::path MakeImage(const ScratchDir& dir, ImageKind kind);
