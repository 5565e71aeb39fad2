// What a bench records about the image before a session: path, size, whole blocks, the bytes at
// the end that are never sent, and the SHA-256 of the whole file.
#pragma once

#include "cli/output/json_lines.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

struct FirmwareImage;

struct ImageDescription {
    std::string path;
    std::uintmax_t size = 0;
    int blocks = 0;
    std::size_t unsentBytes = 0;
    std::string sha256; // empty when the crypto library failed
    std::string line;   // for stderr, without the tool's name and line break

    // Fills an "image" event with the same facts.
    void AddTo(JsonEvent& event) const;
};

// Nothing to describe when the image could not be read; the session says why.
std::optional<ImageDescription> DescribeImage(const FirmwareImage& image);
