/*
 * Turns dialog units into pixels in whole numbers: a font gives the base units, and these scale a
 * rectangle's edges.
 */
#include "ui/qt/dialog_units.h"

#include <QFontMetrics>

namespace {

// value * numerator / denominator, rounded half away from zero; all values are non-negative.
int MulDiv(int value, int numerator, int denominator) {
    // Adding half the denominator rounds: 3 * 7 / 4 becomes (21 + 2) / 4 = 5.
    return (value * numerator + denominator / 2) / denominator;
}

} // namespace

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int alphabetWidth = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // An alphabet 390 pixels wide gives 390 / 26 = 15, then (15 + 1) / 2 = 8.
    return {(alphabetWidth / 26 + 1) / 2, metrics.height()};
}

QRect MapDialogRect(const DialogRect& rect, const DialogBaseUnits& base) {
    const int left = MulDiv(rect.x, base.averageCharWidth, 4);
    const int top = MulDiv(rect.y, base.charHeight, 8);
    // Equal widths may differ by a pixel: at base width 7, units 1 to 2 give 2 pixels, units 2 to
    // 3 give 1.
    const int right = MulDiv(rect.x + rect.width, base.averageCharWidth, 4);
    const int bottom = MulDiv(rect.y + rect.height, base.charHeight, 8);
    return {left, top, right - left, bottom - top};
}
