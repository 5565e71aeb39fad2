/*
 * Formats each entry with the current time and keeps it as a finished line, so the text given out
 * later is simply those lines joined. Consecutive progress entries share one line.
 */
#include "ui/logic/session_history.h"

#include "ui/logic/local_time.h"

#include <utility>

std::string FormatHistoryLine(const std::string& timeOfDay, const std::string& text,
                              HistoryKind kind) {
    const std::string prefix = timeOfDay + (kind == HistoryKind::Detail ? "    " : "  ");
    // As wide as the prefix: 10 spaces after "12:34:56" for a status, 12 for a detail.
    const std::string indent(prefix.size(), ' ');
    std::string body = text;
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) {
        body.pop_back();
    }
    std::string line = prefix;
    for (const char c : body) {
        line += c;
        if (c == '\n') {
            line += indent;
        }
    }
    return line;
}

HistoryChange SessionHistory::Add(const std::string& text, HistoryKind kind) {
    std::string line =
        FormatHistoryLine(LocalTimeOfDay(std::chrono::system_clock::now()), text, kind);
    const bool progress = kind == HistoryKind::Progress;
    // The exchange runs only for progress, so the first progress after another kind appends and
    // the next one replaces it. A true flag also means m_lines has a last line.
    const bool replace = progress && std::exchange(m_lastIsProgress, true);
    m_lastIsProgress = progress;
    if (replace) {
        m_lines.back() = std::move(line);
        return HistoryChange::ReplacedLast;
    }
    m_lines.push_back(std::move(line));
    return HistoryChange::Appended;
}

std::string SessionHistory::Text() const {
    std::string text;
    for (const std::string& line : m_lines) {
        text += line;
        text += '\n';
    }
    return text;
}
