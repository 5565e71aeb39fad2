// The dialog's questions as Windows message boxes and common file dialogs over the owner window.
#pragma once

#include "ui/logic/user_prompts.h"

#include "base/windows_api.h"

#include <functional>
#include <string>

// The firmware chooser's filters, text and pattern after text and pattern, each ended by a zero,
// the whole by one more (the literal's own). The second is "binary files" with an empty pattern
// in the classic dialog, which a file dialog cannot use; "*" matches every file in both views,
// where "*.*" would miss the files without a dot on Linux, and its text shows the pattern.
inline constexpr wchar_t kFirmwareFileFilter[] =
    L"Firmware Files (*.bin)\0*.bin\0binary files (*)\0*\0";

class Win32UserPrompts final : public IUserPrompts {
  public:
    // The window the boxes belong to, asked for at each question (it may not exist yet when
    // the prompts are made).
    using OwnerWindow = std::function<HWND()>;
    explicit Win32UserPrompts(OwnerWindow owner) : m_owner(std::move(owner)) {}

    MessageAnswer ShowMessage(MessageIcon icon, const std::string& text, MessageButtons buttons,
                              std::optional<MessageAnswer> defaultAnswer) override;
    std::filesystem::path ChooseFirmwareFile(const std::filesystem::path& startFolder) override;
    std::filesystem::path ChooseHistoryFile(const std::filesystem::path& suggested) override;

  private:
    OwnerWindow m_owner;
};

// The executable's file name without its extension: the caption of every message box, so that a
// renamed copy names itself, and the name of its settings.
std::wstring ApplicationName();
