// The native dialog's layout helpers that need no window: the template read from the resources
// and made at another font size, the font fitted to a work area, where dialogs are placed, and
// the history lines batched between repaints.
#include "res/resource.h"
#include "ui/logic/native_line_ends.h"
#include "ui/win32/dialog_fit.h"
#include "ui/win32/dialog_template.h"
#include "ui/win32/history_batch.h"
#include "ui/win32/window_placement.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace {

// It handles no message, so a box made with it shows only what the template and the dialog manager
// do.
INT_PTR CALLBACK IgnoreEverything(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

TEST(DialogTemplate, ReadsTheMainDialogsFontExtentAndContent) {
    const auto layout = DialogTemplate::Load(GetModuleHandleW(nullptr), IDD_UPDATER_DIALOG);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->PointSize(), 8);
    EXPECT_EQ(layout->FaceName(), L"MS Shell Dlg");
    EXPECT_EQ(layout->Extent().cx, 277);
    EXPECT_EQ(layout->Extent().cy, 287);
    // The history's Copy and Save... buttons, 401 + 14, are the lowest controls.
    EXPECT_EQ(layout->ContentBottom(), 415);
    // Captioned, with minimise and maximise boxes and the shell's font, but no sizing frame.
    for (const DWORD bit : {DWORD{WS_CAPTION}, DWORD{WS_SYSMENU}, DWORD{WS_MINIMIZEBOX},
                            DWORD{WS_MAXIMIZEBOX}, DWORD{DS_SHELLFONT}}) {
        // The whole mask is compared, not just tested for non-zero: WS_CAPTION and DS_SHELLFONT
        // are each made of two bits, and one of them alone would pass a plain test.
        EXPECT_EQ(layout->Style() & bit, bit) << std::hex << bit;
    }
    EXPECT_FALSE(layout->Style() & WS_THICKFRAME);
    EXPECT_TRUE(layout->ExtendedStyle() & WS_EX_APPWINDOW);
}

// The dialog manager makes the dialog at the new size: its dialog units shrink with the font.
TEST(DialogTemplate, MakesTheDialogAtAnotherPointSize) {
    auto layout = DialogTemplate::Load(GetModuleHandleW(nullptr), IDD_ABOUTBOX);
    ASSERT_TRUE(layout);
    const auto unitHeight = [&layout] {
        // The template is handed over afresh on each call, so the second call makes its box from
        // the data that SetPointSize changed.
        const HWND box = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), layout->Data(),
                                                    nullptr, IgnoreEverything, 0);
        // 80 vertical dialog units are ten times the font's base height, since 8 units make one
        // base height. A small change of font therefore shows clearly in the result.
        RECT rect{0, 0, 0, 80};
        MapDialogRect(box, &rect);
        DestroyWindow(box);
        return rect.bottom;
    };
    const int atTemplateSize = unitHeight();
    layout->SetPointSize(4);
    EXPECT_EQ(layout->PointSize(), 4);
    // Only the direction is checked, because the pixel counts depend on the installed font and the
    // screen's resolution.
    EXPECT_LT(unitHeight(), atTemplateSize);
}

// A template cut short anywhere is refused, not read beyond its end.
TEST(DialogTemplate, RefusesATemplateCutShort) {
    const auto layout = DialogTemplate::Load(GetModuleHandleW(nullptr), IDD_UPDATER_DIALOG);
    ASSERT_TRUE(layout);
    // The raw resource bytes are taken past DialogTemplate, so that they can be cut at will. They
    // belong to the loaded module and are not freed.
    const HRSRC found =
        FindResourceW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_UPDATER_DIALOG), RT_DIALOG);
    const auto* first =
        static_cast<const std::byte*>(LockResource(LoadResource(GetModuleHandleW(nullptr), found)));
    const std::size_t whole = SizeofResource(GetModuleHandleW(nullptr), found);
    for (const std::size_t kept :
         {std::size_t{0}, std::size_t{3}, std::size_t{20}, std::size_t{60}, whole / 2, whole - 3}) {
        // Each cut is copied into a vector of exactly that length, so nothing of the real template
        // follows the last byte kept.
        EXPECT_FALSE(DialogTemplate::Parse(std::vector<std::byte>(first, first + kept)))
            << kept << " of " << whole << " bytes";
    }
    // The same copy at full length is accepted, which shows that the refusals above come from the
    // missing bytes.
    EXPECT_TRUE(DialogTemplate::Parse(std::vector<std::byte>(first, first + whole)));
}

