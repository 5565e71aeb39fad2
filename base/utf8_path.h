// Paths to and from UTF-8, the encoding of every text the programs print, take as arguments or
// keep in settings. On Windows a path's own narrow form is the ANSI code page, which cannot hold
// every name (fw-日本.bin in a Western one): paths are made and shown through these instead.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

inline std::string PathToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

inline std::filesystem::path PathFromUtf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}
