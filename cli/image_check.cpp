#include "cli/image_check.h"

#include "link/frame.h"

#include <algorithm>
#include <array>
#include <fstream>

namespace {

std::string Blocks(std::size_t bytes) {
    return std::to_string(bytes / BLOCK_SIZE) + " blocks";
}

} // namespace

ImageCheck CheckReceivedImage(std::span<const std::uint8_t> received,
                              const std::filesystem::path& file) {
    std::error_code error;
    const std::uintmax_t fileSize = std::filesystem::file_size(file, error);
    std::ifstream in(file, std::ios::binary);
    if (error || !in) {
        return {false, "cannot read " + file.string() + " to compare with what the unit received"};
    }
    const std::size_t expected = fileSize / BLOCK_SIZE * BLOCK_SIZE;
    std::array<std::uint8_t, 4096> chunk{};
    for (std::size_t offset = 0; offset < std::min(expected, received.size());) {
        const std::size_t length =
            std::min({chunk.size(), expected - offset, received.size() - offset});
        if (!in.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(length))) {
            return {false,
                    "cannot read " + file.string() + " to compare with what the unit received"};
        }
        const auto [fileByte, unitByte] =
            std::mismatch(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(length),
                          received.begin() + static_cast<std::ptrdiff_t>(offset));
        if (fileByte != chunk.begin() + static_cast<std::ptrdiff_t>(length)) {
            const std::size_t at = offset + static_cast<std::size_t>(fileByte - chunk.begin());
            return {false, "virtual unit received block " + std::to_string(at / BLOCK_SIZE) +
                               " different from the file (first at byte " + std::to_string(at) +
                               ")"};
        }
        offset += length;
    }
    if (received.size() != expected) {
        return {false, "virtual unit received " + Blocks(received.size()) + " (" +
                           std::to_string(received.size()) + " bytes), the file has " +
                           Blocks(expected)};
    }
    return {true, "virtual unit received " + Blocks(expected) + " intact"};
}
