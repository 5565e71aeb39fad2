// Bytes as lower-case hex digits, two a byte, for digests.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

inline std::string HexDigits(std::span<const std::uint8_t> bytes) {
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}
