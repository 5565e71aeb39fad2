// The about box, the Info button that opens it, and the dialog-unit conversion both dialogs use.
#include "tests/ui/fake_prompts.h"
#include "tests/ui/memory_settings.h"
#include "tests/ui/ui_test_suites.h"
#include "ui/qt/about_dlg.h"
#include "ui/qt/dialog_units.h"
#include "ui/qt/updater_dlg.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

// QTest keeps table cells as QVariants, so addColumn and QFETCH need these types declared as
// metatypes.
Q_DECLARE_METATYPE(DialogRect)
Q_DECLARE_METATYPE(DialogBaseUnits)

class AboutBoxTest : public QObject {
    Q_OBJECT
  private slots:
    void showsNameVersionIconAndMaker() {
        CAboutDlg about;
        QCOMPARE(about.windowTitle(), QStringLiteral("Info über Updater"));
        QStringList texts;
        bool hasIcon = false;
        for (const QLabel* label : about.findChildren<QLabel*>()) {
            texts << label->text();
            hasIcon = hasIcon || !label->pixmap().isNull();
        }
        QVERIFY(hasIcon);
        QVERIFY(texts.contains(QStringLiteral("VELTOR Updater, Version 1.0")));
        // The legal notice is one line, the maker's address four.
        const auto lines = [&texts](int count) {
            return std::count_if(texts.begin(), texts.end(), [count](const QString& text) {
                // A text of n lines holds n - 1 newlines, so four lines mean three. Empty labels
                // are skipped, as they would otherwise count as one line.
                return !text.isEmpty() && text.count(QLatin1Char('\n')) == count - 1;
            });
        };
        // The version text checked above is one of the two; the legal notice is the other.
        QCOMPARE(lines(1), 2);
        QCOMPARE(lines(4), 1);
        const auto* ok = about.findChild<QPushButton*>();
        QCOMPARE(ok->text(), QStringLiteral("OK"));
        QVERIFY(ok->isDefault());
        // Equal minimum and maximum sizes mean the user cannot resize the box.
        QCOMPARE(about.minimumSize(), about.maximumSize());
    }

    void showsTheHistoryFileWhole_data() {
        QTest::addColumn<QString>("stateFolder");
        QTest::newRow("short") << QStringLiteral("/home/tech/.local/state");
        QTest::newRow("long") << QStringLiteral(
            "/home/technician-at-bench-7/.local/state/production-line-2/station-4");
    }

    // Where the history is kept stands whole, to be selected and copied, wrapped on as many
    // lines as it needs inside the box, below its OK button.
    void showsTheHistoryFileWhole() {
        QFETCH(QString, stateFolder);
        const QByteArray kept = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", stateFolder.toUtf8());
        CAboutDlg about;
        qputenv("XDG_STATE_HOME", kept);
        const QString file = stateFolder + QStringLiteral("/veltor-updater/history.log");
        const QLabel* shown = nullptr;
        for (const QLabel* label : about.findChildren<QLabel*>()) {
            if (label->text().contains(QStringLiteral("history"))) {
                shown = label;
            }
        }
        QVERIFY(shown != nullptr);
        QCOMPARE(shown->text(), QStringLiteral("The history is kept in\n") + file);
        QVERIFY(shown->textInteractionFlags() & Qt::TextSelectableByMouse);
        const QRect room = shown->contentsRect();
        const QRect needed =
            shown->fontMetrics().boundingRect(room, Qt::TextWordWrap, shown->text());
        QVERIFY2(room.contains(needed), qPrintable(QStringLiteral("%1 lines need %2 of %3 px")
                                                       .arg(shown->text().count(QLatin1Char('\n')))
                                                       .arg(needed.height())
                                                       .arg(room.height())));
        QVERIFY(about.rect().contains(shown->geometry()));
        QVERIFY(shown->y() >= about.findChild<QPushButton*>()->geometry().bottom());
    }

    // The main dialog opens the about box modally over itself, and stays open.
    void mainDialogOpensAboutBox() {
        CUpdaterDlg dialog(
            std::make_shared<FakePrompts>(), [] { return std::vector<SerialPortEntry>{}; },
            std::make_shared<MemorySettings>());
        dialog.show();
        QString shownTitle;
        // Must be queued before the click, which does not return while the modal box is open. The
        // box's own event loop runs this timer, which reads the title and closes the box so that
        // the click can return.
        QTimer::singleShot(0, [&shownTitle] {
            QWidget* box = QApplication::activeModalWidget();
            QVERIFY(box != nullptr);
            shownTitle = box->windowTitle();
            box->close();
        });
        dialog.findChild<QPushButton*>(QStringLiteral("IDM_ABOUTBOX"))->click();
        // Also shows that the timer found a box: the title would otherwise still be empty.
        QCOMPARE(shownTitle, QStringLiteral("Info über Updater"));
        QVERIFY(dialog.isVisible());
    }

    void mapsDialogUnits_data() {
        QTest::addColumn<DialogRect>("units");
        QTest::addColumn<DialogBaseUnits>("base");
        QTest::addColumn<QRect>("pixels");
        // 8-point dialog font at 96 dpi: 6 x 13.
        QTest::newRow("main dialog")
            << DialogRect{0, 0, 277, 277} << DialogBaseUnits{6, 13} << QRect(0, 0, 416, 450);
        // Horizontal units are quarters of the base width, vertical ones eighths of the base
        // height: x is 111 * 6 / 4 = 166.5, so 167, and y is 221 * 13 / 8 = 359.125, so 359.
        QTest::newRow("Exit") << DialogRect{111, 221, 56, 22} << DialogBaseUnits{6, 13}
                              << QRect(167, 359, 84, 36);
        // The size is the distance between rounded edges, not a rounded size: left 1.5 gives 2 and
        // right 3 stays 3, so the width is 1, where 1.5 rounded by itself would give 2.
        QTest::newRow("halves round up")
            << DialogRect{1, 1, 1, 1} << DialogBaseUnits{6, 13} << QRect(2, 2, 1, 1);
        QTest::newRow("larger font")
            << DialogRect{29, 136, 227, 14} << DialogBaseUnits{8, 18} << QRect(58, 306, 454, 32);
    }

    void mapsDialogUnits() {
        QFETCH(DialogRect, units);
        QFETCH(DialogBaseUnits, base);
        QFETCH(QRect, pixels);
        QCOMPARE(MapDialogRect(units, base), pixels);
    }
};

// Returns qExec's result, which is zero when every test passed.
int RunAboutBoxTests(int argc, char** argv) {
    AboutBoxTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "about_box_test.moc"
