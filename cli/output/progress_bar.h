// The live progress bar on stderr: percent, block n of N, bytes per second and time left,
// redrawn in place on one line.
#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

struct TransferProgress {
    int percent = 0;
    int blocksDone = 0;
    int blocksTotal = 0;                  // 0 when the image size is unknown
    std::chrono::milliseconds elapsed{0}; // since the session opened
};

// One line without line break, e.g.
// "[#########...........]  45%  block 123 of 272  2.1 KiB/s  0:03 left".
std::string FormatProgressBar(const TransferProgress& progress);

class ProgressBar {
  public:
    explicit ProgressBar(std::ostream& terminal);

    // Redraws at most ten times a second, and always for the last block, so that a fast
    // transfer is not slowed down by the terminal.
    void Show(const TransferProgress& progress);
    // Blanks the line, so that a status line written to the same terminal starts clean.
    void Erase();
    // Draws the last shown line again after Erase.
    void Redraw();
    // Draws the latest progress, which throttling may have skipped, and ends the line.
    void Finish();

  private:
    void DrawProgress(const TransferProgress& progress);
    void Draw(const std::string& line);

    std::ostream& m_terminal;
    std::optional<TransferProgress> m_latest;
    std::string m_line; // as last drawn; empty before the first draw
    std::chrono::steady_clock::time_point m_lastDraw{};
};
