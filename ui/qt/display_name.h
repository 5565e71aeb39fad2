// The program's name as its users know it: the main window's caption, the name of its desktop
// entry, and the caption of every message box, so that a box names the window it belongs to.
#pragma once

#include <QString>

inline QString ApplicationDisplayName() {
    return QStringLiteral("VELTOR Updater");
}
