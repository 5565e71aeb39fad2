// The logic's questions, asked once the window shows what the logic has set before asking: a
// message box or file chooser opens over a dialog whose state field already says what the box
// is about, not what it said before.
#pragma once

#include "ui/logic/user_prompts.h"

#include <functional>
#include <memory>
#include <utility>

class ShownFirstPrompts final : public IUserPrompts {
  public:
    // `show` carries the logic's latest state onto the window.
    ShownFirstPrompts(std::shared_ptr<IUserPrompts> prompts, std::function<void()> show)
        : m_prompts(std::move(prompts)), m_show(std::move(show)) {}

    MessageAnswer ShowMessage(MessageIcon icon, const std::string& text, MessageButtons buttons,
                              std::optional<MessageAnswer> defaultAnswer) override {
        m_show();
        return m_prompts->ShowMessage(icon, text, buttons, defaultAnswer);
    }
    std::filesystem::path ChooseFirmwareFile(const std::filesystem::path& startFolder) override {
        m_show();
        return m_prompts->ChooseFirmwareFile(startFolder);
    }
    std::filesystem::path ChooseHistoryFile(const std::filesystem::path& suggested) override {
        m_show();
        return m_prompts->ChooseHistoryFile(suggested);
    }

  private:
    std::shared_ptr<IUserPrompts> m_prompts;
    std::function<void()> m_show;
};
