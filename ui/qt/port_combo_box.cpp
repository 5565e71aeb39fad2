#include "ui/qt/port_combo_box.h"

#include <QKeyEvent>
#include <QLineEdit>

PortComboBox::PortComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    lineEdit()->installEventFilter(this);
}

// Alt and a letter is a button's mnemonic, or nothing: never text for the port's name. AltGr
// (Ctrl+Alt on Windows, a key of its own elsewhere) still types.
bool PortComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lineEdit() && event->type() == QEvent::KeyPress) {
        const Qt::KeyboardModifiers modifiers = static_cast<QKeyEvent*>(event)->modifiers();
        if ((modifiers & Qt::AltModifier) && !(modifiers & Qt::ControlModifier)) {
            // Taken, not ignored: an ignored key goes on to the combo box, which types it.
            event->accept();
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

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
