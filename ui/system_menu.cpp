/*
 * Adds the about box's entry to a window's system menu on Windows and recognises its command; on
 * other platforms the adding does nothing.
 */
#include "ui/system_menu.h"

#include "res/resource.h"

#include <QWidget>

#ifdef Q_OS_WIN
#include <array>
#include <windows.h>
#endif

bool IsAboutBoxCommand(std::uintptr_t commandId) {
    return (commandId & 0xFFF0) == IDM_ABOUTBOX;
}

#ifdef Q_OS_WIN

void AddAboutBoxToSystemMenu(QWidget& window) {
    // FALSE asks for this window's own copy of the menu, the one that may be changed.
    const HMENU menu = GetSystemMenu(reinterpret_cast<HWND>(window.winId()), FALSE);
    if (menu == nullptr) {
        return;
    }
    // The entry's text comes from the string table of the executable's resources.
    std::array<wchar_t, 64> text{};
    // Loaded before anything is appended, so a missing text leaves no stray separator.
    if (LoadStringW(GetModuleHandleW(nullptr), IDS_ABOUTBOX, text.data(),
                    static_cast<int>(text.size())) <= 0) {
        return;
    }
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, text.data());
}

#else

void AddAboutBoxToSystemMenu(QWidget&) {}

#endif
