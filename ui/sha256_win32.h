// The SHA-256 of a firmware image, from the system's cryptography (CNG), for the image summary.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// Lower-case hex; empty if the system has no SHA-256 provider.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);
