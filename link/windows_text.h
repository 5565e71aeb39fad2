// UTF-8 from the UTF-16 texts of the Win32 API (Windows only), for names the OS gives: device
// descriptions, command-line arguments.
#pragma once

#include <string>
#include <string_view>

std::string Utf8FromWide(std::wstring_view wide);
