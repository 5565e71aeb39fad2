// Every way a session can fail, through the engine on a scripted line: the outcome, the reason
// that comes with it, the status texts users and scripts read, and the detail beside them.
#include "link/answer_reader.h"
#include "link/frame.h"
#include "link/link_error.h"
#include "link/remote_port_error.h"
#include "session_fixture.h"
#include "support/failing_serial.h"
#include "support/image_kinds.h"
#include "support/scripted_serial.h"
#include "support/unit_answers.h"
#include "update/firmware_image.h"
#include "update/image_error.h"
#include "update/status_texts.h"
#include "update/update_session.h"
#include "update/version_query.h"

#include <gtest/gtest.h>

#include <set>

namespace st = status_text;

namespace {

const std::error_code kLost = LinkError::PortLost;
const std::error_code kServerGone = RemotePortError::ConnectionLost;

// A unit that answers everything, until the request whose frame index is lostAt, where the
// line fails with `failure` instead. Frame 0 is the open-session request, then the blocks,
// then the transfer exit.
ScriptedSerial::Script UnitUntil(int lostAt, std::error_code failure) {
    return [lostAt, failure](std::span<const std::uint8_t> frame, int index) -> ScriptedReply {
        if (index == lostAt) {
            return {{}, failure};
        }
        switch (frame[kServiceOffset]) {
        case kServiceOpenSession:
            return {kOpenAnswer, {}};
        case kServiceTransferData:
            return {kBlockAck, {}};
        default:
            return {kExitAnswer, {}};
        }
    };
}

// Answers the open-session request and the first block, then nothing.
ScriptedSerial::Script SilentAfterFirstBlock() {
    return [](std::span<const std::uint8_t>, int index) -> ScriptedReply {
        if (index == 0) {
            return {kOpenAnswer, {}};
        }
        return {index == 1 ? kBlockAck : Bytes{}, {}};
    };
}

ScriptedSerial::Script Silent() {
    return [](std::span<const std::uint8_t>, int) { return ScriptedReply{}; };
}

// A single-wire line that returns every request before the unit's answer, and flips bit 6 of
// byte 3 in the echo of frame garbledAt (0x36 becomes 0x76, an acknowledgement's code).
ScriptedSerial::Script EchoingLineGarbling(int garbledAt) {
    return [garbledAt](std::span<const std::uint8_t> frame, int index) -> ScriptedReply {
        Bytes line(frame.begin(), frame.end());
        if (index == garbledAt) {
            line[kServiceOffset] ^= 0x40;
        }
        const Bytes& answer = frame[kServiceOffset] == kServiceOpenSession    ? kOpenAnswer
                              : frame[kServiceOffset] == kServiceTransferData ? kBlockAck
                                                                              : kExitAnswer;
        line.insert(line.end(), answer.begin(), answer.end());
        return {line, {}};
    };
}

// Answers block 1 with a refusal: 7F, the refused service, the reason.
ScriptedSerial::Script RefusesSecondBlock() {
    return [](std::span<const std::uint8_t> frame, int index) -> ScriptedReply {
        if (index == 0) {
            return {kOpenAnswer, {}};
        }
        if (index == 2) {
            return {OnLine(Bytes{0x83, 0xF1, 0x77, 0x7F, 0x36, 0x72}), {}};
        }
        return {frame[kServiceOffset] == kServiceTransferData ? kBlockAck : kExitAnswer, {}};
    };
}

struct FailureCase {
    const char* name;
    ScriptedSerial::Script line;
    std::error_code openError;
    ImageKind image;
    UpdateOutcome outcome;
    std::error_code reason;
    std::vector<std::string> texts;   // after the common start, when the port opened
    std::vector<std::string> details; // the reasons shown beside the texts
};

void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

const std::vector<std::string> kUpToSession = {st::OpeningFile(), st::OpeningSession(),
                                               st::SessionOpen()};

std::vector<std::string> Plus(std::vector<std::string> texts,
                              std::initializer_list<std::string> more) {
    texts.insert(texts.end(), more);
    return texts;
}

std::vector<std::string> SilentOpenTexts() {
    std::vector<std::string> texts = {st::OpeningFile(), st::OpeningSession()};
    for (int retry = 10; retry >= 1; --retry) {
        texts.push_back(st::NoConnectionRetry(retry, 0));
    }
    texts.push_back(st::NoConnectionStopping());
    return texts;
}

// Each of the ten reads for the second block is reported; the block is never sent again.
std::vector<std::string> SilentBlockTexts() {
    std::vector<std::string> texts = Plus(kUpToSession, {st::BlockAcknowledged(33, 1)});
    for (int retry = 10; retry >= 1; --retry) {
        texts.push_back(st::WaitingForResponse(retry));
    }
    texts.push_back(st::NoConnectionStopCommunication());
    return texts;
}

const std::string kLostText = "the port went away: the adapter was unplugged";

std::vector<FailureCase> FailureCases() {
    return {
        {"PortLostWhileOpeningTheSession",
         UnitUntil(0, kLost),
         {},
         ImageKind::ThreeBlocks,
         UpdateOutcome::NoConnection,
         kLost,
         {st::OpeningFile(), st::OpeningSession(), st::NoConnectionStopping()},
         {kLostText}},
        {"PortLostDuringTheTransfer",
         UnitUntil(2, kLost),
         {},
         ImageKind::ThreeBlocks,
         UpdateOutcome::NoConnection,
         kLost,
         Plus(kUpToSession, {st::BlockAcknowledged(33, 1), st::NoConnectionStopCommunication()}),
         {kLostText}},
        {"ServerClosedDuringTheTransfer",
         UnitUntil(1, kServerGone),
         {},
         ImageKind::ThreeBlocks,
         UpdateOutcome::NoConnection,
         kServerGone,
         Plus(kUpToSession, {st::NoConnectionStopCommunication()}),
         {"the serial server closed the connection"}},
        {"PortLostAtTheExitAnswer",
         UnitUntil(4, kLost),
         {},
         ImageKind::ThreeBlocks,
         UpdateOutcome::Failed,
         kLost,
         Plus(kUpToSession, {st::BlockAcknowledged(33, 1), st::BlockAcknowledged(66, 2),
                             st::BlockAcknowledged(100, 3), st::UpdateFailed()}),
         {kLostText}},
        // A silent unit on a healthy port keeps its ten attempts, and has no reason below it.
        {"SilentUnit",
         Silent(),
         {},
         ImageKind::ThreeBlocks,
         UpdateOutcome::NoConnection,
         {},
         SilentOpenTexts(),
         {}},
        // A garbled echo is never taken for the answer, even when it reads like an
        // acknowledgement: the block counts as unanswered, and the run cannot end complete.
        {"GarbledEchoOfABlock",
         EchoingLineGarbling(2),
         {},
         ImageKind::ThreeBlocks,
         UpdateOutcome::NoConnection,
         LinkError::EchoGarbled,
         SilentBlockTexts(),
         {"the line returned the request changed: a transmission error"}},
        {"UnitSilentAfterABlock",
         SilentAfterFirstBlock(),
         {},
         ImageKind::ThreeBlocks,
         UpdateOutcome::NoConnection,
         {},
         SilentBlockTexts(),
         {}},
        {"UnitRefusesABlock",
         RefusesSecondBlock(),
         {},
         ImageKind::ThreeBlocks,
         UpdateOutcome::Refused,
         {},
         Plus(kUpToSession, {st::BlockAcknowledged(33, 1), st::InvalidResponse(0x7F)}),
         {"unit refused service 0x36: reason 0x72 generalProgrammingFailure"}},
        {"PortRefused",
         Silent(),
         std::make_error_code(std::errc::permission_denied),
         ImageKind::ThreeBlocks,
         UpdateOutcome::PortError,
         std::make_error_code(std::errc::permission_denied),
         {st::OpenPortError()},
         {}},
        {"FileMissing",
         Silent(),
         {},
         ImageKind::Missing,
         UpdateOutcome::FileError,
         std::make_error_code(std::errc::no_such_file_or_directory),
         {st::OpeningFile(), st::OpenFileError()},
         {"image.bin does not exist."}},
        {"FileIsAFolder",
         Silent(),
         {},
         ImageKind::Folder,
         UpdateOutcome::FileError,
         std::make_error_code(std::errc::is_a_directory),
         {st::OpeningFile(), st::OpenFileError()},
         {"image.bin is a folder, not a firmware file."}},
        {"FileIsAPipe",
         Silent(),
         {},
         ImageKind::Fifo,
         UpdateOutcome::FileError,
         ImageError::NotRegularFile,
         {st::OpeningFile(), st::OpenFileError()},
         {"image.bin is not a regular file (a pipe or a device, say): only files can be sent."}},
        {"FileTooSmall",
         Silent(),
         {},
         ImageKind::TooSmall,
         UpdateOutcome::FileError,
         ImageError::TooSmall,
         {st::OpeningFile(), st::FileTooSmall()},
         {"image.bin has 31 bytes, less than one block of 32 bytes: there is nothing to send."}},
        {"FileTooLarge",
         Silent(),
         {},
         ImageKind::TooLarge,
         UpdateOutcome::FileError,
         ImageError::TooLarge,
         {st::OpeningFile(), st::FileTooLarge()},
         {"image.bin has 2097152 bytes: images of 2097152 bytes (2 MiB) or more cannot be "
          "sent."}},
    };
}

// Runs one session on line with image and waits for its end; the pauses are recorded, not
// waited out.
void RunSession(SerialApi& line, std::shared_ptr<const FirmwareImage> image,
                RecordingObserver& observer, RecordedPauses& pauses) {
    CUpdateJob job(line);
    job.m_pause = pauses.Function();
    ASSERT_TRUE(StartUpdate(
        job, {.portPath = "scripted", .image = std::move(image), .observer = &observer}));
    WaitForUpdateThread(job);
}

class FailureReasons : public testing::TestWithParam<FailureCase> {};

TEST_P(FailureReasons, EachFailureCarriesItsReasonToTheEnd) {
    const FailureCase& c = GetParam();
    ScriptedSerial line(c.line, c.openError);
    ScratchDir dir;
    RecordingObserver observer;
    RecordedPauses pauses;
    CUpdateJob job(line);
    job.m_pause = pauses.Function();
    // The image is named by its file, so that each detail names the file the user chose.
    auto image = LoadFirmwareImage(MakeImage(dir, c.image));
    auto named = std::make_shared<FirmwareImage>(*image);
    named->path = "image.bin";
    ASSERT_TRUE(StartUpdate(job, {.portPath = "scripted", .image = named, .observer = &observer}));
    WaitForUpdateThread(job);

    const std::optional<UpdateResult> result = observer.Result();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, c.outcome);
    EXPECT_EQ(result->reason, c.reason) << result->reason.message();
    EXPECT_EQ(observer.Texts(), c.texts);
    EXPECT_EQ(observer.Details(), c.details);
    // No block is ever sent twice, however the line fails.
    std::set<std::uint16_t> blocksSent;
    for (const Bytes& frame : line.Written()) {
        if (const auto block = TransferDataBlockNumber(frame)) {
            EXPECT_TRUE(blocksSent.insert(*block).second) << "block " << *block << " sent twice";
        }
    }
    // SessionEnded comes last, once the record is free again.
    EXPECT_TRUE(std::holds_alternative<update_event::SessionEnded>(observer.Events().back()));
    EXPECT_EQ(job.m_running, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, FailureReasons, testing::ValuesIn(FailureCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A lost port is not waited for: no second read, no retry pause after the loss.
TEST(FailureReasons, ALostPortEndsTheSessionWithoutRetries) {
    ScriptedSerial line(UnitUntil(2, kLost));
    ScratchDir dir;
    RecordingObserver observer;
    RecordedPauses pauses;
    RunSession(line, LoadFirmwareImage(dir.WriteImage(100)), observer, pauses);

    EXPECT_EQ(observer.Result()->tally.retries, 0);
    EXPECT_EQ(line.Written().size(), 3u);
    // The only pause is the one after the open-session request.
    EXPECT_EQ(pauses.Take().size(), 1u);
}

// The line settings are applied again once the session is open. A port that refuses them then
// is told at once with its reason, beside the session's own texts, which the unit's answers go
// on deciding (a pseudo-terminal carries the bytes whatever its settings).
TEST(FailureReasons, SettingsRefusedAfterTheSessionOpenedAreToldWithTheirReason) {
    FailingSerial serial;
    serial.failing = SerialCall::SetLineSettings;
    serial.succeedFirst = 1; // the open applies them; the session's second time fails
    VirtualUnit unit;
    ScratchDir dir;
    SessionRun run(serial);
    run.Run(unit.DevicePath(), dir.WriteImage(100));

    EXPECT_EQ(run.observer.Details(), (std::vector<std::string>{kRefusedByPort.message()}));
    EXPECT_EQ(run.observer.Outcome(), UpdateOutcome::Complete);
}

// A busy unit answers "response pending" (7F, reason 0x78) first: its final answer is waited
// for, for blocks and the transfer exit alike, and the user is told why it takes longer.
TEST(FailureReasons, AUnitThatAsksForMoreTimeIsWaitedFor) {
    ScriptedSerial line([](std::span<const std::uint8_t> frame, int index) -> ScriptedReply {
        const std::uint8_t service = frame[kServiceOffset];
        Bytes reply = index == 0 ? Bytes{} : OnLine(Bytes{0x83, 0xF1, 0x77, 0x7F, service, 0x78});
        const Bytes& answer = index == 0                        ? kOpenAnswer
                              : service == kServiceTransferData ? kBlockAck
                                                                : kExitAnswer;
        reply.insert(reply.end(), answer.begin(), answer.end());
        return {reply, {}};
    });
    ScratchDir dir;
    RecordingObserver observer;
    RecordedPauses pauses;
    RunSession(line, LoadFirmwareImage(dir.WriteImage(64)), observer, pauses);

    EXPECT_EQ(observer.Outcome(), UpdateOutcome::Complete);
    EXPECT_EQ(observer.Texts(),
              Plus(kUpToSession, {st::BlockAcknowledged(50, 1), st::BlockAcknowledged(100, 2),
                                  st::UpdateSuccessful(), st::UpdateComplete()}));
    const std::string asked =
        "the unit asked for more time (response pending); waiting for its answer";
    EXPECT_EQ(observer.Details(), (std::vector<std::string>{asked, asked, asked}));
    EXPECT_EQ(observer.Result()->tally.retries, 0);
}

// The identification request's echo garbled into an answer code (1A becomes 5A) makes fifteen
// bytes that read like an answer; no version is shown from them.
TEST(FailureReasons, AGarbledEchoIsNeverAVersion) {
    ScriptedSerial line([](std::span<const std::uint8_t> frame, int) -> ScriptedReply {
        Bytes bytes(frame.begin(), frame.end());
        bytes[kServiceOffset] ^= 0x40;
        const Bytes answer = {0x8B, 0xF1, 0x77, 0x5A, 0x9F, 1, 2, 3, 4};
        bytes.insert(bytes.end(), answer.begin(), answer.end());
        return {bytes, {}};
    });
    CComPort port(line);
    RecordedPauses pauses;
    const VersionQueryResult result = QueryVersion(port, "scripted", pauses.Function());
    EXPECT_FALSE(result.version);
    EXPECT_EQ(result.failure, VersionFailure::LineFault);
    EXPECT_EQ(result.reason, LinkError::EchoGarbled);
}

// A unit or adapter that repeats an acknowledgement late, while the unit missed the next block:
// on a line with a wire the copy arrives before the block request can have crossed it, so it is
// no answer. The block then stays unacknowledged instead of being counted as delivered, and the
// bytes are reported as having answered nothing. The copy comes once the first answers have
// shown that the line behaves like a wire.
TEST(FailureReasons, AnAcknowledgementCopyBeforeTheRequestCrossedTheWireIsNoAnswer) {
    struct Case {
        const char* name;
        bool unitMissedBlock; // block kCopiedBlock gets no answer of its own
        UpdateOutcome outcome;
        int blocksAcknowledged;
    };
    constexpr int kBlocks = AnswerReader::kAnswersThatShowAWire + 4;
    constexpr int kCopiedBlock = AnswerReader::kAnswersThatShowAWire + 1;
    const Case cases[] = {
        {"the unit answers after the copy", false, UpdateOutcome::Complete, kBlocks},
        {"the unit missed the block", true, UpdateOutcome::NoConnection, kCopiedBlock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSerial line([&c](std::span<const std::uint8_t> frame, int index) -> ScriptedReply {
            switch (frame[kServiceOffset]) {
            case kServiceOpenSession:
                return {kOpenAnswer, {}};
            case kServiceTransferData:
                if (index == kCopiedBlock + 1) { // the open-session request was frame 0
                    return {c.unitMissedBlock ? Bytes{} : kBlockAck, {}, kBlockAck};
                }
                return {kBlockAck, {}};
            default:
                return {kExitAnswer, {}};
            }
        });
        line.SimulateWire();
        ScratchDir dir;
        RecordingObserver observer;
        RecordedPauses pauses;
        RunSession(line, LoadFirmwareImage(dir.WriteImage(kBlocks * BLOCK_SIZE)), observer, pauses);

        const std::optional<UpdateResult> result = observer.Result();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->outcome, c.outcome);
        EXPECT_EQ(result->tally.blocksAcknowledged, c.blocksAcknowledged);
        EXPECT_EQ(result->unexpectedBytes, 5u);
        const std::vector<std::string> details = observer.Details();
        EXPECT_NE(std::find(details.begin(), details.end(),
                            "5 bytes on the line answered nothing; dropped"),
                  details.end());
    }
}
} // namespace
