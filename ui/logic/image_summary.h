// What the dialog says about a firmware image when it is chosen: what it holds.
#pragma once

#include "update/firmware_image.h"

#include <string>

// E.g. "4100 bytes: 128 blocks; 4 bytes at the end will not be sent; SHA-256 3a7b...", with
// "matches fw.bin.sha256" (or "does NOT match ...") before the digest when that file is beside it.
std::string SummarizeImage(const FirmwareImage& image, const std::string& sha256Hex);
