// The boundary between this program's UTF-8 texts and the Win32 API's UTF-16 ones (Windows
// only): device descriptions, command-line arguments, window texts.
#pragma once

#include <string>
#include <string_view>

std::wstring WideOf(std::string_view utf8);
std::string Utf8Of(std::wstring_view wide);
