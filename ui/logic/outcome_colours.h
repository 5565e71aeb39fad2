// The colours of an ended session, the same in both views: the state text and the filled part of
// the progress bar turn green when the unit took the image, red otherwise. The text's shade is
// darker than the bar's, so that it reads on the dialog's face. Plain RGB, which each view turns
// into its toolkit's colour.
#pragma once

#include "ui/logic/updater_view.h"

#include <cstdint>

struct RgbColour {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

struct OutcomeColours {
    RgbColour text;
    RgbColour bar;
};

inline constexpr OutcomeColours kSucceededColours{.text = {0x1b, 0x5e, 0x20},
                                                  .bar = {0x2e, 0x7d, 0x32}};
inline constexpr OutcomeColours kFailedColours{.text = {0xb7, 0x1c, 0x1c},
                                               .bar = {0xc6, 0x28, 0x28}};

// The colours of an ended session's look; a running session keeps the view's own.
constexpr const OutcomeColours& OutcomeColoursOf(ProgressLook look) {
    return look == ProgressLook::Succeeded ? kSucceededColours : kFailedColours;
}
