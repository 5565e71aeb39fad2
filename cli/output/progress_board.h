// The live progress display of several sessions on one terminal: one line per unit, all
// redrawn in place as a block above the cursor.
#pragma once

#include "cli/output/progress_bar.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

// The width assumed where the terminal's is not known.
inline constexpr std::size_t kBoardDefaultColumns = 80;

struct BoardRow {
    std::string port;
    std::optional<TransferProgress>
        progress; // none before the first acknowledged block ("no block yet")
};

// One line per row, without line breaks: the port, padded to the longest, then its bar, e.g.
// "/dev/ttyUSB0: [#####...............]  25%  block 100 of 400  1.6 KiB/s  0:06 left".
// Every line stays within columns - 1 characters, so that no terminal wraps it: long port
// names lose their start first ("...A10K3X9Z-if00-port0", the end tells adapters apart), then
// lines are cut.
std::vector<std::string> FormatBoardLines(std::span<const BoardRow> rows,
                                          std::size_t columns = kBoardDefaultColumns);

// Terminal text that replaces the linesOnScreen lines just above the cursor with lines and
// leaves the cursor below them.
std::string DrawBoardText(std::size_t linesOnScreen, std::span<const std::string> lines);
// Terminal text that blanks the linesOnScreen lines just above the cursor and moves up to the
// first of them.
std::string EraseBoardText(std::size_t linesOnScreen);

// Shared by the sessions' workers; each shows its own row.
class ProgressBoard {
  public:
    ProgressBoard(std::ostream& terminal, std::vector<std::string> ports,
                  std::size_t columns = kBoardDefaultColumns);

    // Redraws at most ten times a second, and always when a unit reaches its last block.
    void Show(std::size_t row, const TransferProgress& progress);
    // Runs write, which puts whole lines on the same terminal, and draws the board again below
    // them.
    void WriteAbove(const std::function<void()>& write);
    // Draws the latest state of every row, which throttling may have skipped, and leaves it on
    // the terminal; WriteAbove then writes below it.
    void Finish();

  private:
    void Draw();

    std::mutex m_mutex;
    std::ostream& m_terminal;
    std::vector<BoardRow> m_rows;
    std::size_t m_columns;
    std::size_t m_linesOnScreen = 0;
    bool m_shown = false; // some row has progress, so the board is worth drawing
    std::chrono::steady_clock::time_point m_lastDraw{};
};
