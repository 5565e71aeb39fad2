// The history lines the dialog has been given but not yet shown. The history control takes them
// in one edit per repaint, however many events came in between: each edit of a long text costs
// the control a redraw, and one per block would fall behind a fast unit.
#pragma once

#include <optional>
#include <string>
#include <vector>

class HistoryBatch {
  public:
    // What the control has to change: its last line, when that line was replaced after it had
    // been shown, and the lines to add at the end, each ended by "\r\n".
    struct Changes {
        std::optional<std::wstring> lastShownLine;
        std::wstring appended;

        bool operator==(const Changes&) const = default;
    };

    void Append(std::wstring line);
    // The newer form of the last line, whether shown already or still waiting.
    void ReplaceLast(std::wstring line);
    bool Empty() const { return !m_lastShownLine && m_appended.empty(); }
    // The waiting changes, which are then forgotten.
    Changes Take();

  private:
    std::optional<std::wstring> m_lastShownLine;
    std::vector<std::wstring> m_appended;
};
