/*
 * Returns a plain copy, since "\n" is already the line end here.
 */
#include "ui/logic/native_line_ends.h"

std::string WithNativeLineEnds(std::string_view text) {
    return std::string(text);
}
