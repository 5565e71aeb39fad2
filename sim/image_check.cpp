#include "sim/image_check.h"

#include "link/frame.h"
#include "update/firmware_image.h"

#include <algorithm>

namespace {

std::string Blocks(std::size_t bytes) {
    return std::to_string(bytes / BLOCK_SIZE) + " blocks";
}

} // namespace

ImageCheck CheckReceivedImage(std::span<const std::uint8_t> received, const FirmwareImage& image) {
    const std::size_t whole = static_cast<std::size_t>(image.WholeBlocks()) * BLOCK_SIZE;
    const auto expected = std::span(image.bytes).first(std::min(whole, image.bytes.size()));
    const std::size_t compared = std::min(expected.size(), received.size());
    const auto [imageByte, unitByte] =
        std::mismatch(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(compared),
                      received.begin());
    if (imageByte != expected.begin() + static_cast<std::ptrdiff_t>(compared)) {
        const auto at = static_cast<std::size_t>(imageByte - expected.begin());
        return {false, "virtual unit received block " + std::to_string(at / BLOCK_SIZE) +
                           " different from the image (first at byte " + std::to_string(at) + ")"};
    }
    if (received.size() != expected.size()) {
        return {false, "virtual unit received " + Blocks(received.size()) + " (" +
                           std::to_string(received.size()) + " bytes), the image has " +
                           Blocks(expected.size())};
    }
    return {true, "virtual unit received " + Blocks(expected.size()) + " intact"};
}
