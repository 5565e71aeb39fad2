// The dialog driving real update sessions and version queries against the virtual unit.
#include "sim/virtual_unit.h"
#include "tests/ui/fake_prompts.h"
#include "tests/ui/ui_test_suites.h"
#include "ui/updater_dlg.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr int kTimeoutMs = 15000;
const QString kStillActive = QStringLiteral("Communication still active, please wait!");

// Holds the worker in its first pause until the test opens the gate; later pauses pass at once.
class PauseGate {
  public:
    void Pause() {
        std::unique_lock lock(m_mutex);
        m_held = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    bool WaitUntilHeld() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(kTimeoutMs),
                                  [this] { return m_held; });
    }
    void Open() {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_open = false;
};

// A shown dialog wired to a virtual unit, with a firmware image on disk and a fake user.
class DialogRig {
  public:
    explicit DialogRig(VirtualUnitOptions options = {}, int imageBytes = 100)
        : unit(options), dialog(prompts, [this] { return ports; }) {
        for (int i = 0; i < imageBytes; ++i) {
            image.push_back(static_cast<std::uint8_t>(i * 7 + 3));
        }
        firmwarePath = directory.filePath(QStringLiteral("firmware.bin"));
        QFile file(firmwarePath);
        file.open(QIODevice::WriteOnly);
        file.write(reinterpret_cast<const char*>(image.data()), imageBytes);
        dialog.m_port.m_pause = [](std::chrono::milliseconds) {};
        QObject::connect(&dialog, &CUpdaterDlg::stateTextChanged,
                         [this](const QString& text) { states << text; });
        dialog.show();
    }
    ~DialogRig() { gate.Open(); }

    // Picks the unit's port from the list and the image with Open File.
    void ChooseUnitAndImage() {
        ChoosePort(QString::fromStdString(unit.DevicePath()));
        prompts->chosenFile = firmwarePath;
        dialog.OnBnClickedOpenFile();
    }
    void ChoosePort(const QString& name) {
        ports.push_back({name.toStdString(), ""});
        OpenPortList();
        Combo()->setCurrentIndex(Combo()->findText(name));
        dialog.OnCbnSelchangePort();
    }
    // Opening the drop-down lists the ports anew while no update runs.
    void OpenPortList() {
        Combo()->showPopup();
        Combo()->hidePopup();
    }
    void TypePort(const QString& name) {
        QLineEdit* edit = Combo()->lineEdit();
        edit->clear();
        QTest::keyClicks(edit, name);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    QComboBox* Combo() { return dialog.findChild<QComboBox*>(QStringLiteral("IDC_PORT_COMBO")); }
    void HoldWorkerInFirstPause() {
        dialog.m_port.m_pause = [this](std::chrono::milliseconds) { gate.Pause(); };
    }
    bool WaitUntilIdle() {
        return QTest::qWaitFor([this] { return dialog.m_port.m_running == 0; }, kTimeoutMs);
    }
    void RecordProgress() {
        QObject::connect(dialog.findChild<QProgressBar*>(QStringLiteral("IDC_PROGRESS")),
                         &QProgressBar::valueChanged, [this](int value) { progress << value; });
    }

    VirtualUnit unit;
    QTemporaryDir directory;
    QString firmwarePath;
    std::vector<std::uint8_t> image;
    std::vector<SerialPortEntry> ports;
    std::shared_ptr<FakePrompts> prompts = std::make_shared<FakePrompts>();
    PauseGate gate;
    CUpdaterDlg dialog;
    QStringList states;
    QList<int> progress;
};

const QStringList kCompleteUpdateStates = {
    QStringLiteral("starting communication..."),
    QStringLiteral("opening firmware file..."),
    QStringLiteral("trying to open programm session..."),
    QStringLiteral("Session is Open!"),
    QStringLiteral("33% completed. Upload frame No. 1"),
    QStringLiteral("66% completed. Upload frame No. 2"),
    QStringLiteral("100% completed. Upload frame No. 3"),
    QStringLiteral("Firware Update sucessfull - rebooting... please wait!"),
    QStringLiteral("Firware Update complete! Please unplug unit now."),
};

} // namespace

