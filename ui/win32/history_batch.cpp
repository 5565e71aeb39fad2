/*
 * Collects history lines until Take turns them into a single edit for the control.
 */
#include "ui/win32/history_batch.h"

#include "ui/win32/wide_text.h"

#include <utility>

void HistoryBatch::Append(std::wstring line) {
    m_appended.push_back(std::move(line));
}

void HistoryBatch::ReplaceLast(std::wstring line) {
    // With nothing waiting, the last line is one already shown; a further replacement simply
    // overrides this one.
    if (m_appended.empty()) {
        m_lastShownLine = std::move(line);
    } else {
        m_appended.back() = std::move(line);
    }
}

HistoryBatch::Changes HistoryBatch::Take() {
    // The exchange empties the member; a plain move would leave the optional engaged.
    Changes changes{std::exchange(m_lastShownLine, std::nullopt), {}};
    for (const std::wstring& line : m_appended) {
        changes.appended += WithCrLf(line) + L"\r\n";
    }
    m_appended.clear();
    if (changes.lastShownLine) {
        *changes.lastShownLine = WithCrLf(*changes.lastShownLine);
    }
    return changes;
}
