/*
 * Parses argument lists into the settings of a virtual unit and checks both outcomes of the
 * parser: filled settings or an argument error. One long list sets many options at once with
 * differing numbers, so that a value landing in the wrong field is noticed; shorter ones cover the
 * defaults, the names of requests to refuse, and input that must be turned down. The lists hold no
 * program name.
 */
#include "sim/sim_arguments.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
using Arguments = std::vector<std::string_view>;

TEST(SimArguments, EveryOptionSetsItsField) {
    // Numbers come in decimal and in 0x form. Two of the block numbers lie above 255 to catch a
    // narrowing to one byte, which would turn 0x102 into 2. The options for extra bytes and for
    // split acknowledgements stand here in full groups, because single members of a group are
    // refused further down.
    const Arguments arguments{"--silent",
                              "--open-answer-length",
                              "3",
                              "--wrong-open-answer",
                              "--ignore-open-requests",
                              "2",
                              "--ack-delay-ms",
                              "250",
                              "--reject-block",
                              "0x102",
                              "--reject-code",
                              "0x31",
                              "--exit-code",
                              "127",
                              "--exit-length",
                              "0",
                              "--identification-length",
                              "14",
                              "--unit-version",
                              "1.2.3.40.50.60.7.8.255",
                              "--vanish-after-block",
                              "9",
                              "--pace",
                              "--stray",
                              "13 00c5",
                              "--echo",
                              "--extra-after-block",
                              "7",
                              "--extra-bytes",
                              "007F",
                              "--extra-delay",
                              "12",
                              "--split-ack-after",
                              "4",
                              "--split-ack-gap-ms",
                              "300",
                              "--split-ack-block",
                              "0x10",
                              "--refuse",
                              "block:0x103",
                              "--refusal-reason",
                              "0x72",
                              "--save",
                              "out.bin"};
    const auto parsed = ParseSimArguments(arguments);
    // The message is evaluated only when the assertion fails, that is, when the variant does hold
    // an ArgumentError; otherwise this std::get would throw.
    ASSERT_TRUE(std::holds_alternative<SimArguments>(parsed))
        << std::get<ArgumentError>(parsed).text;
    const SimArguments& result = std::get<SimArguments>(parsed);
    const VirtualUnitOptions& unit = result.unit;
    EXPECT_TRUE(unit.silent);
    EXPECT_EQ(unit.openAnswerLength, 3);
    EXPECT_TRUE(unit.wrongOpenAnswer);
    EXPECT_EQ(unit.ignoreOpenRequests, 2);
    EXPECT_EQ(unit.ackDelay, std::chrono::milliseconds(250));
    EXPECT_EQ(unit.rejectBlock, 0x102);
    EXPECT_EQ(unit.rejectCode, 0x31);
    EXPECT_EQ(unit.exitAnswerCode, 127);
    EXPECT_EQ(unit.exitAnswerLength, 0);
    EXPECT_EQ(unit.identificationAnswerLength, 14);
    // Nine decimal parts, each of them one byte; the last part is the largest value a byte can
    // hold.
    EXPECT_EQ(unit.versionBytes, (std::array<std::uint8_t, 9>{1, 2, 3, 40, 50, 60, 7, 8, 255}));
    EXPECT_EQ(unit.vanishAfterBlock, 9);
    EXPECT_TRUE(unit.paceAtLineRate);
    // The space between the digits is skipped and lower case is accepted: 13 00c5 gives 13, 00 and
    // C5.
    EXPECT_EQ(unit.strayBytes, (std::vector<std::uint8_t>{0x13, 0x00, 0xC5}));
    EXPECT_TRUE(unit.echoRequests);
    EXPECT_EQ(unit.extraAfterBlock, 7);
    EXPECT_EQ(unit.extraBytes, (std::vector<std::uint8_t>{0x00, 0x7F}));
    EXPECT_EQ(unit.extraDelay, std::chrono::milliseconds(12));
    EXPECT_EQ(unit.splitAckAfter, 4);
    EXPECT_EQ(unit.splitAckGap, std::chrono::milliseconds(300));
    EXPECT_EQ(unit.splitAckBlock, 0x10);
    // The one argument block:0x103 fills two fields: the word before the colon picks the request,
    // the number behind it the block.
    EXPECT_EQ(unit.refuse, RefusedRequest::Block);
    EXPECT_EQ(unit.refusedBlock, 0x103);
    EXPECT_EQ(unit.refusalReason, 0x72);
    EXPECT_EQ(result.savePath, std::filesystem::path("out.bin"));
    EXPECT_FALSE(result.helpAsked);
}

