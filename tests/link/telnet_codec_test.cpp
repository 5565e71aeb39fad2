/*
 * Checks the Telnet decoder and the functions that encode for it. The decoder tests feed byte
 * streams to a TelnetDecoder, whose callbacks an EventLog turns into text lines that are compared
 * with the expected ones. A table runs each stream whole and then one byte at a time, so state
 * kept between calls is tested too. Further tests push subnegotiations to and past the size cap
 * and run a repeatable set of streams through TelnetDecoderViolation. The encoders are compared
 * directly with the bytes they must give.
 */
#include "link/telnet_codec.h"
#include "support/bytes.h"
#include "telnet_oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

namespace {

using telnet::kDo;
using telnet::kIac;
using telnet::kSb;
using telnet::kSe;
using telnet::kWill;

// Writes what the decoder reports as one line each; data runs that follow each other merge, so
// that the log does not depend on how the stream was cut.
class EventLog final : public TelnetReceiver {
  public:
    std::vector<std::string> lines;

    void OnData(std::span<const std::uint8_t> data) override {
        // No other kind of line begins with "data", so this prefix is enough to tell that the last
        // event was data. Feeding 01 and then FF gives "data 01 FF", just as one call with both
        // bytes does.
        if (lines.empty() || !lines.back().starts_with("data")) {
            lines.emplace_back("data");
        }
        lines.back() += Hex(data);
    }
    void OnNegotiation(std::uint8_t verb, std::uint8_t option) override {
        lines.push_back("verb " + std::to_string(verb) + " option " + std::to_string(option));
    }
    void OnSubnegotiation(std::uint8_t option, std::span<const std::uint8_t> payload) override {
        lines.push_back("sb " + std::to_string(option) + ":" + Hex(payload));
    }

  private:
    static std::string Hex(std::span<const std::uint8_t> bytes) {
        std::string text;
        for (const std::uint8_t byte : bytes) {
            // Exactly a space, two hex digits and the terminating null; a longer format needs a
            // larger buffer.
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02X", byte);
            text += hex;
        }
        return text;
    }
};

struct DecodeCase {
    const char* name;
    Bytes stream;
    std::vector<std::string> events;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name where it would
// otherwise dump the whole structure.
void PrintTo(const DecodeCase& decodeCase, std::ostream* out) {
    *out << decodeCase.name;
}

class TelnetDecoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(TelnetDecoding, GivesTheSameEventsWholeAndByteByByte) {
    const DecodeCase& c = GetParam();
    TelnetDecoder whole;
    EventLog wholeLog;
    whole.Feed(c.stream, wholeLog);
    EXPECT_EQ(wholeLog.lines, c.events);

