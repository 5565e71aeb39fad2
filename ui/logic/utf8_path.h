// Paths to and from UTF-8, the encoding of every text the dialog's logic hands to a view or
// keeps in its settings.
#pragma once

#include <filesystem>
#include <string>

inline std::string PathToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

inline std::filesystem::path PathFromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}