struct FitCase {
    std::string name;
    SIZE room;
    // In pixels of the font's cell, not in points: with the test's two pixels per point, 11 and 12
    // both ask for 6 points, and 8 asks for 4.
    int smallestHeight;
    FittedPointSize expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of FitCase.
// A failure then names the case instead of dumping its bytes.
void PrintTo(const FitCase& c, std::ostream* out) {
    *out << c.name;
}

class FitPointSizeTest : public ::testing::TestWithParam<FitCase> {};

// Base units as a font whose cell is two pixels per point: 8 points give 8 x 16 pixels, so a
// layout of 100 x 100 dialog units takes 200 x 200 pixels at 8 points, 25 pixels per point.
TEST_P(FitPointSizeTest, FindsTheLargestSizeThatFits) {
    const FitCase& c = GetParam();
    const auto measure = [](int points) { return BaseUnits{points, 2 * points}; };
    const FittedPointSize fitted = FitPointSize(8, {100, 100}, c.room, c.smallestHeight, measure);
    EXPECT_EQ(fitted.points, c.expected.points);
    EXPECT_EQ(fitted.fits, c.expected.fits);
}

// At 7 points the layout takes 175 x 175 pixels, so one pixel short of 200 costs a whole point. A
// width of 100 allows 4 points, whose cell is 8 pixels high: enough for a minimum of 8, but a
// minimum of 12 stops the search at 6 points, which need 150 pixels and do not fit. Spare room
// never enlarges the font beyond the template's 8 points, and a template already below the minimum
// keeps its size.
INSTANTIATE_TEST_SUITE_P(
    Rooms, FitPointSizeTest,
    ::testing::Values(FitCase{"RoomEnough", {200, 200}, 11, {8, true}},
                      FitCase{"RoomToSpare", {900, 900}, 11, {8, true}},
                      FitCase{"OnePixelShortInHeight", {200, 199}, 11, {7, true}},
                      FitCase{"HalfTheWidth", {100, 400}, 8, {4, true}},
                      FitCase{"BelowLegibleStopsAtSmallestLegible", {100, 400}, 12, {6, false}},
                      FitCase{"NoRoomAtAll", {10, 10}, 1, {1, false}},
                      FitCase{"TemplateSizeIllegibleAlready", {10, 10}, 40, {8, false}}),
    [](const auto& info) { return info.param.name; });

TEST(BaseUnits, GrowWithThePointSizeAndTheScreensResolution) {
    const BaseUnits normal = MeasureBaseUnits(L"MS Shell Dlg 2", 8, 96);
    const BaseUnits doubled = MeasureBaseUnits(L"MS Shell Dlg 2", 8, 192);
    const BaseUnits smaller = MeasureBaseUnits(L"MS Shell Dlg 2", 6, 96);
    EXPECT_GT(normal.cx, 0);
    EXPECT_GT(normal.cy, 0);
    // Twice the resolution need not give exactly twice the height, as font metrics are rounded to
    // whole pixels; more than half as much again is enough to show the scaling.
    EXPECT_GT(doubled.cy, normal.cy * 3 / 2);
    EXPECT_LT(smaller.cy, normal.cy);
    // 4 x 8 dialog units are one base unit each way by definition, so the conversion must return
    // the measured units without any rounding.
    EXPECT_EQ(PixelsOf({4, 8}, normal).cx, normal.cx);
    EXPECT_EQ(PixelsOf({4, 8}, normal).cy, normal.cy);
}

struct PlacementCase {
    std::string name;
    SIZE size;
    // The rectangle to centre over, either the work area itself or an owner window, which may lie
    // partly off the screen.
    RECT over;
    RECT expected;
};

void PrintTo(const PlacementCase& c, std::ostream* out) {
    *out << c.name;
}

class CentredWithinTest : public ::testing::TestWithParam<PlacementCase> {};

// The work area is 1280 x 760 with the taskbar at the bottom.
TEST_P(CentredWithinTest, CentresAndKeepsTheWindowOnTheWorkArea) {
    const PlacementCase& c = GetParam();
    const RECT area{0, 0, 1280, 760};
    const RECT placed = CentredWithin(c.size, c.over, area);
    // All four edges are compared, so a placement that changed the window's size would fail as
    // well.
    EXPECT_EQ(placed.left, c.expected.left);
    EXPECT_EQ(placed.top, c.expected.top);
    EXPECT_EQ(placed.right, c.expected.right);
    EXPECT_EQ(placed.bottom, c.expected.bottom);
}

// Near the right edge, the owner's centre at 1100 would put the window at 900 to 1300, so it moves
// 20 pixels left to 880. Above the top, the centre at -50 gives a top of -200, which becomes 0. A
// window 900 high would start at -70 on the 760 high area; its top edge wins, and it hangs over
// the bottom.
INSTANTIATE_TEST_SUITE_P(
    Places, CentredWithinTest,
    ::testing::Values(
        PlacementCase{"OnTheWorkArea", {400, 500}, {0, 0, 1280, 760}, {440, 130, 840, 630}},
        PlacementCase{"OverAnOwner", {200, 100}, {100, 100, 500, 400}, {200, 200, 400, 300}},
        PlacementCase{"OverAnOwnerNearTheRightEdge",
                      {400, 100},
                      {1000, 100, 1200, 400},
                      {880, 200, 1280, 300}},
        PlacementCase{
            "OverAnOwnerHalfAboveTheTop", {200, 300}, {100, -200, 500, 100}, {200, 0, 400, 300}},
        PlacementCase{"TallerThanTheWorkArea", {400, 900}, {0, 0, 1280, 760}, {440, 0, 840, 900}}),
    [](const auto& info) { return info.param.name; });

TEST(KeptWithin, MovesOnlyAsFarAsNeeded) {
    const RECT area{0, 0, 1280, 760};
    const RECT inside{10, 20, 410, 520};
    const RECT keptInside = KeptWithin(inside, area);
    EXPECT_EQ(keptInside.left, 10);
    EXPECT_EQ(keptInside.top, 20);
    // The bottom lies 140 pixels below the area, so the window moves up by 140, from 400 to 260,
    // and keeps its height of 500. Its left edge fits already and stays.
    const RECT grown = KeptWithin({100, 400, 500, 900}, area);
    EXPECT_EQ(grown.top, 260);
    EXPECT_EQ(grown.bottom, 760);
    EXPECT_EQ(grown.left, 100);
}

struct BatchCase {
    std::string name;
    // "+text" appends a line, "=text" replaces the last one.
    std::vector<std::wstring> steps;
    // First the new text of the line already shown last, without a line break, or nullopt when
    // that line stays; then the text to add after it, each line ending in CR LF.
    HistoryBatch::Changes expected;
};

void PrintTo(const BatchCase& c, std::ostream* out) {
    *out << c.name;
}

class HistoryBatchTest : public ::testing::TestWithParam<BatchCase> {};

TEST_P(HistoryBatchTest, GathersTheChangesOfManyEventsIntoOne) {
    const BatchCase& c = GetParam();
    HistoryBatch batch;
    for (const std::wstring& step : c.steps) {
        // Every step needs its leading sign: front() must not meet an empty string, and anything
        // but '+' counts as a replacement.
        if (step.front() == L'+') {
            batch.Append(step.substr(1));
        } else {
            batch.ReplaceLast(step.substr(1));
        }
    }
    EXPECT_FALSE(batch.Empty());
    EXPECT_EQ(batch.Take(), c.expected);
    EXPECT_TRUE(batch.Empty());
    // Taking the changes leaves the batch as new, so a second repaint would not add the same lines
    // again.
    EXPECT_EQ(batch.Take(), HistoryBatch::Changes{});
}

// A replacement goes to the last line of the batch while there is one: "block 1" to "block 3" end
// as one appended line. With nothing appended yet, it goes to the line already on the screen, as
// "block 9" does. In the fourth case both happen, since "done" was appended before "done!"
// replaced it.
INSTANTIATE_TEST_SUITE_P(
    Steps, HistoryBatchTest,
    ::testing::Values(
        BatchCase{"LinesAppended", {L"+a", L"+b"}, {std::nullopt, L"a\r\nb\r\n"}},
        BatchCase{"ProgressRewrittenBeforeShown",
                  {L"+open", L"+block 1", L"=block 2", L"=block 3"},
                  {std::nullopt, L"open\r\nblock 3\r\n"}},
        BatchCase{"ProgressRewrittenAfterShown", {L"=block 7", L"=block 9"}, {L"block 9", L""}},
        BatchCase{"ShownLineRewrittenThenMoreLines",
                  {L"=block 9", L"+done", L"=done!"},
                  {L"block 9", L"done!\r\n"}},
        BatchCase{
            "LinesOfSeveralLines", {L"+reason\nremedy"}, {std::nullopt, L"reason\r\nremedy\r\n"}}),
    [](const auto& info) { return info.param.name; });

TEST(NativeLineEnds, AreCrLfOnWindows) {
    // The empty line gets its own CR LF, and the last line, which has no break, is given none.
    EXPECT_EQ(WithNativeLineEnds("a\nb\n\nc"), "a\r\nb\r\n\r\nc");
    EXPECT_EQ(WithNativeLineEnds(""), "");
}

} // namespace
