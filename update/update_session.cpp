#include "update/update_session.h"

#include "link/answer_reader.h"
#include "link/comport.h"
#include "link/frame.h"
#include "link/link_error.h"
#include "update/firmware_image.h"
#include "update/image_error.h"
#include "update/status_texts.h"
#include "update/update_observer.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <system_error>

using namespace std::chrono_literals;

std::atomic<int> g_updateState{STATE_OPEN_PORT};

namespace {

constexpr int kAttempts = 10;
constexpr auto kOpenSessionPause = 1000ms;
constexpr auto kNoConnectionPause = 500ms;
constexpr auto kBlockRetryPause = 1000ms;
constexpr auto kExitAnswerPause = 1000ms;
constexpr auto kRebootPause = 3000ms;

// One update session on a record: the worker's own values live here, for one session only.
class UpdateSession {
  public:
    explicit UpdateSession(CUpdateJob& job) : m_job(job), m_port(job.m_port), m_reader(m_port) {}

    void Run() {
        SetState(STATE_OPEN_PORT);
        if (m_job.m_running == 1) {
            while (m_continue) {
                RunStep(m_state);
                // Once the transfer-exit request is out, the unit's verdict is read whatever
                // was asked meanwhile: a stop now could only lose a verdict.
                if (m_job.m_running != 1 && !m_exitRequestSent) {
                    break;
                }
            }
        }
        m_port.ClosePort();
        IUpdateObserver* const observer = m_job.m_pOwner;
        m_result.tally = m_tally;
        m_result.sessionOpened = m_sessionOpened;
        m_result.unexpectedBytes = m_reader.UnexpectedBytes();
        m_job.m_running = 0;
        // The record is free again before anyone hears of the end.
        if (observer != nullptr) {
            observer->PostUpdateEvent(update_event::SessionEnded{std::move(m_result)});
        }
    }

  private:
    void RunStep(int state) {
        switch (state) {
        case STATE_OPEN_PORT:
            OpenPortAndCheckImage();
            break;
        case STATE_OPEN_SESSION:
            OpenSession();
            break;
        case STATE_SET_SPEED:
            SetSpeed();
            break;
        case STATE_SEND_BLOCK:
            SendBlock();
            break;
        case STATE_WAIT_BLOCK_ACK:
            WaitBlockAck();
            break;
        case STATE_WAIT_EXIT_ACK:
            WaitExitAck();
            break;
        case STATE_DONE:
            m_continue = false;
            break;
        default:
            break;
        }
        ReportUnexpectedBytes();
    }

    // Says so when the step's exchange met bytes that answered nothing.
    void ReportUnexpectedBytes() {
        const std::size_t total = m_reader.UnexpectedBytes();
        if (total > m_unexpectedReported) {
            Post(update_event::UnexpectedBytes{total - m_unexpectedReported});
            m_unexpectedReported = total;
        }
    }

    void OpenPortAndCheckImage() {
        Post(update_event::PortOpening{});
        std::error_code reason;
        const int opened = m_port.Open(m_job.m_portPath, reason);
        if (opened != 0) {
            m_result.portOpened = opened == -1;
            Post(update_event::PortOpenFailed{});
            End(UpdateOutcome::PortError, reason);
            return;
        }
        Post(update_event::FileOpening{});
        const FirmwareImage* image = m_job.m_firmwareImage.get();
        if (image == nullptr || image->problem != ImageProblem::None) {
            update_event::ImageRefused refused;
            if (image != nullptr) {
                refused = ImageRefusal(*image);
            } else {
                refused.reason = ImageError::NoFileChosen;
            }
            Post(refused);
            End(UpdateOutcome::FileError, refused.reason);
            return;
        }
        m_image = image->bytes;
        Post(update_event::ImageAccepted{});
        Post(update_event::SessionOpening{});
        SetState(STATE_OPEN_SESSION);
        m_retries = kAttempts;
    }

    void OpenSession() {
        const auto request = OpenSessionRequest();
        const int expected = m_reader.SendRequest(request);
        if (EndIfNoAnswerCanCome(SessionPhase::OpeningSession)) {
            return;
        }
        m_job.m_pause(kOpenSessionPause);
        // The answer itself is compared byte for byte, so it is read as it came.
        const FrameBytes answer =
            m_reader.ReadFinalAnswer(static_cast<std::size_t>(expected), Waiting());
        // A stop that ended the wait for a busy unit ends the step; the main loop ends the rest.
        if (m_reader.Stopped()) {
            return;
        }
        const int received = static_cast<int>(std::min<std::size_t>(answer.size(), expected));
        if (received < kOpenSessionAnswerLength) {
            if (EndIfNoAnswerCanCome(SessionPhase::OpeningSession)) {
                return;
            }
            Post(update_event::OpenSessionUnanswered{.retriesLeft = m_retries,
                                                     .bytesReceived = received});
            --m_retries;
            ++m_tally.retries;
            m_job.m_pause(kNoConnectionPause);
            if (m_retries == 0) {
                Post(update_event::NoConnection{SessionPhase::OpeningSession});
                EndWithoutAnswer();
            }
            return;
        }
        if (!IsOpenSessionAnswer(answer.first(kOpenSessionAnswerLength))) {
            Post(update_event::WrongOpenAnswer{received});
            End(UpdateOutcome::Refused);
            ReportWhyNotAccepted();
            return;
        }
        m_sessionOpened = true;
        Post(update_event::SessionOpened{});
        SetState(STATE_SET_SPEED);
    }

