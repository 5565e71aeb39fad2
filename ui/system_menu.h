// The about box's entry in the main dialog's system menu (the menu behind the window's icon),
// which only Windows lets a program extend.
#pragma once

#include <cstdint>

class QWidget;

// True for the about box's command. The system keeps the low four bits of a system command for
// itself, so they are cleared before the comparison.
bool IsAboutBoxCommand(std::uintptr_t commandId);

// Appends a separator and "&Info über Updater..." to the window's system menu. Does nothing
// where the window system owns that menu.
void AddAboutBoxToSystemMenu(QWidget& window);
