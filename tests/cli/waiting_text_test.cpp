/*
 * Checks what WaitingText keeps and what it drops once more is added than its limit allows. Text
 * enters through Add with a priority and leaves from the front through Taken, and the tests read
 * the outcome from Text, Dropped and HoldsMustArrive. The table covers additions alone, while the
 * two tests after it also take bytes away, in the middle of a piece and across several.
 */
#include "cli/output/waiting_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr auto kProgress = OutputPriority::Progress;
constexpr auto kNormal = OutputPriority::Normal;
constexpr auto kVerdict = OutputPriority::Verdict;

// Room for four pieces of three bytes.
constexpr std::size_t kLimit = 12;

struct Piece {
    OutputPriority priority;
    std::string text;
};

struct DropCase {
    std::string name;
    std::vector<Piece> pieces; // added in this order
    std::string waiting;       // what waits afterwards
    // Counts pieces, not bytes, and includes a new piece that was turned away on arrival.
    std::size_t dropped;
};

void PrintTo(const DropCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class WaitingTextDropTest : public testing::TestWithParam<DropCase> {};

TEST_P(WaitingTextDropTest, DropsWholePiecesLowestPriorityFirst) {
    WaitingText text(kLimit);
    for (const Piece& piece : GetParam().pieces) {
        text.Add(piece.priority, piece.text);
    }
    EXPECT_EQ(text.Text(), GetParam().waiting);
    EXPECT_EQ(text.Dropped(), GetParam().dropped);
}

// Two cases by their numbers. Four lines fill the 12 bytes, so p1 and then n5 are turned away: 2
// dropped. The 8-byte verdict meets 12 waiting bytes; dropping p1 and p2 leaves 6, and 6 + 8 is
// still over 12, so n1 goes as well and 3 + 8 = 11 fits: 3 dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, WaitingTextDropTest,
    testing::Values(DropCase{"AllFit", {{kProgress, "p1\n"}, {kNormal, "n1\n"}}, "p1\nn1\n", 0},
                    DropCase{"ALineDisplacesTheOldestProgress",
                             {{kProgress, "p1\n"},
                              {kNormal, "n1\n"},
                              {kProgress, "p2\n"},
                              {kNormal, "n2\n"},
                              {kNormal, "n3\n"}},
                             "n1\np2\nn2\nn3\n",
                             1},
                    DropCase{"ProgressNeverDisplacesProgress",
                             {{kProgress, "p1\n"},
                              {kProgress, "p2\n"},
                              {kProgress, "p3\n"},
                              {kProgress, "p4\n"},
                              {kProgress, "p5\n"}},
                             "p1\np2\np3\np4\n",
                             1},
                    DropCase{"LinesGiveWayToVerdictsOnly",
                             {{kNormal, "n1\n"},
                              {kNormal, "n2\n"},
                              {kNormal, "n3\n"},
                              {kNormal, "n4\n"},
                              {kProgress, "p1\n"},
                              {kNormal, "n5\n"}},
                             "n1\nn2\nn3\nn4\n",
                             2},
                    DropCase{"AVerdictDisplacesProgressThenLines",
                             {{kProgress, "p1\n"},
                              {kNormal, "n1\n"},
                              {kNormal, "n2\n"},
                              {kProgress, "p2\n"},
                              {kVerdict, "verdict\n"}},
                             "n2\nverdict\n",
                             3},
                    DropCase{"VerdictsAreKeptPastTheLimit",
                             {{kVerdict, "v1\n"},
                              {kVerdict, "v2\n"},
                              {kVerdict, "v3\n"},
                              {kVerdict, "v4\n"},
                              {kProgress, "p1\n"},
                              {kVerdict, "v5\n"}},
                             "v1\nv2\nv3\nv4\nv5\n",
                             1}),
    [](const testing::TestParamInfo<DropCase>& info) { return info.param.name; });

// A line the stream has begun to take is finished, whatever its priority: the reader never gets
// half a line followed by another.
TEST(WaitingTextTest, APieceBegunIsNeverDropped) {
    WaitingText text(kLimit);
    for (const char* piece : {"p1\n", "p2\n", "p3\n", "p4\n"}) {
        text.Add(kProgress, piece);
    }
    EXPECT_FALSE(text.HoldsMustArrive());
    // Takes only the "p" of p1. The rest of that line now has to arrive, although its priority is
    // Progress.
    text.Taken(1);
    EXPECT_TRUE(text.HoldsMustArrive());

    // Eleven bytes wait and three more would make 14. The oldest progress, p1, has been begun, so
    // p2 goes in its place.
    text.Add(kNormal, "n1\n");
    EXPECT_EQ(text.Text(), "1\np3\np4\nn1\n");
    // The two bytes left of p1 go out, and with no piece begun nothing has to arrive any more.
    text.Taken(2);
    EXPECT_FALSE(text.HoldsMustArrive());
    // Four bytes cross a boundary: all of p3 and the first byte of p4.
    text.Taken(4);
    EXPECT_EQ(text.Text(), "4\nn1\n");
    // Clear drops even a piece already begun and counts it.
    text.Clear();
    EXPECT_TRUE(text.Empty());
    EXPECT_EQ(text.Dropped(), 3u) << "p2, then p4 begun and n1 at Clear";
}

TEST(WaitingTextTest, AWaitingVerdictMustArrive) {
    WaitingText text(kLimit);
    text.Add(kNormal, "n1\n");
    EXPECT_FALSE(text.HoldsMustArrive());
    text.Add(kVerdict, "v1\n");
    EXPECT_TRUE(text.HoldsMustArrive());
    // Six bytes are both pieces at once, so the verdict is gone and nothing is left that must
    // arrive.
    text.Taken(6);
    EXPECT_FALSE(text.HoldsMustArrive());
    EXPECT_TRUE(text.Empty());
}

} // namespace
