// The native main dialog made in this process from its template and driven with window
// messages, as a user's clicks would drive it: against the virtual units that the test script
// maps as COM ports, with a fake user answering the message boxes and file choosers.
#include "res/resource.h"
#include "tests/support/pause_gate.h"
#include "tests/ui/fake_prompts.h"
#include "tests/ui/memory_settings.h"
#include "tests/windows/test_environment.h"
#include "ui/logic/control_labels.h"
#include "ui/win32/updater_dlg.h"
#include "ui/win32/wide_text.h"
#include "update/status_texts.h"

#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr std::string_view kStillActive = "Communication still active, please wait!";

std::wstring StatusOf(const UpdateEvent& event) {
    return WideOf(StatusText(event).value());
}

// Runs the thread's messages, as the program's message loop would, until done() or the time
// is up.
bool PumpUntil(HWND dialog, const std::function<bool()>& done,
               std::chrono::milliseconds timeout = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        MSG message{};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (!IsWindow(dialog) || !IsDialogMessageW(dialog, &message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        if (done()) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

std::wstring ItemText(HWND dialog, int id) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(GetDlgItem(dialog, id))) + 1,
                      L'\0');
    text.resize(GetDlgItemTextW(dialog, id, text.data(), static_cast<int>(text.size())));
    return text;
}

// A control's notification to the dialog, as the control sends it when the user works it.
void Notify(HWND dialog, int id, int code = BN_CLICKED) {
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, code),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// A drop of one file, as the shell hands it to the window: a DROPFILES header and a list of
// wide paths ended by an empty one. The window frees it with DragFinish.
HDROP DropOf(const std::filesystem::path& file) {
    const std::wstring path = std::filesystem::absolute(file).native();
    const std::size_t bytes = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
    const HGLOBAL memory = GlobalAlloc(GHND, bytes);
    auto* header = static_cast<DROPFILES*>(GlobalLock(memory));
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(header) + sizeof(DROPFILES), path.c_str(),
                path.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

// Every text in order, each after the one before it.
bool ContainsInOrder(const std::wstring& text, const std::vector<std::wstring>& parts) {
    std::size_t at = 0;
    for (const std::wstring& part : parts) {
        at = text.find(part, at);
        if (at == std::wstring::npos) {
            return false;
        }
        at += part.size();
    }
    return true;
}

class UpdaterDialogTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        INITCOMMONCONTROLSEX controls{};
        controls.dwSize = sizeof(controls);
        controls.dwICC = ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES;
        InitCommonControlsEx(&controls);
    }

    ~UpdaterDialogTest() override { gate.Open(); }

    void Create(CUpdaterDlg::PortLister listPorts = ListSerialPorts) {
        dialog = std::make_unique<CUpdaterDlg>(prompts, std::move(listPorts), settings);
        window = dialog->Create();
        ASSERT_NE(window, nullptr);
        // The session's pauses pass at once, except the first while the gate holds it.
        dialog->Logic().m_job.m_pause = [](std::chrono::milliseconds) {};
    }

    // The unit's port from the list, and the image through Open File.
    void ChoosePortAndImage(const std::string& port, const std::filesystem::path& image) {
        const HWND combo = GetDlgItem(window, IDC_PORT_COMBO);
        const auto index = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                        reinterpret_cast<LPARAM>(WideOf(port).c_str()));
        ASSERT_GE(index, 0) << port << " is not listed";
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        Notify(window, IDC_PORT_COMBO, CBN_SELCHANGE);
        EXPECT_EQ(ItemText(window, IDC_STATE_TEXT),
                  L"Port " + WideOf(port) + L" has been selected.");
        prompts->chosenFile = image;
        Notify(window, IDC_OPEN_FILE);
        EXPECT_EQ(ItemText(window, IDC_STATE_TEXT), L"Firmware is selected.");
        EXPECT_EQ(ItemText(window, IDC_FILE_TEXT), std::filesystem::path(image).make_preferred());
    }

    void HoldWorkerInFirstPause() {
        dialog->Logic().m_job.m_pause = [this](std::chrono::milliseconds) { gate.Pause(); };
    }

    bool PumpUntilIdle() {
        return PumpUntil(window, [this] { return !dialog->Logic().SessionActive(); });
    }

    bool Enabled(int id) const { return IsWindowEnabled(GetDlgItem(window, id)) != FALSE; }

    std::shared_ptr<FakePrompts> prompts = std::make_shared<FakePrompts>();
    std::shared_ptr<MemorySettings> settings = std::make_shared<MemorySettings>();
    PauseGate gate;
    std::unique_ptr<CUpdaterDlg> dialog;
    HWND window = nullptr;
};

