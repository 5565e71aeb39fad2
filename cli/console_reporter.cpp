#include "cli/console_reporter.h"

#include "cli/json_lines.h"
#include "cli/latency_hint.h"
#include "update/status_texts.h"

#include <utility>

ConsoleReporter::ConsoleReporter(std::ostream& out, std::ostream& err, ReporterSettings settings)
    : m_out(out), m_err(err), m_settings(std::move(settings)) {
    if (m_settings.progressBar) {
        m_bar.emplace(m_err);
    }
}

void ConsoleReporter::PostUpdateStatus(std::string text) {
    if (text == status_text::kSessionOpen) {
        m_sessionOpenedAt = Clock::now();
    }
    WriteOut(m_settings.format == OutputFormat::Json ? JsonStatusEvent(text) : text);
}

void ConsoleReporter::PostUpdateDetail(std::string text) {
    if (m_settings.format == OutputFormat::Json) {
        WriteOut(JsonDetailEvent(text));
        return;
    }
    if (m_bar) {
        m_bar->Erase();
    }
    m_err << "  " << text << '\n' << std::flush;
    if (m_bar) {
        m_bar->Redraw();
    }
}

void ConsoleReporter::PostUpdateOutcome(UpdateOutcome outcome) {
    const std::scoped_lock lock(m_mutex);
    m_outcome = outcome;
}

void ConsoleReporter::PostUpdateProgress(int percent) {
    const auto now = Clock::now();
    ++m_blocksDone;
    if (m_settings.format == OutputFormat::Json) {
        WriteOut(JsonProgressEvent(percent));
    }
    CheckRoundTrip(now);
    if (m_bar) {
        m_bar->Show({.percent = percent,
                     .blocksDone = m_blocksDone,
                     .blocksTotal = m_settings.blocksTotal,
                     .elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                         now - m_sessionOpenedAt)});
    }
}

std::optional<UpdateOutcome> ConsoleReporter::Outcome() const {
    const std::scoped_lock lock(m_mutex);
    return m_outcome;
}

void ConsoleReporter::Finish() {
    if (m_bar) {
        m_bar->Finish();
    }
}

void ConsoleReporter::WriteOut(const std::string& line) {
    const bool keepBarOff = m_bar && m_settings.statusOnSameTerminal;
    if (keepBarOff) {
        m_bar->Erase();
    }
    m_out << line << '\n' << std::flush;
    if (keepBarOff) {
        m_bar->Redraw();
    }
}

// The mean time between successive acknowledgements of the first blocks, judged once.
void ConsoleReporter::CheckRoundTrip(Clock::time_point now) {
    if (m_blocksDone == 1) {
        m_firstAcknowledgedAt = now;
    }
    if (m_blocksDone != kLatencyHintAfterBlocks) {
        return;
    }
    const auto mean = std::chrono::duration_cast<std::chrono::microseconds>(
        (now - m_firstAcknowledgedAt) / (kLatencyHintAfterBlocks - 1));
    if (const auto hint =
            LatencyHint(m_blocksDone, mean, m_settings.devicePath, m_settings.latencyTimer)) {
        if (m_bar) {
            m_bar->Erase();
        }
        m_err << *hint << std::flush;
        if (m_bar) {
            m_bar->Redraw();
        }
    }
}
