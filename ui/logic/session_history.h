// The dialog's history: every status text with its time, and the detail lines beside them (the
// unit's reasons, why a port or a file could not be used). Kept as the lines shown, so that
// Copy and Save... give exactly what the user sees. Block progress keeps one line, updated in
// place, so that an image of any length adds one line for its transfer, not one per block.
#pragma once

#include <chrono>
#include <string>
#include <vector>

// Progress is a status text that takes the line of the progress right before it.
enum class HistoryKind { Status, Progress, Detail };

// Whether an entry added a line or rewrote the last one.
enum class HistoryChange { Appended, ReplacedLast };

// "12:34:56  text"; a detail is indented further. The lines of a multi-line text after the
// first are indented under the text, and trailing line breaks are dropped.
std::string FormatHistoryLine(const std::string& timeOfDay, const std::string& text,
                              HistoryKind kind);

class SessionHistory {
  public:
    // Adds an entry at the current time; its formatted line is the last line then.
    HistoryChange Add(const std::string& text, HistoryKind kind);
    const std::vector<std::string>& Lines() const { return m_lines; }
    // Every line, each ending in a line break.
    std::string Text() const;

  private:
    std::vector<std::string> m_lines;
    bool m_lastIsProgress = false;
};
