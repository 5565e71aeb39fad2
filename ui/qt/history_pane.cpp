/*
 * Builds the history list and its two buttons on a page the caller supplies; their places,
 * visibility and enabling are set by later calls. The constructor fills the list from the lines
 * passed in. After that, lines are appended one by one, or the last one is overwritten in place.
 */
#include "ui/qt/history_pane.h"

#include "ui/logic/control_labels.h"
#include "ui/qt/dialog_fit.h"
#include "ui/qt/label_text.h"

#include <QFontDatabase>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <initializer_list>

// The widgets are members as well as children of page, so the pane must be destroyed before page,
// which would otherwise delete them itself.
HistoryPane::HistoryPane(QWidget* page, QWidget* tabAfter, const std::vector<std::string>& lines,
                         const std::function<void()>& onCopy, const std::function<void()>& onSave)
    : m_list(page), m_copy(LabelText(control_label::kCopyHistory), page),
      m_save(LabelText(control_label::kSaveHistory), page) {
    m_list.setObjectName(QStringLiteral("IDC_HISTORY"));
    m_copy.setObjectName(QStringLiteral("IDC_HISTORY_COPY"));
    m_save.setObjectName(QStringLiteral("IDC_HISTORY_SAVE"));
    m_list.setReadOnly(true);
    // Block progress replaces the history's last line once per block: an undo record of each
    // replacement would grow by the image's length in every session.
    m_list.setUndoRedoEnabled(false);
    m_list.setLineWrapMode(QPlainTextEdit::NoWrap);
    m_list.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_designFont = m_list.font();
    for (const std::string& line : lines) {
        AppendLine(line);
    }
    QWidget::setTabOrder(tabAfter, &m_list);
    QWidget::setTabOrder(&m_list, &m_copy);
    QWidget::setTabOrder(&m_copy, &m_save);
    QObject::connect(&m_copy, &QPushButton::clicked, onCopy);
    QObject::connect(&m_save, &QPushButton::clicked, onSave);
}

void HistoryPane::ScaleFont(double factor) {
    // Scaled from the stored font, not the current one, so calls do not compound: 0.8 and then 0.5
    // gives half the original size, not 0.4.
    m_list.setFont(ScaledFont(m_designFont, factor));
}

void HistoryPane::Place(const QRect& list, const QRect& copy, const QRect& save) {
    m_list.setGeometry(list);
    m_copy.setGeometry(copy);
    m_save.setGeometry(save);
}

void HistoryPane::SetVisible(bool visible) {
    for (QWidget* part : std::initializer_list<QWidget*>{&m_list, &m_copy, &m_save}) {
        part->setVisible(visible);
    }
}

void HistoryPane::EnableActions(bool enabled) {
    m_copy.setEnabled(enabled);
    m_save.setEnabled(enabled);
}

void HistoryPane::AppendLine(const std::string& line) {
    m_list.appendPlainText(QString::fromStdString(line));
}

// Block progress is a single line: the document's last block.
void HistoryPane::ReplaceLastLine(const std::string& line) {
    // The cursor starts at the block's beginning; moving to its end with the anchor kept selects
    // the line, which insertText then replaces.
    QTextCursor cursor(m_list.document()->lastBlock());
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(QString::fromStdString(line));
}
