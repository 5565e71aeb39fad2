#include "link/frame.h"
#include "support/bytes.h"

#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace {

// Requests come as arrays of different sizes; as vectors they fit into one table.
template <std::size_t N> Bytes ToBytes(const std::array<std::uint8_t, N>& frame) {
    return {frame.begin(), frame.end()};
}

Bytes TransferData(std::uint16_t block, const std::array<std::uint8_t, BLOCK_SIZE>& image) {
    return ToBytes(TransferDataFrame(block, image));
}

// Takes head by value because it is extended and returned; the caller's bytes stay as they are.
Bytes Concat(Bytes head, const std::array<std::uint8_t, BLOCK_SIZE>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Adds nothing to the sum, so the checksum of block 0 comes from the header alone: 0x241, cut to
// 0x41.
const std::array<std::uint8_t, BLOCK_SIZE> kZeroBlock{};
// Each byte equals its position, so data that was shifted or reordered would show; a block of
// equal bytes would hide it.
const std::array<std::uint8_t, BLOCK_SIZE> kCountingBlock = [] {
    std::array<std::uint8_t, BLOCK_SIZE> block{};
    std::iota(block.begin(), block.end(), std::uint8_t{0});
    return block;
}();

struct FrameCase {
    std::string name;
    Bytes frame; // as built, without checksum
    Bytes expected;
    std::uint8_t checksum;
};

TEST(Frame, RequestsAreLaidOutAndSummedAsOnTheLine) {
    const FrameCase cases[] = {
        // 0x26E: the sum wraps and is not complemented (that would give 0x91).
        {"open-session request", ToBytes(OpenSessionRequest()), {0x81, 0x77, 0xF1, 0x85}, 0x6E},
        {"transfer-exit request", ToBytes(TransferExitRequest()), {0x81, 0x77, 0xF1, 0x37}, 0x20},
        {"identification request",
         ToBytes(IdentificationRequest()),
         {0x82, 0x77, 0xF1, 0x1A, 0x9F},
         0xA3},
        {"open-session answer by the same rule",
         {0x81, 0xF1, 0x77, 0xC5},
         {0x81, 0xF1, 0x77, 0xC5},
         0xAE},
        {"block 0 of zeros", TransferData(0, kZeroBlock),
         Concat({0xA3, 0x77, 0xF1, 0x36, 0x00, 0x00}, kZeroBlock), 0x41},
        {"block 258 sends its number low byte first", TransferData(258, kCountingBlock),
         Concat({0xA3, 0x77, 0xF1, 0x36, 0x02, 0x01}, kCountingBlock), 0x34},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.frame, c.expected);
        EXPECT_EQ(FrameChecksum(c.frame), c.checksum);
        // The format byte's length counts the checksum too, which the built frame lacks, hence the
        // + 1: 0x81 gives 5 for a frame built with 4 bytes.
        EXPECT_EQ(FrameLengthFromFormat(c.frame[0]), c.frame.size() + 1);
    }
}

struct AnswerCase {
    std::string name;
    Bytes received;
    bool openSession;
    // Missing stands for fewer than 5 bytes, whatever they are. Rejected is any longer answer that
    // is no acknowledgement, so it is also the expected value in rows that concern other services.
    BlockAnswer block;
    bool transferExit;
    std::optional<VersionInfo> version;
};

Bytes Repeat(std::size_t count, Bytes head) {
    // Fills head up to count bytes with 0xEE, and would cut it if it were longer. The filler
    // stands for bytes the judging functions must not depend on.
    head.resize(count, 0xEE);
    return head;
}

