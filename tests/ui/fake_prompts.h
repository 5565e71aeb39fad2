// Answers the dialog's message boxes and file choosers in place of a user, and records what the
// dialog asked. Names no toolkit: the logic tests and the Qt view tests share it.
#pragma once

#include "ui/logic/user_prompts.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct ShownMessage {
    MessageIcon icon;
    std::string text;
    MessageButtons buttons;
    std::optional<MessageAnswer> defaultAnswer;
};

class FakePrompts final : public IUserPrompts {
  public:
    MessageAnswer ShowMessage(MessageIcon icon, const std::string& text, MessageButtons buttons,
                              std::optional<MessageAnswer> defaultAnswer) override {
        messages.push_back({icon, text, buttons, defaultAnswer});
        return answer;
    }
    std::filesystem::path ChooseFirmwareFile(const std::filesystem::path& startFolder) override {
        chooserFolders.push_back(startFolder);
        return chosenFile;
    }
    std::filesystem::path ChooseHistoryFile(const std::filesystem::path& suggested) override {
        suggestedHistoryFiles.push_back(suggested);
        return historyFile;
    }

    std::vector<ShownMessage> messages;
    MessageAnswer answer = MessageAnswer::Ok; // what every message box returns
    std::filesystem::path chosenFile;         // empty: the chooser was cancelled
    std::vector<std::filesystem::path> chooserFolders;
    std::filesystem::path historyFile; // empty: saving was cancelled
    std::vector<std::filesystem::path> suggestedHistoryFiles;
};
