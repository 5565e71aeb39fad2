#include "ui/qt/dialog_fit.h"

#include "ui/qt/dialog_units.h"

#include <QFontMetrics>

#include <algorithm>

namespace {

// Each try is this much smaller than the last: fine enough that the font found is within a few
// percent of the largest that fits, coarse enough to take few tries.
constexpr double kShrinkStep = 0.96;
// Far below any legible size; ends the search whatever the font's metrics say.
constexpr double kSmallestFactor = 0.05;

bool FitsInto(QSize pixels, QSize room) {
    return pixels.width() <= room.width() && pixels.height() <= room.height();
}

} // namespace

QFont ScaledFont(const QFont& font, double factor) {
    QFont scaled(font);
    if (font.pointSizeF() > 0) {
        scaled.setPointSizeF(font.pointSizeF() * factor);
    } else {
        scaled.setPixelSize(std::max(1, qRound(font.pixelSize() * factor)));
    }
    return scaled;
}

QSize PixelsOf(QSize units, const QFont& font) {
    return MapDialogRect({0, 0, units.width(), units.height()}, BaseUnitsOf(font)).size();
}

FittedFont FitFontToRoom(const QFont& font, QSize units, QSize room, int smallestHeight) {
    if (FitsInto(PixelsOf(units, font), room)) {
        return {font, 1.0, true};
    }
    // Font metrics come in whole pixels, so the dialog unit does not shrink exactly in
    // proportion to the font: try ever smaller fonts rather than compute one.
    FittedFont smallestLegible{font, 1.0, false};
    for (double factor = kShrinkStep; factor > kSmallestFactor; factor *= kShrinkStep) {
        const QFont candidate = ScaledFont(font, factor);
        if (QFontMetrics(candidate).height() < smallestHeight) {
            return smallestLegible;
        }
        if (FitsInto(PixelsOf(units, candidate), room)) {
            return {candidate, factor, true};
        }
        smallestLegible = {candidate, factor, false};
    }
    return smallestLegible;
}