    void SetSpeed() {
        // The session goes on as the unit's answers decide, but a line that refused its settings
        // would otherwise show only as blocks left unanswered: its reason is told at once.
        if (const std::error_code refused = m_port.ApplyLineSettings()) {
            Post(update_event::LineFault{refused});
        }
        SetState(STATE_SEND_BLOCK);
        m_blockCounter = 0;
        m_retries = kAttempts;
    }

    void SendBlock() {
        if (m_blockCounter == BlockCount()) {
            m_reader.SendRequest(TransferExitRequest());
            m_exitRequestSent = true;
            Post(update_event::TransferExitRequested{});
            SetState(STATE_WAIT_EXIT_ACK);
            if (IsPortLost(m_reader.LineError())) {
                return; // the verdict cannot come; WaitExitAck says so at once
            }
            m_job.m_pause(kExitAnswerPause);
            return;
        }
        const auto block = m_image.subspan(std::size_t{m_blockCounter} * BLOCK_SIZE)
                               .first<static_cast<std::size_t>(BLOCK_SIZE)>();
        m_reader.SendRequest(TransferDataFrame(m_blockCounter, block));
        ++m_blockCounter;
        SetState(STATE_WAIT_BLOCK_ACK);
    }

    void WaitBlockAck() {
        if (EndIfNoAnswerCanCome(SessionPhase::Transfer)) {
            return;
        }
        // Bytes that came in an earlier, short read stay: this read completes them. An answer
        // that is no whole frame leaves the block unanswered, with the reason at the end.
        const FrameBytes answer = m_reader.ReadWholeAnswer(kBlockAnswerLength, Waiting());
        if (m_reader.Stopped()) {
            return;
        }
        const auto kind = ClassifyBlockAnswer(answer);
        if (kind == BlockAnswer::Missing) {
            if (EndIfNoAnswerCanCome(SessionPhase::Transfer)) {
                return;
            }
            Post(update_event::BlockAnswerAwaited{m_retries});
            --m_retries;
            ++m_tally.retries;
            m_job.m_pause(kBlockRetryPause);
            if (m_retries == 0) {
                SetState(STATE_DONE);
                Post(update_event::NoConnection{SessionPhase::Transfer});
                EndWithoutAnswer();
            }
            return;
        }
        const int percent = m_blockCounter * 100 / BlockCount();
        if (kind == BlockAnswer::Acknowledged) {
            Post(update_event::BlockAcknowledged{
                .block = m_blockCounter, .blocks = BlockCount(), .percent = percent});
            m_retries = kAttempts;
            ++m_tally.blocksAcknowledged;
            SetState(STATE_SEND_BLOCK);
            return;
        }
        Post(update_event::BlockRefused{.answerCode = answer[kServiceOffset], .percent = percent});
        ReportWhyNotAccepted();
        m_result.outcome = UpdateOutcome::Refused;
        SetState(STATE_DONE);
    }

    void WaitExitAck() {
        SetState(STATE_DONE);
        m_continue = false;
        const FrameBytes answer = IsPortLost(m_reader.LineError())
                                      ? FrameBytes()
                                      : m_reader.ReadWholeAnswer(kTransferExitAnswerMax, Waiting());
        if (IsTransferExitAccepted(answer)) {
            m_result.outcome = UpdateOutcome::Complete;
            Post(update_event::TransferAccepted{});
            m_job.m_pause(kRebootPause);
            Post(update_event::UpdateCompleted{});
            return;
        }
        m_result.outcome = UpdateOutcome::Failed;
        Post(update_event::TransferExitRefused{});
        // No answer, or bytes that were none: the line's fault is the reason.
        if (const std::error_code fault = m_reader.LineError(); fault && answer.empty()) {
            m_result.reason = fault;
            Post(update_event::LineFault{fault});
            return;
        }
        ReportWhyNotAccepted();
    }

