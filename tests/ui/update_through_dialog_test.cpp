// The dialog driving real update sessions and version queries against the virtual unit.
#include "tests/ui/dialog_rig.h"
#include "tests/ui/history_list.h"
#include "tests/ui/ui_test_suites.h"
#include "ui/qt/message_box_prompts.h"
#include "ui/qt/updater_dlg.h"
#include "update/status_texts.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

using namespace std::chrono_literals;

namespace {

const std::string kStillActive = "Communication still active, please wait!";

QString StatusOf(const UpdateEvent& event) {
    return QString::fromStdString(StatusText(event).value());
}

// What the state field shows through a session: the dialog's own text at the start, then the
// status text of each event that has one.
QStringList StatesOf(std::initializer_list<UpdateEvent> events) {
    QStringList states = {QStringLiteral("starting communication...")};
    for (const UpdateEvent& event : events) {
        states << StatusOf(event);
    }
    return states;
}

} // namespace

class UpdateThroughDialogTest : public QObject {
    Q_OBJECT
  private slots:
    // Two updates in a row, the second started as soon as the first ended, with the same
    // choices: each shows the session's texts in order and sends every whole block, and the
    // second start puts the bar back to 0 first. The history keeps one line of block progress
    // per session, ending at its last block.
    void updatesTheUnitTwice() {
        DialogRig rig;
        rig.RecordProgress();
        rig.ChooseUnitAndImage();
        for (int round = 1; round <= 2; ++round) {
            rig.states.clear();
            rig.progress.clear();
            rig.dialog.OnBnClickedStartUpdate();
            QVERIFY(rig.WaitUntilIdle());
            QCOMPARE(
                rig.states,
                StatesOf({update_event::FileOpening{}, update_event::SessionOpening{},
                          update_event::SessionOpened{}, update_event::BlockAcknowledged{1, 3, 33},
                          update_event::BlockAcknowledged{2, 3, 66},
                          update_event::BlockAcknowledged{3, 3, 100},
                          update_event::TransferAccepted{}, update_event::UpdateCompleted{}}));
            QCOMPARE(rig.progress,
                     round == 1 ? (QList<int>{33, 66, 100}) : (QList<int>{0, 33, 66, 100}));
            const VirtualUnitReport report = rig.unit.Report();
            QCOMPARE(report.blocks, 3 * round);
            QVERIFY2(report.errors.empty(), report.errors.empty() ? "" : report.errors[0].c_str());
            QCOMPARE(report.image,
                     std::vector<std::uint8_t>(rig.image.begin(), rig.image.begin() + 96));
            const auto* line = rig.dialog.findChild<QLabel*>(QStringLiteral("IDC_PROGRESS_LINE"));
            QVERIFY(line->text().startsWith(QStringLiteral("Block 3 of 3")));
            // Opened after the first session, the list starts with the lines kept so far; open
            // through the second, it follows the session line by line.
            const QStringList progressLines =
                OpenHistory(rig.dialog)
                    ->toPlainText()
                    .split(QLatin1Char('\n'))
                    .filter(QStringLiteral("completed. Upload frame No."));
            QCOMPARE(progressLines.size(), round);
            QVERIFY2(
                progressLines.back().endsWith(StatusOf(update_event::BlockAcknowledged{3, 3, 100})),
                qPrintable(progressLines.back()));
        }
        QVERIFY(rig.prompts->messages.empty());
    }

    // While a session runs the port list, Open File and Read Version are disabled and Exit,
    // Start and Stop are enabled; a second start and a version query are refused without
    // touching the port.
    void locksInputsWhileUpdating() {
        DialogRig rig;
        rig.ChooseUnitAndImage();
        rig.HoldWorkerInFirstPause();
        rig.dialog.OnBnClickedStartUpdate();
        QVERIFY(rig.gate.WaitUntilHeld());

        for (const char* locked : {"IDC_PORT_COMBO", "IDC_OPEN_FILE", "IDC_READ_VERSION"}) {
            QVERIFY2(!rig.Control(locked)->isEnabled(), locked);
        }
        for (const char* open : {"IDOK", "IDC_START_UPDATE", "IDC_STOP", "IDM_ABOUTBOX"}) {
            QVERIFY2(rig.Control(open)->isEnabled(), open);
        }
        rig.dialog.OnBnClickedStartUpdate();
        rig.dialog.OnBnClickedReadVersion();
        QCOMPARE(rig.prompts->messages.size(), std::size_t{2});
        for (const ShownMessage& message : rig.prompts->messages) {
            QCOMPARE(message.icon, MessageIcon::Warning);
            QCOMPARE(message.text, kStillActive);
            QCOMPARE(message.buttons, MessageButtons::Ok);
        }

        rig.gate.Open();
        QVERIFY(rig.WaitUntilIdle());
        QCOMPARE(rig.states.back(), StatusOf(update_event::UpdateCompleted{}));
        for (const char* unlocked : {"IDC_PORT_COMBO", "IDC_OPEN_FILE", "IDC_READ_VERSION"}) {
            QVERIFY2(rig.Control(unlocked)->isEnabled(), unlocked);
        }
        const VirtualUnitReport report = rig.unit.Report();
        QCOMPARE(report.openRequests, 1);
        QCOMPARE(report.identificationRequests, 0);
    }

