#include "sim/sim_arguments.h"

#include "args/option_table.h"
#include "args/wrapped_text.h"
#include "sim/unit_answer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace {
using SimOption = args::Option<SimArguments>;
using args::Given;
using args::RefuseUnless;

// Taking the field as a template argument gives each switch a plain function of its own to put in
// the table. The empty string it returns means there is no error.
template <bool VirtualUnitOptions::*Field> std::string SetSwitch(SimArguments& a, const Given&) {
    a.unit.*Field = true;
    return {};
}

// Decimal, or hexadecimal with a 0x prefix.
std::optional<unsigned long> ParseNumber(std::string_view text, unsigned long largest) {
    int base = 10;
    // The prefix chooses the base and is cut off because from_chars does not accept it. A leading
    // zero has no meaning, so 010 is ten.
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // from_chars stops without an error at the first character that does not fit, so the end check
    // is what refuses 12x. A bare 0x is empty by now, and a sign is refused because value is
    // unsigned. A number too large for unsigned long arrives as an error, so the comparison with
    // largest only judges numbers that were really read.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
        value > largest) {
        return std::nullopt;
    }
    return value;
}

// Writes field only when the text is accepted. The cast checks nothing, so largest must fit into
// T.
template <typename T> bool SetNumber(std::string_view text, T& field, unsigned long largest) {
    const auto value = ParseNumber(text, largest);
    if (value) {
        field = static_cast<T>(*value);
    }
    return value.has_value();
}

// The limit is T's own maximum: for a 16-bit block number 65535 passes and 65536 is refused. Bad
// text leaves field as it was.
template <typename T> bool SetOptionalNumber(std::string_view text, std::optional<T>& field) {
    T value{};
    if (!SetNumber(text, value, std::numeric_limits<T>::max())) {
        return false;
    }
    field = value;
    return true;
}

// Lengths above the largest frame are refused here, since ComposeAnswer would cap them without a
// word.
bool SetLength(std::string_view text, int& field) {
    return SetNumber(text, field, kMaxFrameLength);
}

bool SetByte(std::string_view text, std::uint8_t& field) {
    return SetNumber(text, field, 0xFF);
}

bool SetMilliseconds(std::string_view text, std::chrono::milliseconds& field) {
    long long milliseconds = 0;
    // One hour at most: 3600000 is accepted, 3600001 is not.
    if (!SetNumber(text, milliseconds, 3'600'000)) {
        return false;
    }
    field = std::chrono::milliseconds(milliseconds);
    return true;
}

// "open", "exit", "identification" or "block:N".
bool SetRefusedRequest(std::string_view text, VirtualUnitOptions& unit) {
    constexpr std::string_view kBlockPrefix = "block:";
    if (text.starts_with(kBlockPrefix)) {
        // Set before the number is checked, so block:x returns false with refuse already changed.
        // There is one refuse field, so the unit refuses one kind of request at a time.
        unit.refuse = RefusedRequest::Block;
        // Both notations work, so block:0x10 means block 16; block: with nothing behind it is
        // refused.
        return SetNumber(text.substr(kBlockPrefix.size()), unit.refusedBlock, 0xFFFF);
    }
    constexpr std::array<std::pair<std::string_view, RefusedRequest>, 3> kNamed = {{
        {"open", RefusedRequest::OpenSession},
        {"exit", RefusedRequest::TransferExit},
        {"identification", RefusedRequest::Identification},
    }};
    // The match is exact, so neither Open nor an empty text is found, and refuse then keeps its
    // value.
    const auto* found =
        std::ranges::find(kNamed, text, &std::pair<std::string_view, RefusedRequest>::first);
    if (found == kNamed.end()) {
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
        // The first eight numbers need a dot behind them and the ninth must have none, so 1.2.3
        // fails at its third number and a list of ten fails at its ninth. Without a dot, substr
        // takes all that is left. Numbers stored before a failure stay in version.
        if ((dot == std::string_view::npos) != last || !SetByte(text.substr(0, dot), version[i])) {
            return false;
        }
        // Steps over the number and its dot. The last number has no dot, and npos + 1 would wrap
        // to 0 and remove nothing.
        text.remove_prefix(last ? text.size() : dot + 1);
    }
    return true;
}

