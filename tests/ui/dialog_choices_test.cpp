// The Qt view without a unit: choosing the port and the file through the window, drag and drop,
// the remembered choices, the history's Copy, and the dialog's arrangement.
#include "tests/ui/dialog_geometry.h"
#include "tests/ui/fake_prompts.h"
#include "tests/ui/memory_settings.h"
#include "tests/ui/ui_test_suites.h"
#include "ui/logic/outcome_colours.h"
#include "ui/qt/message_box_prompts.h"
#include "ui/qt/qsettings_store.h"
#include "ui/qt/updater_dlg.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// A dialog with a fixed port list, a fake user and its settings in memory.
struct ChoiceRig {
    explicit ChoiceRig(std::shared_ptr<ISettingsStore> store = std::make_shared<MemorySettings>())
        : dialog(
              prompts, [this] { return ports; }, std::move(store)) {
        QObject::connect(&dialog, &CUpdaterDlg::stateTextChanged,
                         [this](const QString& text) { states << text; });
    }
    QComboBox* Combo() { return dialog.findChild<QComboBox*>(QStringLiteral("IDC_PORT_COMBO")); }
    QLabel* Field(const char* name) { return dialog.findChild<QLabel*>(QLatin1String(name)); }
    QPushButton* Button(const char* name) {
        return dialog.findChild<QPushButton*>(QLatin1String(name));
    }
    QString WriteImage(const QString& name, int bytes) {
        const QString path = folder.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(bytes, '\x11'));
        return path;
    }
    // Drags a file from outside onto the window and drops it, the drag source offering actions;
    // returns the action the source is told, Qt::IgnoreAction when the file was not taken.
    Qt::DropAction DropAs(const QString& path, Qt::DropActions actions) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(10, 10), actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &enter);
        if (!enter.isAccepted()) {
            return Qt::IgnoreAction;
        }
        QDropEvent drop(QPointF(10, 10), actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &drop);
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    }
    bool Drop(const QString& path) { return DropAs(path, Qt::CopyAction) == Qt::CopyAction; }

    QTemporaryDir folder;
    std::vector<SerialPortEntry> ports = {{.name = "/dev/ttyUSB0", .description = "adapter"},
                                          {.name = "/dev/ttyUSB1", .description = ""}};
    std::shared_ptr<FakePrompts> prompts = std::make_shared<FakePrompts>();
    CUpdaterDlg dialog;
    QStringList states;
};

} // namespace

