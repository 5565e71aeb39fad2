/*
 * Copies the text in one pass, adding a CR before each LF that does not already follow one.
 */
#include "ui/win32/wide_text.h"

std::wstring WithCrLf(std::wstring_view text) {
    std::wstring result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) {
            result += L'\r';
        }
        result += text[i];
    }
    return result;
}
