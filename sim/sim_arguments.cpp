#include "sim/sim_arguments.h"

#include "sim/unit_answer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace {
using Setter = bool (*)(std::string_view value, SimArguments& arguments);

struct OptionSpec {
    std::string_view name;
    std::string_view valueName; // empty: a switch without a value
    std::string_view help;
    Setter apply;
};

// Decimal, or hexadecimal with a 0x prefix.
std::optional<unsigned long> ParseNumber(std::string_view text, unsigned long largest) {
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
        value > largest) {
        return std::nullopt;
    }
    return value;
}

template <typename T> bool SetNumber(std::string_view text, T& field, unsigned long largest) {
    const auto value = ParseNumber(text, largest);
    if (value) {
        field = static_cast<T>(*value);
    }
    return value.has_value();
}

template <typename T> bool SetOptionalNumber(std::string_view text, std::optional<T>& field) {
    T value{};
    if (!SetNumber(text, value, std::numeric_limits<T>::max())) {
        return false;
    }
    field = value;
    return true;
}

bool SetLength(std::string_view text, int& field) {
    return SetNumber(text, field, MAX_FRAME_LENGTH);
}

bool SetByte(std::string_view text, std::uint8_t& field) {
    return SetNumber(text, field, 0xFF);
}

bool SetMilliseconds(std::string_view text, std::chrono::milliseconds& field) {
    long long milliseconds = 0;
    if (!SetNumber(text, milliseconds, 3'600'000)) {
        return false;
    }
    field = std::chrono::milliseconds(milliseconds);
    return true;
}

// "open", "exit", "identification" or "block:N".
bool SetRefusedRequest(std::string_view text, VirtualUnitOptions& unit) {
    constexpr std::string_view BLOCK_PREFIX = "block:";
    if (text.starts_with(BLOCK_PREFIX)) {
        unit.refuse = RefusedRequest::Block;
        return SetNumber(text.substr(BLOCK_PREFIX.size()), unit.refusedBlock, 0xFFFF);
    }
    constexpr std::array<std::pair<std::string_view, RefusedRequest>, 3> NAMED = {{
        {"open", RefusedRequest::OpenSession},
        {"exit", RefusedRequest::TransferExit},
        {"identification", RefusedRequest::Identification},
    }};
    const auto* found =
        std::ranges::find(NAMED, text, &std::pair<std::string_view, RefusedRequest>::first);
    if (found == NAMED.end()) {
        return false;
    }
    unit.refuse = found->second;
    return true;
}

// Nine decimal numbers separated by dots.
bool SetVersion(std::string_view text, std::array<std::uint8_t, 9>& version) {
    for (std::size_t i = 0; i < version.size(); ++i) {
        const std::size_t dot = text.find('.');
        const bool last = i + 1 == version.size();
        if ((dot == std::string_view::npos) != last || !SetByte(text.substr(0, dot), version[i])) {
            return false;
        }
        text.remove_prefix(last ? text.size() : dot + 1);
    }
    return true;
}

// Pairs of hex digits; spaces between them are allowed.
bool SetHexBytes(std::string_view text, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    std::string digits;
    for (char c : text) {
        if (c != ' ') {
            digits += c;
        }
    }
    if (digits.empty() || digits.size() % 2 != 0) {
        return false;
    }
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        std::uint8_t byte = 0;
        const char* pair = digits.data() + i;
        const auto [end, error] = std::from_chars(pair, pair + 2, byte, 16);
        if (error != std::errc{} || end != pair + 2) {
            return false;
        }
        bytes.push_back(byte);
    }
    return true;
}