class DialogChoicesTest : public QObject {
    Q_OBJECT
  private slots:
    void opensWithListedPortsAndNothingChosen() {
        ChoiceRig rig;
        QCOMPARE(rig.Combo()->count(), 2);
        QCOMPARE(rig.Combo()->itemText(0), QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(rig.Combo()->currentIndex(), -1);
        QCOMPARE(rig.Field("IDC_STATE_TEXT")->text(), QString());
        QCOMPARE(rig.dialog.Logic().ChosenPortPath(), std::string());
        QCOMPARE(rig.dialog.windowTitle(), QStringLiteral("VELTOR Updater"));
        QVERIFY(!rig.Button("IDC_START_UPDATE")->isEnabled());
    }

    // The first Enter goes to the port list, not to Exit.
    void firstEnterDoesNotQuit() {
        ChoiceRig rig;
        rig.dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&rig.dialog));
        QCOMPARE(QApplication::focusWidget(), rig.Combo());
        QTest::keyClick(rig.Combo(), Qt::Key_Return);
        QVERIFY(rig.dialog.isVisible());
    }

    void emptyPortListSaysWhy() {
        ChoiceRig rig;
        rig.ports.clear();
        rig.Combo()->showPopup();
        rig.Combo()->hidePopup();
        QVERIFY(rig.Combo()->count() > 1);
        QCOMPARE(rig.Combo()->itemText(0), QStringLiteral("No serial port found"));
        const auto* model = qobject_cast<QStandardItemModel*>(rig.Combo()->model());
        for (int row = 0; row < rig.Combo()->count(); ++row) {
            QVERIFY(!model->item(row)->isEnabled());
        }
        QCOMPARE(rig.Combo()->currentIndex(), -1);
        QCOMPARE(rig.Combo()->currentText(), QString());
        // The closed box says it too.
        QCOMPARE(rig.Combo()->lineEdit()->placeholderText(),
                 QStringLiteral("No serial port found"));
        QVERIFY(rig.Combo()->toolTip().count(QLatin1Char('\n')) > 0);
    }

    void dropIsTakenAsACopyOnly_data() {
        QTest::addColumn<int>("actions");
        QTest::addColumn<int>("told");
        QTest::newRow("copy") << int(Qt::CopyAction) << int(Qt::CopyAction);
        QTest::newRow("copy or move")
            << int(Qt::CopyAction | Qt::MoveAction) << int(Qt::CopyAction);
        QTest::newRow("move only") << int(Qt::MoveAction) << int(Qt::IgnoreAction);
        QTest::newRow("link only") << int(Qt::LinkAction) << int(Qt::IgnoreAction);
    }

    // A file manager told "moved" deletes the source: the window takes a dropped file as a copy,
    // and refuses a drag that cannot be copied.
    void dropIsTakenAsACopyOnly() {
        QFETCH(int, actions);
        QFETCH(int, told);
        ChoiceRig rig;
        const QString image = rig.WriteImage(QStringLiteral("fw.bin"), 64);
        QCOMPARE(int(rig.DropAs(image, Qt::DropActions(actions))), told);
        QCOMPARE(rig.dialog.Logic().FilePath().empty(), told == int(Qt::IgnoreAction));
    }

    // Each button has its mnemonic, and Alt and a letter presses the button or does nothing: it
    // never types into the port's edit field, which has the focus. The keys come through the
    // window, as a keyboard's do, so that they take the way of real ones past the shortcuts to
    // the focused control; Alt+S while Start Update is disabled is a mnemonic that answers
    // nothing.
    void altLetterNeverTypesIntoThePortField() {
        ChoiceRig rig;
        for (const auto& [name, label] : {std::pair{"IDC_OPEN_FILE", QStringLiteral("&Open File")},
                                          {"IDC_START_UPDATE", QStringLiteral("&Start Update")},
                                          {"IDC_READ_VERSION", QStringLiteral("&Read Version")},
                                          {"IDC_STOP", QStringLiteral("S&top")},
                                          {"IDC_HISTORY_TOGGLE", QStringLiteral("&History >>")},
                                          {"IDOK", QStringLiteral("E&xit")},
                                          {"IDM_ABOUTBOX", QStringLiteral("&Info...")}}) {
            QCOMPARE(rig.Button(name)->text(), label);
        }
        rig.Button("IDC_HISTORY_TOGGLE")->click();
        QCOMPARE(rig.Button("IDC_HISTORY_COPY")->text(), QStringLiteral("&Copy"));
        QCOMPARE(rig.Button("IDC_HISTORY_SAVE")->text(), QStringLiteral("S&ave..."));
        rig.Button("IDC_HISTORY_TOGGLE")->click();
        rig.dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&rig.dialog));
        QWindow* window = rig.dialog.windowHandle();
        QLineEdit* edit = rig.Combo()->lineEdit();
        for (const char key : std::string_view("/dev/pts/6")) {
            QTest::keyClick(window, key);
        }
        const QString typed = edit->text();
        QCOMPARE(typed, QStringLiteral("/dev/pts/6"));
        QVERIFY(!rig.Button("IDC_START_UPDATE")->isEnabled());
        for (const Qt::Key key : {Qt::Key_Q, Qt::Key_C, Qt::Key_E, Qt::Key_A, Qt::Key_S, Qt::Key_1,
                                  Qt::Key_Slash, Qt::Key_Space, Qt::Key_Backspace}) {
            QTest::keyClick(window, key, Qt::AltModifier);
            QCOMPARE(edit->text(), typed);
            QTest::keyClick(edit, key, Qt::AltModifier);
            QCOMPARE(edit->text(), typed);
        }
        QTest::keyClick(window, Qt::Key_O, Qt::AltModifier);
        // A mnemonic clicks its button after a short animation.
        QTRY_COMPARE(rig.prompts->chooserFolders.size(), std::size_t{1});
        QCOMPARE(edit->text(), typed);
        QVERIFY(rig.dialog.isVisible());
    }

    void selectsPort_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("portPath");
        QTest::addColumn<QString>("message");
        QTest::newRow("first") << 0 << "Port /dev/ttyUSB0 has been selected."
                               << "/dev/ttyUSB0"
                               << "";
        QTest::newRow("none") << -1 << ""
                              << ""
                              << "No COM port selected !";
    }

    void selectsPort() {
        QFETCH(int, index);
        QFETCH(QString, state);
        QFETCH(QString, portPath);
        QFETCH(QString, message);
        ChoiceRig rig;
        rig.Combo()->setCurrentIndex(index);
        rig.dialog.OnCbnSelchangePort();
        QCOMPARE(rig.Field("IDC_STATE_TEXT")->text(), state);
        QCOMPARE(QString::fromStdString(rig.dialog.Logic().ChosenPortPath()), portPath);
        if (message.isEmpty()) {
            QVERIFY(rig.prompts->messages.empty());
        } else {
            QCOMPARE(rig.prompts->messages.size(), std::size_t{1});
            QCOMPARE(QString::fromStdString(rig.prompts->messages[0].text), message);
        }
    }

    void portEntryIsTheBareName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("devicePath");
        QTest::newRow("described adapter") << "/dev/ttyUSB0"
                                           << "FTDI FT232R USB UART"
                                           << "/dev/ttyUSB0";
        QTest::newRow("bare name") << "ttyS3"
                                   << ""
                                   << "/dev/ttyS3";
    }

    // The list's entry is the port's bare name, the adapter's description only in its tooltip;
    // picking it forms the device path from the entry and names the entry in the state field.
    void portEntryIsTheBareName() {
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(QString, devicePath);
        ChoiceRig rig;
        rig.ports = {{.name = name.toStdString(), .description = description.toStdString()}};
        rig.Combo()->showPopup();
        rig.Combo()->hidePopup();
        QCOMPARE(rig.Combo()->count(), 1);
        QCOMPARE(rig.Combo()->itemText(0), name);
        QCOMPARE(rig.Combo()->itemData(0, Qt::ToolTipRole).toString(), description);
        rig.Combo()->setCurrentIndex(0);
        rig.dialog.OnCbnSelchangePort();
        QCOMPARE(rig.Combo()->currentText(), name);
        QCOMPARE(QString::fromStdString(rig.dialog.Logic().ChosenPortPath()), devicePath);
        QCOMPARE(rig.states.last(), QStringLiteral("Port %1 has been selected.").arg(name));
    }

    // Minimise and maximise boxes beside the close box. Shown, the window has its content's
    // size and may be larger, never smaller: window managers on Linux offer no maximising to a
    // window whose size is fixed.
    void windowHasItsCaptionButtons() {
        ChoiceRig rig;
        const Qt::WindowFlags flags = rig.dialog.windowFlags();
        for (const Qt::WindowType hint :
             {Qt::WindowTitleHint, Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
              Qt::WindowMaximizeButtonHint, Qt::WindowCloseButtonHint}) {
            QVERIFY(flags.testFlag(hint));
        }
        QVERIFY(!flags.testFlag(Qt::WindowContextHelpButtonHint));
        rig.dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rig.dialog));
        QCOMPARE(rig.dialog.size(), rig.dialog.minimumSize());
        QCOMPARE(ContentPage(rig.dialog)->size(), rig.dialog.size());
        QVERIFY(rig.dialog.maximumWidth() > rig.dialog.width());
        QVERIFY(rig.dialog.maximumHeight() > rig.dialog.height());
    }

    // Maximised, the window is larger than its content, which keeps its size in the middle of
    // it, the history unfolded there included; restored, the window takes the content's size
    // again, that of the history as it is now.
    void maximisedWindowKeepsItsContentCentred() {
        ChoiceRig rig;
        rig.dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rig.dialog));
        const QSize folded = rig.dialog.size();
        QWidget* page = ContentPage(rig.dialog);
        const auto centred = [&rig, page] {
            const QRect place = page->geometry();
            const QRect window = rig.dialog.rect();
            return qAbs(place.left() - (window.right() - place.right())) <= 1 &&
                   qAbs(place.top() - (window.bottom() - place.bottom())) <= 1;
        };

        rig.dialog.showMaximized();
        QTRY_VERIFY(rig.dialog.isMaximized());
        QTRY_VERIFY(rig.dialog.width() > folded.width() && rig.dialog.height() > folded.height());
        const QSize maximised = rig.dialog.size();
        QCOMPARE(page->size(), folded);
        QVERIFY2(centred(), qPrintable(Describe(page)));

        rig.Button("IDC_HISTORY_TOGGLE")->click();
        QApplication::processEvents();
        QCOMPARE(rig.dialog.size(), maximised);
        QCOMPARE(page->width(), folded.width());
        QVERIFY(page->height() > folded.height());
        QCOMPARE(rig.dialog.minimumSize(), page->size());
        QVERIFY(centred());
        const QString fault = ArrangementFault(rig.dialog);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));

        rig.dialog.showNormal();
        QTRY_COMPARE(rig.dialog.size(), page->size());
        QCOMPARE(page->pos(), QPoint(0, 0));
    }

    void outcomeIsShownInItsColours_data() {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("bar");
        const auto colour = [](RgbColour rgb) { return QColor(rgb.red, rgb.green, rgb.blue); };
        QTest::newRow("complete") << static_cast<int>(UpdateOutcome::Complete)
                                  << colour(kSucceededColours.text)
                                  << colour(kSucceededColours.bar);
        QTest::newRow("failed") << static_cast<int>(UpdateOutcome::Failed)
                                << colour(kFailedColours.text) << colour(kFailedColours.bar);
    }

    // An ended session's state text and the filled part of its bar take the colours both views
    // share; the next choice gives both back their usual look.
    void outcomeIsShownInItsColours() {
        QFETCH(int, outcome);
        QFETCH(QColor, text);
        QFETCH(QColor, bar);
        ChoiceRig rig;
        rig.dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rig.dialog));
        const auto* field = rig.Field("IDC_STATE_TEXT");
        auto* progress = rig.dialog.findChild<QProgressBar*>(QStringLiteral("IDC_PROGRESS"));
        const QColor usualText = field->palette().color(QPalette::WindowText);
        // A quarter of the bar's width, in its middle row: inside the filled half.
        const auto barColour = [progress] {
            return progress->grab().toImage().pixelColor(progress->width() / 4,
                                                         progress->height() / 2);
        };
        const QColor emptyBar = barColour();

        UpdaterLogic& logic = rig.dialog.Logic();
        logic.PostUpdateEvent(update_event::SessionOpened{});
        logic.PostUpdateEvent(
            update_event::BlockAcknowledged{.block = 1, .blocks = 2, .percent = 50});
        logic.DeliverNotifications();
        QVERIFY(barColour() != bar);
        UpdateResult result;
        result.outcome = static_cast<UpdateOutcome>(outcome);
        logic.PostUpdateEvent(update_event::SessionEnded{result});
        logic.DeliverNotifications();
        QCOMPARE(field->palette().color(QPalette::WindowText), text);
        QCOMPARE(barColour(), bar);

        rig.Combo()->setCurrentIndex(1);
        rig.dialog.OnCbnSelchangePort();
        QCOMPARE(field->palette().color(QPalette::WindowText), usualText);
        QCOMPARE(barColour(), emptyBar);
    }

    // The message boxes name the window they belong to, whatever the program file is called.
    void messageBoxIsCaptionedWithTheDisplayName() {
        ChoiceRig rig;
        QtUserPrompts prompts(&rig.dialog);
        QString caption;
        QTimer::singleShot(0, [&caption] {
            QWidget* box = QApplication::activeModalWidget();
            caption = box->windowTitle();
            box->close();
        });
        prompts.ShowMessage(MessageIcon::Warning, "Communication still active, please wait!",
                            MessageButtons::Ok, std::nullopt);
        QCOMPARE(caption, QStringLiteral("VELTOR Updater"));
    }

    // Open File offers the firmware images first and, as the second filter, every file: "*", so
    // that an image named without an extension is found too.
    void firmwareChooserOffersImagesAndEveryFile() {
        ChoiceRig rig;
        QtUserPrompts prompts(&rig.dialog);
        QStringList filters;
        QString selected;
        QString suffix;
        QTimer::singleShot(0, [&] {
            auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            filters = chooser->nameFilters();
            selected = chooser->selectedNameFilter();
            suffix = chooser->defaultSuffix();
            chooser->reject();
        });
        QVERIFY(prompts.ChooseFirmwareFile(PathOfQt(rig.folder.path())).empty());
        QCOMPARE(filters, (QStringList{QStringLiteral("Firmware Files (*.bin)"),
                                       QStringLiteral("binary files (*)")}));
        QCOMPARE(selected, filters.constFirst());
        QCOMPARE(suffix, QStringLiteral("bin"));
    }

    // A port missing from the list can be typed in; Enter confirms it without closing.
    void typedPortIsSelected() {
        ChoiceRig rig;
        rig.dialog.show();
        QTest::keyClicks(rig.Combo()->lineEdit(), QStringLiteral("ttyACM0"));
        QTest::keyClick(rig.Combo()->lineEdit(), Qt::Key_Return);
        QVERIFY(rig.dialog.isVisible());
        QCOMPARE(rig.states.last(), QStringLiteral("Port ttyACM0 has been selected."));
        QCOMPARE(rig.dialog.Logic().ChosenPortPath(), std::string("/dev/ttyACM0"));
    }

    // Opening the drop-down lists the ports anew and keeps the chosen one selected.
    void refreshedListKeepsChoice() {
        ChoiceRig rig;
        rig.Combo()->setCurrentIndex(1);
        rig.dialog.OnCbnSelchangePort();
        rig.ports = {{.name = "/dev/ttyACM0", .description = ""},
                     {.name = "/dev/ttyUSB1", .description = ""},
                     {.name = "/dev/ttyUSB2", .description = ""}};
        rig.Combo()->showPopup();
        rig.Combo()->hidePopup();
        QCOMPARE(rig.Combo()->count(), 3);
        QCOMPARE(rig.Combo()->currentText(), QStringLiteral("/dev/ttyUSB1"));
        QCOMPARE(rig.Combo()->currentIndex(), 1);
        QCOMPARE(rig.dialog.Logic().ChosenPortPath(), std::string("/dev/ttyUSB1"));
    }

    void choosesFile_data() {
        QTest::addColumn<bool>("byDrop");
        QTest::newRow("Open File") << false;
        QTest::newRow("drag and drop") << true;
    }

    // A usable image is shown with what it holds under its path; a long path is shortened in
    // the middle so that the file name stays visible. A dropped image gets the same checks.
    void choosesFile() {
        QFETCH(bool, byDrop);
        ChoiceRig rig;
        QVERIFY(QDir(rig.folder.path()).mkpath(QString(120, QLatin1Char('d'))));
        const QString path =
            rig.WriteImage(QString(120, QLatin1Char('d')) + QStringLiteral("/firmware-2.bin"), 70);
        const QString tooSmall = rig.WriteImage(QStringLiteral("tiny.bin"), 31);
        if (byDrop) {
            QVERIFY(rig.Drop(path));
            QVERIFY(!rig.Drop(tooSmall));
        } else {
            rig.prompts->chosenFile = PathOfQt(path);
            rig.dialog.OnBnClickedOpenFile();
            rig.prompts->chosenFile = PathOfQt(tooSmall);
            rig.dialog.OnBnClickedOpenFile();
        }
        QCOMPARE(rig.Field("IDC_FILE_TEXT")->toolTip(), QDir::toNativeSeparators(path));
        QVERIFY(rig.Field("IDC_FILE_TEXT")->text().endsWith(QStringLiteral("firmware-2.bin")));
        QVERIFY(rig.Field("IDC_FILE_TEXT")->text().length() < path.length());
        QVERIFY(rig.Field("IDC_FILE_SUMMARY")
                    ->toolTip()
                    .startsWith(QStringLiteral("70 bytes: 2 blocks; 6 bytes at the end")));
        // SHA-256 of 70 bytes of 0x11.
        QVERIFY(rig.Field("IDC_FILE_SUMMARY")
                    ->toolTip()
                    .endsWith(
                        QCryptographicHash::hash(QByteArray(70, '\x11'), QCryptographicHash::Sha256)
                            .toHex()));
        QCOMPARE(rig.states.last(), QStringLiteral("Firmware is selected."));
        QCOMPARE(rig.prompts->messages.size(), std::size_t{1});
        QVERIFY(QString::fromStdString(rig.prompts->messages[0].text)
                    .contains(QStringLiteral("less than one block")));
    }

    // The last port and file come back at the next start, from the settings file.
    void restoresChoicesFromSettings() {
        QTemporaryDir settingsFolder;
        const QString ini = settingsFolder.filePath(QStringLiteral("updater.ini"));
        QString image;
        {
            ChoiceRig first(std::make_shared<QtSettingsStore>(ini));
            image = first.WriteImage(QStringLiteral("fw.bin"), 64);
            first.Combo()->setCurrentIndex(1);
            first.dialog.OnCbnSelchangePort();
            QVERIFY(first.Drop(image));
            ChoiceRig next(std::make_shared<QtSettingsStore>(ini));
            // They come once the window is shown, not to hold it up.
            QVERIFY(next.Field("IDC_FILE_TEXT")->toolTip().isEmpty());
            next.dialog.show();
            QTRY_COMPARE(next.Combo()->currentText(), QStringLiteral("/dev/ttyUSB1"));
            QCOMPARE(next.Combo()->currentIndex(), 1);
            QCOMPARE(next.Field("IDC_FILE_TEXT")->toolTip(), QDir::toNativeSeparators(image));
            QVERIFY(next.Button("IDC_START_UPDATE")->isEnabled());
            next.dialog.OnBnClickedOpenFile();
            QCOMPARE(next.prompts->chooserFolders.back(), PathOfQt(first.folder.path()));
        }
    }

    // A port the user picks before the window has shown is not replaced by the remembered one;
    // the remembered file, not chosen yet, still comes.
    void choiceMadeBeforeShownStays() {
        ChoiceRig first;
        const QString image = first.WriteImage(QStringLiteral("fw.bin"), 64);
        auto settings = std::make_shared<MemorySettings>();
        settings->values = {{"lastPort", "/dev/ttyUSB1"}, {"lastFile", image.toStdString()}};
        ChoiceRig rig(settings);
        rig.Combo()->setCurrentIndex(0);
        rig.dialog.OnCbnSelchangePort();
        QSignalSpy shown(&rig.dialog, &CUpdaterDlg::shown);
        rig.dialog.show();
        QVERIFY(shown.wait());
        QCOMPARE(rig.Combo()->currentText(), QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(rig.Field("IDC_FILE_TEXT")->toolTip(), QDir::toNativeSeparators(image));
    }

    // The history lists every text with its time, those from before it was first opened and
    // those that came while it was folded again; Copy puts all of it on the clipboard.
    void historyIsCopied() {
        ChoiceRig rig;
        rig.Combo()->setCurrentIndex(0);
        rig.dialog.OnCbnSelchangePort();
        QVERIFY(rig.Drop(rig.WriteImage(QStringLiteral("fw.bin"), 64)));
        rig.Button("IDC_HISTORY_TOGGLE")->click();
        auto* history = rig.dialog.findChild<QPlainTextEdit*>(QStringLiteral("IDC_HISTORY"));
        QVERIFY(history->isReadOnly());
        QVERIFY(history->isVisibleTo(&rig.dialog));
        QVERIFY(history->toPlainText().contains(
            QStringLiteral("Port /dev/ttyUSB0 has been selected.")));
        QVERIFY(history->toPlainText().contains(QStringLiteral("Firmware is selected.")));
        rig.Button("IDC_HISTORY_TOGGLE")->click();
        QVERIFY(!history->isVisibleTo(&rig.dialog));

        QVERIFY(rig.Drop(rig.WriteImage(QStringLiteral("other.bin"), 96)));
        rig.Button("IDC_HISTORY_TOGGLE")->click();
        QGuiApplication::clipboard()->clear();
        rig.Button("IDC_HISTORY_COPY")->click();
        const QString copied = QGuiApplication::clipboard()->text();
        QCOMPARE(copied, history->toPlainText() + QLatin1Char('\n'));
        QCOMPARE(copied.count(QStringLiteral("Firmware is selected.")), 2);
    }

    // Tab goes through the history where the template has it: after its toggle, before Stop.
    void historyKeepsItsPlaceInTheTabOrder() {
        ChoiceRig rig;
        rig.dialog.show();
        rig.Button("IDC_HISTORY_TOGGLE")->click();
        QStringList order;
        QWidget* widget = rig.Button("IDC_HISTORY_TOGGLE");
        while (order.size() < 5) {
            if ((widget->focusPolicy() & Qt::TabFocus) && !widget->objectName().isEmpty()) {
                order << widget->objectName();
            }
            widget = widget->nextInFocusChain();
        }
        QCOMPARE(order, (QStringList{"IDC_HISTORY_TOGGLE", "IDC_HISTORY", "IDC_HISTORY_COPY",
                                     "IDC_HISTORY_SAVE", "IDC_STOP"}));
    }

    // Enter in the history does not reach Exit, the default button; the history, scrolled
    // sideways and folded, unfolds again at its first column.
    void historyKeepsEnterAndOpensAtItsFirstColumn() {
        ChoiceRig rig;
        rig.dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rig.dialog));
        QVERIFY(rig.Drop(
            rig.WriteImage(QStringLiteral("%1.bin").arg(QString(120, QLatin1Char('f'))), 64)));
        rig.Button("IDC_HISTORY_TOGGLE")->click();
        auto* history = rig.dialog.findChild<QPlainTextEdit*>(QStringLiteral("IDC_HISTORY"));
        history->setFocus();
        QTest::keyClick(history, Qt::Key_Return);
        QTest::keyClick(history, Qt::Key_Enter);
        QVERIFY(rig.dialog.isVisible());
        QVERIFY(rig.prompts->messages.empty());

        QScrollBar* sideways = history->horizontalScrollBar();
        QVERIFY(sideways->maximum() > 0);
        sideways->setValue(sideways->maximum());
        rig.Button("IDC_HISTORY_TOGGLE")->click();
        rig.Button("IDC_HISTORY_TOGGLE")->click();
        QCOMPARE(sideways->value(), sideways->minimum());
    }

    // Every control lies inside the dialog at its content's size and none covers another, with the
    // history folded and unfolded.
    void controlsDoNotOverlap() {
        ChoiceRig rig;
        rig.dialog.show();
        for (const bool expanded : {false, true}) {
            rig.Button("IDC_HISTORY_TOGGLE")->setChecked(expanded);
            QCOMPARE(rig.dialog.size(), rig.dialog.minimumSize());
            QCOMPARE(ContentPage(rig.dialog)->geometry(), rig.dialog.rect());
            QVERIFY(ShownControls(rig.dialog).size() >= (expanded ? 20 : 17));
            const QString fault = ArrangementFault(rig.dialog);
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
    }
};

int RunDialogChoicesTests(int argc, char** argv) {
    DialogChoicesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "dialog_choices_test.moc"
