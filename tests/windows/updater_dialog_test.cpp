// The native main dialog made in this process from its template and driven with window
// messages, as a user's clicks would drive it: against the virtual units that the test script
// maps as COM ports, with a fake user answering the message boxes and file choosers.
#include "res/resource.h"
#include "tests/support/pause_gate.h"
#include "tests/ui/fake_prompts.h"
#include "tests/ui/memory_settings.h"
#include "tests/windows/test_environment.h"
#include "ui/logic/control_labels.h"
#include "ui/logic/history_log.h"
#include "ui/logic/outcome_colours.h"
#include "ui/win32/updater_dlg.h"
#include "ui/win32/wide_text.h"
#include "ui/win32/window_placement.h"
#include "update/image_digest.h"
#include "update/status_texts.h"

#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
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

// The colour the progress bar draws at a quarter of its width, in its middle row: inside the filled
// part whenever a quarter or more is done.
COLORREF BarColour(HWND dialog) {
    const HWND bar = GetDlgItem(dialog, IDC_PROGRESS);
    RECT client{};
    GetClientRect(bar, &client);
    const HDC screen = GetDC(bar);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    SendMessageW(bar, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
    const COLORREF colour = GetPixel(memory, client.right / 4, client.bottom / 2);
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(bar, screen);
    return colour;
}

std::string Described(COLORREF colour) {
    return "RGB(" + std::to_string(GetRValue(colour)) + ", " + std::to_string(GetGValue(colour)) +
           ", " + std::to_string(GetBValue(colour)) + ")";
}

std::string Described(RgbColour colour) {
    return "RGB(" + std::to_string(colour.red) + ", " + std::to_string(colour.green) + ", " +
           std::to_string(colour.blue) + ")";
}

HWND g_toolTipFound = nullptr;

BOOL CALLBACK FindToolTip(HWND candidate, LPARAM owner) {
    wchar_t className[32] = {};
    GetClassNameW(candidate, className, static_cast<int>(std::size(className)));
    if (std::wstring(className) == TOOLTIPS_CLASSW &&
        GetWindow(candidate, GW_OWNER) == reinterpret_cast<HWND>(owner)) {
        g_toolTipFound = candidate;
        return FALSE;
    }
    return TRUE;
}

// The text the dialog's tooltip shows over the control.
std::wstring ToolTipText(HWND dialog, int id) {
    g_toolTipFound = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindToolTip, reinterpret_cast<LPARAM>(dialog));
    if (g_toolTipFound == nullptr) {
        return {};
    }
    std::wstring text(1024, L'\0');
    TOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = dialog;
    tool.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(dialog, id));
    tool.lpszText = text.data();
    SendMessageW(g_toolTipFound, TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(&tool));
    text.resize(std::wcslen(text.c_str()));
    return text;
}

HWND g_labelFound = nullptr;

BOOL CALLBACK FindLabel(HWND candidate, LPARAM text) {
    std::wstring shown(128, L'\0');
    shown.resize(static_cast<std::size_t>(GetWindowTextW(candidate, shown.data(), 128)));
    if (shown == reinterpret_cast<const wchar_t*>(text)) {
        g_labelFound = candidate;
        return FALSE;
    }
    return TRUE;
}

// The width the label's single line of text takes in its font.
int TextWidthIn(HWND control) {
    std::wstring text(128, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), 128)));
    const HDC dc = GetDC(control);
    const HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return extent.cx;
}

// How many pixels of the port list's line, drawn by the dialog into a bitmap, differ from the
// background to the right of the entry's own text.
int DrawnPortLineInk(HWND dialog, int index) {
    const HWND combo = GetDlgItem(dialog, IDC_PORT_COMBO);
    const RECT line{0, 0, 400, static_cast<LONG>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0))};
    const HDC screen = GetDC(combo);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, line.right, line.bottom);
    const HGDIOBJ previousBitmap = SelectObject(memory, bitmap);
    const HGDIOBJ previousFont =
        SelectObject(memory, reinterpret_cast<HFONT>(SendMessageW(combo, WM_GETFONT, 0, 0)));
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_COMBOBOX;
    item.CtlID = IDC_PORT_COMBO;
    item.itemID = static_cast<UINT>(index);
    item.itemAction = ODA_DRAWENTIRE;
    item.hwndItem = combo;
    item.hDC = memory;
    item.rcItem = line;
    SendMessageW(dialog, WM_DRAWITEM, IDC_PORT_COMBO, reinterpret_cast<LPARAM>(&item));
    std::wstring entry(64, L'\0');
    entry.resize(static_cast<std::size_t>(
        SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(entry.data()))));
    SIZE entryExtent{};
    GetTextExtentPoint32W(memory, entry.c_str(), static_cast<int>(entry.size()), &entryExtent);
    const int from = entryExtent.cx + 2 * GetSystemMetrics(SM_CXEDGE);
    const COLORREF background = GetSysColor(COLOR_WINDOW);
    int ink = 0;
    for (int x = from; x < line.right; ++x) {
        for (int y = 0; y < line.bottom; ++y) {
            ink += GetPixel(memory, x, y) != background ? 1 : 0;
        }
    }
    SelectObject(memory, previousFont);
    SelectObject(memory, previousBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(combo, screen);
    return ink;
}