// The open-session answer is compared byte for byte; every other answer is taken only as one
// whole frame from the unit: its length as its format byte says, its checksum right.
TEST(Frame, AnswersAreAcceptedOnlyAsWholeFramesFromTheUnit) {
    const Bytes identification = {0x8B, 0xF1, 0x77, 0x5A, 0x9F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x19};
    const VersionInfo version{.sw = {4, 5, 6}, .msgcat = {1, 2, 3}, .os = {7, 8, 9}};
    using enum BlockAnswer;
    const AnswerCase cases[] = {
        {"open-session answer", {0x81, 0xF1, 0x77, 0xC5, 0xAE}, true, Rejected, false, {}},
        {"open-session answer, checksum differs",
         {0x81, 0xF1, 0x77, 0xC5, 0xAF},
         false,
         Rejected,
         false,
         {}},
        {"open-session answer, format differs",
         {0x80, 0xF1, 0x77, 0xC5, 0xAE},
         false,
         Rejected,
         false,
         {}},
        {"open-session answer, addresses swapped",
         {0x81, 0x77, 0xF1, 0xC5, 0xAE},
         false,
         Rejected,
         false,
         {}},
        {"open-session answer, 4 bytes", {0x81, 0xF1, 0x77, 0xC5}, false, Missing, false, {}},
        {"nothing", {}, false, Missing, false, {}},
        {"block ack", {0x81, 0xF1, 0x77, 0x76, 0x5F}, false, Acknowledged, false, {}},
        {"block ack code, foreign addresses",
         {0x00, 0x00, 0x00, 0x76, 0x00},
         false,
         Rejected,
         false,
         {}},
        {"block ack code, the request's own addresses",
         {0xA3, 0x77, 0xF1, 0x76, 0x01},
         false,
         Rejected,
         false,
         {}},
        {"negative answer to a block", {0x83, 0xF1, 0x77, 0x7F, 0x36}, false, Rejected, false, {}},
        {"block ack, 4 bytes", {0x81, 0xF1, 0x77, 0x76}, false, Missing, false, {}},
        {"transfer-exit answer, 4 bytes: no checksum",
         {0x81, 0xF1, 0x77, 0x77},
         false,
         Missing,
         false,
         {}},
        {"transfer-exit code, foreign addresses",
         {0x00, 0x00, 0x00, 0x77},
         false,
         Missing,
         false,
         {}},
        // One stray byte ahead of a refusal puts the unit's address where the code belongs.
        {"refusal shifted by a stray byte",
         {0x00, 0x83, 0xF1, 0x77, 0x7F, 0x37, 0x22},
         false,
         Rejected,
         false,
         {}},
        {"transfer-exit answer, 5 bytes",
         {0x81, 0xF1, 0x77, 0x77, 0x60},
         false,
         Rejected,
         true,
         {}},
        {"transfer-exit answer, 200 bytes",
         Repeat(200, {0x81, 0xF1, 0x77, 0x77}),
         false,
         Rejected,
         false,
         {}},
        {"transfer-exit answer followed by a stray byte",
         {0x81, 0xF1, 0x77, 0x77, 0x60, 0x00},
         false,
         Rejected,
         false,
         {}},
        // The unit's refusal with bit 3 of its answer code flipped: 7F became 77.
        {"refused transfer exit, one bit flipped",
         {0x83, 0xF1, 0x77, 0x77, 0x37, 0x72, 0x13},
         false,
         Rejected,
         false,
         {}},
        {"block ack, checksum wrong", {0x81, 0xF1, 0x77, 0x76, 0x5E}, false, Rejected, false, {}},
        {"block ack, format byte flipped",
         {0x83, 0xF1, 0x77, 0x76, 0x5F},
         false,
         Rejected,
         false,
         {}},
        {"transfer-exit answer, 3 bytes", {0x81, 0xF1, 0x77}, false, Missing, false, {}},
        {"negative answer to transfer exit",
         {0x83, 0xF1, 0x77, 0x7F, 0x37},
         false,
         Rejected,
         false,
         {}},
        {"identification answer, 15 bytes", identification, false, Rejected, false, version},
        {"identification answer, any addresses and checksum",
         Repeat(15, {0, 0, 0, 0x5A, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}),
         false,
         Rejected,
         false,
         {}},
        {"identification answer, checksum wrong",
         Repeat(15, {0x8B, 0xF1, 0x77, 0x5A, 0x9F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x18}),
         false,
         Rejected,
         false,
         {}},
        // A whole frame with a right checksum, but from addresses 12 34.
        {"identification answer from other addresses",
         {0x8B, 0x12, 0x34, 0x5A, 0x9F, 9, 9, 9, 9, 9, 9, 9, 9, 9, 0x1B},
         false,
         Rejected,
         false,
         {}},
        {"identification answer, wrong answer code",
         Repeat(15, {0x8B, 0xF1, 0x77, 0x1A, 0x9F, 1, 2, 3, 4, 5, 6, 7, 8, 9}),
         false,
         Rejected,
         false,
         {}},
        // An echoed request followed by nine answer bytes.
        {"identification request echoed",
         {0x82, 0x77, 0xF1, 0x1A, 0x9F, 0xA3, 0x8B, 0xF1, 0x77, 0x5A, 0x9F, 1, 2, 3, 4},
         false,
         Rejected,
         false,
         {}},
        {"identification answer, 14 bytes",
         Bytes(identification.begin(), identification.end() - 1),
         false,
         Rejected,
         false,
         {}},
        {"identification answer, 16 bytes", Repeat(16, identification), false, Rejected, false, {}},
        {"identification answer, a whole frame of 16 bytes",
         {0x8C, 0xF1, 0x77, 0x5A, 0x9F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x00, 0x1A},
         false,
         Rejected,
         false,
         version},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsOpenSessionAnswer(c.received), c.openSession);
        EXPECT_EQ(ClassifyBlockAnswer(c.received), c.block);
        EXPECT_EQ(IsTransferExitAccepted(c.received), c.transferExit);
        const std::optional<VersionInfo> parsed = ParseIdentificationAnswer(c.received);
        ASSERT_EQ(parsed.has_value(), c.version.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->msgcat, c.version->msgcat);
            EXPECT_EQ(parsed->sw, c.version->sw);
            EXPECT_EQ(parsed->os, c.version->os);
        }
    }
}
TEST(Frame, AnAnswerFrameNamesWhatIsWrongWithIt) {
    const Bytes exitRequest = {0x81, 0x77, 0xF1, 0x37, 0x20};
    struct FaultCase {
        const char* name;
        Bytes received;
        AnswerFault fault;
    };
    const FaultCase cases[] = {
        {"the unit's acceptance", {0x81, 0xF1, 0x77, 0x77, 0x60}, AnswerFault::None},
        {"the unit's refusal", {0x83, 0xF1, 0x77, 0x7F, 0x37, 0x72, 0x13}, AnswerFault::None},
        {"checksum off by one", {0x81, 0xF1, 0x77, 0x77, 0x61}, AnswerFault::ChecksumWrong},
        {"one byte short", {0x83, 0xF1, 0x77, 0x7F, 0x37, 0x72}, AnswerFault::LengthMismatch},
        {"one byte over", {0x81, 0xF1, 0x77, 0x77, 0x60, 0x60}, AnswerFault::LengthMismatch},
        {"format byte outside the layout",
         {0xC1, 0xF1, 0x77, 0x77, 0xA0},
         AnswerFault::LengthMismatch},
        {"no data bytes", {0x80, 0xF1, 0x77, 0xE8}, AnswerFault::LengthMismatch},
        {"nothing", {}, AnswerFault::LengthMismatch},
        {"other addresses", {0x81, 0x00, 0x00, 0x77, 0xF8}, AnswerFault::NotFromUnit},
        // The request's format byte and service, whatever lies between: a garbled echo.
        {"the request with its addresses garbled",
         {0x81, 0xF1, 0x77, 0x37, 0x20},
         AnswerFault::RequestEcho},
        {"the request itself", exitRequest, AnswerFault::RequestEcho},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckAnswerFrame(c.received, exitRequest), c.fault);
    }
}

