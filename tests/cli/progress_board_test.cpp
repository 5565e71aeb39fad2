#include "cli/progress_board.h"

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
    EXPECT_EQ(FormatBoardLines(rows),
              (std::vector<std::string>{
                  "/dev/ttyUSB0: [#####...............]  25%  block 100 of 400  1.6 KiB/s  "
                  "0:06 left",
                  "COM3:         no block yet"}));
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
