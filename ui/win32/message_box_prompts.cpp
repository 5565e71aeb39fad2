/*
 * Turns the logic's questions into modal Win32 calls and their results back into the logic's own
 * types. ShowMessage maps icon, buttons and default answer to one flag word for MessageBoxW, then
 * maps the pressed button back. Both choosers lend the common dialog a zeroed path buffer and read
 * the chosen path out of it, an empty path standing for no choice. The owner window is asked for
 * at each call, so a box opened later gets the window of that moment.
 */
#include "ui/win32/message_box_prompts.h"

#include "ui/win32/wide_text.h"

#include <commdlg.h>

#include <vector>

namespace {

// Room for long paths; the common dialogs fail cleanly when a path does not fit.
constexpr DWORD kPathBufferLength = 32768;

UINT IconFlag(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Information:
        return MB_ICONINFORMATION;
    case MessageIcon::Warning:
        return MB_ICONWARNING;
    case MessageIcon::Critical:
        return MB_ICONERROR;
    }
    return 0;
}

UINT ButtonFlags(MessageButtons buttons) {
    switch (buttons) {
    case MessageButtons::Ok:
        // Also "Communication still active, please wait!", which the classic dialog showed with
        // OK and Cancel: it only says why nothing starts, and a Cancel that cancels nothing
        // would let the user think the running update could be cancelled here.
        return MB_OK;
    case MessageButtons::OkCancel:
        return MB_OKCANCEL;
    case MessageButtons::YesNo:
        return MB_YESNO;
    }
    return MB_OK;
}

// Cancel and No are the second button of their boxes.
UINT DefaultButtonFlag(std::optional<MessageAnswer> answer) {
    // An empty optional equals neither answer, so a question without a default starts on the first
    // button.
    return answer == MessageAnswer::Cancel || answer == MessageAnswer::No ? MB_DEFBUTTON2
                                                                          : MB_DEFBUTTON1;
}

MessageAnswer AnswerOf(int button) {
    switch (button) {
    case IDOK:
        return MessageAnswer::Ok;
    case IDYES:
        return MessageAnswer::Yes;
    case IDNO:
        return MessageAnswer::No;
    // Besides IDCANCEL this takes the 0 that MessageBoxW returns on failure, so a box that could
    // not be shown never counts as consent.
    default:
        return MessageAnswer::Cancel;
    }
}

std::vector<wchar_t> PathBuffer(const std::wstring& initial) {
    std::vector<wchar_t> buffer(kPathBufferLength, L'\0');
    // Strictly less, so that at least one zero stays behind the text: 32767 characters still fit,
    // while 32768 leave the buffer empty and the chooser opens without a suggestion.
    if (initial.size() < buffer.size()) {
        std::copy(initial.begin(), initial.end(), buffer.begin());
    }
    return buffer;
}

} // namespace

MessageAnswer Win32UserPrompts::ShowMessage(MessageIcon icon, const std::string& text,
                                            MessageButtons buttons,
                                            std::optional<MessageAnswer> defaultAnswer) {
    const std::wstring caption = ApplicationName();
    // Icon, buttons and default button occupy separate bits of the style, so they combine with OR:
    // a warning with Yes and No, defaulting to No, is 0x30 | 0x4 | 0x100 = 0x134.
    return AnswerOf(
        MessageBoxW(m_owner(), WideOf(text).c_str(), caption.c_str(),
                    IconFlag(icon) | ButtonFlags(buttons) | DefaultButtonFlag(defaultAnswer)));
}

std::filesystem::path
Win32UserPrompts::ChooseFirmwareFile(const std::filesystem::path& startFolder) {
    std::vector<wchar_t> file = PathBuffer({});
    const std::wstring folder = startFolder.native();
    OPENFILENAMEW chooser{};
    chooser.lStructSize = sizeof(chooser);
    chooser.hwndOwner = m_owner();
    chooser.lpstrFilter = kFirmwareFileFilter;
    chooser.nFilterIndex = 1;
    chooser.lpstrFile = file.data();
    chooser.nMaxFile = kPathBufferLength;
    // The structure only borrows its pointers, so folder and file must outlive the call; null
    // leaves the starting folder to the system.
    chooser.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    chooser.lpstrDefExt = L"bin";
    chooser.Flags =
        OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_ENABLESIZING;
    // False means cancelled as well as failed; callers get the same empty path for both.
    if (!GetOpenFileNameW(&chooser)) {
        return {};
    }
    return std::filesystem::path(file.data());
}

std::filesystem::path Win32UserPrompts::ChooseHistoryFile(const std::filesystem::path& suggested) {
    std::vector<wchar_t> file = PathBuffer(suggested.native());
    OPENFILENAMEW chooser{};
    chooser.lStructSize = sizeof(chooser);
    chooser.hwndOwner = m_owner();
    chooser.lpstrFilter = L"Text files (*.txt)\0*.txt\0";
    chooser.nFilterIndex = 1;
    chooser.lpstrFile = file.data();
    chooser.nMaxFile = kPathBufferLength;
    // Added when the user types a name without an extension: "history" comes back as
    // "history.txt".
    chooser.lpstrDefExt = L"txt";
    chooser.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                    OFN_ENABLESIZING;
    if (!GetSaveFileNameW(&chooser)) {
        return {};
    }
    return std::filesystem::path(file.data());
}

std::wstring ApplicationName() {
    std::vector<wchar_t> path(kPathBufferLength, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), kPathBufferLength);
    // The returned length excludes the terminating zero, so the string ends with the name; stem()
    // drops only the last extension, "tool.v2.exe" giving "tool.v2".
    return std::filesystem::path(std::wstring(path.data(), length)).stem().native();
}