TEST(Frame, OnlyAWholePendingAnswerToTheRequestSaysTheUnitIsBusy) {
    EXPECT_TRUE(BeginsWithResponsePending(Bytes{0x83, 0xF1, 0x77, 0x7F, 0x36, 0x78, 0x18}, 0x36));
    EXPECT_TRUE(BeginsWithResponsePending(
        Bytes{0x83, 0xF1, 0x77, 0x7F, 0x36, 0x78, 0x18, 0x81, 0xF1, 0x77, 0x76, 0x5F}, 0x36));
    EXPECT_FALSE(BeginsWithResponsePending(Bytes{0x83, 0xF1, 0x77, 0x7F, 0x36, 0x78, 0x19}, 0x36));
    EXPECT_FALSE(BeginsWithResponsePending(Bytes{0x83, 0xF1, 0x77, 0x7F, 0x36, 0x78}, 0x36));
    EXPECT_FALSE(BeginsWithResponsePending(Bytes{0x83, 0xF1, 0x77, 0x7F, 0x36, 0x78, 0x18}, 0x37));
    EXPECT_FALSE(BeginsWithResponsePending(Bytes{0x83, 0xF1, 0x77, 0x7F, 0x36, 0x22, 0xC2}, 0x36));
}

TEST(Frame, EchoIsRecognisedFromTwoBytesOn) {
    const Bytes request = {0x81, 0x77, 0xF1, 0x85, 0x6E};
    struct EchoCase {
        const char* name;
        Bytes received;
        bool echo;
    };
    const EchoCase cases[] = {
        {"whole echo", request, true},
        {"echo then answer", {0x81, 0x77, 0xF1, 0x85, 0x6E, 0x81, 0xF1, 0x77, 0xC5, 0xAE}, true},
        {"first two bytes of the echo", {0x81, 0x77}, true},
        {"one byte decides nothing", {0x81}, false},
        {"the answer, whose format byte matches", {0x81, 0xF1, 0x77, 0xC5, 0xAE}, false},
        {"nothing", {}, false},
    };
    for (const EchoCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BeginsWithEcho(c.received, request), c.echo);
    }
}

