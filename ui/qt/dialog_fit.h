// Fitting a dialog-unit layout into the room a screen leaves. The layout is kept as it is and
// only the font, on which the dialog unit rests, shrinks: every control keeps its place and size
// relative to the others. Below a legible size the font shrinks no further; the caller then has
// to let the content scroll.
#pragma once

#include <QFont>
#include <QSize>

struct FittedFont {
    QFont font;
    double factor; // the fitted font's size over the given font's
    bool fits;     // false: even at the smallest legible size the layout is larger than the room
};

// The font scaled by `factor`, whether its size is given in points or in pixels.
QFont ScaledFont(const QFont& font, double factor);

// Pixels for a layout `units` in dialog units, at the dialog units of `font`.
QSize PixelsOf(QSize units, const QFont& font);

// The largest font, no larger than `font`, at which a layout of `units` dialog units fits into
// `room` pixels: `font` itself when the layout fits already. Its character cell stays at least
// `smallestHeight` pixels high; when that is still too large, the smallest such font is returned
// and `fits` is false.
FittedFont FitFontToRoom(const QFont& font, QSize units, QSize room, int smallestHeight);
