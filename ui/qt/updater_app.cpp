#include "ui/updater_app.h"

#include "res/tool_version.h"
#include "ui/qt/app_icon.h"
#include "ui/qt/shown_report.h"
#include "ui/qt/updater_dlg.h"

#include <QApplication>

#include <iostream>
#include <span>
#include <string_view>

int CUpdaterApp::InitInstance(int& argc, char** argv) {
    // Answered before QApplication exists, so that it works without a display.
    const std::span<char*> arguments(argv, static_cast<std::size_t>(argc));
    if (arguments.size() > 1 && std::string_view(arguments[1]) == "--version") {
        std::cout << "veltor-updater " << ToolVersion() << '\n';
        return 0;
    }
    QApplication application(argc, argv);
    // Lets Wayland compositors match the window to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("veltor-updater"));
    CUpdaterDlg dialog;
    QObject::connect(&dialog, &CUpdaterDlg::shown, &ReportShown);
    // The window and every box it opens take the application's icon; loading it need not hold
    // up the first picture of the window.
    QObject::connect(&dialog, &CUpdaterDlg::shown,
                     [] { QApplication::setWindowIcon(ApplicationIcon()); });
    dialog.exec();
    return 0;
}
