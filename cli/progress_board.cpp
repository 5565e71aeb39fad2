/*
 * Draws one line per port as a block that is rewritten in place with terminal escape sequences.
 * Show stores a row's progress and redraws with throttling, WriteAbove takes the block away while
 * other text is written, and Finish leaves it standing. They share m_linesOnScreen, the number of
 * lines above the cursor that belong to the board; if it is wrong, the next draw overwrites
 * foreign text or leaves old lines behind. The public methods lock the mutex, and Draw relies on
 * its caller holding it.
 */
#include "cli/progress_board.h"

#include <algorithm>

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr std::string_view kClearToLineEnd = "\x1b[K";
constexpr std::string_view kClearToScreenEnd = "\x1b[J";

std::string CursorUp(std::size_t lines) {
    // Terminals commonly read a count of 0 as 1, so no move at all is sent for zero lines.
    return lines == 0 ? std::string() : "\x1b[" + std::to_string(lines) + "A";
}

} // namespace

std::vector<std::string> FormatBoardLines(std::span<const BoardRow> rows) {
    std::size_t width = 0;
    for (const BoardRow& row : rows) {
        width = std::max(width, row.port.size());
    }
    std::vector<std::string> lines;
    for (const BoardRow& row : rows) {
        // The padding follows the colon: beside COM12, COM3 gets one extra space, so that the bars
        // line up.
        std::string line = row.port + ": " + std::string(width - row.port.size(), ' ');
        line += row.progress ? FormatProgressBar(*row.progress) : "no block yet";
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string DrawBoardText(std::size_t linesOnScreen, std::span<const std::string> lines) {
    std::string text = CursorUp(linesOnScreen) + "\r";
    for (const std::string& line : lines) {
        // Clearing after the text removes the tail of a longer earlier line without blanking the
        // line first.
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

ProgressBoard::ProgressBoard(std::ostream& terminal, std::vector<std::string> ports)
    : m_terminal(terminal) {
    for (std::string& port : ports) {
        m_rows.push_back({std::move(port), std::nullopt});
    }
}

void ProgressBoard::Show(std::size_t row, const TransferProgress& progress) {
    const std::scoped_lock lock(m_mutex);
    // Throws std::out_of_range for a row that has no port.
    m_rows.at(row).progress = progress;
    m_shown = true;
    const auto now = std::chrono::steady_clock::now();
    const bool last = progress.blocksTotal > 0 && progress.blocksDone >= progress.blocksTotal;
    // A skipped update is not lost: it is stored already, and the next Draw renders every row.
    if (!last && now - m_lastDraw < kRedrawInterval) {
        return;
    }
    m_lastDraw = now;
    Draw();
}

void ProgressBoard::WriteAbove(const std::function<void()>& write) {
    const std::scoped_lock lock(m_mutex);
    m_terminal << EraseBoardText(m_linesOnScreen) << std::flush;
    // Reset before write runs, so that the following Draw starts below the new text instead of
    // moving up over it. The mutex is still held, so write must not call back into this board.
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
    const std::vector<std::string> lines = FormatBoardLines(m_rows);
    m_terminal << DrawBoardText(m_linesOnScreen, lines) << std::flush;
    m_linesOnScreen = lines.size();
}
