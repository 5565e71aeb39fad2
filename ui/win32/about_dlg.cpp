/*
 * Runs the about box modally: DoModal stays in the system's dialog loop, which calls DialogProc
 * for each message until EndDialog closes the box.
 */
#include "ui/win32/about_dlg.h"

#include "res/resource.h"
#include "ui/logic/history_log.h"
#include "ui/win32/window_placement.h"

INT_PTR CAboutDlg::DoModal(HWND owner) {
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ABOUTBOX), owner,
                           DialogProc, 0);
}

INT_PTR CALLBACK CAboutDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        SetDlgItemTextW(window, IDC_HISTORY_LOG_FILE, HistoryLogFile().make_preferred().c_str());
        CentreOverOwner(window, GetWindow(window, GW_OWNER));
        return TRUE; // the focus goes to OK, the first tab stop
    case WM_COMMAND:
        // Esc and the close box arrive as IDCANCEL, so they need no case of their own; the id
        // becomes DoModal's result.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            EndDialog(window, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}
