// Texts as the Win32 controls want them: UTF-16 (the conversions live with the link's Windows
// code, which needs them too) and CR LF line breaks.
#pragma once

#include "link/windows_text.h"

#include <string>
#include <string_view>

// Line breaks as edit controls and the clipboard want them: every "\n" becomes "\r\n".
std::wstring WithCrLf(std::wstring_view text);
