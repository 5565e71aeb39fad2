// The Windows half of the about box's system-menu entry: its command arrives as WM_SYSCOMMAND.
#include "ui/updater_dlg.h"

#include <windows.h>

bool CUpdaterDlg::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    const auto* msg = static_cast<const MSG*>(message);
    if (msg->message == WM_SYSCOMMAND && OnSysCommand(msg->wParam)) {
        *result = 0;
        return true;
    }
    return QDialog::nativeEvent(eventType, message, result);
}
