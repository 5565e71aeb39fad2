#include "cli/json_lines.h"

#include <array>
#include <cstdio>

namespace {

std::string JsonArray(const std::array<std::uint8_t, 3>& numbers) {
    return "[" + std::to_string(numbers[0]) + "," + std::to_string(numbers[1]) + "," +
           std::to_string(numbers[2]) + "]";
}

std::string TextEvent(std::string_view event, std::string_view text) {
    return R"({"event":")" + std::string(event) + R"(","text":)" + JsonString(text) + "}";
}

} // namespace

std::string JsonString(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\t':
            quoted += "\\t";
            break;
        case '\b':
            quoted += "\\b";
            break;
        case '\f':
            quoted += "\\f";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                std::array<char, 7> escaped{};
                std::snprintf(escaped.data(), escaped.size(), "\\u%04x",
                              static_cast<unsigned>(static_cast<unsigned char>(c)));
                quoted += escaped.data();
            } else {
                quoted += c;
            }
        }
    }
    return quoted + "\"";
}

std::string JsonStatusEvent(std::string_view text) {
    return TextEvent("status", text);
}

std::string JsonDetailEvent(std::string_view text) {
    return TextEvent("detail", text);
}

std::string JsonProgressEvent(int percent) {
    return R"({"event":"progress","percent":)" + std::to_string(percent) + "}";
}

std::string JsonVersionEvent(const VersionInfo& version) {
    return R"({"event":"version","sw":)" + JsonArray(version.sw) + R"(,"msgcat":)" +
           JsonArray(version.msgcat) + R"(,"os":)" + JsonArray(version.os) + "}";
}

std::string JsonErrorEvent(std::string_view text) {
    return TextEvent("error", text);
}
