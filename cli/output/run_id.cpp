/*
 * Joins four random 32-bit words into one hex string on the first call and returns that same
 * string from then on.
 */
#include "cli/output/run_id.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <random>

namespace {

std::string MakeRunId() {
    std::random_device entropy;
    std::string id;
    for (int word = 0; word < 4; ++word) {
        // Eight digits and the closing null; zero padding keeps every word at eight.
        std::array<char, 9> hex{};
        std::snprintf(hex.data(), hex.size(), "%08x", static_cast<std::uint32_t>(entropy()));
        id += hex.data();
    }
    return id;
}

} // namespace

const std::string& RunId() {
    static const std::string kRunId = MakeRunId();
    return kRunId;
}
