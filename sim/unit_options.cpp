/*
 * Keeps the unit's running record: the counts grow with every call, while the lists hold only the
 * latest entries.
 */
#include "sim/unit_options.h"

#include <utility>

namespace {
// Appends item, dropping the oldest entries beyond limit.
template <typename T> void KeepLatest(std::vector<T>& kept, T item, std::size_t limit) {
    // With 32 kept and a limit of 32, one entry goes before the push. limit must be at least 1.
    if (kept.size() >= limit) {
        kept.erase(kept.begin(),
                   kept.begin() + static_cast<std::ptrdiff_t>(kept.size() - limit + 1));
    }
    kept.push_back(std::move(item));
}
} // namespace

void VirtualUnitReport::RecordFrame(std::span<const std::uint8_t> frame) {
    ++frameCount;
    KeepLatest(lastFrames, std::vector<std::uint8_t>(frame.begin(), frame.end()), kKeptFrames);
}

void VirtualUnitReport::RecordError(std::string text) {
    ++errorCount;
    KeepLatest(errors, std::move(text), kKeptErrors);
}
