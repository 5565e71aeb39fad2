// The history list under the dialog: read-only text that keeps Enter to itself and opens at its
// first column.
#pragma once

#include <QPlainTextEdit>

class HistoryView : public QPlainTextEdit {
    Q_OBJECT
  public:
    using QPlainTextEdit::QPlainTextEdit;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
};
