// The about box's entry in the main dialog's system menu (the menu behind the window's icon).
#pragma once

#include "base/windows_api.h"

// True for the about box's command. The system keeps the low four bits of a system command for
// itself, so they are cleared before the comparison.
bool IsAboutBoxCommand(WPARAM commandId);

// Appends a separator and the entry, its text from the string table, to the window's system
// menu. Nothing is added when the window has no system menu or the text is missing.
void AddAboutBoxToSystemMenu(HWND window);

// Greys the entry out, or enables it again.
void EnableAboutBoxEntry(HWND window, bool enabled);
