#include "update/update_session.h"

#include "link/answer_reader.h"
#include "link/comport.h"
#include "link/frame.h"
#include "update/firmware_image.h"
#include "update/status_texts.h"
#include "update/update_observer.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

struct ImageRefusal {
    std::string_view text;
};

// Why a snapshot cannot be sent, or nothing when it can.
std::optional<ImageRefusal> RefusalFor(const FirmwareImage* image) {
    switch (image == nullptr ? ImageProblem::CannotOpen : image->problem) {
    case ImageProblem::None:
        return std::nullopt;
    case ImageProblem::CannotOpen:
        return ImageRefusal{status_text::kOpenFileError};
    case ImageProblem::ReadError:
        return ImageRefusal{status_text::kFileReadError};
    case ImageProblem::TooSmall:
        return ImageRefusal{status_text::kFileTooSmall};
    case ImageProblem::TooLarge:
        return ImageRefusal{status_text::kFileTooLarge};
    }
    return ImageRefusal{status_text::kOpenFileError};
}

// One update session on a record: the worker's own values live here, for one session only.
class UpdateSession {
  public:
    explicit UpdateSession(CComPort& port) : m_port(port), m_reader(port) {}

    void Run() {
        SetState(STATE_OPEN_PORT);
        if (m_port.m_running == 1) {
            while (m_continue) {
                RunStep(m_state);
                // Once the transfer-exit request is out, the unit's verdict is read whatever
                // was asked meanwhile: a stop now could only lose a verdict.
                if (m_port.m_running != 1 && !m_exitRequestSent) {
                    break;
                }
            }
        }
        m_port.ClosePort();
        IUpdateObserver* const observer = m_port.m_pOwner;
        const UpdateOutcome outcome = m_outcome.value_or(UpdateOutcome::Stopped);
        m_port.m_running = 0;
        // The record is free again before anyone hears of the end.
        if (observer != nullptr) {
            observer->PostUpdateTally(m_tally);
            observer->PostUpdateOutcome(outcome);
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
    }

    void OpenPortAndCheckImage() {
        if (m_port.Open() != 0) {
            Stop(status_text::kOpenPortError, UpdateOutcome::PortError);
            return;
        }
        Post(status_text::kOpeningFile);
        const FirmwareImage* image = m_port.m_firmwareImage.get();
        if (const auto refusal = RefusalFor(image)) {
            Stop(refusal->text, UpdateOutcome::FileError);
            return;
        }
        m_image = image->bytes;
        Post(status_text::kOpeningSession);
        SetState(STATE_OPEN_SESSION);
        m_retries = kAttempts;
    }

    void OpenSession() {
        const auto request = OpenSessionRequest();
        const int expected = m_reader.SendRequest(request);
        m_port.m_pause(kOpenSessionPause);
        const FrameBytes answer = m_reader.ReadAnswer(static_cast<std::size_t>(expected));
        const int received = static_cast<int>(std::min<std::size_t>(answer.size(), expected));
        if (received < OPEN_SESSION_ANSWER_LENGTH) {
            Post(Format(status_text::kNoConnectionRetry, m_retries, received));
            --m_retries;
            ++m_tally.retries;
            m_port.m_pause(kNoConnectionPause);
            if (m_retries == 0) {
                Stop(status_text::kNoConnectionStopping, UpdateOutcome::NoConnection);
            }
            return;
        }
        if (!IsOpenSessionAnswer(answer.first(OPEN_SESSION_ANSWER_LENGTH))) {
            Stop(Format(status_text::kWrongOpenAnswer, received), UpdateOutcome::Refused);
            ReportRefusalReason();
            return;
        }
        Post(status_text::kSessionOpen);
        SetState(STATE_SET_SPEED);
    }

    void SetSpeed() {
        // The result is kept in m_lastResult; a line that lost its settings shows up as missing
        // answers.
        m_port.ApplyLineSettings();
        SetState(STATE_SEND_BLOCK);
        m_blockCounter = 0;
        m_retries = kAttempts;
    }

    void SendBlock() {
        if (m_blockCounter == BlockCount()) {
            m_reader.SendRequest(TransferExitRequest());
            m_exitRequestSent = true;
            m_port.m_pause(kExitAnswerPause);
            SetState(STATE_WAIT_EXIT_ACK);
            return;
        }
        const auto block = m_image.subspan(std::size_t{m_blockCounter} * BLOCK_SIZE)
                               .first<static_cast<std::size_t>(BLOCK_SIZE)>();
        m_reader.SendRequest(TransferDataFrame(m_blockCounter, block));
        ++m_blockCounter;
        SetState(STATE_WAIT_BLOCK_ACK);
    }

    void WaitBlockAck() {
        // Bytes that came in an earlier, short read stay: this read completes them.
        const FrameBytes answer = m_reader.ReadAnswer(BLOCK_ANSWER_LENGTH);
        const auto kind = ClassifyBlockAnswer(
            answer.first(std::min<std::size_t>(answer.size(), BLOCK_ANSWER_LENGTH)));
        if (kind == BlockAnswer::Missing) {
            Post(Format(status_text::kWaitingForResponse, m_retries));
            --m_retries;
            ++m_tally.retries;
            m_port.m_pause(kBlockRetryPause);
            if (m_retries == 0) {
                SetState(STATE_DONE);
                Stop(status_text::kNoConnectionStopCommunication, UpdateOutcome::NoConnection);
            }
            return;
        }
        const int percent = m_blockCounter * 100 / BlockCount();
        if (kind == BlockAnswer::Acknowledged) {
            Post(
                Format(status_text::kBlockAcknowledged, percent, static_cast<int>(m_blockCounter)));
            m_retries = kAttempts;
            ++m_tally.blocksAcknowledged;
            PostProgress(percent);
            SetState(STATE_SEND_BLOCK);
            return;
        }
        Post(Format(status_text::kInvalidResponse, static_cast<int>(answer[3])));
        ReportRefusalReason();
        PostProgress(percent);
        m_outcome = UpdateOutcome::Refused;
        SetState(STATE_DONE);
    }

    void WaitExitAck() {
        SetState(STATE_DONE);
        m_continue = false;
        const FrameBytes answer = m_reader.ReadAnswer(TRANSFER_EXIT_ANSWER_MAX);
        if (IsTransferExitAccepted(answer)) {
            m_outcome = UpdateOutcome::Complete;
            Post(status_text::kUpdateSuccessful);
            m_port.m_pause(kRebootPause);
            Post(status_text::kUpdateComplete);
        } else {
            m_outcome = UpdateOutcome::Failed;
            Post(status_text::kUpdateFailed);
            ReportRefusalReason();
        }
    }

    // When the unit's answer is a refusal, its reason goes beside the status text.
    void ReportRefusalReason() {
        if (const auto refusal = m_reader.Refusal()) {
            PostDetail(DescribeNegativeAnswer(*refusal));
        }
    }

    // Each session steps through its own state; the shared copy is for display only.
    void SetState(int state) {
        m_state = state;
        g_updateState = state;
    }

    int BlockCount() const { return static_cast<int>(m_image.size() / BLOCK_SIZE); }

    template <typename... Args> static std::string Format(std::string_view format, Args... args) {
        std::array<char, 160> text{};
        std::snprintf(text.data(), text.size(), format.data(), args...);
        return text.data();
    }

    void Post(std::string_view text) {
        if (m_port.m_pOwner != nullptr) {
            m_port.m_pOwner->PostUpdateStatus(std::string(text));
        }
    }

    void PostDetail(std::string text) {
        if (m_port.m_pOwner != nullptr) {
            m_port.m_pOwner->PostUpdateDetail(std::move(text));
        }
    }

    void PostProgress(int percent) {
        if (m_port.m_pOwner != nullptr) {
            m_port.m_pOwner->PostUpdateProgress(percent);
        }
    }

    // Posts the text and ends the session after this step with the given outcome.
    void Stop(std::string_view text, UpdateOutcome outcome) {
        Post(text);
        m_outcome = outcome;
        m_continue = false;
    }

    CComPort& m_port;
    AnswerReader m_reader;
    std::span<const std::uint8_t> m_image;
    bool m_continue = true;
    bool m_exitRequestSent = false;
    std::optional<UpdateOutcome> m_outcome;
    int m_state = STATE_OPEN_PORT;
    UpdateTally m_tally;
    int m_retries = 0;
    std::uint16_t m_blockCounter = 0;
};

} // namespace

