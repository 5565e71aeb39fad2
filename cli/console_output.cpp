/*
 * Moves queued output chunks to stdout, stderr and the log on the thread that calls PumpUntil,
 * then Drain for what is left. Each Sink keeps what its stream did not take and tries again at the
 * next Pump.
 */
#include "cli/console_output.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr std::chrono::milliseconds kIdleWait{100};
constexpr std::chrono::milliseconds kRetryWait{10};

} // namespace

std::string ConsoleOutput::OpenLog(const std::filesystem::path& file) {
    // Cleared so that an error number left by an earlier call is not reported as the reason.
    errno = 0;
    m_log.open(file, std::ios::out | std::ios::app | std::ios::binary);
    if (m_log.is_open()) {
        return {};
    }
    return "cannot open " + file.string() + " for the log" +
           (errno != 0 ? ": " + std::string(std::strerror(errno)) : std::string());
}

void ConsoleOutput::PumpUntil(const std::function<bool()>& done) {
    for (;;) {
        // done() first: what a finished session queued before it is taken by this Pump.
        const bool finished = done();
        Pump();
        if (finished) {
            return;
        }
        // Held text calls for the shorter wait, so that the stream is tried again soon.
        m_queue.WaitFor(Waiting() > 0 ? kRetryWait : kIdleWait);
    }
}

void ConsoleOutput::Drain() {
    Pump();
    auto lastProgress = std::chrono::steady_clock::now();
    for (std::size_t waiting = Waiting(); waiting > 0;) {
        // The limit is on time without progress, not on the whole drain: a slow reader that keeps
        // taking text restarts it.
        if (std::chrono::steady_clock::now() - lastProgress > kDrainPatience) {
            return;
        }
        m_queue.WaitFor(kRetryWait);
        Pump();
        const std::size_t now = Waiting();
        if (now < waiting) {
            lastProgress = std::chrono::steady_clock::now();
        }
        waiting = now;
    }
}

void ConsoleOutput::Pump() {
    for (OutputChunk& chunk : m_queue.TakeAll()) {
        switch (chunk.target) {
        case OutputTarget::Out:
            m_out.Write(chunk.text);
            break;
        case OutputTarget::Err:
            m_err.Write(chunk.text);
            break;
        case OutputTarget::Log:
            if (m_log.is_open()) {
                m_log << chunk.text << std::flush;
            }
            break;
        }
    }
    m_out.Flush();
    m_err.Flush();
}

std::size_t ConsoleOutput::Waiting() const {
    return m_out.Waiting() + m_err.Waiting();
}

void ConsoleOutput::Sink::Write(std::string_view text) {
    // Makes room first, so that text is dropped only if the stream is still behind.
    Flush();
    // Text is kept or dropped whole: with 65000 bytes waiting, 1000 more would pass the 65536
    // allowed and are left out.
    if (!m_gone && m_waiting.size() + text.size() <= kMaxWaiting) {
        m_waiting += text;
    }
    Flush();
}

void ConsoleOutput::Sink::Flush() {
    if (m_gone || m_waiting.empty()) {
        return;
    }
    const auto written = WriteWithoutWaiting(m_stream, m_waiting);
    if (!written) {
        m_gone = true;
        // Leaves Waiting() at 0, so Drain does not wait for a reader that has gone.
        m_waiting.clear();
        return;
    }
    m_waiting.erase(0, *written);
}