// A whole session on the unit the script checks afterwards; a second start while it runs is
// refused through a message box and starts nothing.
TEST_F(UpdaterDialogTest, UpdatesTheUnitAndRefusesASecondStartMeanwhile) {
    const auto port = ValueFromEnvironment(kNormalUnitPortVariable);
    const auto image = ValueFromEnvironment(kImageVariable);
    if (!port || !image) {
        GTEST_SKIP() << "needs a unit and an image (" << kNormalUnitPortVariable << ", "
                     << kImageVariable << ")";
    }
    const int blocks = static_cast<int>(std::filesystem::file_size(*image) / 32);
    Create();
    ChoosePortAndImage(*port, *image);
    EXPECT_NE(ItemText(window, IDC_FILE_SUMMARY).find(std::to_wstring(blocks) + L" blocks"),
              std::wstring::npos);

    HoldWorkerInFirstPause();
    Notify(window, IDC_START_UPDATE);
    ASSERT_TRUE(gate.WaitUntilHeld());
    for (const int locked : {IDC_PORT_COMBO, IDC_OPEN_FILE, IDC_READ_VERSION}) {
        EXPECT_FALSE(Enabled(locked)) << locked;
    }
    EXPECT_TRUE(Enabled(IDOK));
    EXPECT_TRUE(Enabled(IDC_STOP));
    Notify(window, IDC_START_UPDATE);
    ASSERT_EQ(prompts->messages.size(), 1u);
    EXPECT_EQ(prompts->messages[0].text, kStillActive);
    EXPECT_EQ(prompts->messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(prompts->messages[0].buttons, MessageButtons::Ok);

    gate.Open();
    ASSERT_TRUE(PumpUntilIdle());
    ASSERT_TRUE(dialog->Logic().LastResult());
    EXPECT_EQ(dialog->Logic().LastResult()->outcome, UpdateOutcome::Complete);
    EXPECT_EQ(dialog->Logic().LastResult()->tally.blocksAcknowledged, blocks);
    EXPECT_EQ(ItemText(window, IDC_STATE_TEXT), StatusOf(update_event::UpdateCompleted{}));
    EXPECT_EQ(SendDlgItemMessageW(window, IDC_PROGRESS, PBM_GETPOS, 0, 0), 100);
    EXPECT_EQ(SendDlgItemMessageW(window, IDC_PROGRESS, PBM_GETSTATE, 0, 0), PBST_NORMAL);
    const std::wstring blocksDone = std::to_wstring(blocks);
    EXPECT_EQ(
        ItemText(window, IDC_PROGRESS_LINE).rfind(L"Block " + blocksDone + L" of " + blocksDone, 0),
        0u)
        << Utf8Of(ItemText(window, IDC_PROGRESS_LINE));
    const std::wstring history = ItemText(window, IDC_HISTORY);
    EXPECT_TRUE(ContainsInOrder(
        history, {L"starting communication...\r\n", StatusOf(update_event::FileOpening{}) + L"\r\n",
                  StatusOf(update_event::SessionOpening{}) + L"\r\n",
                  StatusOf(update_event::SessionOpened{}) + L"\r\n",
                  StatusOf(update_event::BlockAcknowledged{blocks, blocks, 100}) + L"\r\n",
                  StatusOf(update_event::TransferAccepted{}) + L"\r\n",
                  StatusOf(update_event::UpdateCompleted{})}))
        << Utf8Of(history);
    // Block progress is one line, rewritten in place: the first block's text is gone.
    EXPECT_EQ(history.find(L"Upload frame No. 1\r\n"), std::wstring::npos) << Utf8Of(history);
    EXPECT_EQ(prompts->messages.size(), 1u);
    for (const int unlocked : {IDC_PORT_COMBO, IDC_OPEN_FILE, IDC_READ_VERSION, IDC_START_UPDATE}) {
        EXPECT_TRUE(Enabled(unlocked)) << unlocked;
    }
    EXPECT_FALSE(Enabled(IDC_STOP));
}

// Stop, enabled only during a session, ends it after its current step; the window stays and
// says how the session ended.
TEST_F(UpdaterDialogTest, StopEndsTheSessionAfterItsCurrentStep) {
    const auto port = ValueFromEnvironment(kSpareUnitPortVariable);
    const auto image = ValueFromEnvironment(kImageVariable);
    if (!port || !image) {
        GTEST_SKIP() << "needs a unit and an image (" << kSpareUnitPortVariable << ", "
                     << kImageVariable << ")";
    }
    Create();
    ChoosePortAndImage(*port, *image);
    EXPECT_FALSE(Enabled(IDC_STOP));
    HoldWorkerInFirstPause();
    Notify(window, IDC_START_UPDATE);
    ASSERT_TRUE(gate.WaitUntilHeld());
    ASSERT_TRUE(Enabled(IDC_STOP));

    Notify(window, IDC_STOP);
    EXPECT_EQ(ItemText(window, IDC_STATE_TEXT), L"Stopping after the current step…");
    EXPECT_FALSE(Enabled(IDC_STOP));
    gate.Open();
    ASSERT_TRUE(PumpUntilIdle());
    ASSERT_TRUE(IsWindow(window));
    ASSERT_TRUE(dialog->Logic().LastResult());
    EXPECT_EQ(dialog->Logic().LastResult()->outcome, UpdateOutcome::Stopped);
    EXPECT_EQ(dialog->Logic().LastResult()->tally.blocksAcknowledged, 0);
    EXPECT_EQ(ItemText(window, IDC_STATE_TEXT).rfind(L"The update was stopped.", 0), 0u)
        << Utf8Of(ItemText(window, IDC_STATE_TEXT));
    EXPECT_FALSE(Enabled(IDC_STOP));
    EXPECT_TRUE(prompts->messages.empty());
}

// Closing asks first; No keeps the update going, Yes stops it after its current step and closes
// the window once the worker has ended and released the port.
TEST_F(UpdaterDialogTest, ClosingDuringAnUpdateStopsAfterTheCurrentStep) {
    const auto port = ValueFromEnvironment(kSpareUnitPortVariable);
    const auto image = ValueFromEnvironment(kImageVariable);
    if (!port || !image) {
        GTEST_SKIP() << "needs a unit and an image (" << kSpareUnitPortVariable << ", "
                     << kImageVariable << ")";
    }
    Create();
    ChoosePortAndImage(*port, *image);
    HoldWorkerInFirstPause();
    Notify(window, IDC_START_UPDATE);
    ASSERT_TRUE(gate.WaitUntilHeld());

    prompts->answer = MessageAnswer::No;
    SendMessageW(window, WM_CLOSE, 0, 0); // the close box
    ASSERT_TRUE(IsWindow(window));
    EXPECT_EQ(dialog->Logic().m_job.m_running.load(), 1);
    ASSERT_EQ(prompts->messages.size(), 1u);
    EXPECT_EQ(prompts->messages[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(prompts->messages[0].defaultAnswer, MessageAnswer::No);
    EXPECT_NE(prompts->messages[0].text.find("without firmware"), std::string::npos);

    prompts->answer = MessageAnswer::Yes;
    Notify(window, IDCANCEL); // Esc
    PumpUntil(
        window, [] { return false; }, 100ms);
    ASSERT_TRUE(IsWindow(window)) << "the dialog must wait for the worker";
    EXPECT_FALSE(Enabled(IDOK));

    gate.Open();
    ASSERT_TRUE(PumpUntil(window, [this] { return !IsWindow(window); }));
    EXPECT_EQ(dialog->Window(), nullptr);
    const CUpdateJob& record = dialog->Logic().m_job;
    EXPECT_EQ(record.m_running.load(), 0);
    EXPECT_FALSE(record.m_hThread.joinable());
    EXPECT_EQ(record.m_port.m_hPort, kInvalidPortHandle);
    // The step under way (the open-session request) ended; no block was sent.
    ASSERT_TRUE(dialog->Logic().LastResult());
    EXPECT_EQ(dialog->Logic().LastResult()->outcome, UpdateOutcome::Stopped);
    EXPECT_EQ(dialog->Logic().LastResult()->tally.blocksAcknowledged, 0);
    EXPECT_EQ(dialog->Logic().Progress().percent, 0);
    // The port is free for the next program.
    const std::wstring devicePath = WideOf(DevicePathForPort(*port));
    const HANDLE reopened = CreateFileW(devicePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(reopened, INVALID_HANDLE_VALUE);
    CloseHandle(reopened);
}

// No port can be listed; a typed port that cannot be opened, and an image dropped onto the
// window: the session ends at once with the reason in the state field and the history open.
TEST_F(UpdaterDialogTest, APortThatCannotBeOpenedShowsItsReason) {
    const auto image = ValueFromEnvironment(kImageVariable);
    if (!image) {
        GTEST_SKIP() << "needs an image (" << kImageVariable << ")";
    }
    Create([] { return std::vector<SerialPortEntry>{}; });
    const HWND combo = GetDlgItem(window, IDC_PORT_COMBO);
    ASSERT_GT(SendMessageW(combo, CB_GETCOUNT, 0, 0), 1);
    std::wstring firstLine(64, L'\0');
    firstLine.resize(
        SendMessageW(combo, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(firstLine.data())));
    EXPECT_EQ(firstLine, L"No serial port found");

    // Enter in the port list's edit field confirms the typed name and does not close.
    SetFocus(combo);
    SetWindowTextW(combo, L"COM42");
    Notify(window, IDOK);
    ASSERT_TRUE(IsWindow(window));
    EXPECT_EQ(ItemText(window, IDC_STATE_TEXT), L"Port COM42 has been selected.");

    SendMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(DropOf(*image)), 0);
    EXPECT_EQ(ItemText(window, IDC_STATE_TEXT), L"Firmware is selected.");
    EXPECT_TRUE(prompts->chooserFolders.empty());

    Notify(window, IDC_START_UPDATE);
    ASSERT_TRUE(PumpUntilIdle());
    ASSERT_TRUE(dialog->Logic().LastResult());
    EXPECT_EQ(dialog->Logic().LastResult()->outcome, UpdateOutcome::PortError);
    EXPECT_EQ(ItemText(window, IDC_STATE_TEXT),
              StatusOf(update_event::PortOpenFailed{}) + L"\nno port \\\\.\\COM42.");
    // Wine's progress bar keeps no state; Windows draws the error state red.
    if (!RunningUnderWine()) {
        EXPECT_EQ(SendDlgItemMessageW(window, IDC_PROGRESS, PBM_GETSTATE, 0, 0), PBST_ERROR);
    }
    EXPECT_EQ(IsDlgButtonChecked(window, IDC_HISTORY_TOGGLE), BST_CHECKED);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(window, IDC_HISTORY)));
    EXPECT_NE(ItemText(window, IDC_HISTORY).find(L"Open the port list"), std::wstring::npos);
    EXPECT_TRUE(prompts->messages.empty());
}

// What the about box showed while it was open, seen from a timer inside its modal loop.
// The template's buttons carry the same labels, mnemonics included, as the Qt view's; with no
// port the closed box says so.
TEST_F(UpdaterDialogTest, ButtonsCarryTheSharedLabelsWithTheirMnemonics) {
    Create([] { return std::vector<SerialPortEntry>{}; });
    for (const auto& [id, label] : {std::pair{IDC_OPEN_FILE, control_label::kOpenFile},
                                    {IDC_START_UPDATE, control_label::kStartUpdate},
                                    {IDC_READ_VERSION, control_label::kReadVersion},
                                    {IDC_STOP, control_label::kStop},
                                    {IDC_HISTORY_TOGGLE, control_label::kHistoryClosed},
                                    {IDOK, control_label::kExit}}) {
        EXPECT_EQ(ItemText(window, id), WideOf(label));
    }
    CheckDlgButton(window, IDC_HISTORY_TOGGLE, BST_CHECKED);
    Notify(window, IDC_HISTORY_TOGGLE);
    EXPECT_EQ(ItemText(window, IDC_HISTORY_TOGGLE), WideOf(control_label::kHistoryOpen));
    EXPECT_TRUE(ItemText(window, IDC_STATE_TEXT).starts_with(L"No serial port found\n"));
}

struct AboutBoxSeen {
    HWND owner = nullptr;
    std::wstring caption;
    std::vector<std::wstring> texts;
    bool ownerDisabled = false;
};
AboutBoxSeen g_aboutBoxSeen;

BOOL CALLBACK CollectText(HWND control, LPARAM) {
    std::wstring text(256, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), 256)));
    g_aboutBoxSeen.texts.push_back(text);
    return TRUE;
}

