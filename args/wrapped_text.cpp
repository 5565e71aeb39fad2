/*
 * Rewraps prose to a width while leaving preformatted lines alone. FilledLines walks the text line
 * by line, gathers neighbouring prose lines into one paragraph, and hands that to FillParagraph
 * whenever an empty or indented line, or the end of the text, closes it. Both append to the same
 * list, so a paragraph has to be flushed before the line that closes it is added, or the output
 * would change order. Widths are counted in bytes, which equals columns for ASCII text.
 */
#include "args/wrapped_text.h"

#include <algorithm>
#include <utility>

namespace args {

namespace {

// Greedy filling: each word joins the current line if it still fits. An empty paragraph adds no
// line, so the caller may flush without checking first.
void FillParagraph(std::string_view paragraph, std::size_t width, std::vector<std::string>& lines) {
    std::string line;
    std::size_t start = 0;
    while (start < paragraph.size()) {
        const std::size_t end = std::min(paragraph.find(' ', start), paragraph.size());
        const std::string_view word = paragraph.substr(start, end - start);
        start = end + 1;
        // Comes from a run of several spaces, which thereby shrinks to one.
        if (word.empty()) {
            continue;
        }
        // The 1 is the space before the word, and a line of exactly width characters is allowed:
        // at width 10, "aaaa" and "bbbbb" share a line (4 + 1 + 5), and a following "cc" starts a
        // new one. The check for an empty line keeps an overlong word from pushing an empty line
        // before it.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(std::move(line));
            // A moved-from string has no specified content, so it is emptied before it is used
            // again.
            line.clear();
        }
        line += (line.empty() ? "" : " ") + std::string(word);
    }
    if (!line.empty()) {
        lines.push_back(std::move(line));
    }
}

} // namespace

std::vector<std::string> FilledLines(std::string_view text, std::size_t width) {
    std::vector<std::string> lines;
    std::string paragraph;
    const auto endParagraph = [&] {
        FillParagraph(paragraph, width, lines);
        paragraph.clear();
    };
    std::size_t start = 0;
    // The "<=" also visits the empty piece after a final newline; the check on adding a line below
    // discards it. So "a\n" gives just "a", while "a\n\nb" gives "a", an empty line and "b".
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line.starts_with(' ')) {
            endParagraph();
            // An empty line counts only when a newline ends it. An indented line is added even at
            // the very end of the text, and it is never cut to width.
            if (end < text.size() || !line.empty()) {
                lines.emplace_back(line);
            }
            continue;
        }
        paragraph += (paragraph.empty() ? "" : " ") + std::string(line);
    }
    // Text that ends in prose has no closing line, so its last paragraph is still waiting here.
    endParagraph();
    return lines;
}

} // namespace args
