#include "sim/unit_answer.h"

#include <algorithm>

UnitAnswer ComposeAnswer(std::initializer_list<std::uint8_t> data, int wireLength) {
    return ComposeAnswer(std::span(data.begin(), data.size()), wireLength);
}

UnitAnswer ComposeAnswer(std::span<const std::uint8_t> data, int wireLength) {
    const std::size_t wanted = static_cast<std::size_t>(std::max(wireLength, 0));
    const std::size_t frameLength =
        std::clamp(wanted, data.size() + FRAME_OVERHEAD, MAX_FRAME_LENGTH);
    UnitAnswer answer;
    auto& bytes = answer.bytes;
    bytes[FORMAT_OFFSET] =
        static_cast<std::uint8_t>(FORMAT_PHYSICAL + frameLength - FRAME_OVERHEAD);
    bytes[TARGET_OFFSET] = TESTER_ADDRESS;
    bytes[SOURCE_OFFSET] = TARGET_ADDRESS;
    std::ranges::copy(data, bytes.begin() + SERVICE_OFFSET);
    bytes[frameLength - 1] = FrameChecksum(FrameBytes(bytes).first(frameLength - 1));
    answer.length = std::min(wanted, frameLength);
    return answer;
}
