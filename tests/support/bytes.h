// Bytes as the tests write them: frames, answers, what crossed a line.
#pragma once

#include <cstdint>
#include <vector>

using Bytes = std::vector<std::uint8_t>;
