/*
 * Checks the text of the progress bar and how it is redrawn on a terminal. FormatProgressBar turns
 * one state into one line, and ProgressBar decides when such a line is written. A string stream
 * takes the place of the terminal, so the control characters can be examined.
 */
#include "cli/output/progress_bar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

using std::chrono::milliseconds;

TEST(ProgressBarTest, ShowsPercentBlocksRateAndTimeLeft) {
    // 100 blocks of 32 bytes in 2 s: 1.6 KiB/s; 300 more blocks take 6 s.
    EXPECT_EQ(
        FormatProgressBar(
            {.percent = 25, .blocksDone = 100, .blocksTotal = 400, .elapsed = milliseconds(2000)}),
        "[#####...............]  25%  block 100 of 400  1.6 KiB/s  0:06 left");
}

// One 32-byte block took 1 s, so the 199 blocks left need 199 s, shown as 3:19.
TEST(ProgressBarTest, SlowRatesInBytesAndLongWaitsInMinutes) {
    EXPECT_EQ(
        FormatProgressBar(
            {.percent = 0, .blocksDone = 1, .blocksTotal = 200, .elapsed = milliseconds(1000)}),
        "[....................]   0%  block 1 of 200  32 B/s  3:19 left");
}

// Without elapsed time there is no rate; without a total there is no time left, but 5 blocks in 1
// s still give 160 B/s.
TEST(ProgressBarTest, LeavesOutWhatCannotBeKnownYet) {
    EXPECT_EQ(FormatProgressBar({.percent = 0, .blocksDone = 0, .blocksTotal = 10}),
              "[....................]   0%  block 0 of 10");
    EXPECT_EQ(
        FormatProgressBar(
            {.percent = 50, .blocksDone = 5, .blocksTotal = 0, .elapsed = milliseconds(1000)}),
        "[##########..........]  50%  block 5  160 B/s");
}

TEST(ProgressBarTest, RedrawsInPlaceAndEndsWithTheLatestState) {
    std::ostringstream terminal;
    ProgressBar bar(terminal);
    bar.Show({.percent = 50, .blocksDone = 1, .blocksTotal = 2, .elapsed = milliseconds(10)});
    // Within the redraw interval: skipped now, but Finish draws it.
    bar.Show({.percent = 75, .blocksDone = 3, .blocksTotal = 4, .elapsed = milliseconds(20)});
    bar.Finish();
    const std::string drawn = terminal.str();
    EXPECT_EQ(drawn.front(), '\r');
    EXPECT_EQ(drawn.back(), '\n');
    // The first "block 3 of 4" is also the last "block" drawn, so the final state appears once, at
    // the end.
    EXPECT_EQ(drawn.find("block 3 of 4"), drawn.rfind("block"));
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), '\n'), 1);
}

TEST(ProgressBarTest, FinishWithoutProgressWritesNothing) {
    std::ostringstream terminal;
    ProgressBar bar(terminal);
    bar.Erase();
    bar.Finish();
    EXPECT_EQ(terminal.str(), "");
}

} // namespace
