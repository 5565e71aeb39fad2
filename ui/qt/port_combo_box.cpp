#include "ui/qt/port_combo_box.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>

namespace {

// The room a line edit leaves between its edge and its text on either side.
constexpr int kLineEditTextMargin = 2;

// Elided in the middle, but a remote port's scheme ("rfc2217://", "socket://") stays whole, and
// its port number too where there is room: they tell how and where the unit is reached, and the
// host gives way first. In a box too narrow for both, the scheme is kept.
QString ElidedName(const QFontMetrics& metrics, const QString& name, int width) {
    if (metrics.horizontalAdvance(name) <= width) {
        return name;
    }
    const qsizetype hostStart = name.indexOf(QStringLiteral("://")) + 3;
    if (hostStart <= 3) {
        return metrics.elidedText(name, Qt::ElideMiddle, width);
    }
    const QString scheme = name.left(hostStart);
    const qsizetype portStart = name.lastIndexOf(QLatin1Char(':'));
    if (portStart >= hostStart) {
        const QString port = name.mid(portStart);
        const QString host =
            metrics.elidedText(name.mid(hostStart, portStart - hostStart), Qt::ElideMiddle,
                               width - metrics.horizontalAdvance(scheme + port));
        if (!host.isEmpty()) {
            return scheme + host + port;
        }
    }
    return scheme + metrics.elidedText(name.mid(hostStart), Qt::ElideRight,
                                       std::max(0, width - metrics.horizontalAdvance(scheme)));
}

// Alt and a letter is a button's mnemonic, or nothing: never text for the port's name. A mnemonic
// of a disabled button, or a letter that is none, reaches the focused control as a plain key
// press. Alt with a key that types nothing (Alt+Down opens the list) keeps its use, and AltGr
// (Ctrl+Alt on Windows, a key of its own elsewhere) still types.
bool IsAltText(const QKeyEvent& event) {
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    return (modifiers & Qt::AltModifier) && !(modifiers & Qt::ControlModifier) &&
           !event.text().isEmpty();
}

} // namespace

PortComboBox::PortComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    lineEdit()->installEventFilter(this);
    connect(lineEdit(), &QLineEdit::textChanged, this, &PortComboBox::UpdateNameTip);
}

QString PortComboBox::ShownName() const {
    const QLineEdit* edit = lineEdit();
    if (edit->hasFocus()) {
        return edit->text();
    }
    return ElidedName(edit->fontMetrics(), edit->text(), NameRect().width());
}

void PortComboBox::ShowName(const QString& name) {
    setEditText(name);
    ShowNameStart();
}

// A name longer than the field, edited, shows the part around the cursor; with the cursor at the
// end, as after a new text or a focus that selects it all, a remote port's scheme is out of
// sight. The cursor goes to the start, keeping a selection of the whole name, which typing
// replaces.
void PortComboBox::ShowNameStart() {
    QLineEdit* edit = lineEdit();
    const qsizetype length = edit->text().size();
    if (edit->fontMetrics().horizontalAdvance(edit->text()) <= NameRect().width()) {
        return;
    }
    if (edit->selectedText() == edit->text()) {
        edit->setSelection(static_cast<int>(length), -static_cast<int>(length));
    } else {
        edit->setCursorPosition(0);
    }
}

// A click places the cursor where it is clicked; every other way in shows the name's start.
void PortComboBox::focusInEvent(QFocusEvent* event) {
    QComboBox::focusInEvent(event);
    if (event->reason() != Qt::MouseFocusReason) {
        ShowNameStart();
    }
}

QRect PortComboBox::NameRect() const {
    const QLineEdit* edit = lineEdit();
    return edit->rect()
        .marginsRemoved(edit->textMargins())
        .adjusted(kLineEditTextMargin, 0, -kLineEditTextMargin, 0);
}

// The edit field draws its text scrolled to the cursor, which cuts a long name's beginning: the
// closed box draws the elided name in its place.
void PortComboBox::PaintShownName() {
    QLineEdit* edit = lineEdit();
    const QPalette::ColorGroup group = edit->isEnabled() ? QPalette::Active : QPalette::Disabled;
    QPainter painter(edit);
    painter.fillRect(edit->rect(), edit->palette().brush(group, QPalette::Base));
    painter.setPen(edit->palette().color(group, QPalette::Text));
    painter.drawText(NameRect(), Qt::AlignLeft | Qt::AlignVCenter, ShownName());
}

void PortComboBox::UpdateNameTip() {
    const QLineEdit* edit = lineEdit();
    const bool cut = edit->fontMetrics().horizontalAdvance(edit->text()) > NameRect().width();
    lineEdit()->setToolTip(cut ? edit->text() : QString());
}

bool PortComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched != lineEdit()) {
        return QComboBox::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::KeyPress:
        if (IsAltText(*static_cast<QKeyEvent*>(event))) {
            // Taken, not ignored: an ignored key goes on to the combo box, which types it.
            event->accept();
            return true;
        }
        break;
    case QEvent::Paint:
        if (ShownName() != lineEdit()->text()) {
            PaintShownName();
            return true;
        }
        break;
    case QEvent::Resize:
    case QEvent::FontChange:
        UpdateNameTip();
        break;
    default:
        break;
    }
    return QComboBox::eventFilter(watched, event);
}

void PortComboBox::showPopup() {
    emit popupAboutToShow();
    QComboBox::showPopup();
}

void PortComboBox::keyPressEvent(QKeyEvent* event) {
    // The box hands its keys straight to its edit field, past the field's event filter.
    if (IsAltText(*event)) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
    // Enter confirms a typed port; passed on, it would press the dialog's default button, Exit.
    if (isEditable() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
    }
}
