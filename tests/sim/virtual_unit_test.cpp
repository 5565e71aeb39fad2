/*
 * Plays the tester against a running virtual unit: it writes frames to the unit's line, compares
 * the answers with frames built here, and then looks at the unit's report of what arrived. Options
 * passed at construction choose the unit's faults and delays, so each test builds its own. The
 * unit works alongside the test, so a test has to wait for an answer, for the line to go quiet or
 * hang up, or for WaitForFrames before it relies on the report.
 */
#include "sim/virtual_unit.h"

#include "raw_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <ostream>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {
// A read ends as soon as its count is in, so this time is spent in full only when an answer is
// missing or short.
constexpr auto kFrameWait = 2s;

// The bytes count up from a start that depends on the block number: block 0 begins with 1, block 1
// with 8, and block 37 with 4, since 260 wraps in a byte. Neighbouring blocks thus differ, and a
// swapped or repeated one shows in the collected image.
std::array<std::uint8_t, BLOCK_SIZE> BlockData(std::uint16_t block) {
    std::array<std::uint8_t, BLOCK_SIZE> data{};
    std::iota(data.begin(), data.end(), static_cast<std::uint8_t>(block * 7 + 1));
    return data;
}

// The number alone fixes the whole frame, so a test can rebuild any block later to compare it with
// what the unit kept.
Bytes Block(std::uint16_t number) {
    return WithChecksum(TransferDataFrame(number, BlockData(number)));
}

const Bytes kOpen = WithChecksum(OpenSessionRequest());
const Bytes kExit = WithChecksum(TransferExitRequest());
const Bytes kIdentify = WithChecksum(IdentificationRequest());

// The unit's answer frame with the given answer code and further data bytes.
Bytes Answer(std::initializer_list<std::uint8_t> data) {
    // The format byte carries the number of data bytes, without addresses and checksum: one gives
    // 0x81, three give 0x83. The tester's address comes first because the answer goes to the
    // tester.
    Bytes frame{static_cast<std::uint8_t>(kFormatPhysical + data.size()), TESTER_ADDRESS,
                TARGET_ADDRESS};
    frame.insert(frame.end(), data);
    return WithChecksum(frame);
}

// The count must not exceed the frame's size, or resize would append zeros. The frame is taken by
// value, so the caller's constant stays whole.
Bytes FirstBytes(Bytes bytes, std::size_t count) {
    bytes.resize(count);
    return bytes;
}

Bytes Concat(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

const Bytes kBlockAck = Answer({0x76});
// The version bytes 1 to 9 are the unit's default; tests that set no versionBytes of their own
// depend on them.
const Bytes kDefaultIdentification = Answer({0x5A, 0x9F, 1, 2, 3, 4, 5, 6, 7, 8, 9});

// A unit and the tester's end of its line.
struct UnitOnLine {
    explicit UnitOnLine(VirtualUnitOptions options = {}) : unit(std::move(options)) {}

    // One request and the answer of the expected length, as the updater reads it.
    Bytes Exchange(const Bytes& frame, std::size_t answerLength) {
        line.Write(frame);
        return line.Receive(answerLength, kFrameWait);
    }

    // The unit has to be declared before the line, which opens the path the unit gives.
    // Destruction runs the other way round: the line is closed first, then the unit goes.
    VirtualUnit unit;
    RawLine line{unit.DevicePath()};
};

// The expected bytes are all that comes back for the requests together, echoes included; an empty
// value means silence.
struct AnswerCase {
    const char* name;
    VirtualUnitOptions options;
    std::vector<Bytes> requests;
    Bytes expectedAnswers;
};

// Lets GoogleTest show the case by its name in failure messages.
std::ostream& operator<<(std::ostream& out, const AnswerCase& c) {
    return out << c.name;
}

class AnswerTable : public testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerTable, AnswersAsOptionsSay) {
    const AnswerCase& c = GetParam();
    UnitOnLine setup(c.options);
    // All requests in one write: the unit must cut them into frames itself.
    setup.line.Write(Concat(c.requests));
    // Silent units count frames too, so this wait works for every case. Without it the quiet time
    // below could run out before the unit had taken in the requests.
    ASSERT_TRUE(setup.unit.WaitForFrames(c.requests.size(), kFrameWait));
    // Reading until the line is quiet, and not up to a known length, also catches surplus bytes.
    EXPECT_EQ(setup.line.ReceiveUntilQuiet(), c.expectedAnswers);
    // The options make the unit misbehave, but the requests are valid. A block or an exit request
    // with no open request before it counts as no error either.
    EXPECT_EQ(setup.unit.Report().errors, std::vector<std::string>{});
}

