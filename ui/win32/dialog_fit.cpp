/*
 * Converts dialog units to pixels and searches for a font size at which a layout fits its room.
 * FitPointSize takes base units from its callback, turns them into pixels through PixelsOf and
 * goes down one point at a time. MeasureBaseUnits obtains such base units from a real font,
 * selected briefly into the screen's device context.
 */
#include "ui/win32/dialog_fit.h"

#include <cwchar>
#include <iterator>
#include <memory>
#include <type_traits>

namespace {

// The letters whose average width the dialog manager takes as the horizontal base unit.
constexpr wchar_t kAverageSample[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kAverageSampleLength = static_cast<int>(std::size(kAverageSample) - 1);

bool FitsInto(SIZE pixels, SIZE room) {
    return pixels.cx <= room.cx && pixels.cy <= room.cy;
}

struct ScreenDc {
    HDC dc = GetDC(nullptr);
    ~ScreenDc() { ReleaseDC(nullptr, dc); }
    ScreenDc() = default;
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
};

struct FontDeleter {
    void operator()(HFONT font) const { DeleteObject(font); }
};

} // namespace

// MulDiv rounds to the nearest pixel: 200 by 100 units at a base of 6 by 13 give 300 by 163 (from
// 162.5).
SIZE PixelsOf(SIZE units, BaseUnits base) {
    return {MulDiv(units.cx, base.cx, 4), MulDiv(units.cy, base.cy, 8)};
}

BaseUnits MeasureBaseUnits(const std::wstring& face, int points, int dpi) {
    LOGFONTW description{};
    // A negative height asks for the character height without internal leading: 8 points at 96 dpi
    // give -11.
    description.lfHeight = -MulDiv(points, dpi, 72);
    description.lfWeight = FW_NORMAL;
    description.lfCharSet = DEFAULT_CHARSET;
    std::wcsncpy(description.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    const std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter> font(
        CreateFontIndirectW(&description));
    const ScreenDc screen;
    const HGDIOBJ previous = SelectObject(screen.dc, font.get());
    TEXTMETRICW metrics{};
    GetTextMetricsW(screen.dc, &metrics);
    SIZE sample{};
    GetTextExtentPoint32W(screen.dc, kAverageSample, kAverageSampleLength, &sample);
    // A font must not be deleted while selected, so the old one goes back before the deleter runs.
    SelectObject(screen.dc, previous);
    // Dividing by 26 gives twice the average of the 52 letters; adding 1 before halving rounds it:
    // 338 pixels give 13, then 7.
    return {(sample.cx / (kAverageSampleLength / 2) + 1) / 2, metrics.tmHeight};
}

FittedPointSize FitPointSize(int points, SIZE units, SIZE room, int smallestHeight,
                             const std::function<BaseUnits(int points)>& measure) {
    if (FitsInto(PixelsOf(units, measure(points)), room)) {
        return {points, true};
    }
    // The last size tried that was tall enough; it starts at the requested size, which is returned
    // if the next one down is already too low.
    FittedPointSize smallestLegible{points, false};
    for (int candidate = points - 1; candidate > 0; --candidate) {
        const BaseUnits base = measure(candidate);
        if (base.cy < smallestHeight) {
            break;
        }
        if (FitsInto(PixelsOf(units, base), room)) {
            return {candidate, true};
        }
        smallestLegible = {candidate, false};
    }
    return smallestLegible;
}
