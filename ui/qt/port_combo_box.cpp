#include "ui/qt/port_combo_box.h"

#include <QKeyEvent>

void PortComboBox::showPopup() {
    emit popupAboutToShow();
    QComboBox::showPopup();
}

void PortComboBox::keyPressEvent(QKeyEvent* event) {
    QComboBox::keyPressEvent(event);
    // Enter confirms a typed port; passed on, it would press the dialog's default button, Exit.
    if (isEditable() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
    }
}
