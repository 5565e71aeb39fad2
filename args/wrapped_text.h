// Help texts are written as paragraphs: their line breaks need not fall where the output's do.
// These fill them to a width, as a manual page's text is filled.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace args {

// The lines of text filled to width: lines that follow each other make one paragraph, whose
// words are set anew; a line that starts with a space (a table, an example) is kept as written,
// and so is an empty line. A word longer than width stands on a line of its own.
std::vector<std::string> FilledLines(std::string_view text, std::size_t width);

} // namespace args
