/*
 * Writes a file of size pseudo-random bytes from a fixed seed, so equal sizes give equal content.
 */
#include "measurements.h"

#include <array>
#include <cstdint>
#include <fstream>

void WriteBenchImage(const std::filesystem::path& path, std::size_t size) {
    std::ofstream out(path, std::ios::binary);
    std::array<char, 4096> chunk{};
    std::uint32_t state = 0x9E3779B9u;
    for (std::size_t written = 0; written < size; written += chunk.size()) {
        for (char& byte : chunk) {
            state = state * 1664525u + 1013904223u;
            // The top byte is used because the low bits of such a generator repeat after short
            // periods.
            byte = static_cast<char>(state >> 24);
        }
        out.write(chunk.data(),
                  static_cast<std::streamsize>(std::min(chunk.size(), size - written)));
    }
}
