// The dialog's questions as real Qt message boxes and file dialogs over the parent window.
#pragma once

#include "ui/logic/user_prompts.h"

#include <QString>

class QWidget;

class QtUserPrompts final : public IUserPrompts {
  public:
    explicit QtUserPrompts(QWidget* parent) : m_parent(parent) {}

    MessageAnswer ShowMessage(MessageIcon icon, const std::string& text, MessageButtons buttons,
                              std::optional<MessageAnswer> defaultAnswer) override;
    std::filesystem::path ChooseFirmwareFile(const std::filesystem::path& startFolder) override;
    std::filesystem::path ChooseHistoryFile(const std::filesystem::path& suggested) override;

  private:
    QWidget* m_parent;
};

// Conversions between the logic's paths and Qt's file names.
QString QtPathOf(const std::filesystem::path& path);
std::filesystem::path PathOfQt(const QString& path);
