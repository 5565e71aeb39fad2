// The state field: a sunken frame with the state text centred in it, wrapped when it is too long
// for one line, in the look of the session's outcome (bold green or red). The field grows down
// into the free space below it as far as the text needs; a text that needs more still is set in
// a smaller font, so that it shows whole. It fits itself again whenever its text, its look or the
// dialog's font changes: the outcome's bold look comes after the text, and a field sized for the
// normal weight would cut the bold text.
#pragma once

#include "ui/logic/updater_view.h"

#include <QLabel>

class StateField : public QLabel {
  public:
    explicit StateField(QWidget* parent);

    // The field's height for one line of text and the most it may grow to, for the layout in
    // place; refits at once.
    void SetHeightRange(int oneLine, int most);
    void ShowText(const QString& text);
    void ShowLook(ProgressLook look);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void Fit();
    int HeightNeeded(const QFont& font) const;

    ProgressLook m_look = ProgressLook::Running;
    int m_oneLineHeight = 0;
    int m_mostHeight = 0;
    bool m_fitting = false; // the fit's own font changes call for no further fit
};
