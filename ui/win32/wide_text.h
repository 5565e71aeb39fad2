// The boundary between the dialog's logic, which speaks UTF-8, and the Win32 API, which speaks
// UTF-16.
#pragma once

#include <string>
#include <string_view>

std::wstring WideOf(std::string_view utf8);
std::string Utf8Of(std::wstring_view wide);

// Line breaks as edit controls and the clipboard want them: every "\n" becomes "\r\n".
std::wstring WithCrLf(std::wstring_view text);
