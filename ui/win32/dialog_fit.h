// Fitting a dialog-unit layout into the room a screen leaves, by the template's font size: the
// layout stays as it is and only the font, on which the dialog unit rests, shrinks. Below a
// legible size the font shrinks no further; what then does not fit is left to the dialog.
#pragma once

#include "base/windows_api.h"

#include <functional>
#include <string>

// A dialog's base units in pixels: the average character width and the character height of its
// font, as the dialog manager derives them (4 horizontal and 8 vertical dialog units each).
struct BaseUnits {
    int cx = 0;
    int cy = 0;

    bool operator==(const BaseUnits&) const = default;
};

// The size in pixels of a layout of `units` dialog units.
SIZE PixelsOf(SIZE units, BaseUnits base);

// The base units of the face at the point size on a screen of `dpi` dots per inch.
BaseUnits MeasureBaseUnits(const std::wstring& face, int points, int dpi);

struct FittedPointSize {
    int points;
    bool fits; // false: even at the smallest legible size the layout is larger than the room
};

// The largest point size, no larger than `points`, at which a layout of `units` dialog units
// fits into `room` pixels: `points` itself when it fits already. The character height stays at
// least `smallestHeight` pixels; when that is still too large, the smallest such size is
// returned with `fits` false. `measure` gives the base units at a point size.
FittedPointSize FitPointSize(int points, SIZE units, SIZE room, int smallestHeight,
                             const std::function<BaseUnits(int points)>& measure);
