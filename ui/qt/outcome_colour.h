// The colours of an ended session as Qt colours.
#pragma once

#include "ui/logic/outcome_colours.h"

#include <QColor>

inline QColor QtColourOf(RgbColour colour) {
    return {colour.red, colour.green, colour.blue};
}
