// Runs the native dialog through a real update for the documentation's picture: it chooses the
// port and the image given on the command line, unfolds the history and starts the update. Once
// the unit has taken the given share of the image it writes the window's place on the screen
// ("left top width height") into the given file, for a screenshot taken while blocks flow; the
// window closes when the session has ended. The user's remembered choices are left alone.
//
//   veltor-screenshot-session.exe PORT IMAGE PLACE-FILE [PERCENT]
#include "base/windows_api.h"
#include "res/resource.h"
#include "ui/logic/settings_store.h"
#include "ui/logic/user_prompts.h"
#include "ui/win32/updater_dlg.h"

#include <commctrl.h>
#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kDefaultPercent = 40;

// Chooses the image for Open File and answers every question as OK.
class SessionPrompts final : public IUserPrompts {
  public:
    explicit SessionPrompts(std::filesystem::path image) : m_image(std::move(image)) {}
    MessageAnswer ShowMessage(MessageIcon, const std::string&, MessageButtons,
                              std::optional<MessageAnswer>) override {
        return MessageAnswer::Ok;
    }
    std::filesystem::path ChooseFirmwareFile(const std::filesystem::path&) override {
        return m_image;
    }
    std::filesystem::path ChooseHistoryFile(const std::filesystem::path&) override { return {}; }

  private:
    std::filesystem::path m_image;
};

// Remembers nothing, so that the picture's choices do not become the user's.
class ForgetfulSettings final : public ISettingsStore {
  public:
    std::optional<std::string> Read(std::string_view) const override { return std::nullopt; }
    void Write(std::string_view, const std::string&) override {}
};

void Command(HWND dialog, int id, int code = BN_CLICKED) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, code),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

std::vector<std::wstring> Arguments() {
    int count = 0;
    wchar_t** given = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> arguments(given, given + count);
    LocalFree(given);
    return arguments;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const std::vector<std::wstring> arguments = Arguments();
    if (arguments.size() < 4) {
        return 2;
    }
    const int percent = arguments.size() > 4 ? std::stoi(arguments[4]) : kDefaultPercent;
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES;
    InitCommonControlsEx(&controls);

    CUpdaterDlg dialog(std::make_shared<SessionPrompts>(arguments[2]), ListSerialPorts,
                       std::make_shared<ForgetfulSettings>());
    const HWND window = dialog.Create();
    if (window == nullptr) {
        return 1;
    }
    SetWindowTextW(GetDlgItem(window, IDC_PORT_COMBO), arguments[1].c_str());
    Command(window, IDC_PORT_COMBO, CBN_KILLFOCUS);
    Command(window, IDC_OPEN_FILE);
    CheckDlgButton(window, IDC_HISTORY_TOGGLE, BST_CHECKED);
    Command(window, IDC_HISTORY_TOGGLE);
    Command(window, IDC_START_UPDATE);
    SetForegroundWindow(window);

    bool placeWritten = false;
    while (IsWindow(window)) {
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (!IsDialogMessageW(window, &message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        const int reached = dialog.Logic().Progress().percent;
        if (!placeWritten && reached >= percent && dialog.Logic().SessionActive()) {
            RECT frame{};
            GetWindowRect(window, &frame);
            std::ofstream(std::filesystem::path(arguments[3]))
                << frame.left << ' ' << frame.top << ' ' << frame.right - frame.left << ' '
                << frame.bottom - frame.top << '\n';
            placeWritten = true;
        }
        if (!dialog.Logic().SessionActive()) {
            DestroyWindow(window);
            break;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return placeWritten ? 0 : 1;
}
