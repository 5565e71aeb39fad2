/*
 * Draws a transfer's progress on a single terminal line, overwriting it after a carriage return.
 * Show stores the newest state but limits how often it is drawn. The text last drawn is kept, so
 * that it can be blanked, repeated or padded over. Finish draws the newest state even if Show
 * skipped it, then ends the line and clears both, so a second call does nothing.
 */
#include "cli/output/progress_bar.h"

#include "link/frame.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

constexpr int kBarWidth = 20;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

std::string FormatRate(double bytesPerSecond) {
    std::array<char, 24> text{};
    if (bytesPerSecond >= 1024.0) {
        std::snprintf(text.data(), text.size(), "%.1f KiB/s", bytesPerSecond / 1024.0);
    } else {
        std::snprintf(text.data(), text.size(), "%.0f B/s", bytesPerSecond);
    }
    return text.data();
}

// Minutes are not split into hours: 3700 seconds gives "61:40".
std::string FormatMinutes(std::chrono::seconds duration) {
    std::array<char, 24> text{};
    std::snprintf(text.data(), text.size(), "%lld:%02lld",
                  static_cast<long long>(duration.count() / 60),
                  static_cast<long long>(duration.count() % 60));
    return text.data();
}

} // namespace

std::string FormatProgressBar(const TransferProgress& progress) {
    // Rounds down, so 47 percent fills 9 of 20 places. The percentage must stay within 0 to 100,
    // since a negative count would become a huge string length.
    const int filled = progress.percent * kBarWidth / 100;
    std::string line = "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "]";
    std::array<char, 16> percent{};
    std::snprintf(percent.data(), percent.size(), " %3d%%", progress.percent);
    line += percent.data();
    line += "  block " + std::to_string(progress.blocksDone);
    if (progress.blocksTotal > 0) {
        line += " of " + std::to_string(progress.blocksTotal);
    }
    // Keeps zero out of both divisions below, by the elapsed time and by the blocks done.
    if (progress.blocksDone == 0 || progress.elapsed.count() <= 0) {
        return line;
    }
    const double seconds = static_cast<double>(progress.elapsed.count()) / 1000.0;
    line += "  " + FormatRate(progress.blocksDone * BLOCK_SIZE / seconds);
    // False for an unknown total of 0, so no time left is shown then.
    if (progress.blocksTotal >= progress.blocksDone) {
        const auto left =
            progress.elapsed * (progress.blocksTotal - progress.blocksDone) / progress.blocksDone;
        line += "  " + FormatMinutes(std::chrono::ceil<std::chrono::seconds>(left)) + " left";
    }
    return line;
}

ProgressBar::ProgressBar(std::ostream& terminal) : m_terminal(terminal) {}

void ProgressBar::Show(const TransferProgress& progress) {
    m_latest = progress;
    const auto now = std::chrono::steady_clock::now();
    // The final block skips the interval check, so the bar is not left short of its end.
    const bool last = progress.blocksTotal > 0 && progress.blocksDone >= progress.blocksTotal;
    if (!last && now - m_lastDraw < kRedrawInterval) {
        return;
    }
    m_lastDraw = now;
    DrawProgress(progress);
}

void ProgressBar::DrawProgress(const TransferProgress& progress) {
    const std::string line = FormatProgressBar(progress);
    // Pad with blanks over the rest of a longer earlier line.
    const std::size_t width = std::max(line.size(), m_line.size());
    // Kept without the padding, so the blanks do not carry over into later widths.
    m_line = line;
    Draw(line + std::string(width - line.size(), ' '));
}

void ProgressBar::Erase() {
    if (!m_line.empty()) {
        // The closing carriage return lets other output start at the left edge; m_line stays for
        // Redraw.
        Draw(std::string(m_line.size(), ' ') + "\r");
    }
}

void ProgressBar::Redraw() {
    if (!m_line.empty()) {
        Draw(m_line);
    }
}

void ProgressBar::Finish() {
    if (m_latest) {
        DrawProgress(*m_latest);
        m_terminal << "\n" << std::flush;
        m_line.clear();
        m_latest.reset();
    }
}

void ProgressBar::Draw(const std::string& line) {
    m_terminal << ("\r" + line) << std::flush;
}