    // Stop, beside Start Update, can be pressed during a session only: the session ends after
    // its current step and no block is sent; the window stays.
    void stopsTheSessionAfterItsCurrentStep() {
        DialogRig rig;
        auto* stop = rig.dialog.findChild<QPushButton*>(QStringLiteral("IDC_STOP"));
        QVERIFY(stop != nullptr);
        QCOMPARE(stop->text(), QStringLiteral("S&top"));
        QVERIFY(!stop->isEnabled());
        rig.ChooseUnitAndImage();
        QVERIFY(!stop->isEnabled());
        rig.HoldWorkerInFirstPause();
        rig.dialog.OnBnClickedStartUpdate();
        QVERIFY(rig.gate.WaitUntilHeld());
        QVERIFY(stop->isEnabled());

        stop->click();
        QCOMPARE(rig.states.back(), QStringLiteral("Stopping after the current step…"));
        QVERIFY(!stop->isEnabled());
        rig.gate.Open();
        QVERIFY(rig.WaitUntilIdle());
        QVERIFY(rig.states.back().startsWith(QStringLiteral("The update was stopped.")));
        QVERIFY(!stop->isEnabled());
        QVERIFY(rig.dialog.isVisible());
        QCOMPARE(rig.unit.Report().blocks, 0);
    }

    // A port that cannot be opened says why in the state field, and the history opens with the
    // whole reason.
    void portErrorShowsItsReason() {
        DialogRig rig;
        rig.ChooseUnitAndImage();
        rig.TypePort(QStringLiteral("/dev/ttyNOPE9"));
        rig.dialog.OnBnClickedStartUpdate();
        QVERIFY(rig.WaitUntilIdle());
        QCOMPARE(rig.states.last(), StatusOf(update_event::PortOpenFailed{}) +
                                        QStringLiteral("\nno port /dev/ttyNOPE9."));
        QVERIFY(rig.Control("IDC_HISTORY")->isVisible());
    }

    // A version query of unit A, then unit B chosen: the update goes to B alone.
    void updatesTheUnitChosenAfterAVersionQuery() {
        DialogRig rig;
        VirtualUnit other;
        rig.ChoosePort(QString::fromStdString(other.DevicePath()));
        rig.dialog.OnBnClickedReadVersion();
        // The query runs on a worker: its result comes through the event loop.
        QTRY_COMPARE_WITH_TIMEOUT(rig.prompts->messages.size(), std::size_t{1}, kTimeoutMs);
        QCOMPARE(rig.prompts->messages[0].icon, MessageIcon::Information);
        rig.ChooseUnitAndImage();
        rig.dialog.OnBnClickedStartUpdate();
        QVERIFY(rig.WaitUntilIdle());
        QCOMPARE(rig.states.back(), StatusOf(update_event::UpdateCompleted{}));
        const VirtualUnitReport chosen = rig.unit.Report();
        const VirtualUnitReport queried = other.Report();
        QCOMPARE(chosen.blocks, 3);
        QCOMPARE(chosen.identificationRequests, 0);
        QCOMPARE(queried.identificationRequests, 1);
        QCOMPARE(queried.openRequests, 0);
        QCOMPARE(queried.blocks, 0);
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

        rig.prompts->answer = MessageAnswer::No;
        close();
        QVERIFY(rig.dialog.isVisible());
        QCOMPARE(rig.dialog.Logic().m_job.m_running.load(), 1);
        QCOMPARE(rig.prompts->messages.size(), std::size_t{1});
        QCOMPARE(rig.prompts->messages[0].icon, MessageIcon::Warning);
        QVERIFY(QString::fromStdString(rig.prompts->messages[0].text)
                    .contains(QStringLiteral("without firmware")));
        QCOMPARE(rig.prompts->messages[0].buttons, MessageButtons::YesNo);

        rig.prompts->answer = MessageAnswer::Yes;
        close();
        QTest::qWait(100);
        QVERIFY2(rig.dialog.isVisible(), "the dialog must wait for the worker");
        QVERIFY(!rig.Control("IDOK")->isEnabled());
        rig.gate.Open();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.dialog.isVisible(), kTimeoutMs);
        QCOMPARE(rig.dialog.Logic().m_job.m_running.load(), 0);
        QVERIFY(!rig.dialog.Logic().m_job.m_hThread.joinable());
        QCOMPARE(rig.dialog.Logic().m_job.m_port.m_hPort, kInvalidPortHandle);
        QCOMPARE(rig.unit.Report().blocks, 0);
    }

    void readsVersion_data() {
        QTest::addColumn<bool>("portChosen");
        QTest::addColumn<int>("answerLength");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("text");
        QTest::newRow("answer") << true << 15 << int(MessageIcon::Information)
                                << QStringLiteral("Received Version Data:\n\nSW:\t4.5.6\n"
                                                  "MSGCat:\t1.2.3\nOS:\t07.08.09\n");
        QTest::newRow("short answer") << true << 14 << int(MessageIcon::Warning)
                                      << QStringLiteral("Cannot read version info!\n\n"
                                                        "the unit's answer had 14 bytes, not 15");
        QTest::newRow("no port chosen")
            << false << 15 << int(MessageIcon::Warning)
            << QStringLiteral("Cannot read version info!\n\n"
                              "No port is chosen: choose the unit's port first.");
    }

    // The query's text in a message box, a failure's reason under it; the query closes its port.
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
        // The query runs on a worker: its result comes through the event loop.
        QTRY_COMPARE_WITH_TIMEOUT(rig.prompts->messages.size(), std::size_t{1}, kTimeoutMs);
        QCOMPARE(int(rig.prompts->messages[0].icon), icon);
        QCOMPARE(QString::fromStdString(rig.prompts->messages[0].text), text);
        QCOMPARE(rig.prompts->messages[0].buttons, MessageButtons::Ok);
        // The next session opens the port chosen then.
        QCOMPARE(rig.dialog.Logic().m_job.m_port.m_hPort, kInvalidPortHandle);
    }
};

int RunUpdateThroughDialogTests(int argc, char** argv) {
    UpdateThroughDialogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "update_through_dialog_test.moc"
