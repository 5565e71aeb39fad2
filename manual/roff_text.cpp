/*
 * Walks the text once, remembering whether the next character opens a line, since only there '.'
 * and '\'' start a request.
 */
#include "manual/roff_text.h"

std::string RoffLines(std::string_view text) {
    std::string roff;
    bool lineStart = true;
    for (const char c : text) {
        if (lineStart && (c == '.' || c == '\'')) {
            roff += "\\&";
        }
        if (c == '\\') {
            roff += "\\e";
        } else if (c == '-') {
            roff += "\\-";
        } else {
            roff += c;
        }
        lineStart = c == '\n';
    }
    return roff;
}