// Frames that are meant to be wrong or cut are mostly written out. In the wrong open answer 81 F1
// 77 C5 add up to 2AE, so AE would be right and AF is not. An exit answer of length 4 loses its
// checksum; one of length 8 has three header bytes, the code, three zeros and a checksum, and its
// format byte counts the padding. The full identification answer has 15 bytes, so 14 cuts off just
// the checksum. The echoes precede the answers because the requests go out in one write.
INSTANTIATE_TEST_SUITE_P(
    Requests, AnswerTable,
    testing::Values(
        AnswerCase{"OpenSession",
                   {},
                   {kOpen},
                   Bytes(kOpenSessionAnswer.begin(), kOpenSessionAnswer.end())},
        AnswerCase{
            "SilentAnswersNothing", {.silent = true}, {kOpen, Block(0), kExit, kIdentify}, {}},
        AnswerCase{"ShortOpenAnswer", {.openAnswerLength = 3}, {kOpen}, {0x81, 0xF1, 0x77}},
        AnswerCase{"WrongOpenAnswerHasBadChecksum",
                   {.wrongOpenAnswer = true},
                   {kOpen},
                   {0x81, 0xF1, 0x77, 0xC5, 0xAF}},
        AnswerCase{"IgnoresFirstOpenRequests",
                   {.ignoreOpenRequests = 2},
                   {kOpen, kOpen, kOpen},
                   Bytes(kOpenSessionAnswer.begin(), kOpenSessionAnswer.end())},
        AnswerCase{"AcknowledgesBlock", {}, {Block(0)}, kBlockAck},
        AnswerCase{"RejectsChosenBlock",
                   {.rejectBlock = 1, .rejectCode = 0x31},
                   {Block(0), Block(1)},
                   Concat({kBlockAck, Answer({0x31})})},
        AnswerCase{"AcceptsExit", {}, {kExit}, Answer({0x77})},
        AnswerCase{"ExitWithOtherCodeCutShort",
                   {.exitAnswerCode = 0x7F, .exitAnswerLength = 4},
                   {kExit},
                   {0x81, 0xF1, 0x77, 0x7F}},
        AnswerCase{"ExitPaddedToLength",
                   {.exitAnswerLength = 8},
                   {kExit},
                   Answer({0x77, 0x00, 0x00, 0x00})},
        AnswerCase{"ExitUnanswered", {.exitAnswerLength = 0}, {kExit}, {}},
        AnswerCase{"IdentificationCarriesVersion",
                   {.versionBytes = {10, 11, 12, 13, 14, 15, 16, 17, 255}},
                   {kIdentify},
                   Answer({0x5A, 0x9F, 10, 11, 12, 13, 14, 15, 16, 17, 255})},
        AnswerCase{"IdentificationCutTo14",
                   {.identificationAnswerLength = 14},
                   {kIdentify},
                   FirstBytes(kDefaultIdentification, 14)},
        AnswerCase{"EchoedRequestsComeBeforeTheAnswers",
                   {.echoRequests = true},
                   {kOpen, Block(0), kExit, kIdentify},
                   Concat({kOpen, Block(0), kExit, kIdentify,
                           Bytes(kOpenSessionAnswer.begin(), kOpenSessionAnswer.end()), kBlockAck,
                           Answer({0x77}), kDefaultIdentification})},
        AnswerCase{"SilentUnitOnAnEchoingLineEchoesOnly",
                   {.silent = true, .echoRequests = true},
                   {kOpen, Block(0)},
                   Concat({kOpen, Block(0)})},
        AnswerCase{"ExtraBytesFollowTheChosenBlocksAnswer",
                   {.extraAfterBlock = 1, .extraBytes = {0x00, 0x7F, 0x37}},
                   {Block(0), Block(1), Block(2)},
                   Concat({kBlockAck, kBlockAck, {0x00, 0x7F, 0x37}, kBlockAck})},
        AnswerCase{"SplitAcknowledgementsArriveWhole",
                   {.splitAckAfter = 4, .splitAckGap = 30ms},
                   {Block(0), Block(1)},
                   Concat({kBlockAck, kBlockAck})},
        AnswerCase{"RefusesTheOpenSession",
                   {.refuse = RefusedRequest::OpenSession},
                   {kOpen},
                   Answer({0x7F, 0x85, 0x22})},
        AnswerCase{"RefusesTheChosenBlock",
                   {.refuse = RefusedRequest::Block, .refusedBlock = 1, .refusalReason = 0x72},
                   {Block(0), Block(1), Block(2)},
                   Concat({kBlockAck, {0x83, 0xF1, 0x77, 0x7F, 0x36, 0x72, 0x12}, kBlockAck})},
        AnswerCase{"RefusesTheTransferExit",
                   {.refuse = RefusedRequest::TransferExit, .refusalReason = 0x31},
                   {kExit},
                   Answer({0x7F, 0x37, 0x31})},
        AnswerCase{"RefusesTheIdentification",
                   {.refuse = RefusedRequest::Identification, .refusalReason = 0x31},
                   {kIdentify},
                   Answer({0x7F, 0x1A, 0x31})}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// errorMentions is only a part of the message, so the wording around it is free to change.
struct ViolationCase {
    const char* name;
    Bytes sent;
    const char* errorMentions;
};

std::ostream& operator<<(std::ostream& out, const ViolationCase& c) {
    return out << c.name;
}

class ProtocolViolations : public testing::TestWithParam<ViolationCase> {};

// The fault is recorded once, and the unit still answers the identification request behind it.
TEST_P(ProtocolViolations, AreRecordedAndTheLineRecovers) {
    const ViolationCase& c = GetParam();
    UnitOnLine setup;
    setup.line.Write(c.sent);
    setup.line.Write(kIdentify);
    // The faulty bytes may draw an answer of their own, so everything is read and only the tail is
    // compared with the identification.
    const Bytes received = setup.line.ReceiveUntilQuiet();

    // Guards the iterator arithmetic below, which would step before the start of a shorter answer.
    ASSERT_GE(received.size(), kDefaultIdentification.size());
    EXPECT_TRUE(
        std::equal(kDefaultIdentification.begin(), kDefaultIdentification.end(),
                   received.end() - static_cast<std::ptrdiff_t>(kDefaultIdentification.size())));
    const auto errors = setup.unit.Report().errors;
    // Exactly one error also shows that the identification request added none, and it guards the
    // access to errors[0].
    ASSERT_EQ(errors.size(), 1u) << testing::PrintToString(errors);
    EXPECT_NE(errors[0].find(c.errorMentions), std::string::npos) << errors[0];
}

// BadChecksum ends in 6F where 81 77 F1 85 add up to 26E, so 6E would be right. The frame for the
// wrong address is dropped whole, its four bytes and the checksum. In the short transfer frame the
// three data bytes are the service 36 and two zeros; a full one has 35 and is 39 bytes long with
// header and checksum.
INSTANTIATE_TEST_SUITE_P(
    Checks, ProtocolViolations,
    testing::Values(
        ViolationCase{"BadChecksum", {0x81, 0x77, 0xF1, 0x85, 0x6F}, "checksum 0x6F"},
        ViolationCase{"FirstBlockNotZero", Block(1), "block 1 arrived where block 0"},
        ViolationCase{"BlockSentTwice", Concat({Block(0), Block(0)}), "block 0 sent twice"},
        ViolationCase{"GarbageBeforeFrame", Concat({{0x00, 0x13, 0xA3}, kOpen}), "dropped 3 bytes"},
        ViolationCase{"WrongTargetAddress", WithChecksum(Bytes{0x81, 0x78, 0xF1, 0x85}),
                      "dropped 5 bytes"},
        ViolationCase{"UnknownService", WithChecksum(Bytes{0x81, 0x77, 0xF1, 0x10}),
                      "unknown service 0x10"},
        ViolationCase{"TransferDataTooShort", WithChecksum(Bytes{0x83, 0x77, 0xF1, 0x36, 0, 0}),
                      "3 data bytes instead of 35"}),
    [](const testing::TestParamInfo<ViolationCase>& info) { return std::string(info.param.name); });

TEST(VirtualUnit, CollectsTheImageOfAWholeSession) {
    constexpr std::uint16_t kBlocks = 40;
    UnitOnLine setup;
    Bytes expectedImage;
    ASSERT_EQ(setup.Exchange(kOpen, 5).size(), kOpenSessionAnswer.size());
    for (std::uint16_t block = 0; block < kBlocks; ++block) {
        // The assertion stops at the first wrong answer; otherwise a dead unit would cost the full
        // wait for each of the 40 blocks.
        ASSERT_EQ(setup.Exchange(Block(block), kBlockAck.size()), kBlockAck);
        const auto data = BlockData(block);
        expectedImage.insert(expectedImage.end(), data.begin(), data.end());
    }
    EXPECT_EQ(setup.Exchange(kExit, 5), Answer({0x77}));

    // The exit answer has been read by now, so the unit has taken in every frame before the report
    // is fetched.
    const VirtualUnitReport report = setup.unit.Report();
    EXPECT_EQ(report.image, expectedImage);
    EXPECT_EQ(report.blocks, kBlocks);
    EXPECT_EQ(report.openRequests, 1);
    EXPECT_TRUE(report.exitReceived);
    EXPECT_TRUE(report.errors.empty());
    // Every frame is counted; the latest are kept, the exit request last.
    EXPECT_EQ(report.frameCount, kBlocks + 2u);
    ASSERT_EQ(report.lastFrames.size(), VirtualUnitReport::kKeptFrames);
    EXPECT_EQ(report.lastFrames.back(), kExit);
    // Counted from zero, frame 0 is the open request and frame n is block n - 1. The oldest frame
    // kept has the index kBlocks + 2 - kKeptFrames and therefore holds block kBlocks + 1 -
    // kKeptFrames.
    EXPECT_EQ(report.lastFrames.front(), Block(kBlocks + 1 - VirtualUnitReport::kKeptFrames));
}

TEST(VirtualUnit, KeepsTheLatestErrorsAndCountsThemAll) {
    // Five faults more than the report keeps, so the five oldest, 0x10 to 0x14, must drop out and
    // 0x15 comes first. The literal 0x24 for the last one fits 16 kept errors: 21 faults run from
    // 0x10 to 0x24. It has to change along with kKeptErrors.
    constexpr std::size_t kFaults = VirtualUnitReport::kKeptErrors + 5;
    UnitOnLine setup;
    for (std::size_t fault = 0; fault < kFaults; ++fault) {
        // Unknown services 0x10, 0x11, ...: each one a fault of its own.
        setup.line.Write(
            WithChecksum(Bytes{0x81, 0x77, 0xF1, static_cast<std::uint8_t>(0x10 + fault)}));
    }
    // Frames with an unknown service are counted as well, so the count tells when all the faults
    // are in.
    ASSERT_TRUE(setup.unit.WaitForFrames(kFaults, kFrameWait));
    const VirtualUnitReport report = setup.unit.Report();
    EXPECT_EQ(report.errorCount, kFaults);
    ASSERT_EQ(report.errors.size(), VirtualUnitReport::kKeptErrors);
    EXPECT_NE(report.errors.front().find("unknown service 0x15"), std::string::npos)
        << report.errors.front();
    EXPECT_NE(report.errors.back().find("unknown service 0x24"), std::string::npos)
        << report.errors.back();
}

TEST(VirtualUnit, StrayBytesWaitForTheFirstReader) {
    const Bytes stray{0x13, 0x00, 0xC5};
    VirtualUnit unit({.strayBytes = stray});
    // The line is opened only after the unit exists and no request is sent, so whatever is read
    // here was sent by the unit unasked.
    RawLine line(unit.DevicePath());
    EXPECT_EQ(line.ReceiveUntilQuiet(), stray);
}

TEST(VirtualUnit, ServesTheNextOpenerAfterTheLineWasClosed) {
    VirtualUnit unit;
    for (int session = 0; session < 2; ++session) {
        // The line is closed at the end of each round while the unit lives on. The second opening
        // succeeds only because the first one gave up its lock and its exclusive mark.
        RawLine line(unit.DevicePath());
        line.Write(kIdentify);
        EXPECT_EQ(line.ReceiveUntilQuiet(), kDefaultIdentification) << "session " << session;
    }
    EXPECT_EQ(unit.Report().identificationRequests, 2);
}

TEST(VirtualUnit, VanishHangsUpTheLine) {
    UnitOnLine setup;
    setup.unit.Vanish();
    EXPECT_TRUE(setup.line.HangsUpWithin(1s));
    setup.unit.Vanish(); // a second pull changes nothing
}

TEST(VirtualUnit, VanishesAfterTheChosenBlockWithoutAnswering) {
    UnitOnLine setup({.vanishAfterBlock = 1});
    EXPECT_EQ(setup.Exchange(Block(0), kBlockAck.size()), kBlockAck);
    setup.line.Write(Block(1));
    EXPECT_TRUE(setup.line.HangsUpWithin(2s));
    // Block 1 got no answer, yet it is counted and stored: the unit takes the block in before it
    // drops the line.
    const VirtualUnitReport report = setup.unit.Report();
    EXPECT_EQ(report.blocks, 2);
    EXPECT_EQ(report.image.size(), 2u * BLOCK_SIZE);
}

TEST(VirtualUnit, AckDelayHoldsBackTheBlockAnswer) {
    UnitOnLine setup({.ackDelay = 300ms});
    const auto start = Clock::now();
    EXPECT_EQ(setup.Exchange(Block(0), kBlockAck.size()), kBlockAck);
    const auto elapsed = Clock::now() - start;
    // The lower bound leaves 50 ms for timer inaccuracy, the upper one leaves room for a busy
    // machine.
    EXPECT_GE(elapsed, 250ms);
    EXPECT_LT(elapsed, 1500ms);
}

TEST(VirtualUnit, EchoSendsBackEachPieceAsItArrives) {
    UnitOnLine setup({.echoRequests = true});
    const Bytes block = Block(0);
    const Bytes head(block.begin(), block.begin() + 10);
    const Bytes tail(block.begin() + 10, block.end());
    // Half a frame: the unit cannot answer yet, but the line echoes it already.
    EXPECT_EQ(setup.Exchange(head, head.size()), head);
    EXPECT_EQ(setup.Exchange(tail, tail.size() + kBlockAck.size()), Concat({tail, kBlockAck}));
    // Bytes that start no frame come back too; only the unit drops them.
    const Bytes garbage{0x00, 0x13};
    EXPECT_EQ(setup.Exchange(garbage, garbage.size()), garbage);
    EXPECT_EQ(setup.line.ReceiveUntilQuiet(), Bytes{});
    // The head and the tail count as one block, so sending a frame in two writes does not make the
    // unit see two.
    EXPECT_EQ(setup.unit.Report().blocks, 1);
}

// Reads a block's answer as its first 4 bytes and then the last; the pause between the two.
Clock::duration PauseBeforeTheLastAckByte(UnitOnLine& setup, std::uint16_t block) {
    setup.line.Write(Block(block));
    EXPECT_EQ(setup.line.Receive(4, kFrameWait), FirstBytes(kBlockAck, 4));
    // The clock starts once four bytes are in, so the time to the first part is not measured. If
    // the answer is not split, its last byte is already there or close behind, and the pause is
    // near zero.
    const auto start = Clock::now();
    EXPECT_EQ(setup.line.Receive(1, kFrameWait), Bytes{kBlockAck.back()});
    return Clock::now() - start;
}

TEST(VirtualUnit, SplitAcknowledgementPausesBetweenItsParts) {
    struct SplitCase {
        const char* name;
        // No value splits every acknowledgement; a number splits only that block's.
        std::optional<std::uint16_t> splitBlock;
        bool block0Split;
    };
    for (const SplitCase& c :
         {SplitCase{"every block", std::nullopt, true}, SplitCase{"block 1 only", 1, false}}) {
        SCOPED_TRACE(c.name);
        UnitOnLine setup({.splitAckAfter = 4, .splitAckGap = 300ms, .splitAckBlock = c.splitBlock});
        const auto block0Pause = PauseBeforeTheLastAckByte(setup, 0);
        if (c.block0Split) {
            EXPECT_GE(block0Pause, 250ms);
        } else {
            // Half of the 300 ms gap: far above an unsplit answer's pause and far below a split
            // one's.
            EXPECT_LT(block0Pause, 150ms);
        }
        // Block 1 is split in both cases, which shows that naming a block does not switch the
        // splitting off altogether.
        EXPECT_GE(PauseBeforeTheLastAckByte(setup, 1), 250ms);
        EXPECT_TRUE(setup.unit.Report().errors.empty());
    }
}

TEST(VirtualUnit, DestructionDoesNotWaitOutAnAckDelay) {
    // The delay is an hour so that a destructor which waits it out cannot pass. The pointer lets
    // the test time the destruction by itself.
    auto setup = std::make_unique<UnitOnLine>(VirtualUnitOptions{.ackDelay = 1h});
    setup->line.Write(Block(0));
    // Makes sure the unit already has the block and owes its answer when it is destroyed;
    // otherwise there might be no delay to interrupt.
    ASSERT_TRUE(setup->unit.WaitForFrames(1, kFrameWait));
    const auto start = Clock::now();
    setup.reset();
    EXPECT_LT(Clock::now() - start, 2s);
}

TEST(VirtualUnit, PacingTakesAtLeastTheWireTime) {
    constexpr std::uint16_t kBlocks = 20;
    // 39 bytes in and 5 out per block.
    constexpr auto kWireTimePerBlock = WireTime(44);
    UnitOnLine setup({.paceAtLineRate = true});
    const auto start = Clock::now();
    for (std::uint16_t block = 0; block < kBlocks; ++block) {
        // Each block waits for the answer to the one before, so the wire times of requests and
        // answers add up instead of overlapping.
        ASSERT_EQ(setup.Exchange(Block(block), kBlockAck.size()), kBlockAck);
    }
    // Only a lower bound is checked, because a busy machine can make the exchange longer but not
    // shorter than the pacing allows.
    EXPECT_GE(Clock::now() - start, kBlocks * kWireTimePerBlock);
}
} // namespace
