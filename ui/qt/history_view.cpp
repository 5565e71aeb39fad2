#include "ui/qt/history_view.h"

#include <QKeyEvent>
#include <QScrollBar>

void HistoryView::keyPressEvent(QKeyEvent* event) {
    QPlainTextEdit::keyPressEvent(event);
    // A read-only text passes Enter on, and the dialog would press its default button, Exit.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
    }
}

// Long lines scroll sideways; whatever the list was scrolled to last, it opens where its lines
// begin, with their times.
void HistoryView::showEvent(QShowEvent* event) {
    QPlainTextEdit::showEvent(event);
    horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
}
