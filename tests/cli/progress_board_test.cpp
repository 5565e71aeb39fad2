#include "cli/output/progress_board.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using std::chrono::milliseconds;

const TransferProgress kQuarter{
    .percent = 25, .blocksDone = 100, .blocksTotal = 400, .elapsed = milliseconds(2000)};
const TransferProgress kDone{
    .percent = 100, .blocksDone = 4, .blocksTotal = 4, .elapsed = milliseconds(1000)};

TEST(ProgressBoardTest, OneLinePerUnitWithThePortsAligned) {
    const BoardRow rows[] = {{"/dev/ttyUSB0", kQuarter}, {"COM3", std::nullopt}};
    EXPECT_EQ(FormatBoardLines(rows, 120),
              (std::vector<std::string>{
                  "/dev/ttyUSB0: [#####...............]  25%  block 100 of 400  1.6 KiB/s  "
                  "0:06 left",
                  "COM3:         no block yet"}));
}

// Sixteen adapters named by their stable by-id names are longer than a terminal line: no line
// may wrap (it would throw off the redraw), and the ends of the names, which tell the adapters
// apart, stay visible while there is room for them.
TEST(ProgressBoardTest, SixteenLongPortNamesFitTheTerminalWidth) {
    std::vector<BoardRow> rows;
    for (int unit = 0; unit < 16; ++unit) {
        rows.push_back({"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3X" +
                            std::to_string(10 + unit) + "-if00-port0",
                        unit % 2 == 0 ? std::optional(kQuarter) : std::nullopt});
    }
    struct Case {
        std::size_t columns;
        bool percentShown; // beside the name's distinguishing end, which is always shown
    };
    for (const Case c : {Case{80, true}, Case{100, true}, Case{40, false}}) {
        SCOPED_TRACE(c.columns);
        const std::vector<std::string> lines = FormatBoardLines(rows, c.columns);
        ASSERT_EQ(lines.size(), rows.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_LT(lines[i].size(), c.columns) << lines[i];
            const std::string tail = "X" + std::to_string(10 + i) + "-if00-port0: ";
            EXPECT_NE(lines[i].find(tail), std::string::npos) << lines[i];
            if (rows[i].progress) {
                EXPECT_EQ(lines[i].find(" 25%") != std::string::npos, c.percentShown) << lines[i];
            }
        }
    }
    // A short name is left whole; its bar gives up its last field instead.
    EXPECT_EQ(FormatBoardLines(std::vector<BoardRow>{{"/dev/ttyUSB0", kQuarter}}, 80),
              std::vector<std::string>{
                  "/dev/ttyUSB0: [#####...............]  25%  block 100 of 400  1.6 KiB/s"});
}

TEST(ProgressBoardTest, RedrawsTheBlockAboveTheCursorInPlace) {
    const std::vector<std::string> lines = {"a", "bb"};
    EXPECT_EQ(DrawBoardText(0, lines), "\ra\x1b[K\nbb\x1b[K\n");
    EXPECT_EQ(DrawBoardText(2, lines), "\x1b[2A\ra\x1b[K\nbb\x1b[K\n");
    EXPECT_EQ(EraseBoardText(0), "");
    EXPECT_EQ(EraseBoardText(2), "\x1b[2A\r\x1b[J");
}

TEST(ProgressBoardTest, OtherLinesGoAboveTheBoardUntilItIsFinished) {
    std::ostringstream terminal;
    ProgressBoard board(terminal, {"A", "B"});
    const auto write = [&terminal](const char* line) {
        return [&terminal, line] { terminal << line; };
    };

    board.WriteAbove(write("before any progress\n")); // nothing to move yet
    board.Show(1, kDone);                             // a last block is always drawn
    const std::vector<std::string> drawn =
        FormatBoardLines(std::vector<BoardRow>{{"A", std::nullopt}, {"B", kDone}});
    EXPECT_EQ(terminal.str(), "before any progress\n" + DrawBoardText(0, drawn));

    terminal.str("");
    board.WriteAbove(write("A: status\n"));
    EXPECT_EQ(terminal.str(), EraseBoardText(2) + "A: status\n" + DrawBoardText(0, drawn));

    board.Finish();
    terminal.str("");
    board.WriteAbove(write("summary\n"));
    EXPECT_EQ(terminal.str(), "summary\n");
}

} // namespace
