/*
 * Puts "\r" before each "\n", even one that already has it, so input must use bare "\n".
 */
#include "ui/logic/native_line_ends.h"

std::string WithNativeLineEnds(std::string_view text) {
    std::string native;
    native.reserve(text.size() + text.size() / 32);
    for (const char character : text) {
        if (character == '\n') {
            native += '\r';
        }
        native += character;
    }
    return native;
}
