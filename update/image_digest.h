// The SHA-256 of an image, computed by the platform's crypto library (libcrypto on POSIX, CNG
// on Windows), so that a bench can record exactly which bytes went into a unit.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// 64 lower-case hex digits; empty if the crypto library failed.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);
