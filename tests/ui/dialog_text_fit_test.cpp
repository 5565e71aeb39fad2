// The dialog's texts at the scale and screen the test runs on (ctest runs it at scale 1 and at
// scale 2 on a laptop screen, where the font shrinks to fit): every outcome of a real session
// shows whole in the state field, in the outcome's own style; a remote port's name and an image
// summary too long for their fields keep what they mean in sight, with the whole text in the
// tooltip.
#include "tests/ui/dialog_geometry.h"
#include "tests/ui/dialog_rig.h"

#include <QLabel>
#include <QLineEdit>

#include <string>

namespace {

enum class Outcome { Complete, PortMissing, BlockRefused };

// The state field's text laid out in its font as the label draws it fits inside its frame.
QString CutText(const QLabel& field) {
    const QRect room = field.contentsRect();
    const QRect needed =
        field.fontMetrics().boundingRect(room, field.alignment() | Qt::TextWordWrap, field.text());
    if (room.contains(needed)) {
        return {};
    }
    return QStringLiteral("text needs %1x%2 at %3,%4, the field has %5x%6 at %7,%8")
        .arg(needed.width())
        .arg(needed.height())
        .arg(needed.x())
        .arg(needed.y())
        .arg(room.width())
        .arg(room.height())
        .arg(room.x())
        .arg(room.y());
}

} // namespace

class DialogTextFitTest : public QObject {
    Q_OBJECT
  private slots:
    void outcomeShowsWhole_data() {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("complete") << int(Outcome::Complete)
                                  << QStringList{
                                         QStringLiteral("Firware Update complete! Please unplug "
                                                        "unit now.")};
        QTest::newRow("port missing, with its reason")
            << int(Outcome::PortMissing)
            << QStringList{QStringLiteral("ERROR opening COM port!"),
                           QStringLiteral("no port /dev/ttyNOPE9.")};
        QTest::newRow("block refused mid-transfer, with the unit's reason")
            << int(Outcome::BlockRefused)
            << QStringList{
                   QStringLiteral("unit refused service 0x36: reason 0x72 "
                                  "generalProgrammingFailure"),
                   QStringLiteral("The unit may be left without firmware: update it again.")};
    }

    // The field is fitted to the text in the style the outcome gives it (bold), which comes
    // after the text: the whole text lies inside the field's frame, and the field stays clear
    // of the controls below it.
    void outcomeShowsWhole() {
        QFETCH(int, outcome);
        QFETCH(QStringList, lines);
        VirtualUnitOptions options;
        if (Outcome(outcome) == Outcome::BlockRefused) {
            options.refuse = RefusedRequest::Block;
            options.refusedBlock = 2;
            options.refusalReason = 0x72;
        }
        DialogRig rig(options);
        QVERIFY(QTest::qWaitForWindowExposed(&rig.dialog));
        rig.ChooseUnitAndImage();
        if (Outcome(outcome) == Outcome::PortMissing) {
            rig.TypePort(QStringLiteral("/dev/ttyNOPE9"));
        }
        rig.dialog.OnBnClickedStartUpdate();
        QVERIFY(rig.WaitUntilIdle());
        QApplication::processEvents();

        const auto* field = rig.dialog.findChild<QLabel*>(QStringLiteral("IDC_STATE_TEXT"));
        for (const QString& line : lines) {
            QVERIFY2(field->text().contains(line), qPrintable(field->text()));
        }
        QVERIFY(field->font().bold());
        const QString cut = CutText(*field);
        QVERIFY2(cut.isEmpty(), qPrintable(cut + QStringLiteral(": ") + field->text()));
        const QString fault = ArrangementFault(rig.dialog);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void longTextKeepsWhatItMeans_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("kept");
        QTest::newRow("remote port")
            << QStringLiteral("IDC_PORT_COMBO")
            << QStringLiteral("rfc2217://bench-serial-server-07.example.net:2217")
            << QStringLiteral("rfc2217://") << QString();
        QTest::newRow("image summary")
            << QStringLiteral("IDC_FILE_SUMMARY")
            << QStringLiteral("100 bytes: 3 blocks; 4 bytes at the end will not be sent")
            << QStringLiteral("100 bytes") << QStringLiteral("will not be sent");
    }

