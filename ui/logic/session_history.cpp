#include "ui/logic/session_history.h"

#include "ui/logic/local_time.h"

std::string FormatHistoryLine(const std::string& timeOfDay, const std::string& text,
                              HistoryKind kind) {
    const std::string prefix = timeOfDay + (kind == HistoryKind::Detail ? "    " : "  ");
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

const std::string& SessionHistory::Add(const std::string& text, HistoryKind kind) {
    m_lines.push_back(
        FormatHistoryLine(LocalTimeOfDay(std::chrono::system_clock::now()), text, kind));
    return m_lines.back();
}

std::string SessionHistory::Text() const {
    std::string text;
    for (const std::string& line : m_lines) {
        text += line;
        text += '\n';
    }
    return text;
}
