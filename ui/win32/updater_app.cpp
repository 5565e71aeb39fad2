#include "ui/updater_app.h"

#include "base/windows_api.h"
#include "ui/win32/updater_dlg.h"

#include <commctrl.h>

int CUpdaterApp::InitInstance(int&, char**) {
    // The progress bar's class, and visual styles through the manifest's common controls 6.
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES;
    InitCommonControlsEx(&controls);
    CUpdaterDlg dialog;
    dialog.DoModal();
    return 0;
}
