/*
 * Runs whole update sessions and compares the posted texts, the frames sent, the requested pauses
 * and the outcome with exact expected lists. The tests talk either to a VirtualUnit through its
 * device path or, for a silent line or late answers, to a ScriptedSerial whose callback answers
 * the frames written. SessionRun records pauses instead of waiting them out, unless a test puts
 * its own function in job.m_pause. Run returns after the worker has ended, so the checks that
 * follow see final state; Start does not wait and needs WaitForUpdateThread later. Hooks in
 * observer.onStatus run on the worker, which lets a test step in at an exact block.
 */
#include "link/frame.h"
#include "session_fixture.h"
#include "support/pause_gate.h"
#include "support/scripted_serial.h"
#include "support/unit_answers.h"
#include "update/firmware_image.h"
#include "update/status_texts.h"
#include "update/update_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sys/stat.h>

using namespace std::chrono_literals;
namespace st = status_text;

namespace {

// Joins the parts in order, so an expected session reads as its phases: kStart, kSessionOpen,
// Acks(1, 1) and kSuccess give 2 + 1 + 1 + 2 = 6 texts.
std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// A refused firmware file posts just the first of these two texts, followed by its reason.
const std::vector<std::string> kStart = {st::OpeningFile(), st::OpeningSession()};
const std::vector<std::string> kSessionOpen = {st::SessionOpen()};
const std::vector<std::string> kSuccess = {st::UpdateSuccessful(), st::UpdateComplete()};
const std::vector<std::string> kFailed = {st::UpdateFailed()};

// blocks is the number of blocks in the image, upTo the last one acknowledged. The division
// truncates: with three blocks the percentages are 100 / 3 = 33, 200 / 3 = 66 and 300 / 3 = 100.
std::vector<std::string> Acks(int blocks, int upTo) {
    std::vector<std::string> texts;
    for (int n = 1; n <= upTo; ++n) {
        texts.push_back(st::BlockAcknowledged(n * 100 / blocks, n));
    }
    return texts;
}

// The counter in the text runs down from 10: a count of 2 gives retries 10 and 9, a count of 10
// ends at 1. received is the number of bytes that came back for the request.
std::vector<std::string> OpenRetries(int count, int received) {
    std::vector<std::string> texts;
    for (int retry = 10; retry > 10 - count; --retry) {
        texts.push_back(st::NoConnectionRetry(retry, received));
    }
    return texts;
}

// What the unit saw, one word per frame: "open", "block N", "exit", "identify".
std::vector<std::string> FrameNames(const VirtualUnitReport& report) {
    EXPECT_EQ(report.lastFrames.size(), report.frameCount)
        << "the unit kept only the latest frames";
    std::vector<std::string> names;
    for (const auto& frame : report.lastFrames) {
        switch (frame.at(kServiceOffset)) {
        case 0x85:
            names.emplace_back("open");
            break;
        case 0x36:
            names.push_back("block " + std::to_string(TransferDataBlockNumber(frame).value()));
            break;
        case 0x37:
            names.emplace_back("exit");
            break;
        default:
            // No expected list holds this word, so a frame of an unforeseen service fails the
            // comparison instead of being dropped.
            names.emplace_back("other");
        }
    }
    return names;
}

// Frames number blocks from 0 while the acknowledgement texts count from 1: Blocks(3) ends with
// "block 2", which Acks(3, 3) reports as number 3.
std::vector<std::string> Blocks(int count) {
    std::vector<std::string> names;
    for (int b = 0; b < count; ++b) {
        names.push_back("block " + std::to_string(b));
    }
    return names;
}

std::vector<std::chrono::milliseconds> Ms(std::initializer_list<int> values) {
    std::vector<std::chrono::milliseconds> out;
    for (int v : values) {
        out.emplace_back(v);
    }
    return out;
}

std::vector<std::chrono::milliseconds> Repeat(std::vector<std::chrono::milliseconds> unit,
                                              int times) {
    std::vector<std::chrono::milliseconds> out;
    for (int i = 0; i < times; ++i) {
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
}

// One row of the table: how the unit behaves, and all that the session must show in return. The
// rows fill the fields by position, so a new field must be added to them at the same place.
struct SessionCase {
    const char* name;
    VirtualUnitOptions unit;
    std::size_t imageSize;
    std::vector<std::string> texts;
    // A refused block moves the bar too, so this list can be longer than the acknowledgements in
    // texts.
    std::vector<int> progress;
    std::vector<std::string> frames;
    // Holds what the worker asks of m_pause; time spent inside a port read does not show up here.
    std::vector<std::chrono::milliseconds> pauses;
    UpdateOutcome outcome;
};

// Test names show the case name rather than the bytes of the case.
void PrintTo(const SessionCase& c, std::ostream* out) {
    *out << c.name;
}

// Starts from the default options, so a row names just the behaviour in which its unit differs.
VirtualUnitOptions With(std::function<void(VirtualUnitOptions&)> change) {
    VirtualUnitOptions options;
    change(options);
    return options;
}

std::vector<SessionCase> SessionCases() {
    // The pauses of a session without retries: 1000 after the open request, 1000 after the exit
    // request, 3000 between the success and the completion text. Blocks add none, so the list is
    // the same for one block or three. An ignored open request puts 1000 and 500 in front, which
    // gives seven pauses when two are ignored.
    const auto full = Ms({1000, 1000, 3000});
    auto withExit = [](std::vector<std::string> frames) {
        frames.push_back("exit");
        return frames;
    };
    // Blocks are 32 bytes and a remainder is not sent: 100 bytes make three blocks and leave 4
    // over, 32 make one, and 31 make none and are refused. Rows that fail at the exit answer stop
    // after two pauses, as the 3000 belongs to a success.
    return {
        {"ThreeBlocksOf100Bytes",
         {},
         100,
         Concat({kStart, kSessionOpen, Acks(3, 3), kSuccess}),
         {33, 66, 100},
         withExit(Concat({{"open"}, Blocks(3)})),
         full,
         UpdateOutcome::Complete},
        {"ShorterThanOneBlockIsRefusedBeforeAnythingIsSent",
         {},
         31,
         {st::OpeningFile(), st::FileTooSmall()},
         {},
         {},
         {},
         UpdateOutcome::FileError},
        {"ExactlyOneBlock",
         {},
         32,
         Concat({kStart, kSessionOpen, Acks(1, 1), kSuccess}),
         {100},
         {"open", "block 0", "exit"},
         full,
         UpdateOutcome::Complete},
        {"StrayBytesBeforeTheSessionArePurged",
         With([](auto& o) {
             // The row expects the texts, frames and pauses of an undisturbed run, so these bytes
             // must not be taken for the start of the open answer.
             o.strayBytes = {0x00, 0x11, 0x22};
         }),
         64,
         Concat({kStart, kSessionOpen, Acks(2, 2), kSuccess}),
         {50, 100},
         {"open", "block 0", "block 1", "exit"},
         full,
         UpdateOutcome::Complete},
        {"WrongOpenAnswerEndsAtOnce",
         With([](auto& o) { o.wrongOpenAnswer = true; }),
         100,
         Concat({kStart, {st::WrongOpenAnswer(5)}}),
         {},
         {"open"},
         Ms({1000}),
         UpdateOutcome::Refused},
        {"UnitAnswersThirdOpenRequest",
         With([](auto& o) { o.ignoreOpenRequests = 2; }),
         32,
         Concat({kStart, OpenRetries(2, 0), kSessionOpen, Acks(1, 1), kSuccess}),
         {100},
         {"open", "open", "open", "block 0", "exit"},
         Ms({1000, 500, 1000, 500, 1000, 1000, 3000}),
         UpdateOutcome::Complete},
        {"RejectedBlockStopsTheUpdate",
         With([](auto& o) {
             // Counted from 0, so this is the second block: the first is acknowledged at 33, the
             // refused one still moves the bar to 66, and no exit request follows. The code 0x7F
             // appears in the text as 127.
             o.rejectBlock = 1;
             o.rejectCode = 0x7F;
         }),
         100,
         Concat({kStart, kSessionOpen, Acks(3, 1), {st::InvalidResponse(127)}}),
         {33, 66},
         {"open", "block 0", "block 1"},
         Ms({1000}),
         UpdateOutcome::Refused},
        {"ExitAnswerWithOtherCodeFails",
         With([](auto& o) { o.exitAnswerCode = 0x7F; }),
         32,
         Concat({kStart, kSessionOpen, Acks(1, 1), kFailed}),
         {100},
         {"open", "block 0", "exit"},
         Ms({1000, 1000}),
         UpdateOutcome::Failed},
        {"ExitAnswerOfThreeBytesFails",
         With([](auto& o) { o.exitAnswerLength = 3; }),
         32,
         Concat({kStart, kSessionOpen, Acks(1, 1), kFailed}),
         {100},
         {"open", "block 0", "exit"},
         Ms({1000, 1000}),
         UpdateOutcome::Failed},
        // Without its checksum the acceptance is no whole frame: a transmission error.
        {"ExitAnswerOfFourBytesFails",
         With([](auto& o) { o.exitAnswerLength = 4; }),
         32,
         Concat({kStart, kSessionOpen, Acks(1, 1), kFailed}),
         {100},
         {"open", "block 0", "exit"},
         Ms({1000, 1000}),
         UpdateOutcome::Failed},
        // A port that went away is not waited for: the session ends at once.
        {"PulledCableAfterFirstBlock",
         With([](auto& o) { o.vanishAfterBlock = 0; }),
         100,
         Concat({kStart, kSessionOpen, {st::NoConnectionStopCommunication()}}),
         {},
         {"open", "block 0"},
         Ms({1000}),
         UpdateOutcome::NoConnection},
    };
}

class UpdateSessionTable : public testing::TestWithParam<SessionCase> {};

TEST_P(UpdateSessionTable, PostsTextsSendsFramesAndPauses) {
    const SessionCase& c = GetParam();
    VirtualUnit unit(c.unit);
    ScratchDir dir;
    const auto image = dir.WriteImage(c.imageSize);
    SessionRun run;
    run.Run(unit.DevicePath(), image);

    EXPECT_EQ(run.observer.Texts(), c.texts);
    EXPECT_EQ(run.observer.Progress(), c.progress);
    EXPECT_EQ(run.observer.Outcome(), c.outcome);
    EXPECT_EQ(run.pauses.Take(), c.pauses);
    // The unit takes frames in on its own side of the line and may lag behind the worker, so its
    // report is read after the expected number has arrived. An assertion, because the checks below
    // make no sense without those frames.
    ASSERT_TRUE(unit.WaitForFrames(c.frames.size(), 2s));
    const auto report = unit.Report();
    EXPECT_EQ(FrameNames(report), c.frames);
    // The streamed part is evaluated only when the check fails, that is when errors has an
    // element, so front() is valid there.
    EXPECT_TRUE(report.errors.empty()) << report.errors.front();

    // Every block that reached the unit carries exactly the file's bytes at its offset.
    const auto bytes = ReadBytes(image);
    // Counts the blocks sent, whether or not they were acknowledged: the row with the rejected
    // block expects two, so 64 bytes must have reached the unit.
    const auto blocksSent = std::count_if(c.frames.begin(), c.frames.end(),
                                          [](const auto& f) { return f.starts_with("block"); });
    // Must end the test on failure: std::equal below takes its length from report.image and would
    // run past the end of bytes if the unit had more than the file holds.
    ASSERT_EQ(report.image.size(), static_cast<std::size_t>(blocksSent) * BLOCK_SIZE);
    EXPECT_TRUE(std::equal(report.image.begin(), report.image.end(), bytes.begin()));

    // Whatever the outcome, the worker must leave the record idle with its port closed, or the
    // next session could not start on it.
    EXPECT_EQ(run.job.m_running, 0);
    EXPECT_EQ(run.job.m_port.m_hPort, kInvalidPortHandle);
}

INSTANTIATE_TEST_SUITE_P(Cases, UpdateSessionTable, testing::ValuesIn(SessionCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Open-session requests that never get a whole answer, on a scripted line: every attempt's read
// ends at once instead of waiting out the port's time-outs.
struct OpenRetryCase {
    const char* name;
    Bytes reply; // to each open-session request
};

void PrintTo(const OpenRetryCase& c, std::ostream* out) {
    *out << c.name;
}

class OpenRetryTable : public testing::TestWithParam<OpenRetryCase> {};

TEST_P(OpenRetryTable, TenAttemptsThenNoConnection) {
    const OpenRetryCase& c = GetParam();
    // The frame is ignored and the same reply given each time, so neither row ever sees a whole
    // open answer.
    ScriptedSerial line([&c](std::span<const std::uint8_t>, int) {
        return ScriptedReply{c.reply, {}};
    });
    ScratchDir dir;
    SessionRun run(line);
    run.Run("scripted", dir.WriteImage(100));

    // 0 for the silent unit and 3 for the cut answer: a partial answer is retried like none at
    // all, but its length shows in the retry texts.
    const int received = static_cast<int>(c.reply.size());
    EXPECT_EQ(run.observer.Texts(),
              Concat({kStart, OpenRetries(10, received), {st::NoConnectionStopping()}}));
    EXPECT_TRUE(run.observer.Progress().empty());
    EXPECT_EQ(run.observer.Outcome(), UpdateOutcome::NoConnection);
    // Twenty pauses, 15 seconds in real time. The 500 follows the tenth attempt as well, although
    // no further request comes after it.
    EXPECT_EQ(run.pauses.Take(), Repeat(Ms({1000, 500}), 10));
    // Ten identical requests and nothing else: a session that never opened must not send an exit
    // request either.
    EXPECT_EQ(line.Written(), std::vector<Bytes>(10, OnLine(OpenSessionRequest())));
    EXPECT_EQ(run.job.m_running, 0);
    EXPECT_EQ(run.job.m_port.m_hPort, kInvalidPortHandle);
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenRetryTable,
                         testing::Values(OpenRetryCase{"SilentUnitTenAttempts", {}},
                                         OpenRetryCase{
                                             "ShortOpenAnswerCountsAsNone",
                                             Bytes(kOpenAnswer.begin(), kOpenAnswer.begin() + 3)}),
                         [](const auto& info) { return std::string(info.param.name); });

// Failures before anything reaches the unit: the port, or the firmware file.
struct EarlyFailureCase {
    const char* name;
    bool portExists;
    // A function rather than a path, because the scratch folder is created inside the test and
    // differs for each row.
    std::function<std::filesystem::path(const ScratchDir&)> firmware;
    std::vector<std::string> texts;
};

void PrintTo(const EarlyFailureCase& c, std::ostream* out) {
    *out << c.name;
}

// The port failure comes first: with the port missing, even a good image yields no opening-file
// text.
std::vector<EarlyFailureCase> EarlyFailureCases() {
    const auto anyImage = [](const ScratchDir& dir) { return dir.WriteImage(100); };
    const std::vector<std::string> fileError = {st::OpeningFile(), st::OpenFileError()};
    return {
        {"PortMissing", false, anyImage, {st::OpenPortError()}},
        {"FileMissing", true, [](const ScratchDir& dir) { return dir.Path() / "missing.bin"; },
         fileError},
        {"NoFileChosen", true, [](const ScratchDir&) { return std::filesystem::path(); },
         fileError},
        {"FileIsADirectory", true, [](const ScratchDir& dir) { return dir.Path(); }, fileError},
        {"FileIsAFifoThatNobodyWrites", true,
         [](const ScratchDir& dir) {
             // A plain open for reading blocks on a FIFO until some process opens it for writing.
             // Nobody does here, so a loader that opened it that way would hang the test.
             const auto fifo = dir.Path() / "fifo.bin";
             ::mkfifo(fifo.c_str(), 0600);
             return fifo;
         },
         fileError},
        {"ImageOf65536BlocksIsRefused",
         true,
         [](const ScratchDir& dir) {
             // Created empty and then extended, which saves writing the content out. A file of
             // exactly kMaxImageBytes is already refused, so the largest accepted image is smaller
             // than that constant.
             const auto path = dir.WriteImage(0, "huge.bin");
             std::filesystem::resize_file(path, kMaxImageBytes);
             return path;
         },
         {st::OpeningFile(), st::FileTooLarge()}},
    };
}

class EarlyFailureTable : public testing::TestWithParam<EarlyFailureCase> {};

TEST_P(EarlyFailureTable, EndsWithoutTalkingToTheUnit) {
    const auto& c = GetParam();
    VirtualUnit unit;
    ScratchDir dir;
    SessionRun run;
    run.Run(c.portExists ? unit.DevicePath() : "/dev/veltor-no-such-port", c.firmware(dir));

    EXPECT_EQ(run.observer.Texts(), c.texts);
    EXPECT_TRUE(run.observer.Progress().empty());
    EXPECT_EQ(unit.Report().frameCount, 0u);
    EXPECT_EQ(run.job.m_running, 0);
    EXPECT_EQ(run.job.m_port.m_hPort, kInvalidPortHandle);
}

INSTANTIATE_TEST_SUITE_P(Cases, EarlyFailureTable, testing::ValuesIn(EarlyFailureCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The image is read once before the session opens: a file rewritten in place, or cut short,
// while blocks go out changes nothing that reaches the unit.
TEST(UpdateSession, FileChangedMidTransferIsSentAsReadAtTheStart) {
    // Cutting the file to 40 bytes leaves block 0 whole and ends inside block 1 (bytes 32 to 63),
    // so reading again from disk would come up short for the blocks still to be sent.
    const std::vector<std::function<void(const std::filesystem::path&)>> changes = {
        [](const auto& image) {
            // Adding ios::in keeps the file from being truncated on opening: its 100 bytes are
            // overwritten in place and the length stays the same.
            std::ofstream(image, std::ios::binary | std::ios::in) << std::string(100, 'X');
        },
        [](const auto& image) { std::filesystem::resize_file(image, 40); },
    };
    for (const auto& change : changes) {
        VirtualUnit unit;
        ScratchDir dir;
        const auto image = dir.WriteImage(100);
        // Has to be read before the session, since the hook changes the file on disk.
        const auto original = ReadBytes(image);
        SessionRun run;
        run.observer.onStatus = [&](const std::string& text) {
            // The first of three blocks has just been acknowledged. The hook runs on the worker,
            // so the change is finished before that thread goes on to the second block.
            if (text == st::BlockAcknowledged(33, 1)) {
                change(image);
            }
        };
        run.Run(unit.DevicePath(), image);

        EXPECT_EQ(run.observer.Texts(), Concat({kStart, kSessionOpen, Acks(3, 3), kSuccess}));
        EXPECT_EQ(run.observer.Outcome(), UpdateOutcome::Complete);
        const auto received = unit.Report().image;
        ASSERT_EQ(received.size(), 96u);
        EXPECT_TRUE(std::equal(received.begin(), received.end(), original.begin()));
    }
}

TEST(UpdateSession, StopRequestEndsAfterTheCurrentStep) {
    VirtualUnit unit;
    ScratchDir dir;
    SessionRun run;
    run.observer.onStatus = [&](const std::string& text) {
        if (text == st::BlockAcknowledged(33, 1)) {
            // Just asks for the stop. Waiting for the thread here would never return, because the
            // hook runs on that very thread.
            RequestUpdateStop(run.job);
        }
    };
    run.Run(unit.DevicePath(), dir.WriteImage(100));

    // A stop posts no text of its own and sends no exit request; it shows only in the outcome.
    EXPECT_EQ(run.observer.Texts(), Concat({kStart, kSessionOpen, Acks(3, 1)}));
    EXPECT_EQ(run.observer.Outcome(), UpdateOutcome::Stopped);
    EXPECT_EQ(FrameNames(unit.Report()), (std::vector<std::string>{"open", "block 0"}));
    EXPECT_EQ(run.job.m_port.m_hPort, kInvalidPortHandle);
}

// Once the transfer-exit request is on the line, a stop request no longer cuts the session
// short: the unit's verdict is read and stands.
TEST(UpdateSession, StopRequestAfterTheExitRequestKeepsTheVerdict) {
    VirtualUnit unit;
    ScratchDir dir;
    SessionRun run;
    // The worker itself swaps the pause function, so the swap cannot race with its calls. From
    // then on pauses are neither recorded nor waited for, and the last one, before the completion
    // text, asks for a stop again without effect.
    run.observer.onStatus = [&](const std::string& text) {
        if (text == st::BlockAcknowledged(100, 1)) {
            // Runs on the worker, which sends the exit request next: the stop comes in the
            // pause that follows it.
            run.job.m_pause = [&](std::chrono::milliseconds) { RequestUpdateStop(run.job); };
        }
    };
    run.Run(unit.DevicePath(), dir.WriteImage(32));

    EXPECT_EQ(run.observer.Texts(), Concat({kStart, kSessionOpen, Acks(1, 1), kSuccess}));
    EXPECT_EQ(run.observer.Outcome(), UpdateOutcome::Complete);
    EXPECT_TRUE(unit.Report().exitReceived);
}

TEST(UpdateSession, NotRunningAtStartSendsNothingButClosesAnOpenPort) {
    VirtualUnit unit;
    ScratchDir dir;
    RecordingObserver observer;
    CUpdateJob job;
    // The record is filled by hand instead of through StartUpdate, so nothing has marked it as
    // running.
    job.m_pOwner = &observer;
    std::error_code reason;
    ASSERT_EQ(job.m_port.Open(unit.DevicePath(), reason), 0);

    // Called directly on the test's own thread, so it has finished when it returns and there is no
    // thread to wait for.
    EXPECT_EQ(UpdateThreadProc(&job), 0u);
    EXPECT_TRUE(observer.Texts().empty());
    EXPECT_EQ(unit.Report().frameCount, 0u);
    EXPECT_EQ(job.m_port.m_hPort, kInvalidPortHandle);
}

ScriptedReply SilentUnit(std::span<const std::uint8_t>, int) {
    return {};
}

TEST(UpdateSession, SecondStartIsRefusedWhileOneRuns) {
    ScriptedSerial line(SilentUnit);
    ScratchDir dir;
    SessionRun run(line);
    PauseGate gate;
    // Holds the worker in its first pause, so the session is certain to be running when the second
    // start is tried.
    run.job.m_pause = [&gate](std::chrono::milliseconds) { gate.Pause(); };
    const auto image = dir.WriteImage(100);

    ASSERT_TRUE(run.Start("scripted", image));
    ASSERT_TRUE(gate.WaitUntilHeld());
    EXPECT_FALSE(run.Start("/dev/veltor-other-port", image));
    // The refused start must not touch the record, which the running session is still using.
    EXPECT_EQ(run.job.m_portPath, "scripted");
    // As StopUpdateThread does, with the worker let out of its pause in between.
    EXPECT_TRUE(RequestUpdateStop(run.job));
    // Opened only after the stop was requested: the other way round, the worker could go on to
    // further open attempts before it saw the stop.
    gate.Open();
    WaitForUpdateThread(run.job);
    EXPECT_EQ(run.observer.Outcome(), UpdateOutcome::Stopped);
    EXPECT_EQ(run.job.m_running, 0);
    EXPECT_EQ(run.job.m_port.m_hPort, kInvalidPortHandle);

    // Once it has ended, the same record starts the next session at once.
    run.Run("scripted", image);
    // The line is still silent, so the new session uses up its open attempts. Ending with this
    // text rather than being stopped shows that the earlier stop request does not carry over.
    EXPECT_EQ(run.observer.Texts().back(), st::NoConnectionStopping());
}

TEST(UpdateSession, RetryCounterStartsAgainForEveryBlock) {
    // Each acknowledgement comes after seven reads that found nothing: three blocks need more
    // than ten reads in all and must still complete.
    ScriptedSerial line([](std::span<const std::uint8_t> frame, int) -> ScriptedReply {
        switch (frame[kServiceOffset]) {
        case kServiceOpenSession:
            return {kOpenAnswer, {}};
        case kServiceTransferData:
            // Three blocks with seven empty reads each make 21. A counter of ten shared by all
            // blocks would run out during the second, after 7 + 3.
            return {.bytes = kBlockAck, .error = {}, .early = {}, .silentReads = 7};
        default:
            return {kExitAnswer, {}};
        }
    });
    ScratchDir dir;
    SessionRun run(line);
    run.Run("scripted", dir.WriteImage(100));

    const auto texts = run.observer.Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), st::UpdateComplete());
    EXPECT_EQ(run.observer.Progress(), (std::vector<int>{33, 66, 100}));
    int waits = 0;
    std::string previous;
    for (const auto& text : texts) {
        if (text.starts_with("Waiting for response...")) {
            ++waits;
            // A waiting text that follows some other text opens a new series, and each series must
            // begin at 10 again.
            if (!previous.starts_with("Waiting for response...")) {
                EXPECT_EQ(text, st::WaitingForResponse(10));
            }
        }
        previous = text;
    }
    // Keeps the test from passing emptily: without more than ten waits in all, a counter that
    // never started again could have completed too.
    EXPECT_GT(waits, 10);
}

} // namespace
