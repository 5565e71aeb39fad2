#include "cli/output/console_output.h"

#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kIdleWait{100};
constexpr std::chrono::milliseconds kRetryWait{10};
// How long the lines of a fast session gather before they are written together. Short enough
// not to be seen; long enough that a session acknowledging blocks at once costs one write per
// batch instead of a wake-up and a write per line.
constexpr std::chrono::milliseconds kGatherTime{5};

} // namespace

std::string ConsoleOutput::OpenLog(const std::filesystem::path& file,
                                   const std::filesystem::path& image) {
    return m_log.Open(file, image);
}

void ConsoleOutput::PumpUntil(const std::function<bool()>& done) {
    for (;;) {
        // done() first: what a finished session queued before it is taken by this Pump.
        const bool finished = done();
        const bool tookOutput = Pump();
        if (finished) {
            return;
        }
        // While sessions produce output, it gathers between pumps; a session's end or an
        // interrupt still cuts the wait short.
        if (tookOutput) {
            m_queue.WaitForWake(kGatherTime);
        } else {
            m_queue.WaitFor(Waiting() ? kRetryWait : kIdleWait);
        }
    }
}

bool ConsoleOutput::SettleLog() {
    Pump();
    WaitForLog();
    return m_log.Complete();
}

void ConsoleOutput::Interrupt() {
    ++m_interrupts;
    m_queue.Wake();
}

void ConsoleOutput::Drain() {
    Pump();
    WaitForLog();
    if (const std::string note = m_log.IncompleteNote(); !note.empty()) {
        m_err.Write(OutputPriority::Verdict, note);
    }
    const auto written = [this] { return m_out.Written() + m_err.Written(); };
    auto lastProgress = Clock::now();
    for (std::size_t before = written(); m_out.Waiting() || m_err.Waiting();) {
        const bool mustArrive = m_out.HoldsMustArrive() || m_err.HoldsMustArrive();
        const std::chrono::milliseconds patience =
            mustArrive ? std::chrono::milliseconds(kMustArrivePatience) : kDrainPatience;
        if (Clock::now() - lastProgress > patience) {
            return;
        }
        m_queue.WaitFor(kRetryWait);
        Pump();
        if (written() != before) {
            before = written();
            lastProgress = Clock::now();
        }
    }
}

void ConsoleOutput::WaitForLog() {
    const unsigned interrupts = m_interrupts;
    auto lastProgress = Clock::now();
    for (std::size_t before = m_log.Written(); m_log.Waiting();) {
        // Once its reader has stalled for the whole patience, the log is not waited for again.
        const bool stalled = m_logAbandoned || Clock::now() - lastProgress > kMustArrivePatience;
        if (stalled || m_interrupts != interrupts) {
            m_log.GiveUp(stalled ? "its reader took nothing for " +
                                       std::to_string(kMustArrivePatience.count()) + " s"
                                 : "an interrupt ended the wait for its reader");
            m_logAbandoned = true;
            TellLogLoss();
            return;
        }
        m_queue.WaitFor(kRetryWait);
        Pump();
        if (m_log.Written() != before) {
            before = m_log.Written();
            lastProgress = Clock::now();
        }
    }
}

bool ConsoleOutput::Pump() {
    // Consecutive text for one stream goes out in one write; a switch to the other stream
    // writes what came before first, so that stdout and stderr on one terminal or file keep
    // their order.
    Sink* previous = nullptr;
    std::vector<OutputChunk> chunks = m_queue.TakeAll();
    for (const OutputChunk& chunk : chunks) {
        if (chunk.target == OutputTarget::Log) {
            m_log.Write(chunk.priority, chunk.text);
            continue;
        }
        Sink& sink = chunk.target == OutputTarget::Out ? m_out : m_err;
        if (previous != nullptr && previous != &sink) {
            previous->Flush();
        }
        sink.Write(chunk.priority, chunk.text);
        previous = &sink;
    }
    m_log.Flush();
    TellLogLoss();
    m_out.Flush();
    m_err.Flush();
    return !chunks.empty();
}

bool ConsoleOutput::Waiting() const {
    return m_out.Waiting() || m_err.Waiting() || m_log.Waiting();
}

void ConsoleOutput::TellLogLoss() {
    if (const std::string warning = m_log.TakeWarning(); !warning.empty()) {
        m_err.Write(OutputPriority::Verdict, warning);
    }
}

void ConsoleOutput::Sink::Write(OutputPriority priority, std::string_view text) {
    if (m_gone) {
        return;
    }
    // Room is made only when needed: a batch of lines goes out in one write at the next Flush.
    if (m_waiting.Size() + text.size() > kMaxWaiting) {
        Flush();
    }
    m_waiting.Add(priority, text);
}

void ConsoleOutput::Sink::Flush() {
    if (m_gone || m_waiting.Empty()) {
        return;
    }
    std::string_view text = m_waiting.Text();
    if (const std::optional<PipeSpace> pipe = PipeSpaceOf(m_stream)) {
        // The lines before a verdict that would not leave it room in the pipe give way; without
        // a verdict waiting, lines are written only into the room beyond the verdicts'.
        const std::size_t kept = std::min(kVerdictRoom, pipe->size / 4);
        if (m_waiting.HoldsVerdict()) {
            m_waiting.ShrinkTo(pipe->free);
            text = m_waiting.Text();
        } else {
            text = text.substr(0, pipe->free > kept ? pipe->free - kept : 0);
        }
        if (text.empty()) {
            return;
        }
    }
    const auto written = WriteWithoutWaiting(m_stream, text);
    if (!written) {
        m_gone = true;
        m_waiting.Clear();
        return;
    }
    m_waiting.Taken(*written);
    m_written += *written;
}
