// The dialog's history list. The dialog makes it the first time the history is opened, so the
// tests open the history to reach it.
#pragma once

#include "ui/qt/updater_dlg.h"

#include <QPlainTextEdit>
#include <QPushButton>

inline QPlainTextEdit* OpenHistory(CUpdaterDlg& dialog) {
    dialog.findChild<QPushButton*>(QStringLiteral("IDC_HISTORY_TOGGLE"))->setChecked(true);
    return dialog.findChild<QPlainTextEdit*>(QStringLiteral("IDC_HISTORY"));
}