// Pairs of hex digits; spaces between them are allowed.
bool SetHexBytes(std::string_view text, std::vector<std::uint8_t>& bytes) {
    // Starts from empty, so the text replaces earlier bytes instead of adding to them.
    bytes.clear();
    std::string digits;
    for (char c : text) {
        if (c != ' ') {
            digits += c;
        }
    }
    // Text without digits is refused, which lets ParseSimArguments read an empty extraBytes as an
    // option that was not given.
    if (digits.empty() || digits.size() % 2 != 0) {
        return false;
    }
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        std::uint8_t byte = 0;
        const char* pair = digits.data() + i;
        const auto [end, error] = std::from_chars(pair, pair + 2, byte, 16);
        // Both digits must be used up: in 5G from_chars reads the 5 and reports no error, and only
        // the end check refuses the pair.
        if (error != std::errc{} || end != pair + 2) {
            return false;
        }
        bytes.push_back(byte);
    }
    return true;
}

// The help of every option starts in this column.
constexpr std::size_t kHelpColumn = 36;

constexpr std::array kOptions = {
    SimOption{{"--silent", "", "", "never answer anything"},
              SetSwitch<&VirtualUnitOptions::silent>},
    SimOption{{"--open-answer-length", "", "N", "send only N bytes of the open-session answer"},
              [](SimArguments& a, const Given& g) {
                  return RefuseUnless(SetLength(g.value, a.unit.openAnswerLength), g);
              }},
    SimOption{
        {"--wrong-open-answer", "", "", "answer the open-session request with a bad checksum"},
        SetSwitch<&VirtualUnitOptions::wrongOpenAnswer>},
    SimOption{
        {"--ignore-open-requests", "", "N", "leave the first N open-session requests unanswered"},
        [](SimArguments& a, const Given& g) {
            return RefuseUnless(SetNumber(g.value, a.unit.ignoreOpenRequests, 1000), g);
        }},
    SimOption{{"--ack-delay-ms", "", "N", "wait N ms before each block answer"},
              [](SimArguments& a, const Given& g) {
                  return RefuseUnless(SetMilliseconds(g.value, a.unit.ackDelay), g);
              }},
    SimOption{{"--reject-block", "", "B", "answer block number B with the reject code"},
              [](SimArguments& a, const Given& g) {
                  return RefuseUnless(SetOptionalNumber(g.value, a.unit.rejectBlock), g);
              }},
    SimOption{{"--reject-code", "", "C", "answer code of the rejection (default 0x7F)"},
              [](SimArguments& a, const Given& g) {
                  return RefuseUnless(SetByte(g.value, a.unit.rejectCode), g);
              }},
    SimOption{{"--exit-code", "", "C", "answer code of the transfer-exit answer (default 0x77)"},
              [](SimArguments& a, const Given& g) {
                  return RefuseUnless(SetByte(g.value, a.unit.exitAnswerCode), g);
              }},
    SimOption{{"--exit-length", "", "N", "bytes of the transfer-exit answer (default 5, 0: none)"},
              [](SimArguments& a, const Given& g) {
                  return RefuseUnless(SetLength(g.value, a.unit.exitAnswerLength), g);
              }},
    SimOption{{"--identification-code", "", "C",
               "answer code of the identification answer (default 0x5A)"},
              [](SimArguments& a, const Given& g) {
                  return RefuseUnless(SetByte(g.value, a.unit.identificationAnswerCode), g);
              }},
    SimOption{
        {"--identification-length", "", "N", "bytes of the identification answer (default 15)"},
        [](SimArguments& a, const Given& g) {
            return RefuseUnless(SetLength(g.value, a.unit.identificationAnswerLength), g);
        }},
    SimOption{{"--unit-version", "", "a.b.c.d.e.f.g.h.i",
               "the unit's version: bytes 5 to 13 of its identification answer"},
              [](SimArguments& a, const Given& g) {
                  return RefuseUnless(SetVersion(g.value, a.unit.versionBytes), g);
              }},
    SimOption{{"--vanish-after-block", "", "B", "close the line when block number B arrives"},
              [](SimArguments& a, const Given& g) {
                  return RefuseUnless(SetOptionalNumber(g.value, a.unit.vanishAfterBlock), g);
              }},
    SimOption{{"--pace", "", "", "take the wire time of the line (8N1) for every byte"},
              SetSwitch<&VirtualUnitOptions::paceAtLineRate>},
    SimOption{{"--stray", "", "HEXBYTES", "send these bytes before anyone opens the line"},
              [](SimArguments& a, const Given& g) {
                  return RefuseUnless(SetHexBytes(g.value, a.unit.strayBytes), g);
              }},
    SimOption{{"--echo", "", "", "send every byte received back first, as a single-wire line does"},
              SetSwitch<&VirtualUnitOptions::echoRequests>},
    SimOption{
        {"--extra-after-block", "", "B", "send the --extra-bytes right behind block B's answer"},
        [](SimArguments& a, const Given& g) {
            return RefuseUnless(SetOptionalNumber(g.value, a.unit.extraAfterBlock), g);
        }},
    SimOption{{"--extra-bytes", "", "HEXBYTES", "the bytes --extra-after-block sends"},
              [](SimArguments& a, const Given& g) {
                  return RefuseUnless(SetHexBytes(g.value, a.unit.extraBytes), g);
              }},
    SimOption{{"--extra-delay", "", "MS",
               "send the --extra-bytes MS after the answer, in a write of their own"},
              [](SimArguments& a, const Given& g) {
                  return RefuseUnless(SetMilliseconds(g.value, a.unit.extraDelay), g);
              }},
    SimOption{
        {"--split-ack-after", "", "N", "send block answers as N bytes, a pause, then the rest"},
        [](SimArguments& a, const Given& g) {
            return RefuseUnless(SetLength(g.value, a.unit.splitAckAfter), g);
        }},
    SimOption{{"--split-ack-gap-ms", "", "N", "the pause inside a split block answer, in ms"},
              [](SimArguments& a, const Given& g) {
                  return RefuseUnless(SetMilliseconds(g.value, a.unit.splitAckGap), g);
              }},
    SimOption{
        {"--split-ack-block", "", "B", "split only block B's answer (default: every block's)"},
        [](SimArguments& a, const Given& g) {
            return RefuseUnless(SetOptionalNumber(g.value, a.unit.splitAckBlock), g);
        }},
    SimOption{{"--refuse", "", "REQUEST",
               "refuse open, exit, identification or block:N (negative answer)"},
              [](SimArguments& a, const Given& g) {
                  return RefuseUnless(SetRefusedRequest(g.value, a.unit), g);
              }},
    SimOption{{"--refusal-reason", "", "C", "reason code of the negative answer (default 0x22)"},
              [](SimArguments& a, const Given& g) {
                  return RefuseUnless(SetByte(g.value, a.unit.refusalReason), g);
              }},
    SimOption{
        {"--pending-block", "", "B", "ask for more time (reason 0x78) before answering block B"},
        [](SimArguments& a, const Given& g) {
            return RefuseUnless(SetOptionalNumber(g.value, a.unit.pendingBlock), g);
        }},
    SimOption{{"--pending-exit", "", "", "ask for more time before answering the transfer exit"},
              SetSwitch<&VirtualUnitOptions::pendingExit>},
    SimOption{{"--pending-ms", "", "N", "how long the unit takes after asking (default 1500)"},
              [](SimArguments& a, const Given& g) {
                  return RefuseUnless(SetMilliseconds(g.value, a.unit.pendingFor), g);
              }},
    SimOption{{"--pending-times", "", "N", "ask for more time N times, each --pending-ms apart"},
              [](SimArguments& a, const Given& g) {
                  return RefuseUnless(SetNumber(g.value, a.unit.pendingTimes, 1000000), g);
              }},
    SimOption{{"--block-answer", "", "HEX", "send these bytes as every block acknowledgement"},
              [](SimArguments& a, const Given& g) {
                  return RefuseUnless(SetHexBytes(g.value, a.unit.blockAnswerBytes), g);
              }},
    SimOption{{"--exit-answer", "", "HEX", "send these bytes as the transfer-exit answer"},
              [](SimArguments& a, const Given& g) {
                  return RefuseUnless(SetHexBytes(g.value, a.unit.exitAnswerBytes), g);
              }},
    SimOption{
        {"--identification-answer", "", "HEX", "send these bytes as the identification answer"},
        [](SimArguments& a, const Given& g) {
            return RefuseUnless(SetHexBytes(g.value, a.unit.identificationAnswerBytes), g);
        }},
    SimOption{{"--save", "", "FILE", "write the received image to FILE on exit"},
              [](SimArguments& a, const Given& g) {
                  a.savePath = std::filesystem::path(g.value);
                  return std::string();
              }},
    SimOption{{"--help", "", "", "show this text"},
              [](SimArguments& a, const Given&) {
                  a.helpAsked = true;
                  return std::string();
              },
              true},
    SimOption{{"--version", "", "",
               "show this program's name and version (--unit-version sets the "
               "unit's)"},
              [](SimArguments& a, const Given&) {
                  a.versionAsked = true;
                  return std::string();
              },
              true},
};
} // namespace

