// Answers the dialog's message boxes and file chooser in place of a user, and records what the
// dialog asked.
#pragma once

#include "ui/user_prompts.h"

#include <vector>

struct ShownMessage {
    QMessageBox::Icon icon;
    QString text;
    QMessageBox::StandardButtons buttons;
};

class FakePrompts final : public IUserPrompts {
  public:
    QMessageBox::StandardButton ShowMessage(QWidget*, QMessageBox::Icon icon, const QString& text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton) override {
        messages.push_back({icon, text, buttons});
        return answer;
    }
    QString ChooseFirmwareFile(QWidget*) override { return chosenFile; }

    std::vector<ShownMessage> messages;
    QMessageBox::StandardButton answer = QMessageBox::Ok; // what every message box returns
    QString chosenFile;                                   // empty: the chooser was cancelled
};
