// The about box: the program's name and version, its icon, the maker's address and where the
// history is kept, all from the dialog template IDD_ABOUTBOX.
#pragma once

#include "base/windows_api.h"

class CAboutDlg {
  public:
    // Shows the box modally over owner; returns when it has been closed with OK, Esc or the
    // close box.
    INT_PTR DoModal(HWND owner);

  private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};