    TelnetDecoder pieces;
    EventLog piecesLog;
    for (const std::uint8_t byte : c.stream) {
        // One byte per call cuts every command and every doubled IAC in two, so the decoder must
        // remember between calls that an IAC is pending.
        pieces.Feed(std::span(&byte, 1), piecesLog);
    }
    EXPECT_EQ(piecesLog.lines, c.events);
}

// Verbs and options are logged in decimal, data and payloads in hex, so payload byte 101 reads as
// 65. In the last case IAC 241 and IAC 249 report nothing, and the data on both sides of the first
// join into "data 10 11".
INSTANTIATE_TEST_SUITE_P(
    Streams, TelnetDecoding,
    testing::Values(
        DecodeCase{"DoubledIacIsOneDataByte", {0x01, kIac, kIac, 0x02}, {"data 01 FF 02"}},
        DecodeCase{"NegotiationBetweenData",
                   {0x41, kIac, kWill, 44, 0x42},
                   {"data 41", "verb 251 option 44", "data 42"}},
        DecodeCase{"SubnegotiationWithDoubledIac",
                   {kIac, kSb, 44, 101, kIac, kIac, 0x00, kIac, kSe, 0x0D},
                   {"sb 44: 65 FF 00", "data 0D"}},
        DecodeCase{"OtherCommandsAreDropped",
                   {0x10, kIac, 241, 0x11, kIac, 249, kIac, kDo, 0},
                   {"data 10 11", "verb 253 option 0"}}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

// A subnegotiation may not grow past the cap, however its bytes come: plain, or as doubled
// IACs, which a hostile server can send for ever.
TEST(TelnetDecoding, EverySubnegotiationByteCountsAgainstTheCap) {
    struct Case {
        const char* name;
        Bytes payloadOnWire;
        bool broken;
    };
    // The cap is counted in bytes as they come on the wire, after the option byte. The case of cap
    // / 2 + 1 pairs would decode to only about half the cap, yet it must break the decoder,
    // because each pair counts as two.
    const std::size_t cap = TelnetDecoder::kMaxSubnegotiation;
    const auto doubledIacs = [](std::size_t pairs) {
        Bytes bytes;
        for (std::size_t i = 0; i < pairs; ++i) {
            bytes.insert(bytes.end(), {kIac, kIac});
        }
        return bytes;
    };
    const Case cases[] = {
        {"plain bytes up to the cap", Bytes(cap, 'x'), false},
        {"plain bytes past the cap", Bytes(cap + 1, 'x'), true},
        {"doubled IACs up to the cap", doubledIacs(cap / 2), false},
        {"doubled IACs past the cap", doubledIacs(cap / 2 + 1), true},
        {"doubled IACs for ever", doubledIacs(100 * cap), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes start = {kIac, kSb, 44};
        Bytes stream(start.size() + c.payloadOnWire.size());
        std::copy(start.begin(), start.end(), stream.begin());
        std::copy(c.payloadOnWire.begin(), c.payloadOnWire.end(),
                  stream.begin() + static_cast<std::ptrdiff_t>(start.size()));
        TelnetDecoder decoder;
        EventLog log;
        decoder.Feed(stream, log);
        // Checked while the subnegotiation is still open: even 100 * cap pairs may leave no more
        // than the cap in memory.
        EXPECT_LE(decoder.HeldBytes(), cap);
        const Bytes end = {kIac, kSe};
        decoder.Feed(end, log);
        EXPECT_EQ(decoder.Broken(), c.broken);
        // An overlong subnegotiation is never reported, not even in part, when its end arrives;
        // one within the cap gives exactly one line.
        EXPECT_EQ(log.lines.size(), c.broken ? 0u : 1u);
    }
}

// The fuzz target's oracle over a fixed corpus: the streams above, and streams drawn from the
// bytes that matter to Telnet with a fixed seed, so that every run checks the same inputs.
TEST(TelnetDecoding, TheFuzzOracleHoldsOverAFixedCorpus) {
    std::vector<Bytes> corpus = {
        {},
        {0x01, kIac, kIac, 0x02},
        {kIac, kSb, 44, 101, kIac, kIac, 0x00, kIac, kSe, 0x0D},
        {0x10, kIac, 241, 0x11, kIac, 249, kIac, kDo, 0},
        {kIac, kSb, 44, 106, kIac, kIac, kIac},
        {kIac, kSb, 44, kIac, 0x01, 0x02},
        {kIac, kWill},
        {kIac},
    };
    // Four times the cap in IACs makes pairs that run past the cap with no IAC SE to close them.
    Bytes endless = {kIac, kSb, 44, 106};
    endless.resize(endless.size() + 4 * TelnetDecoder::kMaxSubnegotiation, kIac);
    corpus.push_back(endless);
    // Drawing from nine values makes an IAC turn up about once in 9 bytes instead of once in 256,
    // so commands, broken commands and subnegotiations are frequent.
    const std::uint8_t alphabet[] = {kIac, kSb, kSe, kWill, kDo, 241, 44, 0x00, 'x'};
    std::mt19937 random(2217);
    for (int i = 0; i < 2000; ++i) {
        Bytes stream(std::uniform_int_distribution<std::size_t>(0, 3000)(random));
        for (std::uint8_t& byte : stream) {
            byte = alphabet[std::uniform_int_distribution<std::size_t>(0, std::size(alphabet) -
                                                                              1)(random)];
        }
        corpus.push_back(std::move(stream));
    }
    for (const Bytes& input : corpus) {
        const auto violation = TelnetDecoderViolation(input);
        // The streamed message is evaluated only when the expectation fails, so the optional is
        // not dereferenced while it is empty.
        EXPECT_FALSE(violation) << *violation << " (" << input.size() << " bytes)";
    }
}

TEST(TelnetEncoding, Doubles0xFFInDataAndInSubnegotiationPayloads) {
    Bytes out;
    AppendTelnetData(out, Bytes{0xFF, 0x00, 0xFF});
    EXPECT_EQ(out, (Bytes{kIac, kIac, 0x00, kIac, kIac}));
    EXPECT_EQ(TelnetSubnegotiation(44, Bytes{1, 0xFF}),
              (Bytes{kIac, kSb, 44, 1, kIac, kIac, kIac, kSe}));
    EXPECT_EQ(TelnetNegotiation(kWill, 44), (Bytes{kIac, kWill, 44}));
}

} // namespace
