// The port list with its edit field. Tells the dialog when the user opens the drop-down, so that
// ports plugged in after the program started can be listed.
#pragma once

#include <QComboBox>

class PortComboBox : public QComboBox {
    Q_OBJECT
  public:
    using QComboBox::QComboBox;
    void showPopup() override;

  signals:
    void popupAboutToShow();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};