unsigned UpdateThreadProc(CComPort* port) {
    UpdateSession(*port).Run();
    return 0;
}

bool StartUpdate(CComPort& port, UpdateJob job) {
    int idle = 0;
    if (!port.m_running.compare_exchange_strong(idle, 1)) {
        return false;
    }
    // The previous worker cleared the running mark as its last step on the record; release
    // its thread before the job fields change under it.
    if (port.m_hThread.joinable()) {
        port.m_hThread.join();
    }
    port.m_strPortPath = std::move(job.portPath);
    port.m_strFirmwarePath = job.image ? job.image->path : std::filesystem::path();
    port.m_firmwareImage = std::move(job.image);
    port.m_pOwner = job.observer;
    try {
        port.m_hThread = std::thread(UpdateThreadProc, &port);
    } catch (const std::system_error&) {
        port.m_running = 0;
        return false;
    }
    port.m_threadId = port.m_hThread.get_id();
    return true;
}

void WaitForUpdateThread(CComPort& port) {
    if (port.m_hThread.joinable() && port.m_hThread.get_id() != std::this_thread::get_id()) {
        port.m_hThread.join();
    }
}

bool RequestUpdateStop(CComPort& port) {
    int running = 1;
    return port.m_running.compare_exchange_strong(running, RUNNING_STOP_REQUESTED);
}

void StopUpdateThread(CComPort& port) {
    RequestUpdateStop(port);
    WaitForUpdateThread(port);
}
