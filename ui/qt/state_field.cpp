#include "ui/qt/state_field.h"

#include "ui/qt/dialog_fit.h"
#include "ui/qt/outcome_colour.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPalette>

#include <algorithm>

namespace {

// A text too long for the field's free space shrinks in these steps, down to the smallest share
// of the dialog's font that still reads beside it.
constexpr double kShrinkStep = 0.95;
constexpr double kSmallestShare = 0.6;

} // namespace

StateField::StateField(QWidget* parent) : QLabel(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
}

void StateField::SetHeightRange(int oneLine, int most) {
    m_oneLineHeight = oneLine;
    m_mostHeight = std::max(oneLine, most);
    Fit();
}

void StateField::ShowText(const QString& text) {
    setText(text);
    setToolTip(text);
    Fit();
}

void StateField::ShowLook(ProgressLook look) {
    if (look == m_look) {
        return;
    }
    m_look = look;
    QPalette palette;
    if (look != ProgressLook::Running) {
        palette = parentWidget()->palette();
        palette.setColor(QPalette::WindowText, QtColourOf(OutcomeColoursOf(look).text));
    }
    // A default palette inherits the dialog's again.
    setPalette(palette);
    Fit();
}

// The dialog's font comes through a font change, also when it is fitted to another screen.
void StateField::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (!m_fitting &&
        (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)) {
        Fit();
    }
}

int StateField::HeightNeeded(const QFont& font) const {
    const QMargins frame = contentsMargins();
    const QRect room(0, 0, width() - frame.left() - frame.right(), m_mostHeight);
    return QFontMetrics(font).boundingRect(room, alignment() | Qt::TextWordWrap, text()).height() +
           frame.top() + frame.bottom();
}

void StateField::Fit() {
    if (m_oneLineHeight == 0 || parentWidget() == nullptr) {
        return;
    }
    QFont base = parentWidget()->font();
    base.setBold(m_look != ProgressLook::Running);
    QFont font = base;
    for (double share = kShrinkStep; HeightNeeded(font) > m_mostHeight && share >= kSmallestShare;
         share *= kShrinkStep) {
        font = ScaledFont(base, share);
    }
    m_fitting = true;
    setFont(font);
    m_fitting = false;
    resize(width(), std::clamp(HeightNeeded(font), m_oneLineHeight, m_mostHeight));
}
