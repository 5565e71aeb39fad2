// Names as plain output shows them: a port or file name comes from the user, a script or the
// file system, and may hold any byte. On stderr or stdout a line break in it would forge a line
// of its own and an escape sequence would reach the terminal, so such bytes are shown escaped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The length of the valid UTF-8 sequence that starts text, or 0 when it does not start with one:
// a stray continuation byte, a sequence cut short, an overlong form, a surrogate or a code point
// beyond U+10FFFF.
std::size_t Utf8SequenceLength(std::string_view text);

// name with every control character escaped: C0 and DEL as \n, \r, \t, \e or \xNN, C1 (U+0080 to
// U+009F, which terminals may take as controls too) as \u0085 and the like, and bytes that are
// not UTF-8 as \xNN. Everything else, backslashes included, stays as it is.
std::string PrintableName(std::string_view name);