class UpdateThroughDialogTest : public QObject {
    Q_OBJECT
  private slots:
    // Two updates in a row, the second started as soon as the first ended, with the same
    // choices: each shows the session's texts in order and sends every whole block.
    void updatesTheUnitTwice() {
        DialogRig rig;
        rig.RecordProgress();
        rig.ChooseUnitAndImage();
        for (int round = 1; round <= 2; ++round) {
            rig.states.clear();
            rig.progress.clear();
            rig.dialog.OnBnClickedStartUpdate();
            QVERIFY(rig.WaitUntilIdle());
            QTRY_COMPARE_WITH_TIMEOUT(rig.states, kCompleteUpdateStates, kTimeoutMs);
            QCOMPARE(rig.progress, (QList<int>{33, 66, 100}));
            const VirtualUnitReport report = rig.unit.Report();
            QCOMPARE(report.blocks, 3 * round);
            QVERIFY2(report.errors.empty(), report.errors.empty() ? "" : report.errors[0].c_str());
            QCOMPARE(report.image,
                     std::vector<std::uint8_t>(rig.image.begin(), rig.image.begin() + 96));
        }
        QVERIFY(rig.prompts->messages.empty());
    }

    // While a session runs: a second start and a version query are refused without touching
    // the port, the port list stays as it is, and new choices wait for the next session.
    void refusesAndDefersWhileUpdating() {
        DialogRig rig;
        rig.ChooseUnitAndImage();
        rig.HoldWorkerInFirstPause();
        rig.dialog.OnBnClickedStartUpdate();
        QVERIFY(rig.gate.WaitUntilHeld());

        rig.dialog.OnBnClickedStartUpdate();
        rig.dialog.OnBnClickedReadVersion();
        QCOMPARE(rig.prompts->messages.size(), std::size_t{2});
        for (const ShownMessage& message : rig.prompts->messages) {
            QCOMPARE(message.icon, QMessageBox::Warning);
            QCOMPARE(message.text, kStillActive);
            QCOMPARE(message.buttons, QMessageBox::Ok | QMessageBox::Cancel);
        }

        const std::string unitPath = rig.dialog.m_port.m_strPortPath;
        rig.ports.push_back({"/dev/ttyUSB6", ""});
        rig.OpenPortList();
        QCOMPARE(rig.Combo()->count(), 1); // not listed anew during the update
        rig.TypePort(QStringLiteral("/dev/ttyUSB7"));
        QCOMPARE(rig.states.last(), QStringLiteral("Port /dev/ttyUSB7 has been selected."));
        QCOMPARE(rig.dialog.m_port.m_strPortPath, unitPath);
        QCOMPARE(rig.prompts->messages.size(), std::size_t{2}); // Enter did not close the dialog

        rig.gate.Open();
        QVERIFY(rig.WaitUntilIdle());
        QTRY_COMPARE_WITH_TIMEOUT(
            rig.states.last(), QStringLiteral("Firware Update complete! Please unplug unit now."),
            kTimeoutMs);
        const VirtualUnitReport report = rig.unit.Report();
        QCOMPARE(report.openRequests, 1);
        QCOMPARE(report.identificationRequests, 0);

        rig.dialog.OnBnClickedStartUpdate(); // now the deferred choice reaches the record
        QCOMPARE(rig.dialog.m_port.m_strPortPath, std::string("/dev/ttyUSB7"));
        QVERIFY(rig.WaitUntilIdle());
        QTRY_COMPARE_WITH_TIMEOUT(rig.states.last(), QStringLiteral("ERROR opening COM port!"),
                                  kTimeoutMs);
    }