constexpr std::array OPTIONS = {
    OptionSpec{"--silent", "", "never answer anything",
               [](std::string_view, SimArguments& a) {
                   a.unit.silent = true;
                   return true;
               }},
    OptionSpec{
        "--open-answer-length", "N", "send only N bytes of the open-session answer",
        [](std::string_view v, SimArguments& a) { return SetLength(v, a.unit.openAnswerLength); }},
    OptionSpec{"--wrong-open-answer", "", "answer the open-session request with a bad checksum",
               [](std::string_view, SimArguments& a) {
                   a.unit.wrongOpenAnswer = true;
                   return true;
               }},
    OptionSpec{"--ignore-open-requests", "N", "leave the first N open-session requests unanswered",
               [](std::string_view v, SimArguments& a) {
                   return SetNumber(v, a.unit.ignoreOpenRequests, 1000);
               }},
    OptionSpec{
        "--ack-delay-ms", "N", "wait N ms before each block answer",
        [](std::string_view v, SimArguments& a) { return SetMilliseconds(v, a.unit.ackDelay); }},
    OptionSpec{"--reject-block", "B", "answer block number B with the reject code",
               [](std::string_view v, SimArguments& a) {
                   return SetOptionalNumber(v, a.unit.rejectBlock);
               }},
    OptionSpec{"--reject-code", "C", "answer code of the rejection (default 0x7F)",
               [](std::string_view v, SimArguments& a) { return SetByte(v, a.unit.rejectCode); }},
    OptionSpec{
        "--exit-code", "C", "answer code of the transfer-exit answer (default 0x77)",
        [](std::string_view v, SimArguments& a) { return SetByte(v, a.unit.exitAnswerCode); }},
    OptionSpec{
        "--exit-length", "N", "bytes of the transfer-exit answer (default 5, 0: none)",
        [](std::string_view v, SimArguments& a) { return SetLength(v, a.unit.exitAnswerLength); }},
    OptionSpec{"--identification-code", "C",
               "answer code of the identification answer (default 0x5A)",
               [](std::string_view v, SimArguments& a) {
                   return SetByte(v, a.unit.identificationAnswerCode);
               }},
    OptionSpec{"--identification-length", "N", "bytes of the identification answer (default 15)",
               [](std::string_view v, SimArguments& a) {
                   return SetLength(v, a.unit.identificationAnswerLength);
               }},
    OptionSpec{
        "--version", "a.b.c.d.e.f.g.h.i", "version bytes 5 to 13 of the identification",
        [](std::string_view v, SimArguments& a) { return SetVersion(v, a.unit.versionBytes); }},
    OptionSpec{"--vanish-after-block", "B", "close the line when block number B arrives",
               [](std::string_view v, SimArguments& a) {
                   return SetOptionalNumber(v, a.unit.vanishAfterBlock);
               }},
    OptionSpec{"--pace", "", "take the wire time of the line (8N1) for every byte",
               [](std::string_view, SimArguments& a) {
                   a.unit.paceAtLineRate = true;
                   return true;
               }},
    OptionSpec{
        "--stray", "HEXBYTES", "send these bytes before anyone opens the line",
        [](std::string_view v, SimArguments& a) { return SetHexBytes(v, a.unit.strayBytes); }},
    OptionSpec{"--echo", "", "send every byte received back first, as a single-wire line does",
               [](std::string_view, SimArguments& a) {
                   a.unit.echoRequests = true;
                   return true;
               }},
    OptionSpec{"--extra-after-block", "B", "send the --extra-bytes right behind block B's answer",
               [](std::string_view v, SimArguments& a) {
                   return SetOptionalNumber(v, a.unit.extraAfterBlock);
               }},
    OptionSpec{
        "--extra-bytes", "HEXBYTES", "the bytes --extra-after-block sends",
        [](std::string_view v, SimArguments& a) { return SetHexBytes(v, a.unit.extraBytes); }},
    OptionSpec{
        "--split-ack-after", "N", "send block answers as N bytes, a pause, then the rest",
        [](std::string_view v, SimArguments& a) { return SetLength(v, a.unit.splitAckAfter); }},
    OptionSpec{
        "--split-ack-gap-ms", "N", "the pause inside a split block answer, in ms",
        [](std::string_view v, SimArguments& a) { return SetMilliseconds(v, a.unit.splitAckGap); }},
    OptionSpec{"--split-ack-block", "B", "split only block B's answer (default: every block's)",
               [](std::string_view v, SimArguments& a) {
                   return SetOptionalNumber(v, a.unit.splitAckBlock);
               }},
    OptionSpec{"--refuse", "REQUEST",
               "refuse open, exit, identification or block:N (negative answer)",
               [](std::string_view v, SimArguments& a) { return SetRefusedRequest(v, a.unit); }},
    OptionSpec{
        "--refusal-reason", "C", "reason code of the negative answer (default 0x22)",
        [](std::string_view v, SimArguments& a) { return SetByte(v, a.unit.refusalReason); }},
    OptionSpec{"--save", "FILE", "write the received image to FILE on exit",
               [](std::string_view v, SimArguments& a) {
                   a.savePath = std::filesystem::path(v);
                   return !v.empty();
               }},
    OptionSpec{"--help", "", "show this text",
               [](std::string_view, SimArguments& a) {
                   a.helpAsked = true;
                   return true;
               }},
};
} // namespace

std::variant<SimArguments, ArgumentError>
ParseSimArguments(std::span<const std::string_view> arguments) {
    SimArguments parsed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view name = arguments[i];
        const auto* option = std::ranges::find(OPTIONS, name, &OptionSpec::name);
        if (option == OPTIONS.end()) {
            return ArgumentError{"unknown option " + std::string(name)};
        }
        std::string_view value;
        if (!option->valueName.empty()) {
            if (++i == arguments.size()) {
                return ArgumentError{std::string(name) + " needs a value"};
            }
            value = arguments[i];
        }
        if (!option->apply(value, parsed)) {
            return ArgumentError{"bad value for " + std::string(name) + ": " + std::string(value)};
        }
    }
    // Options that only say how another one acts would otherwise be dropped without a word.
    const VirtualUnitOptions& unit = parsed.unit;
    if (unit.extraAfterBlock.has_value() != !unit.extraBytes.empty()) {
        return ArgumentError{"--extra-after-block and --extra-bytes go together"};
    }
    if (unit.splitAckAfter == 0 && (unit.splitAckBlock || unit.splitAckGap.count() > 0)) {
        return ArgumentError{"--split-ack-gap-ms and --split-ack-block need --split-ack-after"};
    }
    return parsed;
}

std::string SimUsage() {
    std::string text = "usage: veltor-sim [options]\n"
                       "Serves a virtual unit on a pseudo-terminal until SIGINT or SIGTERM; the "
                       "first line of output is the device path.\n";
    for (const OptionSpec& option : OPTIONS) {
        std::string left = "  " + std::string(option.name);
        if (!option.valueName.empty()) {
            left += " " + std::string(option.valueName);
        }
        left.resize(std::max<std::size_t>(left.size() + 1, 36), ' ');
        text += left + std::string(option.help) + "\n";
    }
    return text;
}
