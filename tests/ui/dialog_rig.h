// A shown dialog wired to a virtual unit, with a firmware image on disk and a fake user: the
// view tests that run real sessions through the dialog share it.
#pragma once

#include "sim/virtual_unit.h"
#include "tests/support/pause_gate.h"
#include "tests/ui/fake_prompts.h"
#include "tests/ui/memory_settings.h"
#include "ui/qt/message_box_prompts.h"
#include "ui/qt/updater_dlg.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

// How long a test waits for a session or a query to end.
constexpr int kTimeoutMs = 15000;

// A shown dialog wired to a virtual unit, with a firmware image on disk and a fake user.
class DialogRig {
  public:
    explicit DialogRig(VirtualUnitOptions options = {}, int imageBytes = 100)
        : unit(options),
          dialog(
              prompts, [this] { return ports; }, std::make_shared<MemorySettings>()) {
        for (int i = 0; i < imageBytes; ++i) {
            image.push_back(static_cast<std::uint8_t>(i * 7 + 3));
        }
        firmwarePath = directory.filePath(QStringLiteral("firmware.bin"));
        QFile file(firmwarePath);
        file.open(QIODevice::WriteOnly);
        file.write(reinterpret_cast<const char*>(image.data()), imageBytes);
        dialog.Logic().m_job.m_pause = [](std::chrono::milliseconds) {};
        QObject::connect(&dialog, &CUpdaterDlg::stateTextChanged,
                         [this](const QString& text) { states << text; });
        dialog.show();
    }
    ~DialogRig() { gate.Open(); }

    // Picks the unit's port from the list and the image with Open File.
    void ChooseUnitAndImage() {
        ChoosePort(QString::fromStdString(unit.DevicePath()));
        prompts->chosenFile = PathOfQt(firmwarePath);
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
        dialog.Logic().m_job.m_pause = [this](std::chrono::milliseconds) { gate.Pause(); };
    }
    // Until the session's end has reached the window.
    bool WaitUntilIdle() {
        return QTest::qWaitFor([this] { return !dialog.Logic().SessionActive(); }, kTimeoutMs);
    }
    QWidget* Control(const char* name) { return dialog.findChild<QWidget*>(QLatin1String(name)); }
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
