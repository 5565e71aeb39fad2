/*
 * Adds the about box's entry to a window's system menu, switches it on and off, and recognises its
 * command.
 */
#include "ui/win32/system_menu.h"

#include "res/resource.h"

#include <array>

bool IsAboutBoxCommand(WPARAM commandId) {
    // With an id of 0x0010, for example, 0x0013 would match too.
    return (commandId & 0xFFF0) == IDM_ABOUTBOX;
}

void AddAboutBoxToSystemMenu(HWND window) {
    const HMENU menu = GetSystemMenu(window, FALSE);
    if (menu == nullptr) {
        return;
    }
    std::array<wchar_t, 64> text{};
    // Loaded before anything is appended, so that a missing text does not leave a lone separator.
    if (LoadStringW(GetModuleHandleW(nullptr), IDS_ABOUTBOX, text.data(),
                    static_cast<int>(text.size())) <= 0) {
        return;
    }
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, text.data());
}

void EnableAboutBoxEntry(HWND window, bool enabled) {
    if (const HMENU menu = GetSystemMenu(window, FALSE)) {
        EnableMenuItem(menu, IDM_ABOUTBOX, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
    }
}