    void closingDuringUpdate_data() {
        QTest::addColumn<int>("way");
        QTest::newRow("Exit") << 0;
        QTest::newRow("Esc") << 1;
        QTest::newRow("close box") << 2;
    }

    // Every way of closing asks first; a refusal keeps the update going, a confirmation stops
    // it after its current step and closes once the worker has ended.
    void closingDuringUpdate() {
        QFETCH(int, way);
        DialogRig rig;
        rig.ChooseUnitAndImage();
        rig.HoldWorkerInFirstPause();
        rig.dialog.OnBnClickedStartUpdate();
        QVERIFY(rig.gate.WaitUntilHeld());
        const auto close = [&rig, way] {
            switch (way) {
            case 0:
                rig.dialog.findChild<QPushButton*>(QStringLiteral("IDOK"))->click();
                break;
            case 1:
                QTest::keyClick(&rig.dialog, Qt::Key_Escape);
                break;
            default:
                rig.dialog.close();
            }
        };

        rig.prompts->answer = QMessageBox::No;
        close();
        QVERIFY(rig.dialog.isVisible());
        QCOMPARE(rig.dialog.m_port.m_running.load(), 1);
        QCOMPARE(rig.prompts->messages.size(), std::size_t{1});
        QCOMPARE(rig.prompts->messages[0].icon, QMessageBox::Warning);
        QVERIFY(rig.prompts->messages[0].text.contains(QStringLiteral("without firmware")));
        QCOMPARE(rig.prompts->messages[0].buttons, QMessageBox::Yes | QMessageBox::No);

        rig.prompts->answer = QMessageBox::Yes;
        close();
        QTest::qWait(100);
        QVERIFY2(rig.dialog.isVisible(), "the dialog must wait for the worker");
        rig.gate.Open();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.dialog.isVisible(), kTimeoutMs);
        QCOMPARE(rig.dialog.m_port.m_running.load(), 0);
        QVERIFY(!rig.dialog.m_port.m_hThread.joinable());
        QCOMPARE(rig.dialog.m_port.m_hPort, INVALID_PORT_HANDLE);
        QCOMPARE(rig.unit.Report().blocks, 0);
    }

    void readsVersion_data() {
        QTest::addColumn<bool>("portChosen");
        QTest::addColumn<int>("answerLength");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("text");
        QTest::newRow("answer") << true << 15 << int(QMessageBox::Information)
                                << QStringLiteral("Received Version Data:\n\nSW:\t4.5.6\n"
                                                  "MSGCat:\t1.2.3\nOS:\t07.08.09\n");
        QTest::newRow("short answer") << true << 14 << int(QMessageBox::Warning)
                                      << QStringLiteral("Cannot read version info!");
        QTest::newRow("no port chosen") << false << 15 << int(QMessageBox::Warning)
                                        << QStringLiteral("Cannot read version info!");
    }

    // The query's text in a message box; a port it left open is closed with the dialog.
    void readsVersion() {
        QFETCH(bool, portChosen);
        QFETCH(int, answerLength);
        QFETCH(int, icon);
        QFETCH(QString, text);
        DialogRig rig({.identificationAnswerLength = answerLength});
        if (portChosen) {
            rig.ChooseUnitAndImage();
        }
        rig.dialog.OnBnClickedReadVersion();
        QCOMPARE(rig.prompts->messages.size(), std::size_t{1});
        QCOMPARE(int(rig.prompts->messages[0].icon), icon);
        QCOMPARE(rig.prompts->messages[0].text, text);
        QCOMPARE(rig.prompts->messages[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        // The query closes its port: the next session opens the port chosen then.
        QCOMPARE(rig.dialog.m_port.m_hPort, INVALID_PORT_HANDLE);
    }
};

int RunUpdateThroughDialogTests(int argc, char** argv) {
    UpdateThroughDialogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "update_through_dialog_test.moc"
