// libFuzzer target for the Telnet decoder: any stream a serial server may send. Built only where
// the compiler has libFuzzer (make fuzz).
#include "telnet_oracle.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (const auto violation = TelnetDecoderViolation({data, size})) {
        std::fprintf(stderr, "telnet decoder: %s\n", violation->c_str());
        std::abort();
    }
    return 0;
}