BOOL CALLBACK InspectAndCloseAboutBox(HWND candidate, LPARAM) {
    if (GetWindow(candidate, GW_OWNER) != g_aboutBoxSeen.owner) {
        return TRUE;
    }
    g_aboutBoxSeen.caption.resize(64);
    g_aboutBoxSeen.caption.resize(
        static_cast<std::size_t>(GetWindowTextW(candidate, g_aboutBoxSeen.caption.data(), 64)));
    EnumChildWindows(candidate, CollectText, 0);
    g_aboutBoxSeen.ownerDisabled = IsWindowEnabled(g_aboutBoxSeen.owner) == FALSE;
    PostMessageW(candidate, WM_COMMAND, IDOK, 0);
    return FALSE;
}

void CALLBACK OnAboutBoxTimer(HWND, UINT, UINT_PTR timer, DWORD) {
    EnumThreadWindows(GetCurrentThreadId(), InspectAndCloseAboutBox, 0);
    if (!g_aboutBoxSeen.caption.empty()) {
        KillTimer(nullptr, timer);
    }
}

// The system menu ends with the about box's entry; its command opens the box modally over the
// disabled dialog, and OK closes it.
TEST_F(UpdaterDialogTest, TheSystemMenuOpensTheAboutBox) {
    Create([] { return std::vector<SerialPortEntry>{}; });
    const HMENU menu = GetSystemMenu(window, FALSE);
    ASSERT_NE(menu, nullptr);
    const int count = GetMenuItemCount(menu);
    ASSERT_GE(count, 2);
    EXPECT_EQ(GetMenuItemID(menu, count - 1), static_cast<UINT>(IDM_ABOUTBOX));
    EXPECT_TRUE(GetMenuState(menu, count - 2, MF_BYPOSITION) & MF_SEPARATOR);
    std::wstring entry(64, L'\0');
    entry.resize(static_cast<std::size_t>(
        GetMenuStringW(menu, IDM_ABOUTBOX, entry.data(), 64, MF_BYCOMMAND)));
    EXPECT_EQ(entry, L"&Info \u00FCber Updater...");

    g_aboutBoxSeen = {};
    g_aboutBoxSeen.owner = window;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, OnAboutBoxTimer);
    ASSERT_NE(timer, 0u);
    SendMessageW(window, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    KillTimer(nullptr, timer);
    EXPECT_EQ(g_aboutBoxSeen.caption, L"Info \u00FCber Updater");
    EXPECT_TRUE(g_aboutBoxSeen.ownerDisabled);
    EXPECT_TRUE(ContainsInOrder(
        [] {
            std::wstring all;
            for (const std::wstring& text : g_aboutBoxSeen.texts) {
                all += text + L"|";
            }
            return all;
        }(),
        {L"VELTOR Updater, Version 1.0|", L"OK|", L"Sample Maker\n"}));
    EXPECT_TRUE(IsWindowEnabled(window));
    EXPECT_TRUE(IsWindow(window));
}

} // namespace