std::variant<SimArguments, ArgumentError>
ParseSimArguments(std::span<const std::string_view> arguments) {
    SimArguments parsed;
    const args::Reading reading =
        args::ReadArguments(std::span<const SimOption>(kOptions), arguments, parsed);
    if (!reading.error.empty()) {
        return ArgumentError{reading.error};
    }
    // Returns before the operand and pairing checks, so these cannot turn an ended reading into an
    // error.
    if (reading.ended) {
        return parsed;
    }
    if (!reading.operands.empty()) {
        return ArgumentError{"unexpected argument '" + std::string(reading.operands.front()) + "'"};
    }
    // Options that only say how another one acts would otherwise be dropped without a word.
    const VirtualUnitOptions& unit = parsed.unit;
    // True when just one of the two was given: a block without bytes compares true with false.
    // With both or neither the sides are equal.
    if (unit.extraAfterBlock.has_value() != !unit.extraBytes.empty()) {
        return ArgumentError{"--extra-after-block and --extra-bytes go together"};
    }
    // A gap of 0 is the same as the default, so --split-ack-gap-ms 0 on its own passes.
    if (unit.splitAckAfter == 0 && (unit.splitAckBlock || unit.splitAckGap.count() > 0)) {
        return ArgumentError{"--split-ack-gap-ms and --split-ack-block need --split-ack-after"};
    }
    return parsed;
}

// The span stays valid for the whole run, because kOptions has static storage.
std::span<const args::Option<SimArguments>> SimOptionTable() {
    return kOptions;
}

std::string_view SimDescription() {
    return "Serves a virtual VELTOR unit on a pseudo-terminal until SIGINT or SIGTERM; the first\n"
           "line of output is the device path, to give veltor-update --port. The options make\n"
           "the unit misbehave in the ways a real one or its line can, to try the updater on\n"
           "them.";
}

std::string SimUsage() {
    std::string usage = "usage: veltor-sim [options]\n";
    for (const std::string& line : args::FilledLines(SimDescription(), args::kHelpWidth)) {
        usage += line + "\n";
    }
    return usage + args::HelpLines(std::span<const SimOption>(kOptions), kHelpColumn);
}
