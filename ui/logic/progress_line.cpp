/*
 * Builds the progress text in stages, returning early when the total, the blocks done or the
 * elapsed time cannot support the next part.
 */
#include "ui/logic/progress_line.h"

#include "link/frame.h"

#include <array>
#include <cstdio>

namespace {

std::string FormatDuration(std::chrono::seconds duration) {
    const long long total = duration.count();
    std::array<char, 32> text{};
    // Hours appear only from 3600 seconds on: 3725 gives "1:02:05", while 125 gives "2:05".
    if (total >= 3600) {
        std::snprintf(text.data(), text.size(), "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                      total % 60);
    } else {
        std::snprintf(text.data(), text.size(), "%lld:%02lld", total / 60, total % 60);
    }
    return text.data();
}

} // namespace

std::string FormatProgressLine(int blocksDone, int blocksTotal, std::chrono::milliseconds elapsed,
                               TimeLeft timeLeft) {
    if (blocksTotal <= 0) {
        return {};
    }
    std::string line = "Block " + std::to_string(blocksDone) + " of " + std::to_string(blocksTotal);
    // Both values are divisors below, so zero must not get past this line.
    if (blocksDone <= 0 || elapsed.count() <= 0) {
        return line;
    }
    const long long bytes = static_cast<long long>(blocksDone) * BLOCK_SIZE;
    line += ", " + std::to_string(bytes * 1000 / elapsed.count()) + " bytes/s";
    if (timeLeft == TimeLeft::Shown && blocksDone < blocksTotal) {
        // Multiplying before dividing keeps the precision: 64 of 128 blocks in 1500 ms leave 1500
        // * 64 / 64 = 1500 ms, rounded up to "0:02".
        const auto left = elapsed * (blocksTotal - blocksDone) / blocksDone;
        line += ", " + FormatDuration(std::chrono::ceil<std::chrono::seconds>(left)) + " left";
    }
    return line;
}
