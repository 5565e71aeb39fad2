// The labels of the dialog's buttons, with the letter after '&' as the mnemonic, the same in
// both views: Alt and that letter presses the button wherever the focus is, the port field
// included, which therefore never receives the letter.
#pragma once

#include <array>
#include <string_view>

namespace control_label {
inline constexpr std::string_view kOpenFile = "&Open File";
inline constexpr std::string_view kStartUpdate = "&Start Update";
inline constexpr std::string_view kReadVersion = "&Read Version";
inline constexpr std::string_view kStop = "S&top";
inline constexpr std::string_view kHistoryClosed = "&History >>";
inline constexpr std::string_view kHistoryOpen = "&History <<";
inline constexpr std::string_view kExit = "E&xit";
inline constexpr std::string_view kCopyHistory = "&Copy";
inline constexpr std::string_view kSaveHistory = "S&ave...";
// The Qt view's button for the about box, with the access key of the system-menu entry that it
// stands in for, "&Info über Updater...".
inline constexpr std::string_view kInfo = "&Info...";

// Every label that is shown at once, the history unfolded; the history toggle shows one of its
// two.
inline constexpr std::array kShownTogether = {kOpenFile, kStartUpdate, kReadVersion,
                                              kStop,     kExit,        kHistoryClosed,
                                              kInfo,     kCopyHistory, kSaveHistory};
} // namespace control_label

// The mnemonic of a label, lower-cased; 0 when it has none.
constexpr char MnemonicOf(std::string_view label) {
    const std::size_t at = label.find('&');
    if (at == std::string_view::npos || at + 1 >= label.size()) {
        return 0;
    }
    const char letter = label[at + 1];
    return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter;
}
