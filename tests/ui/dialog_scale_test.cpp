// The main dialog at scale 2 on screens too small for its layout at the user's font, run on the
// screens of small_screens.json: the whole window stays on the screen and every control within
// reach, folded and unfolded, also after moving to another screen. And the font fitting this
// rests on.
#include "tests/ui/dialog_geometry.h"
#include "tests/ui/fake_prompts.h"
#include "tests/ui/memory_settings.h"
#include "ui/qt/dialog_fit.h"
#include "ui/qt/updater_dlg.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QWindow>

#include <memory>
#include <vector>

namespace {

QScreen* ScreenNamed(const QString& name) {
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == name) {
            return screen;
        }
    }
    return nullptr;
}

// The part of the window that shows the content.
QRect VisibleArea(CUpdaterDlg& dialog) {
    const auto* scroller = dialog.findChild<QScrollArea*>();
    if (!scroller->isVisible()) {
        return dialog.rect();
    }
    return {scroller->viewport()->mapTo(&dialog, QPoint()), scroller->viewport()->size()};
}

// Where the control shows in the window, once the content has scrolled to it where it scrolls.
QRect ReachedRect(CUpdaterDlg& dialog, QWidget* control) {
    // Scrolls to the whole control: ensureWidgetVisible would stop at a text cursor.
    if (auto* scroller = dialog.findChild<QScrollArea*>(); scroller->isVisible()) {
        const QPoint centre = control->geometry().center();
        scroller->ensureVisible(centre.x(), centre.y(), control->width() / 2 + 1,
                                control->height() / 2 + 1);
    }
    return {control->mapTo(&dialog, QPoint()), control->size()};
}

// The window's frame placed on the screen's left edge, with its bottom on the bottom of the
// screen's free area.
void MoveToBottomEdge(QWidget& window, const QScreen& screen) {
    window.move(screen.availableGeometry().bottomLeft() -
                QPoint(0, window.frameGeometry().height() - 1));
}

// Where the window's frame lies when it is not inside the screen's free area; empty when it is.
QString FrameOutside(const QWidget& window, const QScreen& screen) {
    const QRect frame = window.frameGeometry();
    if (screen.availableGeometry().contains(frame)) {
        return {};
    }
    return QStringLiteral("frame %1,%2 %3x%4")
        .arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height());
}

} // namespace

class DialogScaleTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
    }

    void fitsScreenWithEveryControlInReach_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<bool>("scrolls");
        // 1280x800 at scale 2: the font shrinks.
        QTest::newRow("laptop, folded") << "laptop" << false << false;
        QTest::newRow("laptop, unfolded") << "laptop" << true << false;
        // 640x480 at scale 2: the smallest legible font; what still does not fit scrolls.
        QTest::newRow("small, folded") << "small" << false << false;
        QTest::newRow("small, unfolded") << "small" << true << true;
    }

    void fitsScreenWithEveryControlInReach() {
        QFETCH(QString, screen);
        QFETCH(bool, expanded);
        QFETCH(bool, scrolls);
        CUpdaterDlg dialog(
            std::make_shared<FakePrompts>(),
            [] {
                return std::vector<SerialPortEntry>{{.name = "/dev/ttyUSB0", .description = ""}};
            },
            std::make_shared<MemorySettings>());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Moved to the other screen while shown, as a user drags it there, down to its bottom
        // edge; unfolding must not take the window off the screen.
        QScreen* target = ScreenNamed(screen);
        dialog.windowHandle()->setScreen(target);
        MoveToBottomEdge(dialog, *target);
        dialog.findChild<QPushButton*>(QStringLiteral("IDC_HISTORY_TOGGLE"))->setChecked(expanded);
        QApplication::processEvents();
        QCOMPARE(dialog.screen(), target);

        const QString outside = FrameOutside(dialog, *target);
        QVERIFY2(outside.isEmpty(), qPrintable(outside));
        QCOMPARE(dialog.size(), dialog.minimumSize());
        QCOMPARE(dialog.findChild<QScrollArea*>()->isVisible(), scrolls);
        const QString fault = ArrangementFault(dialog);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        for (QWidget* control : ShownControls(dialog)) {
            QVERIFY2(VisibleArea(dialog).contains(ReachedRect(dialog, control)),
                     qPrintable(Describe(control)));
        }
    }

    // Unfolded on the small screen, then brought down to the laptop screen's bottom edge: there
    // the layout is fitted anew and grows, and the grown window is moved back inside the
    // screen's free area, as after any change of its size.
    void staysOnScreenWhenRefittedLarger() {
        CUpdaterDlg dialog(
            std::make_shared<FakePrompts>(), [] { return std::vector<SerialPortEntry>{}; },
            std::make_shared<MemorySettings>());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.windowHandle()->setScreen(ScreenNamed(QStringLiteral("small")));
        dialog.findChild<QPushButton*>(QStringLiteral("IDC_HISTORY_TOGGLE"))->setChecked(true);
        QApplication::processEvents();
        const QSize onSmall = dialog.size();
        QScreen* laptop = ScreenNamed(QStringLiteral("laptop"));
        MoveToBottomEdge(dialog, *laptop);
        dialog.windowHandle()->setScreen(laptop);
        QTRY_VERIFY(dialog.height() > onSmall.height());
        QApplication::processEvents();
        QCOMPARE(dialog.screen(), laptop);
        const QString outside = FrameOutside(dialog, *laptop);
        QVERIFY2(outside.isEmpty(), qPrintable(outside));
    }

    // The font shrinks, not the layout: where the controls sit in the window, as a share of its
    // width and height, is where they sit in the layout in dialog units.
    void keepsTemplateProportions() {
        CUpdaterDlg dialog(
            std::make_shared<FakePrompts>(), [] { return std::vector<SerialPortEntry>{}; },
            std::make_shared<MemorySettings>());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.font().pointSizeF() < QApplication::font().pointSizeF());
        constexpr QSizeF kLayout(277, 287);
        for (const auto& [name, place] : {std::pair{"IDOK", QPointF(111, 231)},
                                          {"IDC_START_UPDATE", QPointF(181, 117)},
                                          {"IDC_PROGRESS", QPointF(29, 146)},
                                          {"IDM_ABOUTBOX", QPointF(179, 235)}}) {
            const auto* control = dialog.findChild<QWidget*>(QLatin1String(name));
            QVERIFY2(qAbs(control->x() / static_cast<double>(dialog.width()) -
                          place.x() / kLayout.width()) < 0.01,
                     name);
            QVERIFY2(qAbs(control->y() / static_cast<double>(dialog.height()) -
                          place.y() / kLayout.height()) < 0.01,
                     name);
        }
    }

    void fitsFontToRoom_data() {
        QTest::addColumn<double>("roomShare");
        QTest::addColumn<bool>("fits");
        QTest::newRow("room enough") << 1.0 << true;
        QTest::newRow("two thirds") << 0.66 << true;
        QTest::newRow("no legible font fits") << 0.1 << false;
    }

    // The font found is the given one when there is room; otherwise the largest that fits, not
    // one much smaller; or, when none that can be read fits, the smallest that can.
    void fitsFontToRoom() {
        QFETCH(double, roomShare);
        QFETCH(bool, fits);
        constexpr int kSmallestHeight = 8;
        const QFont font = QApplication::font();
        const QSize units(277, 287);
        const QSize room = (QSizeF(PixelsOf(units, font)) * roomShare).toSize();
        const FittedFont fitted = FitFontToRoom(font, units, room, kSmallestHeight);
        QCOMPARE(fitted.fits, fits);
        QVERIFY(QFontMetrics(fitted.font).height() >= kSmallestHeight);
        QCOMPARE(fitted.font, ScaledFont(font, fitted.factor));
        if (roomShare == 1.0) {
            QCOMPARE(fitted.font, font);
            QCOMPARE(fitted.factor, 1.0);
        } else if (fits) {
            const QSize pixels = PixelsOf(units, fitted.font);
            QVERIFY(room.width() >= pixels.width() && room.height() >= pixels.height());
            QVERIFY(pixels.height() > room.height() * 0.85);
        } else {
            QVERIFY(QFontMetrics(ScaledFont(font, fitted.factor * 0.9)).height() < kSmallestHeight);
        }
    }
};

QTEST_MAIN(DialogScaleTest)

#include "dialog_scale_test.moc"
