#include "cli/output/console_reporter.h"

#include "base/utf8_path.h"
#include "cli/output/latency_hint.h"
#include "cli/output/printable_text.h"
#include "update/status_texts.h"

#include <type_traits>
#include <utility>
#include <variant>

namespace {

OutputPriority PriorityOf(const UpdateEvent& event) {
    const EventWeight weight =
        std::visit([](const auto& step) { return std::decay_t<decltype(step)>::kWeight; }, event);
    switch (weight) {
    case EventWeight::Progress:
        return OutputPriority::Progress;
    case EventWeight::Verdict:
        return OutputPriority::Verdict;
    case EventWeight::Step:
        break;
    }
    return OutputPriority::Normal;
}

// The detail of an event as stderr shows it, where it differs from the event's own: a file
// name with control characters in it, escaped.
std::optional<std::string> PlainDetail(const UpdateEvent& event) {
    const auto* refused = std::get_if<update_event::ImageRefused>(&event);
    if (refused == nullptr) {
        return std::nullopt;
    }
    update_event::ImageRefused shown = *refused;
    shown.path = PathFromUtf8(PrintableName(PathToUtf8(refused->path)));
    return DetailText(shown);
}

} // namespace

ConsoleReporter::ConsoleReporter(OutputQueue& queue, ReporterSettings settings)
    : m_queue(queue), m_settings(std::move(settings)),
      m_prefix(m_settings.prefixPort ? PrintableName(m_settings.port) + ": " : std::string()),
      m_origin(m_settings.port), m_barTerminal(queue, OutputTarget::Err, OutputPriority::Progress) {
    if (m_settings.progressBar) {
        m_bar.emplace(m_barTerminal);
    }
}

void ConsoleReporter::PostUpdateEvent(UpdateEvent event) {
    if (std::holds_alternative<update_event::SessionOpened>(event)) {
        m_sessionOpenedAt = m_settings.now();
    }
    const OutputPriority priority = PriorityOf(event);
    if (auto text = StatusText(event)) {
        Status(std::move(*text), priority);
    }
    if (const auto detail = DetailText(event)) {
        Detail(*detail, PlainDetail(event).value_or(*detail), priority);
    }
    if (const auto* acknowledged = std::get_if<update_event::BlockAcknowledged>(&event)) {
        Progress(acknowledged->percent, acknowledged->block);
    } else if (const auto* refused = std::get_if<update_event::BlockRefused>(&event)) {
        Progress(refused->percent, m_blocksDone);
    } else if (auto* ended = std::get_if<update_event::SessionEnded>(&event)) {
        End(std::move(ended->result));
    }
}

void ConsoleReporter::Status(std::string text, OutputPriority priority) {
    if (EventsWanted(priority)) {
        JsonEvent event = Event("status");
        event.Text("text", text);
        Emit(std::move(event), priority);
    }
    if (m_settings.format == OutputFormat::Text) {
        WriteOut(m_prefix.empty() ? std::move(text) : m_prefix + text, priority);
    }
}

void ConsoleReporter::Detail(const std::string& text, const std::string& plainText,
                             OutputPriority priority) {
    if (m_settings.format == OutputFormat::Text) {
        WriteErr(m_prefix + "  " + plainText + "\n", priority);
    }
    if (EventsWanted(priority)) {
        JsonEvent event = Event("detail");
        event.Text("text", text);
        Emit(std::move(event), priority);
    }
}

void ConsoleReporter::End(UpdateResult result) {
    {
        const std::scoped_lock lock(m_mutex);
        m_result = std::move(result);
        m_endedAt = m_settings.now();
    }
    m_queue.Wake();
}

void ConsoleReporter::Progress(int percent, int blocksDone) {
    const auto now = m_settings.now();
    m_blocksDone = blocksDone;
    ++m_progressShown;
    if (EventsWanted(OutputPriority::Progress)) {
        JsonEvent event = Event("progress");
        event.Number("percent", percent);
        Emit(std::move(event), OutputPriority::Progress);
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

bool ConsoleReporter::EventsWanted(OutputPriority priority) const {
    return m_settings.format == OutputFormat::Json || LogWants(priority);
}

bool ConsoleReporter::LogWants(OutputPriority priority) const {
    return m_settings.log && (priority != OutputPriority::Progress || m_settings.logBlocks);
}

void ConsoleReporter::Emit(JsonEvent event, OutputPriority priority) {
    if (!EventsWanted(priority)) {
        return;
    }
    std::string line = std::move(event).Line();
    if (LogWants(priority)) {
        m_queue.Push(OutputTarget::Log, priority, line + "\n");
    }
    if (m_settings.format == OutputFormat::Json) {
        WriteOut(std::move(line), priority);
    }
}

JsonEvent ConsoleReporter::Event(std::string_view name) const {
    return JsonEvent(name, m_origin);
}

void ConsoleReporter::Message(std::string_view text) {
    const bool ended = text.ends_with('\n');
    WriteErr("veltor-update: " + m_prefix + std::string(text) + (ended ? "" : "\n"),
             OutputPriority::Verdict);
}

void ConsoleReporter::Finish() {
    if (m_bar) {
        m_bar->Finish();
    }
}

void ConsoleReporter::WriteOut(std::string line, OutputPriority priority) {
    if (m_settings.board != nullptr && m_settings.statusOnSameTerminal) {
        m_settings.board->WriteAbove([this, &line, priority] {
            m_queue.Push(OutputTarget::Out, priority, std::move(line) + "\n");
        });
        return;
    }
    const bool keepBarOff = m_bar && m_settings.statusOnSameTerminal;
    if (keepBarOff) {
        m_bar->Erase();
    }
    line += '\n';
    m_queue.Push(OutputTarget::Out, priority, std::move(line));
    if (keepBarOff) {
        m_bar->Redraw();
    }
}

void ConsoleReporter::WriteErr(const std::string& text, OutputPriority priority) {
    if (m_settings.board != nullptr) {
        m_settings.board->WriteAbove(
            [this, &text, priority] { m_queue.Push(OutputTarget::Err, priority, text); });
        return;
    }
    if (m_bar) {
        m_bar->Erase();
    }
    m_queue.Push(OutputTarget::Err, priority, text);
    if (m_bar) {
        m_bar->Redraw();
    }
}

// The mean time between successive acknowledgements of the first blocks, judged once.
void ConsoleReporter::CheckRoundTrip(Clock::time_point now) {
    if (m_progressShown == 1) {
        m_firstAcknowledgedAt = now;
    }
    if (m_progressShown != kLatencyHintAfterBlocks) {
        return;
    }
    const auto mean = std::chrono::duration_cast<std::chrono::microseconds>(
        (now - m_firstAcknowledgedAt) / (kLatencyHintAfterBlocks - 1));
    if (const auto hint = LatencyHint(m_progressShown, mean, m_settings.devicePath,
                                      ReadLatencyTimerAgain(m_settings.latencyTimer))) {
        WriteErr(*hint, OutputPriority::Normal);
    }
}
