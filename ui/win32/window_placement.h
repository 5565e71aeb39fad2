// Where the dialogs go on the screen: the main dialog centred on the work area (the screen
// without the taskbar), a box centred over its owner, and nothing left beyond the work area's
// edges, where the user could not reach it.
#pragma once

#include "base/windows_api.h"

// The work area of the monitor the window is on, or of the primary monitor for no window.
RECT WorkAreaOf(HWND window);

// The rectangle of the given size centred on `over`, then moved as little as needed to lie
// inside `area`; a rectangle larger than the area keeps its top-left corner in it.
RECT CentredWithin(SIZE size, const RECT& over, const RECT& area);

// The window moved as little as needed to lie inside `area`, its size unchanged.
RECT KeptWithin(const RECT& window, const RECT& area);

// Moves the window to the middle of its work area.
void CentreOnWorkArea(HWND window);
// Moves the box to the middle of its owner, within the owner's work area.
void CentreOverOwner(HWND box, HWND owner);
