// The dialog's questions to the user: message boxes and the file choosers. They go through this
// interface, which names no toolkit, so that each view answers them with its own boxes and tests
// answer them without a person at the screen.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

enum class MessageIcon { Information, Warning, Critical };
enum class MessageButtons { Ok, OkCancel, YesNo };
enum class MessageAnswer { Ok, Cancel, Yes, No };

class IUserPrompts {
  public:
    virtual ~IUserPrompts() = default;
    // A modal message box with a UTF-8 text; returns the button pressed.
    virtual MessageAnswer ShowMessage(MessageIcon icon, const std::string& text,
                                      MessageButtons buttons,
                                      std::optional<MessageAnswer> defaultAnswer = {}) = 0;
    // An existing firmware file the user chose, the chooser opening in startFolder when it is
    // not empty; empty when cancelled.
    virtual std::filesystem::path ChooseFirmwareFile(const std::filesystem::path& startFolder) = 0;
    // Where the history is to be saved, suggested first; empty when cancelled.
    virtual std::filesystem::path ChooseHistoryFile(const std::filesystem::path& suggested) = 0;
};
