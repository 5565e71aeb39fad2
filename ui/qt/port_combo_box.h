// The port list with its edit field, in which a port missing from the list (a pseudo-terminal, a
// by-id link) can be typed. Tells the dialog when the user opens the drop-down, so that ports
// plugged in after the program started can be listed.
#pragma once

#include <QComboBox>

class PortComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit PortComboBox(QWidget* parent = nullptr);
    void showPopup() override;

  signals:
    void popupAboutToShow();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
