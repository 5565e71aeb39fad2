// The verdict never rests on bytes that are no whole answer of the unit, and no wait for a busy
// unit is endless. Through the engine on a scripted line: every bit of the answers the session
// trusts flipped in turn, answers from other addresses, and units that ask for more time, each
// on the line's own clock so that a 30 s wait takes no real time.
#include "link/frame.h"
#include "link/link_error.h"
#include "session_fixture.h"
#include "support/scripted_serial.h"
#include "support/unit_answers.h"
#include "update/firmware_image.h"
#include "update/status_texts.h"
#include "update/update_session.h"
#include "update/version_query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>

using namespace std::chrono_literals;
namespace st = status_text;

namespace {

const std::error_code kChecksumWrong = LinkError::AnswerChecksumWrong;
const std::error_code kLengthWrong = LinkError::AnswerLengthWrong;
const std::error_code kNotFromUnit = LinkError::AnswerNotFromUnit;
const std::error_code kKeptAsking = LinkError::UnitKeptAskingForTime;

const Bytes kIdentificationAnswer = {0x8B, 0xF1, 0x77, 0x5A, 0x9F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x19};
// The unit refuses the transfer exit: its image check failed.
const Bytes kExitRefusal = {0x83, 0xF1, 0x77, 0x7F, 0x37, 0x72, 0x13};

Bytes Flipped(Bytes bytes, std::size_t bit) {
    bytes[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    return bytes;
}

// The unit's "response pending" answer to service.
Bytes Pending(std::uint8_t service) {
    return OnLine(Bytes{0x83, 0xF1, 0x77, 0x7F, service, 0x78});
}

// The unit asks for more time every `every`, count times, then sends final (if not empty).
std::vector<std::pair<std::chrono::milliseconds, Bytes>>
AsksAgain(std::uint8_t service, std::chrono::milliseconds every, int count, Bytes final = {}) {
    std::vector<std::pair<std::chrono::milliseconds, Bytes>> frames;
    for (int i = 1; i <= count; ++i) {
        frames.emplace_back(every * i, Pending(service));
    }
    if (!final.empty()) {
        frames.emplace_back(every * (count + 1), std::move(final));
    }
    return frames;
}

// A unit that answers every request at once, except those for which `special` gives a reply.
using Special = std::function<std::optional<ScriptedReply>(std::uint8_t service)>;

ScriptedSerial::Script UnitWith(Special special) {
    return [special](std::span<const std::uint8_t> frame, int) -> ScriptedReply {
        const std::uint8_t service = frame[kServiceOffset];
        if (auto reply = special(service)) {
            return *reply;
        }
        switch (service) {
        case kServiceOpenSession:
            return {kOpenAnswer};
        case kServiceTransferData:
            return {kBlockAck};
        case kServiceIdentification:
            return {kIdentificationAnswer};
        default:
            return {kExitAnswer};
        }
    };
}

Special ForService(std::uint8_t wanted, ScriptedReply reply) {
    return [wanted, reply](std::uint8_t service) -> std::optional<ScriptedReply> {
        return service == wanted ? std::optional(reply) : std::nullopt;
    };
}

// One session of a one-block image on line, its waits measured on the line's clock. stopAt:
// a stop is asked for once that clock has passed it.
struct Session {
    explicit Session(ScriptedSerial::Script script,
                     std::optional<std::chrono::milliseconds> stopAt = {})
        : line(std::move(script)), job(line) {
        job.m_pause = pauses.Function();
        job.m_pendingBound = kResponsePendingBound;
        job.m_clock = [this, stopAt] {
            const auto now = line.Now();
            if (stopAt && now - std::chrono::steady_clock::time_point{} >= *stopAt) {
                RequestUpdateStop(job);
            }
            return now;
        };
        ScratchDir dir;
        EXPECT_TRUE(StartUpdate(job, {.portPath = "scripted",
                                      .image = LoadFirmwareImage(dir.WriteImage(32)),
                                      .observer = &observer}));
        WaitForUpdateThread(job);
        result = observer.Result().value_or(UpdateResult{});
    }

    // How long the session ran on the line's clock.
    std::chrono::milliseconds Took() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            line.Now() - std::chrono::steady_clock::time_point{});
    }
    bool Shows(const std::string& text) const {
        const auto texts = observer.Texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    ScriptedSerial line;
    RecordingObserver observer;
    RecordedPauses pauses;
    CUpdateJob job;
    UpdateResult result;
};

VersionQueryResult QueryOn(ScriptedSerial& line, std::function<bool()> stop = {}) {
    CComPort port(line);
    RecordedPauses pauses;
    return QueryVersion(port, "scripted", pauses.Function(),
                        {.stop = std::move(stop),
                         .now = [&line] { return line.Now(); },
                         .pendingBound = kResponsePendingBound});
}

// A flip that makes the answer begin like the request (0x77 to 0x37) reads as a garbled echo.
bool IsTransmissionError(const std::error_code& reason) {
    return reason == kChecksumWrong || reason == kLengthWrong || reason == LinkError::EchoGarbled;
}

// One flipped bit anywhere in the unit's acceptance, or in its refusal (which turns 7F into 77
// with bit 3 of byte 3): never success, never taken as the unit's refusal, and the reason says
// that the answer was garbled.
TEST(AnswerIntegrity, NoFlippedBitOfTheExitAnswerIsSuccess) {
    for (const Bytes& answer : {kExitAnswer, kExitRefusal}) {
        for (std::size_t bit = 0; bit < answer.size() * 8; ++bit) {
            const Bytes flipped = Flipped(answer, bit);
            SCOPED_TRACE(HexDump(flipped));
            Session session(UnitWith(ForService(kServiceTransferExit, {flipped})));
            EXPECT_EQ(session.result.outcome, UpdateOutcome::Failed);
            EXPECT_FALSE(session.Shows(st::UpdateComplete()));
            EXPECT_FALSE(session.result.refusal);
            EXPECT_TRUE(IsTransmissionError(session.result.reason))
                << session.result.reason.message();
            EXPECT_EQ(session.observer.Details().back(), session.result.reason.message());
        }
    }
}

// A block acknowledgement with one bit flipped is no acknowledgement and no refusal: the block
// stays unanswered, and the reason comes at the end.
TEST(AnswerIntegrity, NoFlippedBitOfTheBlockAcknowledgementCountsTheBlock) {
    for (std::size_t bit = 0; bit < kBlockAck.size() * 8; ++bit) {
        const Bytes flipped = Flipped(kBlockAck, bit);
        SCOPED_TRACE(HexDump(flipped));
        Session session(UnitWith(ForService(kServiceTransferData, {flipped})));
        EXPECT_EQ(session.result.outcome, UpdateOutcome::NoConnection);
        EXPECT_EQ(session.result.tally.blocksAcknowledged, 0);
        EXPECT_TRUE(session.Shows(st::NoConnectionStopCommunication()));
        EXPECT_TRUE(IsTransmissionError(session.result.reason)) << session.result.reason.message();
        // The block went out once; no transfer exit followed.
        EXPECT_EQ(session.line.Written().size(), 2u);
    }
}

TEST(AnswerIntegrity, NoFlippedBitOfTheIdentificationAnswerIsAVersion) {
    for (std::size_t bit = 0; bit < kIdentificationAnswer.size() * 8; ++bit) {
        const Bytes flipped = Flipped(kIdentificationAnswer, bit);
        SCOPED_TRACE(HexDump(flipped));
        ScriptedSerial line(UnitWith(ForService(kServiceIdentification, {flipped})));
        const VersionQueryResult result = QueryOn(line);
        EXPECT_FALSE(result.version);
        EXPECT_EQ(VersionResultText(result), "Cannot read version info!");
        EXPECT_EQ(result.failure, VersionFailure::LineFault);
        EXPECT_TRUE(IsTransmissionError(result.reason)) << result.reason.message();
    }
}

// An echoing line that garbles the echo of the identification request: with bytes 1 to 3
// changed, request and answer together make fifteen bytes with 5A in byte 3; with only the
// addresses changed, the echo still begins with the request's format byte and service.
TEST(AnswerIntegrity, AGarbledEchoAndTheAnswerAreNeverAVersion) {
    struct Case {
        const char* name;
        Bytes echo;
        std::error_code reason;
    };
    const Case cases[] = {
        {"bytes 1 to 3 changed", {0x82, 0x12, 0x34, 0x5A, 0x9F, 0xA3}, kLengthWrong},
        {"the addresses changed", {0x82, 0x12, 0x34, 0x1A, 0x9F, 0xA3}, LinkError::EchoGarbled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes burst = c.echo;
        burst.insert(burst.end(), kIdentificationAnswer.begin(), kIdentificationAnswer.end());
        ScriptedSerial line(UnitWith(ForService(kServiceIdentification, {burst})));
        const VersionQueryResult result = QueryOn(line);
        EXPECT_FALSE(result.version);
        EXPECT_EQ(result.failure, VersionFailure::LineFault);
        EXPECT_EQ(result.reason, c.reason) << result.reason.message();
    }
}

// Whole frames from other addresses than the unit's: answered, but not by the unit, and said so
// beside the text, in the result and so in every front end.
TEST(AnswerIntegrity, AnAnswerFromOtherAddressesSaysSo) {
    const std::string why = kNotFromUnit.message();
    {
        SCOPED_TRACE("an acknowledgement from 00 00");
        Session session(
            UnitWith(ForService(kServiceTransferData, {OnLine(Bytes{0x81, 0x00, 0x00, 0x76})})));
        EXPECT_EQ(session.result.outcome, UpdateOutcome::Refused);
        EXPECT_TRUE(session.Shows("ERROR: Invalid response: 118. Stopping update!"));
        EXPECT_EQ(session.observer.Details(), std::vector<std::string>{why});
        EXPECT_EQ(session.result.reason, kNotFromUnit);
    }
    {
        SCOPED_TRACE("a refusal of the transfer exit from 12 34");
        Session session(UnitWith(
            ForService(kServiceTransferExit, {OnLine(Bytes{0x83, 0x12, 0x34, 0x7F, 0x37, 0x72})})));
        EXPECT_EQ(session.result.outcome, UpdateOutcome::Failed);
        EXPECT_TRUE(session.Shows(st::UpdateFailed()));
        EXPECT_EQ(session.observer.Details(), std::vector<std::string>{why});
        EXPECT_FALSE(session.result.refusal) << "not the unit's refusal";
    }
    {
        SCOPED_TRACE("an identification answer from 12 34");
        Bytes answer = kIdentificationAnswer;
        answer[kTargetOffset] = 0x12;
        answer[kSourceOffset] = 0x34;
        ScriptedSerial line(UnitWith(ForService(
            kServiceIdentification, {OnLine(FrameBytes(answer).first(answer.size() - 1))})));
        const VersionQueryResult result = QueryOn(line);
        EXPECT_FALSE(result.version);
        EXPECT_EQ(result.failure, VersionFailure::NotFromUnit);
        EXPECT_EQ(VersionFailureReason(result), why);
    }
}

// A unit that asks for more time is followed for 30 s from its first such answer, on the line's
// clock, and no longer; a stop ends the wait until the transfer-exit request is out, and after
// that only the bound does.
struct BusyCase {
    const char* name;
    std::uint8_t service; // the request the unit is busy with
    std::vector<std::pair<std::chrono::milliseconds, Bytes>> later;
    std::optional<std::chrono::milliseconds> stopAt;
    UpdateOutcome outcome;
    std::error_code reason;
    std::chrono::milliseconds tookAtLeast;
    std::chrono::milliseconds tookAtMost;
};

void PrintTo(const BusyCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<BusyCase> BusyCases() {
    const std::uint8_t block = kServiceTransferData;
    const std::uint8_t exit = kServiceTransferExit;
    const std::uint8_t open = kServiceOpenSession;
    return {
        {"BlockEveryFourSecondsForEver",
         block,
         AsksAgain(block, 4s, 20),
         {},
         UpdateOutcome::NoConnection,
         kKeptAsking,
         30s,
         31s},
        {"BlockSixTimesJustUnderFiveSecondsThenTheAnswer",
         block,
         AsksAgain(block, 4900ms, 5, kBlockAck),
         {},
         UpdateOutcome::Complete,
         {},
         29s,
         30s},
        {"BlockSevenTimesJustUnderFiveSeconds",
         block,
         AsksAgain(block, 4900ms, 6, kBlockAck),
         {},
         UpdateOutcome::NoConnection,
         kKeptAsking,
         30s,
         31s},
        // Silence after one such answer is waited for 5 s, then the block is read again as
        // any unanswered one.
        {"BlockOnceThenSilence", block, {}, {}, UpdateOutcome::NoConnection, {}, 5s, 8s},
        {"StopInsideTheWaitForABlock",
         block,
         AsksAgain(block, 4s, 20),
         10s,
         UpdateOutcome::Stopped,
         {},
         10s,
         10500ms},
        {"ExitEveryFourSecondsForEver",
         exit,
         AsksAgain(exit, 4s, 20),
         {},
         UpdateOutcome::Failed,
         kKeptAsking,
         30s,
         31s},
        {"StopAfterTheExitRequestStillAwaitsTheVerdict",
         exit,
         AsksAgain(exit, 4s, 4, kExitAnswer),
         5s,
         UpdateOutcome::Complete,
         {},
         20s,
         21s},
        {"StopAfterTheExitRequestIsBoundedAllTheSame", exit, AsksAgain(exit, 4s, 20), 5s,
         UpdateOutcome::Failed, kKeptAsking, 30s, 31s},
        {"OpenSessionAnsweredAfterAsking",
         open,
         AsksAgain(open, 2s, 2, kOpenAnswer),
         {},
         UpdateOutcome::Complete,
         {},
         6s,
         7s},
        {"OpenSessionEveryFourSecondsForEver",
         open,
         AsksAgain(open, 4s, 20),
         {},
         UpdateOutcome::NoConnection,
         kKeptAsking,
         30s,
         31s},
    };
}

class BusyUnit : public testing::TestWithParam<BusyCase> {};

TEST_P(BusyUnit, IsFollowedUpToTheBoundAndNoLonger) {
    const BusyCase& c = GetParam();
    const ScriptedReply reply{.bytes = Pending(c.service), .later = c.later};
    Session session(UnitWith(ForService(c.service, reply)), c.stopAt);

    EXPECT_EQ(session.result.outcome, c.outcome);
    EXPECT_EQ(session.result.reason, c.reason) << session.result.reason.message();
    EXPECT_GE(session.Took(), c.tookAtLeast);
    EXPECT_LE(session.Took(), c.tookAtMost);
    const auto details = session.observer.Details();
    EXPECT_EQ(details.front(),
              "the unit asked for more time (response pending); waiting for its answer");
    if (c.reason) {
        EXPECT_EQ(details.back(), c.reason.message());
    }
    if (c.outcome == UpdateOutcome::Stopped) {
        // Nothing more went out after the block the unit was busy with.
        EXPECT_EQ(session.line.Written().size(), 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BusyUnit, testing::ValuesIn(BusyCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BusyUnit, TheVersionQueryFollowsItTheSameWay) {
    const std::uint8_t service = kServiceIdentification;
    {
        SCOPED_TRACE("answers after asking twice");
        ScriptedSerial line(UnitWith(
            ForService(service, {.bytes = Pending(service),
                                 .later = AsksAgain(service, 3s, 1, kIdentificationAnswer)})));
        const VersionQueryResult result = QueryOn(line);
        ASSERT_TRUE(result.version);
        EXPECT_EQ(result.version->sw, (std::array<std::uint8_t, 3>{4, 5, 6}));
    }
    {
        SCOPED_TRACE("asks for ever");
        ScriptedSerial line(UnitWith(
            ForService(service, {.bytes = Pending(service), .later = AsksAgain(service, 4s, 20)})));
        const VersionQueryResult result = QueryOn(line);
        EXPECT_FALSE(result.version);
        EXPECT_EQ(result.failure, VersionFailure::Busy);
        EXPECT_EQ(VersionFailureReason(result), "the unit kept asking for more time");
        EXPECT_GE(line.Now() - std::chrono::steady_clock::time_point{}, 30s);
        EXPECT_LT(line.Now() - std::chrono::steady_clock::time_point{}, 31s);
    }
    {
        SCOPED_TRACE("a stop inside the wait");
        ScriptedSerial line(UnitWith(
            ForService(service, {.bytes = Pending(service), .later = AsksAgain(service, 4s, 20)})));
        const VersionQueryResult result = QueryOn(
            line, [&line] { return line.Now() - std::chrono::steady_clock::time_point{} >= 2s; });
        EXPECT_FALSE(result.version);
        EXPECT_LT(line.Now() - std::chrono::steady_clock::time_point{}, 2500ms);
    }
}

} // namespace
