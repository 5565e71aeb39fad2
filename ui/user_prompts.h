// The dialog's questions to the user: message boxes and the firmware file chooser. They go
// through this interface so that tests can answer them without a person at the screen.
#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

class IUserPrompts {
  public:
    virtual ~IUserPrompts() = default;
    // A modal message box; returns the button pressed.
    virtual QMessageBox::StandardButton
    ShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                QMessageBox::StandardButtons buttons,
                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) = 0;
    // The full path of an existing firmware file the user chose; empty when cancelled.
    virtual QString ChooseFirmwareFile(QWidget* parent) = 0;
};

// Real message boxes and the platform's file dialog.
class QtUserPrompts final : public IUserPrompts {
  public:
    QMessageBox::StandardButton ShowMessage(QWidget* parent, QMessageBox::Icon icon,
                                            const QString& text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton) override;
    QString ChooseFirmwareFile(QWidget* parent) override;
};

// The caption of every message box: the executable's file name without its extension, so that
// a renamed copy names itself.
QString MessageBoxCaption();
