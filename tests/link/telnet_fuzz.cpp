// libFuzzer target for the Telnet decoder: any stream a serial server may send. Built only where
// the compiler has libFuzzer (make fuzz).
#include "telnet_oracle.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The stream is the input after its first two bytes, with its last bytes repeated at its end:
// the first byte says how often (in steps of 8), the second how many of them (1 to 8). A long
// run of one command, as a hostile server sends for ever, is so within the fuzzer's reach.
std::vector<std::uint8_t> Stream(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return {data, data + size};
    }
    std::vector<std::uint8_t> stream(data + 2, data + size);
    const std::size_t tail = std::min<std::size_t>(data[1] % 8u + 1, stream.size());
    const std::size_t repeats = std::size_t{data[0]} * 8;
    const std::vector<std::uint8_t> last(stream.end() - static_cast<std::ptrdiff_t>(tail),
                                         stream.end());
    for (std::size_t i = 0; i < repeats && tail > 0; ++i) {
        stream.insert(stream.end(), last.begin(), last.end());
    }
    return stream;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (const auto violation = TelnetDecoderViolation(Stream(data, size))) {
        std::fprintf(stderr, "telnet decoder: %s\n", violation->c_str());
        std::abort();
    }
    return 0;
}
