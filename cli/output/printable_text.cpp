/*
 * Escapes a name in one pass from left to right, taking ASCII byte by byte and the rest by whole
 * UTF-8 sequences. PrintableName asks Utf8SequenceLength about each lead byte, and a result of 0
 * makes it escape that single byte and go on with the next.
 */
#include "cli/output/printable_text.h"

namespace {

constexpr std::string_view kHex = "0123456789abcdef";

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

void AppendHex(std::string& out, std::string_view prefix, unsigned char value) {
    out += prefix;
    out += kHex[value >> 4];
    out += kHex[value & 0xF];
}

// Appends the escape of an ASCII control character.
void AppendControl(std::string& out, unsigned char c) {
    switch (c) {
    case '\n':
        out += "\\n";
        break;
    case '\r':
        out += "\\r";
        break;
    case '\t':
        out += "\\t";
        break;
    case 0x1B:
        out += "\\e";
        break;
    default:
        AppendHex(out, "\\x", c);
    }
}

} // namespace

std::size_t Utf8SequenceLength(std::string_view text) {
    const auto byte = [&text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    // The first byte is read unchecked, so text must not be empty; the loop in PrintableName
    // guarantees that.
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    // Only the second byte has a range that depends on the lead: E0 80 80 fails because 80 is
    // below A0. Later bytes need only be continuations.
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
    // The size is tested first, so byte(1) is not read past the end.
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

std::string PrintableName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        const auto c = static_cast<unsigned char>(name[at]);
        if (c < 0x20 || c == 0x7F) {
            AppendControl(out, c);
            ++at;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++at;
        } else if (const std::size_t length = Utf8SequenceLength(name.substr(at)); length == 0) {
            AppendHex(out, "\\x", c);
            // One byte only, so that valid text after a broken lead survives: E2 28 becomes \xe2
            // followed by "(".
            ++at;
        } else if (c == 0xC2 && static_cast<unsigned char>(name[at + 1]) < 0xA0) {
            AppendHex(out, "\\u00", static_cast<unsigned char>(name[at + 1]));
            at += length;
        } else {
            out.append(name.substr(at, length));
            at += length;
        }
    }
    return out;
}
