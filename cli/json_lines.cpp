#include "cli/json_lines.h"

#include <cstdio>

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
                     std::chrono::system_clock::time_point time) {
    Text("event", name);
    Text("time", UtcTimestamp(time));
    Text("port", port);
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
