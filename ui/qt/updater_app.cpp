#include "ui/updater_app.h"

#include "res/tool_version.h"
#include "ui/logic/updater_usage.h"
#include "ui/qt/app_icon.h"
#include "ui/qt/shown_report.h"
#include "ui/qt/updater_dlg.h"

#include <QApplication>

#include <iostream>
#include <span>

int CUpdaterApp::InitInstance(int& argc, char** argv) {
    // Answered before QApplication exists, so that they work without a display.
    const std::span<char* const> arguments(argv + (argc > 0 ? 1 : 0),
                                           static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
    if (AsksForHelp(arguments)) {
        std::cout << UpdaterHelpText();
        return 0;
    }
    if (AsksForVersion(arguments)) {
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
