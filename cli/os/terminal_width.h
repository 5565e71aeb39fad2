// How many columns the terminal on stderr has, for progress displays that must not wrap: a
// wrapped line would throw off the cursor moves that redraw them in place. One file per OS.
#pragma once

#include <cstddef>
#include <optional>

// None when stderr is no terminal or its size cannot be read.
std::optional<std::size_t> StderrColumns();