// The text's extent as the control lays it out in its font, in its client's width.
RECT DrawnExtent(HWND control, const std::wstring& text, UINT format) {
    RECT room{};
    GetClientRect(control, &room);
    RECT needed{0, 0, room.right, 0};
    const HDC dc = GetDC(control);
    const HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed, format | DT_CALCRECT);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return needed;
}

// The family of the font file the control's text is drawn with, after the system's substitutions
// ("MS Shell Dlg" is a name for another face); empty for a font that is not an outline font.
std::wstring FaceOf(HWND control) {
    const HDC dc = GetDC(control);
    const HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    std::wstring family;
    if (const UINT size = GetOutlineTextMetricsW(dc, 0, nullptr); size > 0) {
        std::vector<std::byte> buffer(size);
        auto* metrics = reinterpret_cast<OUTLINETEXTMETRICW*>(buffer.data());
        if (GetOutlineTextMetricsW(dc, size, metrics) != 0) {
            family = reinterpret_cast<const wchar_t*>(
                buffer.data() + reinterpret_cast<std::uintptr_t>(metrics->otmpFamilyName));
        }
    }
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return family;
}

int CellHeightOf(HWND control) {
    const HDC dc = GetDC(control);
    const HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return metrics.tmHeight;
}

// Every child's rectangle in the dialog's client coordinates, in the order of the children.
std::vector<RECT> ControlRects(HWND dialog) {
    std::vector<RECT> rects;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        RECT rect{};
        GetWindowRect(child, &rect);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
        rects.push_back(rect);
    }
    return rects;
}

bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

std::string Described(const RECT& rect) {
    return "(" + std::to_string(rect.left) + ", " + std::to_string(rect.top) + ")-(" +
           std::to_string(rect.right) + ", " + std::to_string(rect.bottom) + ")";
}

// The centre of the one rectangle is within a pixel of the other's.
bool CentredOver(const RECT& inner, const RECT& outer) {
    return std::abs((inner.left + inner.right) - (outer.left + outer.right)) <= 2 &&
           std::abs((inner.top + inner.bottom) - (outer.top + outer.bottom)) <= 2;
}

