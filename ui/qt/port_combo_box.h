// The port list with its edit field, in which a port missing from the list (a pseudo-terminal, a
// by-id link) can be typed. Tells the dialog when the user opens the drop-down, so that ports
// plugged in after the program started can be listed. A name too long for the closed box shows
// its beginning and its end, with the whole name in the tooltip.
#pragma once

#include <QComboBox>

class PortComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit PortComboBox(QWidget* parent = nullptr);
    void showPopup() override;

    // The name as the closed box shows it: whole while it is edited or when it fits, otherwise
    // elided in the middle, so that the scheme of a remote port and its port number, and the
    // end of a device path, stay in sight.
    QString ShownName() const;
    // Shows a name that was not typed here (restored, or kept across a new list) from its start.
    void ShowName(const QString& name);

  signals:
    void popupAboutToShow();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QRect NameRect() const;
    void ShowNameStart();
    void PaintShownName();
    void UpdateNameTip();
};
