/*
 * Turns the events of one update session into output: status lines, details, JSON events, a
 * progress bar or a row on a shared board, and at the end a stored result. PostUpdateEvent splits
 * each event among Status, Detail, Progress and End, and their text goes through the output queue.
 * The result and its time are guarded by a mutex, so another thread can ask for them while the
 * session runs.
 */
#include "cli/console_reporter.h"

#include "cli/latency_hint.h"
#include "update/status_texts.h"

#include <variant>

#include <utility>

// The prefix is made from m_settings because the parameter has been moved from by then; this needs
// m_settings to be declared before m_prefix.
ConsoleReporter::ConsoleReporter(OutputQueue& queue, ReporterSettings settings)
    : m_queue(queue), m_settings(std::move(settings)),
      m_prefix(m_settings.prefixPort ? m_settings.port + ": " : std::string()),
      m_err(queue, OutputTarget::Err) {
    if (m_settings.progressBar) {
        m_bar.emplace(m_err);
    }
}

void ConsoleReporter::PostUpdateEvent(UpdateEvent event) {
    if (std::holds_alternative<update_event::SessionOpened>(event)) {
        // The elapsed time shown with the progress counts from here.
        m_sessionOpenedAt = Clock::now();
    }
    if (auto text = StatusText(event)) {
        Status(std::move(*text));
    }
    if (const auto detail = DetailText(event)) {
        Detail(*detail);
    }
    if (const auto* acknowledged = std::get_if<update_event::BlockAcknowledged>(&event)) {
        Progress(acknowledged->percent, acknowledged->block);
    } else if (const auto* refused = std::get_if<update_event::BlockRefused>(&event)) {
        // A refused block adds nothing to the blocks done, so the last count is shown again.
        Progress(refused->percent, m_blocksDone);
    } else if (auto* ended = std::get_if<update_event::SessionEnded>(&event)) {
        // Comes last, so that whoever sees the result can rely on the session's texts being in the
        // queue already.
        End(std::move(ended->result));
    }
}

// The JSON event is built before text is moved into the plain line. With a log, the event is made
// in text format too.
void ConsoleReporter::Status(std::string text) {
    if (EventsWanted()) {
        Emit(Event("status").Text("text", text));
    }
    if (m_settings.format == OutputFormat::Text) {
        WriteOut(m_prefix.empty() ? std::move(text) : m_prefix + text);
    }
}

void ConsoleReporter::Detail(const std::string& text) {
    if (m_settings.format == OutputFormat::Text) {
        WriteErr(m_prefix + "  " + text + "\n");
    }
    if (EventsWanted()) {
        Emit(Event("detail").Text("text", text));
    }
}

void ConsoleReporter::End(UpdateResult result) {
    {
        const std::scoped_lock lock(m_mutex);
        m_result = std::move(result);
        m_endedAt = Clock::now();
    }
    // Called after the lock is released: a thread waiting on the queue wakes to look for the
    // result and can take the mutex at once.
    m_queue.Wake();
}

void ConsoleReporter::Progress(int percent, int blocksDone) {
    const auto now = Clock::now();
    m_blocksDone = blocksDone;
    ++m_progressShown;
    if (EventsWanted()) {
        Emit(Event("progress").Number("percent", percent));
    }
    CheckRoundTrip(now);
    const TransferProgress progress{
        .percent = percent,
        .blocksDone = m_blocksDone,
        .blocksTotal = m_settings.blocksTotal,
        .elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_sessionOpenedAt)};
    if (m_bar) {
        m_bar->Show(progress);
    }
    if (m_settings.board != nullptr) {
        m_settings.board->Show(m_settings.boardRow, progress);
    }
}

std::optional<UpdateResult> ConsoleReporter::Result() const {
    const std::scoped_lock lock(m_mutex);
    return m_result;
}

std::optional<std::chrono::steady_clock::time_point> ConsoleReporter::EndedAt() const {
    const std::scoped_lock lock(m_mutex);
    return m_endedAt;
}

bool ConsoleReporter::EventsWanted() const {
    return m_settings.format == OutputFormat::Json || m_settings.log;
}

// The log gets the event in either format, stdout only in JSON format.
void ConsoleReporter::Emit(const JsonEvent& event) {
    if (!EventsWanted()) {
        return;
    }
    const std::string line = event.Line() + "\n";
    if (m_settings.log) {
        m_queue.Push(OutputTarget::Log, line);
    }
    if (m_settings.format == OutputFormat::Json) {
        WriteOut(event.Line());
    }
}

JsonEvent ConsoleReporter::Event(std::string_view name) const {
    return JsonEvent(name, m_settings.port);
}

void ConsoleReporter::Message(std::string_view text) {
    const bool ended = text.ends_with('\n');
    WriteErr("veltor-update: " + m_prefix + std::string(text) + (ended ? "" : "\n"));
}

void ConsoleReporter::Finish() {
    if (m_bar) {
        m_bar->Finish();
    }
}

void ConsoleReporter::WriteOut(std::string line) {
    if (m_settings.board != nullptr && m_settings.statusOnSameTerminal) {
        // The callback refers to the local line, so WriteAbove has to run it before it returns.
        m_settings.board->WriteAbove(
            [this, &line] { m_queue.Push(OutputTarget::Out, std::move(line) + "\n"); });
        return;
    }
    // The bar is taken away only when stdout shares its terminal; otherwise the line cannot run
    // into it.
    const bool keepBarOff = m_bar && m_settings.statusOnSameTerminal;
    if (keepBarOff) {
        m_bar->Erase();
    }
    line += '\n';
    m_queue.Push(OutputTarget::Out, std::move(line));
    if (keepBarOff) {
        m_bar->Redraw();
    }
}

// Unlike WriteOut, this clears the bar without asking about the terminal, because bar and text
// both go through m_err.
void ConsoleReporter::WriteErr(const std::string& text) {
    if (m_settings.board != nullptr) {
        m_settings.board->WriteAbove([this, &text] { m_err << text << std::flush; });
        return;
    }
    if (m_bar) {
        m_bar->Erase();
    }
    m_err << text << std::flush;
    if (m_bar) {
        m_bar->Redraw();
    }
}

// The mean time between successive acknowledgements of the first blocks, judged once.
void ConsoleReporter::CheckRoundTrip(Clock::time_point now) {
    if (m_progressShown == 1) {
        m_firstAcknowledgedAt = now;
    }
    // The count grows by one with each Progress call, so equality holds once and the hint cannot
    // repeat.
    if (m_progressShown != kLatencyHintAfterBlocks) {
        return;
    }
    // N acknowledgements have N - 1 gaps between them: if the constant were 9 and the last came
    // 160 ms after the first, the mean would be 160 / 8 = 20 ms.
    const auto mean = std::chrono::duration_cast<std::chrono::microseconds>(
        (now - m_firstAcknowledgedAt) / (kLatencyHintAfterBlocks - 1));
    if (const auto hint =
            LatencyHint(m_progressShown, mean, m_settings.devicePath, m_settings.latencyTimer)) {
        WriteErr(*hint);
    }
}
