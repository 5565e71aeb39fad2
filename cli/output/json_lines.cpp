#include "cli/output/json_lines.h"

#include "cli/output/printable_text.h"

#include <charconv>
#include <optional>
#include <utility>

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD"; // U+FFFD in UTF-8

// Appends the escape sequence of c, an ASCII character that JSON does not take as it is.
void AppendEscaped(std::string& out, char c) {
    switch (c) {
    case '"':
        out += "\\\"";
        break;
    case '\\':
        out += "\\\\";
        break;
    case '\n':
        out += "\\n";
        break;
    case '\r':
        out += "\\r";
        break;
    case '\t':
        out += "\\t";
        break;
    case '\b':
        out += "\\b";
        break;
    case '\f':
        out += "\\f";
        break;
    default: {
        constexpr std::string_view kHex = "0123456789abcdef";
        const auto code = static_cast<unsigned char>(c);
        out += "\\u00";
        out += kHex[code >> 4];
        out += kHex[code & 0xF];
    }
    }
}

// The characters JSON takes as they are in a string: printable ASCII but the quote and the
// backslash. Bytes from 0x80 on are checked as UTF-8.
constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> plain{};
    for (std::size_t c = 0x20; c < 0x80; ++c) {
        plain[c] = c != '"' && c != '\\';
    }
    return plain;
}();

// Appends text as a JSON string literal. Runs of plain characters are copied whole: a session
// builds events for every block, and most of their text is plain.
void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t plainFrom = at;
        while (at < text.size() && kPlain[static_cast<unsigned char>(text[at])]) {
            ++at;
        }
        out.append(text.substr(plainFrom, at - plainFrom));
        if (at == text.size()) {
            break;
        }
        const char c = text[at];
        if (static_cast<unsigned char>(c) < 0x80) {
            AppendEscaped(out, c);
            ++at;
        } else if (const std::size_t length = Utf8SequenceLength(text.substr(at)); length > 0) {
            out.append(text.substr(at, length));
            at += length;
        } else {
            out += kReplacementCharacter;
            ++at;
        }
    }
    out += '"';
}

// Appends value in decimal, at least width digits.
void AppendDigits(std::string& out, unsigned value, std::size_t width) {
    std::array<char, 16> digits{};
    std::size_t first = digits.size();
    do {
        digits[--first] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0 || digits.size() - first < width);
    out.append(digits.data() + first, digits.size() - first);
}

// Appends the UTC time as "2024-05-01T12:00:00.123Z". Every block's events fall in the same
// second as many others: the date and the time of day are worked out once a second per thread.
void AppendUtcTimestamp(std::string& out, std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto sinceEpoch = floor<milliseconds>(time.time_since_epoch());
    const auto second = floor<seconds>(sinceEpoch);
    thread_local std::optional<seconds> cachedSecond;
    thread_local std::string cachedText; // up to the seconds' dot
    if (cachedSecond != second) {
        const auto day = floor<days>(second);
        const year_month_day date{sys_days(day)};
        const hh_mm_ss clock(second - day);
        cachedText.clear();
        AppendDigits(cachedText, static_cast<unsigned>(static_cast<int>(date.year())), 4);
        cachedText += '-';
        AppendDigits(cachedText, static_cast<unsigned>(date.month()), 2);
        cachedText += '-';
        AppendDigits(cachedText, static_cast<unsigned>(date.day()), 2);
        cachedText += 'T';
        AppendDigits(cachedText, static_cast<unsigned>(clock.hours().count()), 2);
        cachedText += ':';
        AppendDigits(cachedText, static_cast<unsigned>(clock.minutes().count()), 2);
        cachedText += ':';
        AppendDigits(cachedText, static_cast<unsigned>(clock.seconds().count()), 2);
        cachedText += '.';
        cachedSecond = second;
    }
    out += cachedText;
    AppendDigits(out, static_cast<unsigned>((sinceEpoch - second).count()), 3);
    out += 'Z';
}

} // namespace

std::string JsonString(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    AppendJsonString(quoted, text);
    return quoted;
}

std::string UtcTimestamp(std::chrono::system_clock::time_point time) {
    std::string text;
    AppendUtcTimestamp(text, time);
    return text;
}

JsonEventOrigin::JsonEventOrigin(std::string_view port, std::string_view run) {
    m_fields = ",\"port\":";
    AppendJsonString(m_fields, port);
    m_fields += ",\"run\":";
    AppendJsonString(m_fields, run);
}

JsonEvent::JsonEvent(std::string_view name, std::string_view port,
                     std::chrono::system_clock::time_point time, std::string_view run)
    : JsonEvent(name, JsonEventOrigin(port, run), time) {}

JsonEvent::JsonEvent(std::string_view name, const JsonEventOrigin& origin,
                     std::chrono::system_clock::time_point time) {
    // Room for the common fields and a status text, so that an event is built in one allocation.
    m_fields.reserve(kTypicalEventSize);
    m_fields += "{\"event\":";
    AppendJsonString(m_fields, name);
    m_fields += ",\"time\":\"";
    AppendUtcTimestamp(m_fields, time);
    m_fields += '"';
    m_fields += origin.m_fields;
}

JsonEvent& JsonEvent::Text(std::string_view key, std::string_view value) {
    Key(key);
    AppendJsonString(m_fields, value);
    return *this;
}

JsonEvent& JsonEvent::Number(std::string_view key, std::int64_t value) {
    Key(key);
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    m_fields.append(digits.data(), end);
    return *this;
}

JsonEvent& JsonEvent::Boolean(std::string_view key, bool value) {
    Key(key);
    m_fields += value ? "true" : "false";
    return *this;
}

JsonEvent& JsonEvent::Numbers(std::string_view key, const std::array<std::uint8_t, 3>& values) {
    Key(key);
    m_fields += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        m_fields += i == 0 ? "" : ",";
        AppendDigits(m_fields, values[i], 1);
    }
    m_fields += ']';
    return *this;
}

void JsonEvent::Key(std::string_view key) {
    m_fields += ",\"";
    m_fields += key;
    m_fields += "\":";
}

std::string JsonEvent::Line() const& {
    return m_fields + "}";
}

std::string JsonEvent::Line() && {
    m_fields += '}';
    return std::move(m_fields);
}
