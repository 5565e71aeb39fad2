#include "ui/qt/progress_bar.h"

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