    // How the unit is waited for when it asks for more time: the user is told each time, and a
    // stop ends the wait until the transfer-exit request is out; after that only the bound does.
    PendingWait Waiting() {
        return {.bound = m_job.m_pendingBound,
                .now = m_job.m_clock,
                .stop = [this] { return m_job.m_running != 1 && !m_exitRequestSent; },
                .onPending = [this] { Post(update_event::UnitAskedForTime{}); }};
    }

    // An answer that cannot come any more: the port is gone, or the unit kept asking for more
    // time past the bound. The session ends at once with the text it gives after its last
    // attempt, and the reason beside it. False while an answer may still come.
    bool EndIfNoAnswerCanCome(SessionPhase phase) {
        const std::error_code error = m_reader.LineError();
        if (!IsPortLost(error) && error != LinkError::UnitKeptAskingForTime) {
            return false;
        }
        SetState(STATE_DONE);
        Post(update_event::NoConnection{phase});
        Post(update_event::LineFault{error});
        End(UpdateOutcome::NoConnection, error);
        return true;
    }

    // The last attempt went unanswered: what the line reported meanwhile, such as a garbled echo
    // or a write that did not go out, is the reason.
    void EndWithoutAnswer() {
        if (const std::error_code fault = m_reader.LineError()) {
            Post(update_event::LineFault{fault});
        }
        End(UpdateOutcome::NoConnection, m_reader.LineError());
    }

    // Why a whole answer was not the one asked for: one from other addresses than the unit's
    // says so; the unit's own refusal gives its reason.
    void ReportWhyNotAccepted() {
        const std::error_code fault = m_reader.FrameFault();
        if (fault) {
            m_result.reason = fault;
            Post(update_event::LineFault{fault});
            return;
        }
        ReportRefusal();
    }

    // When the unit's answer is a refusal, its reason goes beside the status text and into the
    // result.
    void ReportRefusal() {
        if (const auto refusal = m_reader.ReadRefusal()) {
            m_result.refusal = refusal;
            Post(update_event::UnitRefused{*refusal});
        }
    }

    // Each session steps through its own state; the shared copy is for display only.
    void SetState(int state) {
        m_state = state;
        g_updateState = state;
    }

    int BlockCount() const { return static_cast<int>(m_image.size() / BLOCK_SIZE); }

    void Post(UpdateEvent event) {
        if (m_job.m_pOwner != nullptr) {
            m_job.m_pOwner->PostUpdateEvent(std::move(event));
        }
    }

    // Ends the session after this step with the given outcome and reason.
    void End(UpdateOutcome outcome, std::error_code reason = {}) {
        m_result.outcome = outcome;
        m_result.reason = reason;
        m_continue = false;
    }

    CUpdateJob& m_job;
    CComPort& m_port;
    AnswerReader m_reader;
    std::span<const std::uint8_t> m_image;
    bool m_continue = true;
    bool m_exitRequestSent = false;
    bool m_sessionOpened = false;
    UpdateResult m_result;
    int m_state = STATE_OPEN_PORT;
    UpdateTally m_tally;
    int m_retries = 0;
    std::uint16_t m_blockCounter = 0;
    std::size_t m_unexpectedReported = 0;
};

} // namespace

CUpdateJob::CUpdateJob(SerialApi& serial) : m_port(serial) {}

CUpdateJob::~CUpdateJob() {
    StopUpdateThread(*this);
}

unsigned UpdateThreadProc(CUpdateJob* job) {
    UpdateSession(*job).Run();
    return 0;
}

bool StartUpdate(CUpdateJob& record, UpdateJob job) {
    int idle = 0;
    if (!record.m_running.compare_exchange_strong(idle, 1)) {
        return false;
    }
    // The previous worker cleared the running mark as its last step on the record; release
    // its thread before the job fields change under it.
    if (record.m_hThread.joinable()) {
        record.m_hThread.join();
    }
    record.m_portPath = std::move(job.portPath);
    record.m_strFirmwarePath = job.image ? job.image->path : std::filesystem::path();
    record.m_firmwareImage = std::move(job.image);
    record.m_pOwner = job.observer;
    try {
        record.m_hThread = std::thread(UpdateThreadProc, &record);
    } catch (const std::system_error&) {
        record.m_running = 0;
        return false;
    }
    record.m_threadId = record.m_hThread.get_id();
    return true;
}

void WaitForUpdateThread(CUpdateJob& record) {
    if (record.m_hThread.joinable() && record.m_hThread.get_id() != std::this_thread::get_id()) {
        record.m_hThread.join();
    }
}

bool RequestUpdateStop(CUpdateJob& record) {
    int running = 1;
    return record.m_running.compare_exchange_strong(running, kRunningStopRequested);
}

void StopUpdateThread(CUpdateJob& record) {
    RequestUpdateStop(record);
    WaitForUpdateThread(record);
}