TEST(Frame, RefusalsNameTheServiceAndReason) {
    // 0x7F marks the refusal, the next byte names the refused service and the one after it the
    // reason. The final 0x00 is no valid checksum, yet the refusal is still parsed.
    const Bytes refusal = {0x83, 0xF1, 0x77, 0x7F, 0x36, 0x72, 0x00};
    const auto parsed = ParseNegativeAnswer(refusal);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(DescribeNegativeAnswer(*parsed),
              "unit refused service 0x36: reason 0x72 generalProgrammingFailure");
    EXPECT_EQ(NegativeReasonName(0x22), "conditionsNotCorrect");
    EXPECT_EQ(NegativeReasonName(0x31), "requestOutOfRange");
    EXPECT_EQ(NegativeReasonName(0x78), "responsePending");
    EXPECT_EQ(NegativeReasonName(0xE0), "unknown reason");
    // Ends before the reason byte, so there is nothing to report. The next one is long enough but
    // carries 0x76 where 0x7F belongs.
    EXPECT_FALSE(ParseNegativeAnswer(Bytes{0x83, 0xF1, 0x77, 0x7F, 0x36}));
    EXPECT_FALSE(ParseNegativeAnswer(Bytes{0x83, 0xF1, 0x77, 0x76, 0x36, 0x72}));
}

TEST(Frame, HexDumpIsUpperCaseSpacedAndCutWhereAsked) {
    const Bytes open{0x81, 0x77, 0xF1, 0x85, 0x6E};
    EXPECT_EQ(HexDump(open), "81 77 F1 85 6E");
    EXPECT_EQ(HexDump(Bytes{0x0A, 0xF0}), "0A F0");
    EXPECT_EQ(HexDump(Bytes{}), "");
    EXPECT_EQ(HexDump(open, 3), "81 77 F1 ...");
    // A limit equal to the length cuts nothing, so no dots are added.
    EXPECT_EQ(HexDump(open, 5), "81 77 F1 85 6E");
}

TEST(Frame, BlockNumberIsReadLowByteFirstFromTransferDataFramesOnly) {
    // 0x0102 travels as 02 01. Two different bytes are needed here, as 0xFFFF reads the same in
    // either order.
    EXPECT_EQ(TransferDataBlockNumber(TransferData(0x0102, kZeroBlock)), 0x0102);
    EXPECT_EQ(TransferDataBlockNumber(TransferData(0xFFFF, kZeroBlock)), 0xFFFF);
    // Six bytes are enough, since the data behind the number is not needed. With five, the high
    // byte is missing and there is no number to return.
    EXPECT_EQ(TransferDataBlockNumber(Bytes{0x83, 0x77, 0xF1, 0x36, 0x05, 0x00}), 5);
    EXPECT_EQ(TransferDataBlockNumber(Bytes{0x82, 0x77, 0xF1, 0x36, 0x05}), std::nullopt);
    EXPECT_EQ(TransferDataBlockNumber(ToBytes(IdentificationRequest())), std::nullopt);
}

TEST(Frame, WireTimeIsTenBitsPerByteAt115200Baud) {
    EXPECT_EQ(WireTime(0), std::chrono::nanoseconds(0));
    // 10 bits at 115200 baud take 86,805.55 ns; the fraction is dropped, not rounded.
    EXPECT_EQ(WireTime(1), std::chrono::nanoseconds(86'805));
    // A transfer-data frame and its acknowledgement.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::microseconds>(WireTime(44)),
              std::chrono::microseconds(3819));
    // Exactly one second only if the bytes are multiplied before the division. Adding up the cut
    // value of one byte, 11,520 * 86,805 ns, would fall 6,400 ns short.
    EXPECT_EQ(WireTime(11'520), std::chrono::seconds(1));
}
} // namespace