std::string FileContent(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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

// What is wrong with the state field, if anything: its text laid out in its font must lie inside
// it, the field inside the window and above the Exit row, its font a readable one (the smallest
// the dialog shrinks to, or the dialog's own when that is smaller already).
std::string StateFieldFault(HWND window) {
    const HWND field = GetDlgItem(window, IDC_STATE_TEXT);
    const std::wstring text = ItemText(window, IDC_STATE_TEXT);
    RECT room{};
    GetClientRect(field, &room);
    const RECT needed = DrawnExtent(field, text, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    if (needed.bottom > room.bottom || needed.right - needed.left > room.right) {
        return "the text needs " + Described(needed) + ", the field has " + Described(room);
    }
    RECT client{};
    GetClientRect(window, &client);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    RECT place{};
    GetWindowRect(field, &place);
    RECT exit{};
    GetWindowRect(GetDlgItem(window, IDOK), &exit);
    if (!Inside(place, client) || place.bottom > exit.top || !Inside(exit, client)) {
        return "the field " + Described(place) + ", Exit " + Described(exit) + " in " +
               Described(client);
    }
    const HDC screen = GetDC(nullptr);
    const int readable = MulDiv(11, GetDeviceCaps(screen, LOGPIXELSY), 96);
    ReleaseDC(nullptr, screen);
    const int cell = CellHeightOf(field);
    if (cell < std::min(readable, CellHeightOf(window))) {
        return "a font of " + std::to_string(cell) + " pixels";
    }
    return {};
}

// Records the state field's text whenever a message box opens, then answers as the fake user.
class StateSeenByPrompts final : public IUserPrompts {
  public:
    explicit StateSeenByPrompts(std::shared_ptr<FakePrompts> user) : m_user(std::move(user)) {}

    MessageAnswer ShowMessage(MessageIcon icon, const std::string& text, MessageButtons buttons,
                              std::optional<MessageAnswer> defaultAnswer) override {
        stateTexts.push_back(ItemText(window, IDC_STATE_TEXT));
        return m_user->ShowMessage(icon, text, buttons, defaultAnswer);
    }
    std::filesystem::path ChooseFirmwareFile(const std::filesystem::path& startFolder) override {
        return m_user->ChooseFirmwareFile(startFolder);
    }
    std::filesystem::path ChooseHistoryFile(const std::filesystem::path& suggested) override {
        return m_user->ChooseHistoryFile(suggested);
    }

    HWND window = nullptr;
    std::vector<std::wstring> stateTexts;

  private:
    std::shared_ptr<FakePrompts> m_user;
};

// A Windows text file: every line ends in CR LF.
void ExpectCrLfOnly(const std::string& text) {
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
        ASSERT_TRUE(at > 0 && text[at - 1] == '\r') << "a bare LF at " << at << ": " << text;
    }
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

    void Create(CUpdaterDlg::PortLister listPorts = ListSerialPorts,
                std::shared_ptr<IUserPrompts> user = nullptr) {
        dialog = std::make_unique<CUpdaterDlg>(user ? std::move(user) : prompts,
                                               std::move(listPorts), settings);
        window = dialog->Create();
        ASSERT_NE(window, nullptr);
        // The session's pauses pass at once, except the first while the gate holds it.
        dialog->Logic().m_job.m_pause = [](std::chrono::milliseconds) {};
    }

    // The unit's port from the list.
    void ChoosePort(const std::string& port) {
        const HWND combo = GetDlgItem(window, IDC_PORT_COMBO);
        const auto index = SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                        reinterpret_cast<LPARAM>(WideOf(port).c_str()));
        ASSERT_GE(index, 0) << port << " is not listed";
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        Notify(window, IDC_PORT_COMBO, CBN_SELCHANGE);
        EXPECT_EQ(ItemText(window, IDC_STATE_TEXT),
                  L"Port " + WideOf(port) + L" has been selected.");
    }

    // The unit's port from the list, and the image through Open File.
    void ChoosePortAndImage(const std::string& port, const std::filesystem::path& image) {
        ChoosePort(port);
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
    // The summary may be cut at the field's end; its tooltip holds it whole, digest included.
    const std::string bytes = FileContent(*image);
    const std::wstring digest =
        WideOf(Sha256Hex(std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
    const std::wstring summary = ItemText(window, IDC_FILE_SUMMARY);
    EXPECT_TRUE(ToolTipText(window, IDC_FILE_SUMMARY)
                    .starts_with(summary.substr(0, summary.find(L'\u2026'))))
        << Utf8Of(summary);
    EXPECT_NE(ToolTipText(window, IDC_FILE_SUMMARY).find(L"SHA-256 " + digest), std::wstring::npos)
        << Utf8Of(ToolTipText(window, IDC_FILE_SUMMARY));
    EXPECT_EQ(ToolTipText(window, IDC_FILE_TEXT), ItemText(window, IDC_FILE_TEXT));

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
    EXPECT_EQ(ItemText(window, IDC_STATE_TEXT), StatusOf(update_event::UpdateCompleted{}));
    EXPECT_EQ(SendDlgItemMessageW(window, IDC_PROGRESS, PBM_GETPOS, 0, 0), 100);
    EXPECT_EQ(SendDlgItemMessageW(window, IDC_PROGRESS, PBM_GETSTATE, 0, 0), PBST_NORMAL);
    EXPECT_EQ(Described(BarColour(window)), Described(kSucceededColours.bar));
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
    const std::filesystem::path log = HistoryLogFile();
    ASSERT_FALSE(log.empty());
    std::error_code error;
    const auto logSizeBefore =
        std::filesystem::exists(log, error) ? std::filesystem::file_size(log) : 0;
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
    EXPECT_EQ(SendDlgItemMessageW(window, IDC_PROGRESS, PBM_GETPOS, 0, 0), 0);
    EXPECT_EQ(ItemText(window, IDC_STATE_TEXT).rfind(L"The update was stopped.", 0), 0u)
        << Utf8Of(ItemText(window, IDC_STATE_TEXT));
    EXPECT_FALSE(Enabled(IDC_STOP));
    EXPECT_TRUE(prompts->messages.empty());

    // The session's lines are kept in the history log under a header naming port and image, as
    // a Windows text file like the one Save... writes.
    const std::string kept = FileContent(log).substr(logSizeBefore);
    EXPECT_TRUE(ContainsInOrder(WideOf(kept), {L"=== ", L"  port " + WideOf(*port), L"  image ",
                                               L"  SHA-256 ", L"The update was stopped."}))
        << kept;
    ExpectCrLfOnly(kept);

    // Save... writes the history as a Windows text file: every line ends in CR LF.
    prompts->historyFile = std::filesystem::temp_directory_path() / "veltor-saved-history.txt";
    Notify(window, IDC_HISTORY_SAVE);
    const std::string saved = FileContent(prompts->historyFile);
    std::filesystem::remove(prompts->historyFile, error);
    ASSERT_NE(saved.find("The update was stopped.\r\n"), std::string::npos) << saved;
    ExpectCrLfOnly(saved);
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
    EXPECT_TRUE(dialog->Logic().StateText().starts_with("The update was stopped."))
        << dialog->Logic().StateText();
    EXPECT_EQ(dialog->Logic().Progress().look, ProgressLook::Failed);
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

// A session that failed halfway: the bar stays as far as it got, drawn red, and the state field
// shows the outcome whole in its bold face, the advice under it included.
TEST_F(UpdaterDialogTest, AFailedSessionIsDrawnRedAndItsOutcomeWhole) {
    Create([] { return std::vector<SerialPortEntry>{}; });
    UpdaterLogic& logic = dialog->Logic();
    logic.PostUpdateEvent(update_event::SessionOpened{});
    logic.PostUpdateEvent(
        update_event::BlockAcknowledged{.block = 10, .blocks = 20, .percent = 50});
    logic.PostUpdateEvent(update_event::TransferExitRefused{});
    UpdateResult result;
    result.outcome = UpdateOutcome::Failed;
    result.sessionOpened = true;
    logic.PostUpdateEvent(update_event::SessionEnded{result});
    ASSERT_TRUE(
        PumpUntil(window, [&logic] { return logic.Progress().look == ProgressLook::Failed; }));
    EXPECT_EQ(SendDlgItemMessageW(window, IDC_PROGRESS, PBM_GETPOS, 0, 0), 50);
    EXPECT_EQ(Described(BarColour(window)), Described(kFailedColours.bar));

    const HWND state = GetDlgItem(window, IDC_STATE_TEXT);
    const auto font = reinterpret_cast<HFONT>(SendMessageW(state, WM_GETFONT, 0, 0));
    LOGFONTW face{};
    GetObjectW(font, sizeof(face), &face);
    EXPECT_EQ(face.lfWeight, FW_BOLD);
    const std::wstring text = ItemText(window, IDC_STATE_TEXT);
    EXPECT_NE(text.find(L"without firmware"), std::wstring::npos) << Utf8Of(text);
    EXPECT_EQ(StateFieldFault(window), "");
}

// The texts that need most lines, each shown whole at the screen's resolution (the script runs
// this at 200 % too) in the face a Windows user has: a block the unit refused, its reason and
// the advice under the outcome, and a version read.
TEST_F(UpdaterDialogTest, LongStateTextsShowWholeInAReadableFont) {
    const NegativeAnswer refusal{.service = 0x36, .reason = 0x72};
    UpdateResult refused;
    refused.outcome = UpdateOutcome::Failed;
    refused.sessionOpened = true;
    refused.refusal = refusal;
    refused.tally.blocksAcknowledged = 99;
    const std::vector<UpdateEvent> refusedBlock = {
        update_event::SessionOpened{},
        update_event::BlockAcknowledged{.block = 99, .blocks = 2048, .percent = 4},
        update_event::BlockRefused{.answerCode = 0x7F, .percent = 4},
        update_event::UnitRefused{refusal}, update_event::SessionEnded{refused}};
    Create([] { return std::vector<SerialPortEntry>{}; });
    UpdaterLogic& logic = dialog->Logic();
    RECT exitBefore{};
    GetWindowRect(GetDlgItem(window, IDOK), &exitBefore);
    for (const UpdateEvent& event : refusedBlock) {
        logic.PostUpdateEvent(event);
    }
    ASSERT_TRUE(
        PumpUntil(window, [&logic] { return logic.Progress().look == ProgressLook::Failed; }));
    const std::wstring text = ItemText(window, IDC_STATE_TEXT);
    EXPECT_TRUE(ContainsInOrder(text, {WideOf(DescribeNegativeAnswer(refusal)), L"again."}))
        << Utf8Of(text);
    EXPECT_EQ(StateFieldFault(window), "") << Utf8Of(text);
    EXPECT_EQ(FaceOf(GetDlgItem(window, IDC_STATE_TEXT)), L"Tahoma");

    // The next short text takes the field, its font and the rows below back to where they were.
    SetFocus(GetDlgItem(window, IDC_PORT_COMBO));
    SetWindowTextW(GetDlgItem(window, IDC_PORT_COMBO), L"COM42");
    Notify(window, IDOK);
    EXPECT_EQ(ItemText(window, IDC_STATE_TEXT), L"Port COM42 has been selected.");
    EXPECT_EQ(StateFieldFault(window), "");
    RECT exitAfter{};
    GetWindowRect(GetDlgItem(window, IDOK), &exitAfter);
    EXPECT_EQ(exitAfter.top, exitBefore.top);
}

// A version read shows its result in the state field, whole, before its message box opens.
TEST_F(UpdaterDialogTest, AVersionReadIsShownWholeBeforeItsBoxOpens) {
    const auto port = ValueFromEnvironment(kSpareUnitPortVariable);
    if (!port) {
        GTEST_SKIP() << "needs a unit (" << kSpareUnitPortVariable << ")";
    }
    auto seen = std::make_shared<StateSeenByPrompts>(prompts);
    Create(ListSerialPorts, seen);
    seen->window = window;
    ChoosePort(*port);
    Notify(window, IDC_READ_VERSION);
    ASSERT_TRUE(PumpUntil(window, [this] { return !prompts->messages.empty(); }));
    ASSERT_EQ(prompts->messages.size(), 1u);
    const std::string& boxText = prompts->messages[0].text;
    EXPECT_NE(boxText.find("OS:"), std::string::npos) << boxText;
    ASSERT_EQ(seen->stateTexts.size(), 1u);
    EXPECT_EQ(Utf8Of(seen->stateTexts[0]), boxText);
    EXPECT_EQ(StateFieldFault(window), "");
}

// Without a port the version read is refused at once; the box opens over the reason too.
TEST_F(UpdaterDialogTest, TheVersionBoxOpensOverTheStateTextItShows) {
    auto seen = std::make_shared<StateSeenByPrompts>(prompts);
    Create([] { return std::vector<SerialPortEntry>{}; }, seen);
    seen->window = window;
    Notify(window, IDC_READ_VERSION);
    ASSERT_EQ(prompts->messages.size(), 1u);
    ASSERT_EQ(seen->stateTexts.size(), 1u);
    // The box has the reason as a paragraph of its own; the field has it on the next line.
    const std::string& box = prompts->messages[0].text;
    const std::string reason = box.substr(box.rfind("\n\n") + 2);
    const std::string state = Utf8Of(seen->stateTexts[0]);
    EXPECT_TRUE(state.starts_with("Cannot read version info!\n")) << state;
    EXPECT_NE(state.find(reason), std::string::npos) << state << "\n--- box:\n" << box;
}

// The image summary takes two lines of its field; its end, the digest's, gives way first, and
// the tooltip holds it whole.
TEST_F(UpdaterDialogTest, TheImageSummaryTakesTwoLines) {
    const std::filesystem::path image =
        std::filesystem::temp_directory_path() / "veltor-summary-image.bin";
    {
        std::ofstream out(image, std::ios::binary | std::ios::trunc);
        out << std::string(100 * 32 + 7, 'Z');
    }
    Create([] { return std::vector<SerialPortEntry>{}; });
    prompts->chosenFile = image;
    Notify(window, IDC_OPEN_FILE);
    std::error_code error;
    std::filesystem::remove(image, error);
    const std::wstring whole = ToolTipText(window, IDC_FILE_SUMMARY);
    const std::wstring shown = ItemText(window, IDC_FILE_SUMMARY);
    ASSERT_NE(whole.find(L"SHA-256 "), std::wstring::npos) << Utf8Of(whole);
    ASSERT_FALSE(shown.empty());
    if (shown != whole) {
        ASSERT_EQ(shown.back(), L'\u2026') << Utf8Of(shown);
        EXPECT_TRUE(whole.starts_with(shown.substr(0, shown.size() - 1))) << Utf8Of(shown);
    }
    // Everything up to the digest stays in sight.
    EXPECT_TRUE(shown.starts_with(whole.substr(0, whole.find(L"SHA-256 ") + 8))) << Utf8Of(shown);
    const HWND field = GetDlgItem(window, IDC_FILE_SUMMARY);
    RECT room{};
    GetClientRect(field, &room);
    const RECT needed = DrawnExtent(field, shown, DT_WORDBREAK | DT_NOPREFIX);
    const RECT oneLine = DrawnExtent(field, L"x", DT_WORDBREAK | DT_NOPREFIX);
    EXPECT_EQ(needed.bottom, 2 * oneLine.bottom) << Utf8Of(shown);
    EXPECT_LE(needed.right, room.right);
    EXPECT_LE(needed.bottom, room.bottom);
}

// The window can be maximised; its layout then keeps its size and proportions in the middle of
// the window, and restored the window is as before.
TEST_F(UpdaterDialogTest, MaximisedTheLayoutKeepsItsProportions) {
    Create([] { return std::vector<SerialPortEntry>{}; });
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    EXPECT_TRUE(style & WS_MAXIMIZEBOX);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    RECT frameBefore{};
    GetWindowRect(window, &frameBefore);
    RECT clientBefore{};
    GetClientRect(window, &clientBefore);
    const std::vector<RECT> before = ControlRects(window);

    ShowWindow(window, SW_MAXIMIZE);
    ASSERT_TRUE(IsZoomed(window));
    RECT client{};
    GetClientRect(window, &client);
    const std::vector<RECT> maximised = ControlRects(window);
    ASSERT_EQ(maximised.size(), before.size());
    const LONG dx = maximised[0].left - before[0].left;
    const LONG dy = maximised[0].top - before[0].top;
    for (std::size_t index = 0; index < before.size(); ++index) {
        EXPECT_EQ(maximised[index].left - before[index].left, dx) << index;
        EXPECT_EQ(maximised[index].top - before[index].top, dy) << index;
        EXPECT_EQ(maximised[index].right - maximised[index].left,
                  before[index].right - before[index].left)
            << index;
    }
    // Centred: as much room left of the layout as right of it, above as below.
    EXPECT_GT(client.right, clientBefore.right);
    EXPECT_NEAR(dx, (client.right - clientBefore.right) / 2, 1);
    EXPECT_NEAR(dy, (client.bottom - clientBefore.bottom) / 2, 1);

    ShowWindow(window, SW_RESTORE);
    RECT frameAfter{};
    GetWindowRect(window, &frameAfter);
    EXPECT_EQ(Described(frameAfter), Described(frameBefore));
    const std::vector<RECT> restored = ControlRects(window);
    for (std::size_t index = 0; index < before.size(); ++index) {
        EXPECT_EQ(Described(restored[index]), Described(before[index])) << index;
    }
}

// Each entry of the list is a port's bare name, from which the device path is formed; the
// adapter's description is drawn beside the name in the dropped-down list only.
TEST_F(UpdaterDialogTest, PortEntriesAreBareNamesWithTheDescriptionDrawnBeside) {
    Create([] {
        return std::vector<SerialPortEntry>{{"COM3", "USB Serial Port (FTDI)"}, {"COM10", ""}};
    });
    const HWND combo = GetDlgItem(window, IDC_PORT_COMBO);
    ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2);
    std::vector<std::wstring> listed;
    for (int index = 0; index < 2; ++index) {
        std::wstring line(64, L'\0');
        line.resize(static_cast<std::size_t>(
            SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(line.data()))));
        listed.push_back(line);
    }
    EXPECT_EQ(listed, (std::vector<std::wstring>{L"COM3", L"COM10"}));
    // Drawn, each line has its name at the left; only COM3's has more to the right of it.
    EXPECT_GT(DrawnPortLineInk(window, 0), 0) << "no description drawn beside COM3";
    EXPECT_EQ(DrawnPortLineInk(window, 1), 0) << "something drawn beside COM10";

    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    Notify(window, IDC_PORT_COMBO, CBN_SELCHANGE);
    EXPECT_EQ(dialog->Logic().PortName(), "COM3");
    EXPECT_EQ(dialog->Logic().ChosenPortPath(), "\\\\.\\COM3");
    EXPECT_EQ(ItemText(window, IDC_STATE_TEXT), L"Port COM3 has been selected.");
    EXPECT_EQ(ItemText(window, IDC_PORT_COMBO), L"COM3");
    // The field's text confirmed as typed is the same entry.
    SetFocus(combo);
    SetWindowTextW(combo, L"COM10");
    Notify(window, IDOK);
    EXPECT_EQ(dialog->Logic().ChosenPortPath(), "\\\\.\\COM10");
}

// A fast unit floods the window with events: it still answers a close request at once, and shows
// the end as soon as the unit has given its verdict. The history is open, as at a desk.
TEST_F(UpdaterDialogTest, AFloodOfEventsLeavesTheWindowAnswering) {
    const auto port = ValueFromEnvironment(kSpareUnitPortVariable);
    if (!port) {
        GTEST_SKIP() << "needs a unit (" << kSpareUnitPortVariable << ")";
    }
    // About 640 KiB: a unit that is not paced takes it in a few seconds under Wine.
    constexpr int kBlocks = 20000;
    const std::filesystem::path image =
        std::filesystem::temp_directory_path() / "veltor-flood-image.bin";
    {
        std::ofstream out(image, std::ios::binary | std::ios::trunc);
        for (int at = 0; at < kBlocks * 32; ++at) {
            out.put(static_cast<char>(at * 7));
        }
    }
    Create();
    ChoosePortAndImage(*port, image);
    CheckDlgButton(window, IDC_HISTORY_TOGGLE, BST_CHECKED);
    Notify(window, IDC_HISTORY_TOGGLE);
    prompts->answer = MessageAnswer::No;
    Notify(window, IDC_START_UPDATE);
    ASSERT_EQ(dialog->Logic().m_job.m_running.load(), 1);

    // The unit's verdict is in when the worker has cleared the running mark, its last step.
    std::optional<std::chrono::steady_clock::time_point> verdictAt;
    std::jthread watcher([&](const std::stop_token& stop) {
        while (!stop.stop_requested() && dialog->Logic().m_job.m_running.load() != 0) {
            std::this_thread::sleep_for(1ms);
        }
        verdictAt = std::chrono::steady_clock::now();
    });
    // The user asks to close while the blocks flow, as a key press comes in whatever the window
    // is busy with.
    std::optional<std::chrono::steady_clock::time_point> closeAsked;
    std::jthread closer([&] {
        std::this_thread::sleep_for(300ms);
        closeAsked = std::chrono::steady_clock::now();
        PostMessageW(window, WM_CLOSE, 0, 0);
    });
    EXPECT_TRUE(PumpUntil(
        window, [this] { return !prompts->messages.empty(); }, 10s));
    const auto closeAnswered = std::chrono::steady_clock::now();
    closer.join();
    ASSERT_TRUE(closeAsked);
    EXPECT_LT(closeAnswered - *closeAsked, 100ms);
    ASSERT_EQ(prompts->messages.size(), 1u);
    EXPECT_EQ(prompts->messages[0].buttons, MessageButtons::YesNo)
        << "the unit took the whole image before the close: " << prompts->messages[0].text;

    const std::wstring complete = StatusOf(update_event::UpdateCompleted{});
    std::optional<std::chrono::steady_clock::time_point> endShownAt;
    const bool ended = PumpUntil(
        window,
        [&] {
            if (!endShownAt && ItemText(window, IDC_STATE_TEXT) == complete) {
                endShownAt = std::chrono::steady_clock::now();
            }
            return endShownAt && !dialog->Logic().SessionActive();
        },
        120s);
    watcher.request_stop();
    watcher.join();
    std::error_code error;
    std::filesystem::remove(image, error);
    ASSERT_TRUE(ended) << Utf8Of(ItemText(window, IDC_STATE_TEXT));
    ASSERT_TRUE(verdictAt);
    EXPECT_LT(*endShownAt - *verdictAt, 1s);
    EXPECT_EQ(SendDlgItemMessageW(window, IDC_PROGRESS, PBM_GETPOS, 0, 0), 100);
    const std::wstring history = ItemText(window, IDC_HISTORY);
    EXPECT_TRUE(ContainsInOrder(
        history, {StatusOf(update_event::BlockAcknowledged{kBlocks, kBlocks, 100}) + L"\r\n",
                  complete + L"\r\n"}))
        << Utf8Of(history.substr(history.size() > 2000 ? history.size() - 2000 : 0));
}

// The window opens in the middle of the work area, and with its history unfolded it still fits
// the work area whole, at whatever resolution the screen has (the script runs this at 200 % too).
TEST_F(UpdaterDialogTest, OpensCentredAndFitsTheWorkAreaWithItsHistory) {
    if (const auto dpi = ValueFromEnvironment("VELTOR_TEST_DPI")) {
        const HDC screen = GetDC(nullptr);
        ASSERT_EQ(GetDeviceCaps(screen, LOGPIXELSY), std::stoi(*dpi));
        ReleaseDC(nullptr, screen);
    }
    Create([] { return std::vector<SerialPortEntry>{}; });
    const RECT area = WorkAreaOf(window);
    RECT frame{};
    GetWindowRect(window, &frame);
    EXPECT_TRUE(CentredOver(frame, area)) << Described(frame) << " on " << Described(area);

    CheckDlgButton(window, IDC_HISTORY_TOGGLE, BST_CHECKED);
    Notify(window, IDC_HISTORY_TOGGLE);
    GetWindowRect(window, &frame);
    EXPECT_TRUE(Inside(frame, area)) << Described(frame) << " on " << Described(area);
    RECT client{};
    GetClientRect(window, &client);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    for (const int id : {IDC_PORT_COMBO, IDC_STATE_TEXT, IDC_READ_VERSION, IDOK, IDC_HISTORY_TOGGLE,
                         IDC_HISTORY, IDC_HISTORY_COPY, IDC_HISTORY_SAVE}) {
        RECT control{};
        GetWindowRect(GetDlgItem(window, id), &control);
        EXPECT_TRUE(Inside(control, client))
            << id << ": " << Described(control) << " in " << Described(client);
    }
    // The rows do not run into each other: Exit lies below the state field, Copy below Exit.
    RECT state{};
    RECT exit{};
    RECT copy{};
    GetWindowRect(GetDlgItem(window, IDC_STATE_TEXT), &state);
    GetWindowRect(GetDlgItem(window, IDOK), &exit);
    GetWindowRect(GetDlgItem(window, IDC_HISTORY_COPY), &copy);
    EXPECT_LE(state.bottom, exit.top);
    EXPECT_LE(exit.bottom, copy.top);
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
                                    {IDC_HISTORY_COPY, control_label::kCopyHistory},
                                    {IDC_HISTORY_SAVE, control_label::kSaveHistory},
                                    {IDOK, control_label::kExit}}) {
        EXPECT_EQ(ItemText(window, id), WideOf(label));
    }
    CheckDlgButton(window, IDC_HISTORY_TOGGLE, BST_CHECKED);
    Notify(window, IDC_HISTORY_TOGGLE);
    EXPECT_EQ(ItemText(window, IDC_HISTORY_TOGGLE), WideOf(control_label::kHistoryOpen));
    EXPECT_TRUE(ItemText(window, IDC_STATE_TEXT).starts_with(L"No serial port found\n"));
    // The step labels are as wide as their text, which would otherwise wrap out of sight.
    for (const wchar_t* label : {L"1: Choose COM Port of VELTOR", L"2: Choose File for Update",
                                 L"3. Start Update", L"State:"}) {
        g_labelFound = nullptr;
        EnumChildWindows(window, FindLabel, reinterpret_cast<LPARAM>(label));
        ASSERT_NE(g_labelFound, nullptr) << Utf8Of(label);
        RECT place{};
        GetClientRect(g_labelFound, &place);
        EXPECT_GE(place.right, TextWidthIn(g_labelFound)) << Utf8Of(label);
    }
}

struct AboutBoxSeen {
    HWND owner = nullptr;
    RECT frame{};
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
    GetWindowRect(candidate, &g_aboutBoxSeen.frame);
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
    RECT dialogFrame{};
    GetWindowRect(window, &dialogFrame);
    EXPECT_TRUE(CentredOver(g_aboutBoxSeen.frame, dialogFrame))
        << Described(g_aboutBoxSeen.frame) << " over " << Described(dialogFrame);
}

} // namespace