    // What a long name or summary means stays in sight: a remote port's scheme (how the unit is
    // reached, also in the narrowest box), a summary's size and the bytes that will not be sent.
    // The whole text is in the tooltip.
    void longTextKeepsWhatItMeans() {
        QFETCH(QString, control);
        QFETCH(QString, text);
        QFETCH(QString, head);
        QFETCH(QString, kept);
        DialogRig rig;
        QVERIFY(QTest::qWaitForWindowExposed(&rig.dialog));
        rig.ChooseUnitAndImage();
        QString shown;
        QString whole;
        QString tip;
        if (control == QStringLiteral("IDC_PORT_COMBO")) {
            rig.TypePort(text);
            rig.dialog.findChild<QWidget*>(QStringLiteral("IDC_OPEN_FILE"))->setFocus();
            auto* combo = rig.dialog.findChild<PortComboBox*>(control);
            shown = combo->ShownName();
            whole = combo->currentText();
            tip = combo->lineEdit()->toolTip();
        } else {
            const auto* summary = rig.dialog.findChild<QLabel*>(control);
            shown = summary->text();
            whole = summary->toolTip();
            tip = whole;
        }
        QVERIFY2(whole.startsWith(text), qPrintable(whole));
        QCOMPARE(tip, whole);
        QVERIFY2(shown != whole && shown.contains(QChar(0x2026)), qPrintable(shown));
        const auto* field = rig.dialog.findChild<QWidget*>(control);
        QVERIFY2(shown.startsWith(head) && shown.contains(kept),
                 qPrintable(shown + QStringLiteral(" in %1x%2, lines of %3")
                                        .arg(field->width())
                                        .arg(field->height())
                                        .arg(field->fontMetrics().height())));
    }

    // A remote port's name longer than the field, restored at start-up into the field that has
    // the focus, or entered again with Tab, shows its start, the scheme: the cursor is at the
    // name's first character and that lies inside the field.
    void focusedPortNameShowsItsStart() {
        const QString name = QStringLiteral("rfc2217://bench-serial-server-07.example.net:2217");
        auto settings = std::make_shared<MemorySettings>();
        settings->values = {{"lastPort", name.toStdString()}};
        CUpdaterDlg dialog(
            std::make_shared<FakePrompts>(), [] { return std::vector<SerialPortEntry>{}; },
            settings);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* combo = dialog.findChild<PortComboBox*>(QStringLiteral("IDC_PORT_COMBO"));
        QLineEdit* edit = combo->lineEdit();
        QTRY_COMPARE(edit->text(), name);
        QVERIFY(edit->fontMetrics().horizontalAdvance(name) > edit->width());
        const auto startInSight = [edit] {
            const QRect cursor = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
            return edit->cursorPosition() == 0 && edit->rect().contains(cursor.center());
        };
        QVERIFY(combo->hasFocus());
        QVERIFY(startInSight());
        dialog.findChild<QWidget*>(QStringLiteral("IDOK"))->setFocus(Qt::TabFocusReason);
        edit->setCursorPosition(static_cast<int>(name.size()));
        combo->setFocus(Qt::TabFocusReason);
        QVERIFY(startInSight());
        QCOMPARE(edit->selectedText(), name);
    }

    // While the user edits a name, it is shown as it is, to be edited.
    void portNameBeingEditedShowsWhole() {
        DialogRig rig;
        QVERIFY(QTest::qWaitForWindowExposed(&rig.dialog));
        const QString name = QStringLiteral("socket://[fd00:1234:5678::20]:3001");
        rig.TypePort(name);
        auto* combo = rig.dialog.findChild<PortComboBox*>(QStringLiteral("IDC_PORT_COMBO"));
        QVERIFY(QTest::qWaitForWindowActive(&rig.dialog));
        combo->lineEdit()->setFocus();
        QVERIFY(combo->lineEdit()->hasFocus());
        QCOMPARE(combo->ShownName(), name);
    }
};

QTEST_MAIN(DialogTextFitTest)

#include "dialog_text_fit_test.moc"
