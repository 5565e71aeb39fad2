#include "update/update_session.h"

#include "link/comport.h"
#include "link/frame.h"
#include "update/status_texts.h"
#include "update/update_observer.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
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

// One update session on a record: the worker's own values live here, for one session only.
class UpdateSession {
  public:
    explicit UpdateSession(CComPort& port) : m_port(port) {}

    void Run() {
        g_updateState = STATE_OPEN_PORT;
        if (m_port.m_running == 1) {
            while (m_continue) {
                RunStep(g_updateState);
                if (m_port.m_running != 1) {
                    break;
                }
            }
        }
        m_port.m_firmwareFile.Close();
        m_port.ClosePort();
        m_port.m_running = 0;
    }

  private:
    void RunStep(int state) {
        switch (state) {
        case STATE_OPEN_PORT:
            OpenPortAndFile();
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

    void OpenPortAndFile() {
        if (m_port.Open() != 0) {
            Stop(status_text::kOpenPortError);
            return;
        }
        Post(status_text::kOpeningFile);
        if (!m_port.m_firmwareFile.Open(m_port.m_strFirmwarePath)) {
            Stop(status_text::kOpenFileError);
            return;
        }
        // Block numbers are 16 bits wide: a longer image could never be finished, so it is
        // refused before anything reaches the unit.
        const std::int64_t length = m_port.m_firmwareFile.GetLength();
        if (length < 0) {
            Stop(status_text::kFileReadError);
            return;
        }
        if (length >= MAX_IMAGE_BYTES) {
            Stop(status_text::kFileTooLarge);
            return;
        }
        m_imageLength = static_cast<std::int32_t>(length);
        Post(status_text::kOpeningSession);
        g_updateState = STATE_OPEN_SESSION;
        m_retries = kAttempts;
    }

    void OpenSession() {
        const auto request = OpenSessionRequest();
        const int expected = m_port.SendFrame(request.data(), static_cast<int>(request.size()));
        m_port.m_pause(kOpenSessionPause);
        const std::uint32_t received =
            m_port.ReadAnswer(m_buffer.data(), static_cast<std::uint32_t>(expected));
        if (received < OPEN_SESSION_ANSWER_LENGTH) {
            Post(Format(status_text::kNoConnectionRetry, m_retries, static_cast<int>(received)));
            --m_retries;
            m_port.m_pause(kNoConnectionPause);
            if (m_retries == 0) {
                Stop(status_text::kNoConnectionStopping);
            }
            return;
        }
        if (!IsOpenSessionAnswer(Answer(received))) {
            Stop(Format(status_text::kWrongOpenAnswer, static_cast<int>(received)));
            return;
        }
        Post(status_text::kSessionOpen);
        g_updateState = STATE_SET_SPEED;
    }

    void SetSpeed() {
        if (m_port.m_hPort != INVALID_PORT_HANDLE) {
            m_port.m_dcb.BaudRate = 115200;
            m_port.m_lastResult = m_port.m_serial.SetLineSettings(m_port.m_hPort, m_port.m_dcb);
        }
        g_updateState = STATE_SEND_BLOCK;
        m_blockCounter = 0;
        m_retries = kAttempts;
    }

    void SendBlock() {
        if (m_blockCounter == BlockCount()) {
            const auto request = TransferExitRequest();
            m_port.SendFrame(request.data(), static_cast<int>(request.size()));
            m_port.m_pause(kExitAnswerPause);
            g_updateState = STATE_WAIT_EXIT_ACK;
            return;
        }
        std::array<std::uint8_t, BLOCK_SIZE> image{};
        // A short or failed read must never put stale bytes on the line as image data.
        if (m_port.m_firmwareFile.Read(image.data(), image.size()) != BLOCK_SIZE) {
            g_updateState = STATE_DONE;
            Stop(status_text::kFileReadError);
            return;
        }
        const auto frame = TransferDataFrame(m_blockCounter, image);
        m_port.SendFrame(frame.data(), static_cast<int>(frame.size()));
        ++m_blockCounter;
        g_updateState = STATE_WAIT_BLOCK_ACK;
    }

    void WaitBlockAck() {
        const std::uint32_t received = m_port.ReadAnswer(m_buffer.data(), BLOCK_ANSWER_LENGTH);
        const auto answer = ClassifyBlockAnswer(Answer(received));
        if (answer == BlockAnswer::Missing) {
            Post(Format(status_text::kWaitingForResponse, m_retries));
            --m_retries;
            m_port.m_pause(kBlockRetryPause);
            if (m_retries == 0) {
                g_updateState = STATE_DONE;
                Stop(status_text::kNoConnectionStopCommunication);
            }
            return;
        }
        const int percent = m_blockCounter * 100 / BlockCount();
        if (answer == BlockAnswer::Acknowledged) {
            Post(
                Format(status_text::kBlockAcknowledged, percent, static_cast<int>(m_blockCounter)));
            m_retries = kAttempts;
            PostProgress(percent);
            g_updateState = STATE_SEND_BLOCK;
            return;
        }
        Post(Format(status_text::kInvalidResponse, static_cast<int>(m_buffer[3])));
        PostProgress(percent);
        g_updateState = STATE_DONE;
    }

    void WaitExitAck() {
        g_updateState = STATE_DONE;
        m_continue = false;
        const std::uint32_t received = m_port.ReadAnswer(m_buffer.data(), TRANSFER_EXIT_ANSWER_MAX);
        if (IsTransferExitAccepted(Answer(received))) {
            Post(status_text::kUpdateSuccessful);
            m_port.m_pause(kRebootPause);
            Post(status_text::kUpdateComplete);
        } else {
            Post(status_text::kUpdateFailed);
        }
    }

    int BlockCount() const { return m_imageLength / BLOCK_SIZE; }

    FrameBytes Answer(std::uint32_t received) const {
        return FrameBytes(m_buffer.data(), received);
    }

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

    void PostProgress(int percent) {
        if (m_port.m_pOwner != nullptr) {
            m_port.m_pOwner->PostUpdateProgress(percent);
        }
    }

    // Posts the text and ends the session after this step.
    void Stop(std::string_view text) {
        Post(text);
        m_continue = false;
    }

    CComPort& m_port;
    bool m_continue = true;
    int m_retries = 0;
    std::uint16_t m_blockCounter = 0;
    std::int32_t m_imageLength = 0;
    std::array<std::uint8_t, TRANSFER_EXIT_ANSWER_MAX> m_buffer{};
};

} // namespace

unsigned UpdateThreadProc(CComPort* port) {
    UpdateSession(*port).Run();
    return 0;
}

bool StartUpdateThread(CComPort& port) {
    int idle = 0;
    if (!port.m_running.compare_exchange_strong(idle, 1)) {
        return false;
    }
    // The previous worker cleared the running mark as its last step; release its thread.
    if (port.m_hThread.joinable()) {
        port.m_hThread.join();
    }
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
