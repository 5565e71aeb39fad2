#include "sim/unit_answer.h"

#include <algorithm>

UnitAnswer ComposeAnswer(std::initializer_list<std::uint8_t> data, int wireLength) {
    return ComposeAnswer(std::span(data.begin(), data.size()), wireLength);
}

UnitAnswer ComposeAnswer(std::span<const std::uint8_t> data, int wireLength) {
    const std::size_t wanted = static_cast<std::size_t>(std::max(wireLength, 0));
    const std::size_t frameLength =
        std::clamp(wanted, data.size() + kFrameOverhead, kMaxFrameLength);
    UnitAnswer answer;
    auto& bytes = answer.bytes;
    bytes[kFormatOffset] =
        static_cast<std::uint8_t>(kFormatPhysical + frameLength - kFrameOverhead);
    bytes[kTargetOffset] = TESTER_ADDRESS;
    bytes[kSourceOffset] = TARGET_ADDRESS;
    std::ranges::copy(data, bytes.begin() + kServiceOffset);
    bytes[frameLength - 1] = FrameChecksum(FrameBytes(bytes).first(frameLength - 1));
    // A wireLength of 0 or below gives length 0, though bytes still holds the frame.
    answer.length = std::min(wanted, frameLength);
    return answer;
}

UnitAnswer RawAnswer(std::span<const std::uint8_t> bytes) {
    UnitAnswer answer;
    answer.length = std::min(bytes.size(), kMaxFrameLength);
    std::copy_n(bytes.begin(), answer.length, answer.bytes.begin());
    return answer;
}
