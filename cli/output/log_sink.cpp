#include "cli/output/log_sink.h"
#include "base/utf8_path.h"
#include "cli/output/printable_text.h"

std::string LogSink::Open(const std::filesystem::path& file, const std::filesystem::path& image) {
    m_path = file;
    return m_file.Open(file, image);
}

void LogSink::Write(OutputPriority priority, std::string_view event) {
    if (!IsOpen()) {
        return;
    }
    ++m_events;
    if (m_stopped) {
        m_waiting.Add(priority, event);
        m_waiting.Clear();
        return;
    }
    // Room is made only when needed: the waiting events go out in one write at the next Flush.
    if (m_waiting.Size() + event.size() > kMaxWaiting) {
        Flush();
    }
    const std::size_t dropped = m_waiting.Dropped();
    m_waiting.Add(priority, event);
    if (m_waiting.Dropped() != dropped && m_firstLoss.empty()) {
        m_firstLoss = "its reader fell " + std::to_string(kMaxWaiting / 1024) + " KiB behind";
    }
}

void LogSink::Flush() {
    if (!IsOpen() || m_waiting.Empty()) {
        return;
    }
    const LogWrite done = m_file.Write(m_waiting.Text());
    NoteWritten(m_waiting.Text(), done.written);
    m_waiting.Taken(done.written);
    m_written += done.written;
    if (done.error) {
        // What the failing write was given is lost; the file may take later events again, as a
        // disk gets room or a FIFO a new reader. A line it began is taken back, so that every
        // line of the log is a whole event; where that cannot be done nothing more is written,
        // and the torn line is the last.
        if (m_lineWritten > 0 && !m_file.TakeBack(m_lineWritten)) {
            m_stopped = true;
        }
        m_lineWritten = 0;
        Lose(done.error.message());
    }
}

void LogSink::NoteWritten(std::string_view text, std::size_t bytes) {
    const std::string_view taken = text.substr(0, bytes);
    const std::size_t lineEnd = taken.rfind('\n');
    m_lineWritten = lineEnd == std::string_view::npos ? m_lineWritten + bytes : bytes - lineEnd - 1;
}

void LogSink::GiveUp(const std::string& why) {
    if (!m_waiting.Empty()) {
        Lose(why);
    }
}

std::string LogSink::TakeWarning() {
    if (m_warned || m_firstLoss.empty()) {
        return {};
    }
    m_warned = true;
    return "veltor-update: cannot write to the log " + PrintableName(PathToUtf8(m_path)) + ": " +
           m_firstLoss + "; later events are still tried\n";
}

std::string LogSink::IncompleteNote() const {
    if (Complete()) {
        return {};
    }
    return "veltor-update: the log " + PrintableName(PathToUtf8(m_path)) +
           " is incomplete: " + std::to_string(m_waiting.Dropped()) + " of " +
           std::to_string(m_events) +
           " events were not written (the exit code is the update's own)\n";
}

void LogSink::Lose(const std::string& why) {
    m_waiting.Clear();
    if (m_firstLoss.empty()) {
        m_firstLoss = why;
    }
}
