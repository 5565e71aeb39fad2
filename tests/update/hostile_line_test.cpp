// Sessions and version queries against lines and units that misbehave: an echoing single-wire
// interface, stray bytes, split acknowledgements and refusals. Each case names what the user
// sees, how the session ends and what the unit holds afterwards.
#include "session_fixture.h"
#include "update/status_texts.h"
#include "update/update_session.h"
#include "update/version_query.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace std::chrono_literals;
namespace st = status_text;

namespace {

// The percentage goes into the text exactly as given, so a caller does the division itself. Frames
// are counted from 1 here, while the options that pick a block count from 0.
std::string Ack(int percent, int frame) {
    return st::BlockAcknowledged(percent, frame);
}

// Texts of an undisturbed session with the 100-byte image: three whole blocks of 32 bytes make 96,
// and the last four bytes are not sent. The percentages are integer divisions, so 1 * 100 / 3
// gives 33 and 2 * 100 / 3 gives 66. The cases below cut and insert by position: entries 3 to 5
// are the acknowledgements, 6 and 7 the success.
const std::vector<std::string> kThreeBlocks = {
    st::OpeningFile(), st::OpeningSession(), st::SessionOpen(),      Ack(33, 1),
    Ack(66, 2),        Ack(100, 3),          st::UpdateSuccessful(), st::UpdateComplete()};

// How a session may end: what the user sees and what the unit holds afterwards.
struct HostileEnd {
    std::vector<std::string> texts;
    std::vector<std::string> details;
    UpdateOutcome outcome;
    std::size_t blocksHeld; // whole blocks of the 100-byte image the unit holds, in order
};

struct HostileCase {
    const char* name;
    std::function<void(VirtualUnitOptions&)> unit;
    std::vector<std::string> texts;
    std::vector<std::string> details;
    UpdateOutcome outcome;
    std::size_t blocksHeld;
    // The other true end of a race the case cannot settle, taken when the session ends with
    // its outcome; none where the case has one end only.
    std::optional<HostileEnd> orElse = std::nullopt;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<HostileCase> HostileCases() {
    const auto upTo = [](std::vector<std::string> texts, std::size_t count,
                         std::vector<std::string> tail) {
        texts.resize(count);
        texts.insert(texts.end(), tail.begin(), tail.end());
        return texts;
    };
    return {
        {"EchoingLineGivesTheSameTextsAndImage",
         [](auto& o) { o.echoRequests = true; },
         kThreeBlocks,
         {},
         UpdateOutcome::Complete,
         3},
        {"StrayBytesAfterAnAcknowledgementAreNotTakenForTheNext",
         [](auto& o) {
             o.extraAfterBlock = 0;
             o.extraBytes = {0x81, 0xF1, 0x77, 0x76, 0x5F};
         },
         kThreeBlocks,
         {"5 bytes on the line answered nothing; dropped"},
         UpdateOutcome::Complete,
         3},
        // The copy comes on its own, after the next block went out and before its answer: on a
        // pseudo-terminal nothing tells it from that answer, and every later answer is read one
        // exchange late. The transfer exit then meets a block acknowledgement with the unit's
        // acceptance behind it, two frames where one is due: failure, never a false success.
        // A session slowed by a loaded machine asks for the next block only after the copy's
        // 2 ms: the purge before that request drops it, and the session truly completes, every
        // block held and the dropped bytes said. Either end is true; no other is.
        {"ALateCopyOfAnAcknowledgementEndsInFailureNotSuccess",
         [](auto& o) {
             o.paceAtLineRate = true;
             o.extraAfterBlock = 0;
             o.extraBytes = {0x81, 0xF1, 0x77, 0x76, 0x5F};
             o.extraDelay = 2ms;
         },
         upTo(kThreeBlocks, 6, {st::UpdateFailed()}),
         {"the answer's length does not match its format byte"},
         UpdateOutcome::Failed,
         3,
         HostileEnd{kThreeBlocks,
                    {"5 bytes on the line answered nothing; dropped"},
                    UpdateOutcome::Complete,
                    3}},
        {"StrayByteBeforeARefusedTransferExitFails",
         [](auto& o) {
             o.extraAfterBlock = 2;
             o.extraBytes = {0x00};
             o.refuse = RefusedRequest::TransferExit;
             o.refusalReason = 0x72;
         },
         upTo(kThreeBlocks, 6, {st::UpdateFailed()}),
         {"1 byte on the line answered nothing; dropped",
          "unit refused service 0x37: reason 0x72 generalProgrammingFailure"},
         UpdateOutcome::Failed,
         3},
        // The first four bytes come before the read's time-out, the last one after it: the
        // retry completes the acknowledgement instead of reading five fresh bytes.
        {"AcknowledgementSplitAcrossTheReadTimeOut",
         [](auto& o) {
             o.splitAckAfter = 4;
             o.splitAckGap = 300ms;
             o.splitAckBlock = 1;
         },
         [] {
             auto texts = kThreeBlocks;
             texts.insert(texts.begin() + 4, "Waiting for response... 10");
             return texts;
         }(),
         {},
         UpdateOutcome::Complete,
         3},
        {"RefusedBlockShowsTheReason",
         [](auto& o) {
             o.refuse = RefusedRequest::Block;
             o.refusedBlock = 1;
             o.refusalReason = 0x73;
         },
         upTo(kThreeBlocks, 4, {"ERROR: Invalid response: 127. Stopping update!"}),
         {"unit refused service 0x36: reason 0x73 wrongBlockSequenceCounter"},
         UpdateOutcome::Refused,
         2},
        {"RefusedSessionShowsTheReason",
         [](auto& o) { o.refuse = RefusedRequest::OpenSession; },
         {st::OpeningFile(), st::OpeningSession(),
          "Communication Error! Wrong response on open session. RXB: 5"},
         {"unit refused service 0x85: reason 0x22 conditionsNotCorrect"},
         UpdateOutcome::Refused,
         0},
        {"EchoingLineWithARefusalShowsTheReason",
         [](auto& o) {
             o.echoRequests = true;
             o.refuse = RefusedRequest::TransferExit;
             o.refusalReason = 0x31;
         },
         upTo(kThreeBlocks, 6, {st::UpdateFailed()}),
         {"unit refused service 0x37: reason 0x31 requestOutOfRange"},
         UpdateOutcome::Failed,
         3},
    };
}

class HostileLineTable : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileLineTable, TellsTheTruthAndSendsTheImageExactly) {
    const HostileCase& c = GetParam();
    VirtualUnitOptions options;
    c.unit(options);
    VirtualUnit unit(options);
    ScratchDir dir;
    const auto image = dir.WriteImage(100);
    SessionRun run;
    run.Run(unit.DevicePath(), image);

