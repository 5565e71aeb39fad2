// Dialog units, the font-relative measure in which the dialogs' layouts are given: a horizontal
// unit is a quarter of the font's average character width, a vertical unit an eighth of its
// height. Converting them the way Windows does keeps the layout in proportion to any font and
// screen resolution.
#pragma once

#include <QFont>
#include <QRect>

struct DialogRect {
    int x;
    int y;
    int width;
    int height;
};

struct DialogBaseUnits {
    int averageCharWidth;
    int charHeight;
};

// Windows' rule: the width of "A".."Z" and "a".."z" divided by 26, halved and rounded; the height
// of the font's character cell.
DialogBaseUnits BaseUnitsOf(const QFont& font);

// Pixels for a rectangle in dialog units. Each edge is converted on its own and rounded half away
// from zero, as MapDialogRect does, so that adjacent controls stay adjacent.
QRect MapDialogRect(const DialogRect& rect, const DialogBaseUnits& base);
