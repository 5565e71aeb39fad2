// The part of the dialog that unfolds below it: the history list with its Copy and Save...
// buttons. The dialog creates it the first time the history is opened: the list and its
// fixed-width font would otherwise hold up the window's first picture for a part that starts
// folded. Until then the logic's own copy of the lines is all there is, and the pane starts
// with those.
#pragma once

#include "ui/qt/history_view.h"

#include <QFont>
#include <QPushButton>

#include <functional>
#include <string>
#include <vector>

class HistoryPane {
  public:
    // The widgets go on page, the list next after tabAfter in the tab order and the buttons
    // after it.
    HistoryPane(QWidget* page, QWidget* tabAfter, const std::vector<std::string>& lines,
                const std::function<void()>& onCopy, const std::function<void()>& onSave);

    // The list's font at factor times the fixed-width font's own size, as the dialog's font.
    void ScaleFont(double factor);
    void Place(const QRect& list, const QRect& copy, const QRect& save);
    void SetVisible(bool visible);
    void EnableActions(bool enabled);
    void AppendLine(const std::string& line);
    void ReplaceLastLine(const std::string& line);

  private:
    HistoryView m_list;
    QPushButton m_copy;
    QPushButton m_save;
    QFont m_designFont;
};
