// Choosing the port and the firmware file, and the dialog's arrangement; no unit is involved.
#include "tests/ui/fake_prompts.h"
#include "tests/ui/ui_test_suites.h"
#include "ui/updater_dlg.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// A dialog with a fixed port list and a fake user.
struct ChoiceRig {
    ChoiceRig() : dialog(prompts, [this] { return ports; }) {
        QObject::connect(&dialog, &CUpdaterDlg::stateTextChanged,
                         [this](const QString& text) { states << text; });
    }
    QComboBox* Combo() { return dialog.findChild<QComboBox*>(QStringLiteral("IDC_PORT_COMBO")); }
    QLabel* Field(const char* name) { return dialog.findChild<QLabel*>(QLatin1String(name)); }

    std::vector<SerialPortEntry> ports = {{"/dev/ttyUSB0", "adapter"}, {"/dev/ttyUSB1", ""}};
    std::shared_ptr<FakePrompts> prompts = std::make_shared<FakePrompts>();
    CUpdaterDlg dialog;
    QStringList states;
};

QString Describe(const QWidget* control) {
    const auto* label = qobject_cast<const QLabel*>(control);
    return label != nullptr && control->objectName().isEmpty() ? label->text()
                                                               : control->objectName();
}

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
        QCOMPARE(rig.dialog.m_port.m_strPortPath, std::string());
        QCOMPARE(rig.dialog.windowTitle(), QStringLiteral("VELTOR Updater"));
    }

    void selectsPort_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("portPath");
        QTest::addColumn<QString>("message");
        QTest::newRow("first") << 0 << "Port /dev/ttyUSB0 has been selected."
                               << "/dev/ttyUSB0"
                               << "";
        QTest::newRow("second") << 1 << "Port /dev/ttyUSB1 has been selected."
                                << "/dev/ttyUSB1"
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
        QCOMPARE(QString::fromStdString(rig.dialog.m_port.m_strPortPath), portPath);
        if (message.isEmpty()) {
            QVERIFY(rig.prompts->messages.empty());
        } else {
            QCOMPARE(rig.prompts->messages.size(), std::size_t{1});
            QCOMPARE(rig.prompts->messages[0].text, message);
            QCOMPARE(rig.prompts->messages[0].icon, QMessageBox::Warning);
        }
    }

    void typedPortIsSelected_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("portPath");
        QTest::newRow("full path") << "/dev/pts/7"
                                   << "/dev/pts/7";
        QTest::newRow("bare name") << "ttyACM0"
                                   << "/dev/ttyACM0";
    }

    // A port missing from the list can be typed in; Enter confirms it without closing.
    void typedPortIsSelected() {
        QFETCH(QString, typed);
        QFETCH(QString, portPath);
        ChoiceRig rig;
        rig.dialog.show();
        QTest::keyClicks(rig.Combo()->lineEdit(), typed);
        QTest::keyClick(rig.Combo()->lineEdit(), Qt::Key_Return);
        QVERIFY(rig.dialog.isVisible());
        QCOMPARE(rig.states.last(), QStringLiteral("Port %1 has been selected.").arg(typed));
        QCOMPARE(QString::fromStdString(rig.dialog.m_port.m_strPortPath), portPath);
    }

    // Opening the drop-down lists the ports anew and keeps the chosen one selected.
    void refreshedListKeepsChoice() {
        ChoiceRig rig;
        rig.Combo()->setCurrentIndex(1);
        rig.dialog.OnCbnSelchangePort();
        rig.ports = {{"/dev/ttyACM0", ""}, {"/dev/ttyUSB1", ""}, {"/dev/ttyUSB2", ""}};
        rig.Combo()->showPopup();
        rig.Combo()->hidePopup();
        QCOMPARE(rig.Combo()->count(), 3);
        QCOMPARE(rig.Combo()->currentText(), QStringLiteral("/dev/ttyUSB1"));
        QCOMPARE(rig.Combo()->currentIndex(), 1);
        QCOMPARE(rig.dialog.m_port.m_strPortPath, std::string("/dev/ttyUSB1"));
    }

    void choosesFile_data() {
        QTest::addColumn<QString>("chosen");
        QTest::newRow("confirmed") << QStringLiteral("/home/user/fw/image.bin");
        QTest::newRow("cancelled") << QString();
    }

    // A confirmed file is shown and stored; a cancelled chooser changes nothing.
    void choosesFile() {
        QFETCH(QString, chosen);
        ChoiceRig rig;
        rig.prompts->chosenFile = chosen;
        rig.dialog.OnBnClickedOpenFile();
        const bool confirmed = !chosen.isEmpty();
        QCOMPARE(rig.Field("IDC_FILE_TEXT")->toolTip(), QDir::toNativeSeparators(chosen));
        QCOMPARE(rig.Field("IDC_FILE_TEXT")->text().isEmpty(), !confirmed);
        QCOMPARE(rig.Field("IDC_STATE_TEXT")->text(),
                 confirmed ? QStringLiteral("Firmware is selected.") : QString());
        QCOMPARE(rig.dialog.m_port.m_strFirmwarePath.empty(), !confirmed);
    }

    // A long path is shortened in the middle so that the file name stays visible.
    void longFilePathKeepsFileName() {
        ChoiceRig rig;
        rig.prompts->chosenFile = QStringLiteral("/home/user/") + QString(200, QLatin1Char('d')) +
                                  QStringLiteral("/firmware-2.bin");
        rig.dialog.OnBnClickedOpenFile();
        QVERIFY(rig.Field("IDC_FILE_TEXT")->text().endsWith(QStringLiteral("firmware-2.bin")));
        QVERIFY(rig.Field("IDC_FILE_TEXT")->text().length() < rig.prompts->chosenFile.length());
    }

    // Every control lies inside the fixed-size dialog and none covers another.
    void controlsDoNotOverlap() {
        ChoiceRig rig;
        rig.dialog.show();
        QCOMPARE(rig.dialog.minimumSize(), rig.dialog.maximumSize());
        QList<QWidget*> controls;
        for (QWidget* child : rig.dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisible()) {
                controls << child;
            }
        }
        QVERIFY(controls.size() >= 13);
        for (int i = 0; i < controls.size(); ++i) {
            QVERIFY(rig.dialog.rect().contains(controls[i]->geometry()));
            for (int j = i + 1; j < controls.size(); ++j) {
                QVERIFY2(
                    !controls[i]->geometry().intersects(controls[j]->geometry()),
                    qPrintable(Describe(controls[i]) + QLatin1Char('/') + Describe(controls[j])));
            }
        }
    }
};

int RunDialogChoicesTests(int argc, char** argv) {
    DialogChoicesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "dialog_choices_test.moc"