TEST(SimArguments, NoArgumentsGiveTheDefaultUnit) {
    const auto parsed = ParseSimArguments({});
    ASSERT_TRUE(std::holds_alternative<SimArguments>(parsed));
    const SimArguments& result = std::get<SimArguments>(parsed);
    EXPECT_FALSE(result.unit.silent);
    // Five bytes make up a plain exit answer: three of header, the answer code and the checksum.
    EXPECT_EQ(result.unit.exitAnswerLength, 5);
    // Unset is told apart from empty: without --save there is no value, and an empty name is
    // refused below.
    EXPECT_FALSE(result.savePath);
}

TEST(SimArguments, RefuseNamesTheRequest) {
    // Only block takes a number after a colon. Zero is a valid block number and must not pass for
    // a missing one.
    const std::pair<std::string_view, RefusedRequest> cases[] = {
        {"open", RefusedRequest::OpenSession},
        {"exit", RefusedRequest::TransferExit},
        {"identification", RefusedRequest::Identification},
        {"block:0", RefusedRequest::Block},
    };
    for (const auto& [name, request] : cases) {
        const Arguments arguments{"--refuse", name};
        const auto parsed = ParseSimArguments(arguments);
        ASSERT_TRUE(std::holds_alternative<SimArguments>(parsed)) << name;
        EXPECT_EQ(std::get<SimArguments>(parsed).unit.refuse, request) << name;
    }
}

// The parameter is a whole argument list, so a case can also be an option that lacks its value.
class BadArguments : public testing::TestWithParam<Arguments> {};

TEST_P(BadArguments, AreRefused) {
    // Only the refusal is checked, not its text. A row should therefore hold a single fault, or a
    // second one could hide that the first is no longer noticed.
    EXPECT_TRUE(std::holds_alternative<ArgumentError>(ParseSimArguments(GetParam())));
}

// Many rows sit just past a limit: 256 for a one-byte code, 65536 for a 16-bit block number, ten
// version parts where nine are wanted. Others are malformed: 1.2.3.4.5.6.7.8. ends in an empty
// ninth part, ABC has an odd number of hex digits, and 2x has a letter behind the number. The last
// four are well formed but name one option of a group without its partners; the same options pass
// in the full list above.
INSTANTIATE_TEST_SUITE_P(
    SimArguments, BadArguments,
    testing::Values(Arguments{"--bogus"}, Arguments{"--exit-length"},
                    Arguments{"--exit-length", "68"}, Arguments{"--reject-code", "256"},
                    Arguments{"--reject-block", "65536"}, Arguments{"--ack-delay-ms", "-5"},
                    Arguments{"--ignore-open-requests", "2x"}, Arguments{"--unit-version", "1.2.3"},
                    Arguments{"--unit-version", "1.2.3.4.5.6.7.8.9.10"},
                    Arguments{"--unit-version", "1.2.3.4.5.6.7.8."}, Arguments{"--stray", "ABC"},
                    Arguments{"--stray", "GG"}, Arguments{"--save", ""},
                    Arguments{"--refuse", "close"}, Arguments{"--refuse", "block:"},
                    Arguments{"--refuse", "block:65536"}, Arguments{"--split-ack-after", "68"},
                    Arguments{"--extra-after-block", "3"}, Arguments{"--extra-bytes", "00"},
                    Arguments{"--split-ack-gap-ms", "50"}, Arguments{"--split-ack-block", "2"}));
} // namespace
