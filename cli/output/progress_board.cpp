#include "cli/output/progress_board.h"

#include <algorithm>

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr std::string_view kClearToLineEnd = "\x1b[K";
constexpr std::string_view kClearToScreenEnd = "\x1b[J";

constexpr std::string_view kSeparator = ": ";
// A long port name keeps this much of its end before the bars lose their last fields: the end
// tells adapters apart. On a terminal too narrow for even that, the lines are cut.
constexpr std::size_t kPortKept = 24;
constexpr std::string_view kCutMark = "...";
// Between the fields of a bar: the bar itself, the percentage, the block, the rate, the time left.
constexpr std::string_view kFieldGap = "  ";

// name, or its end behind kCutMark when it is longer than width (more than kCutMark).
std::string TailOf(const std::string& name, std::size_t width) {
    if (name.size() <= width) {
        return name;
    }
    return std::string(kCutMark) + name.substr(name.size() - (width - kCutMark.size()));
}

// bar without its last fields, as many as it takes to fit room; whole when it fits.
std::string WithoutFieldsBeyond(std::string bar, std::size_t room) {
    while (bar.size() > room) {
        const std::size_t gap = bar.rfind(kFieldGap);
        if (gap == std::string::npos) {
            break;
        }
        bar.resize(gap);
    }
    return bar;
}

std::string CursorUp(std::size_t lines) {
    return lines == 0 ? std::string() : "\x1b[" + std::to_string(lines) + "A";
}

} // namespace

std::vector<std::string> FormatBoardLines(std::span<const BoardRow> rows, std::size_t columns) {
    // The last column is left free: some terminals wrap as soon as it is written.
    const std::size_t room = columns > 1 ? columns - 1 : 1;
    std::vector<std::string> bars;
    std::size_t portWidth = 0;
    std::size_t barWidth = 0;
    for (const BoardRow& row : rows) {
        bars.push_back(row.progress ? FormatProgressBar(*row.progress) : "no block yet");
        portWidth = std::max(portWidth, row.port.size());
        barWidth = std::max(barWidth, bars.back().size());
    }
    if (portWidth + kSeparator.size() + barWidth > room) {
        const std::size_t left = room > kSeparator.size() + barWidth
                                     ? room - kSeparator.size() - barWidth
                                     : std::size_t{0};
        portWidth = std::min(portWidth, std::max(kPortKept, left));
    }
    const std::size_t barRoom =
        room > portWidth + kSeparator.size() ? room - portWidth - kSeparator.size() : 0;
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const std::string port = TailOf(rows[i].port, portWidth);
        std::string line = port + std::string(kSeparator) +
                           std::string(portWidth - port.size(), ' ') +
                           WithoutFieldsBeyond(bars[i], barRoom);
        line.resize(std::min(line.size(), room));
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string DrawBoardText(std::size_t linesOnScreen, std::span<const std::string> lines) {
    std::string text = CursorUp(linesOnScreen) + "\r";
    for (const std::string& line : lines) {
        text += line + std::string(kClearToLineEnd) + "\n";
    }
    return text;
}

std::string EraseBoardText(std::size_t linesOnScreen) {
    if (linesOnScreen == 0) {
        return {};
    }
    return CursorUp(linesOnScreen) + "\r" + std::string(kClearToScreenEnd);
}

ProgressBoard::ProgressBoard(std::ostream& terminal, std::vector<std::string> ports,
                             std::size_t columns)
    : m_terminal(terminal), m_columns(columns) {
    for (std::string& port : ports) {
        m_rows.push_back({std::move(port), std::nullopt});
    }
}

void ProgressBoard::Show(std::size_t row, const TransferProgress& progress) {
    const std::scoped_lock lock(m_mutex);
    m_rows.at(row).progress = progress;
    m_shown = true;
    const auto now = std::chrono::steady_clock::now();
    const bool last = progress.blocksTotal > 0 && progress.blocksDone >= progress.blocksTotal;
    if (!last && now - m_lastDraw < kRedrawInterval) {
        return;
    }
    m_lastDraw = now;
    Draw();
}

void ProgressBoard::WriteAbove(const std::function<void()>& write) {
    const std::scoped_lock lock(m_mutex);
    m_terminal << EraseBoardText(m_linesOnScreen) << std::flush;
    m_linesOnScreen = 0;
    write();
    if (m_shown) {
        Draw();
    }
}

void ProgressBoard::Finish() {
    const std::scoped_lock lock(m_mutex);
    if (m_shown) {
        Draw();
    }
    // Left as it stands: what is written from now on goes below it.
    m_shown = false;
    m_linesOnScreen = 0;
}

void ProgressBoard::Draw() {
    const std::vector<std::string> lines = FormatBoardLines(m_rows, m_columns);
    m_terminal << DrawBoardText(m_linesOnScreen, lines) << std::flush;
    m_linesOnScreen = lines.size();
}
