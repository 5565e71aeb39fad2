#include "ui/qt/progress_bar.h"

#include "ui/qt/outcome_colour.h"

#include <QStyleOptionProgressBar>
#include <QStylePainter>

// QProgressBar's own painting, with the clip added.
void ProgressBar::paintEvent(QPaintEvent* /*event*/) {
    QStylePainter painter(this);
    painter.setClipRect(rect());
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    painter.drawControl(QStyle::CE_ProgressBar, option);
}

// A running session's bar is the style's own. The style sheet is set only when the look changes:
// each setting restyles the bar, and the look is told with every block.
void ProgressBar::ShowLook(ProgressLook look) {
    if (look == m_look) {
        return;
    }
    m_look = look;
    setStyleSheet(look == ProgressLook::Running
                      ? QString()
                      : QStringLiteral("QProgressBar::chunk { background-color: %1; }")
                            .arg(QtColourOf(OutcomeColoursOf(look).bar).name()));
}
