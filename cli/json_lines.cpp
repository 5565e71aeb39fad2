#include "cli/json_lines.h"

#include <cstdio>

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD"; // U+FFFD in UTF-8

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence that starts text, or 0 when it does not start with one:
// a stray continuation byte, a sequence cut short, an overlong form, a surrogate or a code point
// beyond U+10FFFF.
std::size_t Utf8SequenceLength(std::string_view text) {
    const auto byte = [&text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char secondMin = 0x80;
    unsigned char secondMax = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        secondMin = lead == 0xE0 ? 0xA0 : 0x80; // overlong below U+0800
        secondMax = lead == 0xED ? 0x9F : 0xBF; // surrogates U+D800..U+DFFF
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        secondMin = lead == 0xF0 ? 0x90 : 0x80; // overlong below U+10000
        secondMax = lead == 0xF4 ? 0x8F : 0xBF; // beyond U+10FFFF
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < secondMin || byte(1) > secondMax) {
        return 0;
    }
    for (std::size_t at = 2; at < length; ++at) {
        if (!IsContinuation(byte(at))) {
            return 0;
        }
    }
    return length;
}

} // namespace

std::string JsonString(std::string_view text) {
    std::string quoted = "\"";
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (static_cast<unsigned char>(c) >= 0x80) {
            const std::size_t length = Utf8SequenceLength(text.substr(at));
            if (length == 0) {
                quoted += kReplacementCharacter;
            } else {
                quoted += text.substr(at, length);
                at += length - 1;
            }
            continue;
        }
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

std::string UtcTimestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto sinceEpoch = floor<milliseconds>(time.time_since_epoch());
    const auto day = floor<days>(sinceEpoch);
    const year_month_day date{sys_days(day)};
    const hh_mm_ss clock(sinceEpoch - day);
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()),
                  static_cast<int>(clock.subseconds().count()));
    return text.data();
}

JsonEvent::JsonEvent(std::string_view name, std::string_view port,
                     std::chrono::system_clock::time_point time, std::string_view run) {
    Text("event", name);
    Text("time", UtcTimestamp(time));
    Text("port", port);
    Text("run", run);
}

JsonEvent& JsonEvent::Text(std::string_view key, std::string_view value) {
    return Field(key, JsonString(value));
}

JsonEvent& JsonEvent::Number(std::string_view key, std::int64_t value) {
    return Field(key, std::to_string(value));
}

JsonEvent& JsonEvent::Boolean(std::string_view key, bool value) {
    return Field(key, value ? "true" : "false");
}

JsonEvent& JsonEvent::Numbers(std::string_view key, const std::array<std::uint8_t, 3>& values) {
    return Field(key, "[" + std::to_string(values[0]) + "," + std::to_string(values[1]) + "," +
                          std::to_string(values[2]) + "]");
}

JsonEvent& JsonEvent::Field(std::string_view key, std::string_view json) {
    m_fields += m_fields.empty() ? "{" : ",";
    m_fields += JsonString(key);
    m_fields += ':';
    m_fields += json;
    return *this;
}

std::string JsonEvent::Line() const {
    return m_fields + "}";
}
