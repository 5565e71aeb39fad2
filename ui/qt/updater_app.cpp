#include "ui/updater_app.h"

#include "ui/qt/app_icon.h"
#include "ui/qt/updater_dlg.h"

#include <QApplication>

int CUpdaterApp::InitInstance(int& argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setWindowIcon(ApplicationIcon());
    // Lets Wayland compositors match the window to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("veltor-updater"));
    CUpdaterDlg dialog;
    dialog.exec();
    return 0;
}