    const HostileEnd end = c.orElse && run.observer.Outcome() == c.orElse->outcome
                               ? *c.orElse
                               : HostileEnd{c.texts, c.details, c.outcome, c.blocksHeld};
    EXPECT_EQ(run.observer.Texts(), end.texts);
    EXPECT_EQ(run.observer.Details(), end.details);
    EXPECT_EQ(run.observer.Outcome(), end.outcome);
    auto expected = ReadBytes(image);
    expected.resize(end.blocksHeld * BLOCK_SIZE);
    EXPECT_EQ(unit.Report().image, expected);
    EXPECT_EQ(unit.Report().errorCount, 0u) << unit.Report().errors.front();
}

// The case name becomes part of the test name, so it must be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HostileLineTable, testing::ValuesIn(HostileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Images that would put nothing, or nothing whole, on the line are refused before the
// programming session is asked for.
TEST(HostileLine, ImagesShorterThanOneBlockSendNothing) {
    // An empty file and one that is a single byte short of a block. A new unit in each pass keeps
    // its frame count from mixing the two sizes.
    for (const std::size_t size : {0u, 31u}) {
        SCOPED_TRACE(size);
        VirtualUnit unit;
        ScratchDir dir;
        SessionRun run;
        run.Run(unit.DevicePath(), dir.WriteImage(size));
        EXPECT_EQ(run.observer.Texts(),
                  (std::vector<std::string>{st::OpeningFile(), st::FileTooSmall()}));
        EXPECT_EQ(run.observer.Outcome(), UpdateOutcome::FileError);
        EXPECT_EQ(unit.Report().frameCount, 0u);
    }
}

struct VersionCase {
    const char* name;
    std::function<void(VirtualUnitOptions&)> unit;
    VersionFailure failure;
    // Empty when a version is accepted.
    std::string reason;
};

void PrintTo(const VersionCase& c, std::ostream* out) {
    *out << c.name;
}

class HostileVersionTable : public testing::TestWithParam<VersionCase> {};

TEST_P(HostileVersionTable, ShowsAVersionOnlyFromARealAnswer) {
    const VersionCase& c = GetParam();
    VirtualUnitOptions options;
    c.unit(options);
    VirtualUnit unit(options);
    RecordedPauses pauses;
    CComPort port;

    const VersionQueryResult result = QueryVersion(port, unit.DevicePath(), pauses.Function());
    const bool accepted = c.failure == VersionFailure::None;
    EXPECT_EQ(result.version.has_value(), accepted);
    EXPECT_EQ(result.failure, c.failure);
    EXPECT_EQ(VersionResultText(result),
              accepted ? "Received Version Data:\n\nSW:\t4.5.6\nMSGCat:\t1.2.3\nOS:\t07.08.09\n"
                       : "Cannot read version info!");
    EXPECT_EQ(VersionFailureReason(result), c.reason);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileVersionTable,
    testing::Values(VersionCase{"EchoingLine", [](auto& o) { o.echoRequests = true; },
                                VersionFailure::None, ""},
                    // Six echoed bytes and nine of the answer make fifteen, but no version.
                    VersionCase{"EchoAndAShortAnswer",
                                [](auto& o) {
                                    o.echoRequests = true;
                                    o.identificationAnswerLength = 9;
                                },
                                VersionFailure::WrongLength,
                                "the unit's answer had 9 bytes, not 15"},
                    VersionCase{"WrongAnswerCode",
                                [](auto& o) { o.identificationAnswerCode = 0x1A; },
                                VersionFailure::WrongAnswerCode,
                                "the unit's answer carried answer code 0x1A, not 0x5A"},
                    VersionCase{"Silent", [](auto& o) { o.silent = true; },
                                VersionFailure::NoAnswer, "the unit did not answer"},
                    VersionCase{"Refused",
                                [](auto& o) {
                                    // A refusal must be told apart from an answer with a wrong
                                    // code, or its reason could not be shown.
                                    o.refuse = RefusedRequest::Identification;
                                    o.refusalReason = 0x11;
                                },
                                VersionFailure::Refused,
                                "unit refused service 0x1A: reason 0x11 serviceNotSupported"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
