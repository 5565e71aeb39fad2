/*
 * Parses one JSON object by recursive descent over a single cursor, m_at. ParseJsonObject calls
 * Object, which reads keys and string values with String and sends the rest through Value to
 * Object, Array, Number or Literal. A failure passes straight up as nullopt or false without
 * moving the cursor back, so a reader that has failed must not be used again.
 */
#include "json_object.h"

#include <cstdint>

namespace {

class JsonReader {
  public:
    // Only a view is kept, so the text must outlive the reader.
    explicit JsonReader(std::string_view text) : m_text(text) {}

    std::optional<std::map<std::string, std::string>> Object() {
        std::map<std::string, std::string> members;
        if (!Take('{')) {
            return std::nullopt;
        }
        if (Take('}')) {
            return members;
        }
        // After a comma the loop demands another key, so a trailing comma as in {"a":1,} is
        // refused.
        do {
            auto key = String();
            if (!key || !Take(':')) {
                return std::nullopt;
            }
            const std::size_t start = m_at;
            SkipSpace();
            auto value = Peek() == '"' ? String() : Value(start);
            if (!value) {
                return std::nullopt;
            }
            // A repeated key overwrites the earlier one: {"a":1,"a":2} gives "2".
            members[*key] = *value;
        } while (Take(','));
        if (!Take('}')) {
            return std::nullopt;
        }
        return members;
    }

    bool AtEnd() {
        SkipSpace();
        return m_at == m_text.size();
    }

  private:
    // The end of the text reads as NUL, which matches no token, so callers can look ahead without
    // a bounds check.
    char Peek() const { return m_at < m_text.size() ? m_text[m_at] : '\0'; }

    void SkipSpace() {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' ||
                                        m_text[m_at] == '\n' || m_text[m_at] == '\r')) {
            ++m_at;
        }
    }

    // Skips white space before the token, and leaves it skipped even when the token does not
    // match. Number and Digits use Peek instead, so a space inside a number ends it.
    bool Take(char c) {
        SkipSpace();
        if (Peek() != c) {
            return false;
        }
        ++m_at;
        return true;
    }

    // Any value but a string, as its text from start.
    std::optional<std::string> Value(std::size_t start) {
        const char c = Peek();
        bool valid = false;
        if (c == '{') {
            // The nested members are parsed only to check them; the map is dropped.
            valid = Object().has_value();
        } else if (c == '[') {
            valid = Array();
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            valid = Number();
        } else {
            valid = Literal("true") || Literal("false") || Literal("null");
        }
        if (!valid) {
            return std::nullopt;
        }
        return std::string(m_text.substr(start, m_at - start));
    }

    bool Array() {
        Take('[');
        if (Take(']')) {
            return true;
        }
        do {
            SkipSpace();
            const bool valid = Peek() == '"' ? String().has_value() : Value(m_at).has_value();
            if (!valid) {
                return false;
            }
        } while (Take(','));
        return Take(']');
    }

    bool Digits() {
        const std::size_t start = m_at;
        while (Peek() >= '0' && Peek() <= '9') {
            ++m_at;
        }
        return m_at > start;
    }

    bool Number() {
        if (Peek() == '-') {
            ++m_at;
        }
        // A leading zero stands alone: for 01 the number ends after the 0, and the caller then
        // fails on the 1 where it needs a comma or a closing bracket.
        if (Peek() == '0') {
            ++m_at;
        } else if (!Digits()) {
            return false;
        }
        if (Peek() == '.') {
            ++m_at;
            if (!Digits()) {
                return false;
            }
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++m_at;
            if (Peek() == '+' || Peek() == '-') {
                ++m_at;
            }
            return Digits();
        }
        return true;
    }

    // What follows the word is not looked at here: truex matches true, and the x then fails in the
    // caller.
    bool Literal(std::string_view word) {
        if (m_text.substr(m_at, word.size()) != word) {
            return false;
        }
        m_at += word.size();
        return true;
    }

    // The UTF-8 sequence at m_at, appended to out; false when it is not valid.
    bool Utf8(std::string& out) {
        const auto lead = static_cast<unsigned char>(Peek());
        // C0 and C1 could only start overlong forms, and F5 upwards only values beyond U+10FFFF,
        // so they count as no lead byte, like the continuation bytes 80 to BF.
        const std::size_t length = lead < 0x80                    ? 1
                                   : lead >= 0xC2 && lead <= 0xDF ? 2
                                   : lead >= 0xE0 && lead <= 0xEF ? 3
                                   : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                  : 0;
        if (length == 0 || m_at + length > m_text.size()) {
            return false;
        }
        // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. For C3 A9 that is 3, then 3 * 64 + 0x29 = 0xE9.
        std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(m_text[m_at + i]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // Smallest code point that needs each length, indexed by length. E0 80 AF decodes to 0x2F,
        // below 0x800, and is refused as overlong.
        constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        out.append(m_text.substr(m_at, length));
        m_at += length;
        return true;
    }

    std::optional<std::string> String() {
        if (!Take('"')) {
            return std::nullopt;
        }
        std::string value;
        while (Peek() != '"') {
            const char c = Peek();
            // Catches a string with no closing quote, as well as raw control characters, which
            // JSON allows only in escaped form.
            if (m_at >= m_text.size() || static_cast<unsigned char>(c) < 0x20) {
                return std::nullopt;
            }
            if (c != '\\') {
                if (!Utf8(value)) {
                    return std::nullopt;
                }
                // Utf8 has already moved the cursor past the whole sequence.
                continue;
            }
            ++m_at;
            const char escaped = Peek();
            // If the backslash was the last character, escaped is NUL and the cursor now lies one
            // past the end. The default case then fails, and no caller reads on.
            ++m_at;
            switch (escaped) {
            case '"':
            case '\\':
            case '/':
                value += escaped;
                break;
            case 'n':
                value += '\n';
                break;
            case 't':
                value += '\t';
                break;
            case 'r':
                value += '\r';
                break;
            case 'b':
                value += '\b';
                break;
            case 'f':
                value += '\f';
                break;
            case 'u':
                // Kept as written: the tests compare what the program's texts say, not these.
                if (m_at + 4 > m_text.size() ||
                    m_text.substr(m_at, 4).find_first_not_of("0123456789abcdefABCDEF") !=
                        std::string_view::npos) {
                    return std::nullopt;
                }
                value += "\\u";
                value.append(m_text.substr(m_at, 4));
                m_at += 4;
                break;
            default:
                return std::nullopt;
            }
        }
        ++m_at;
        return value;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

} // namespace

std::optional<std::map<std::string, std::string>> ParseJsonObject(std::string_view line) {
    JsonReader reader(line);
    auto members = reader.Object();
    // AtEnd allows white space after the object, such as a line end, but refuses a second value.
    if (!members || !reader.AtEnd()) {
        return std::nullopt;
    }
    return members;
}
