#include "ui/win32/updater_dlg.h"

#include "res/resource.h"
#include "ui/logic/control_labels.h"
#include "ui/win32/about_dlg.h"
#include "ui/win32/dialog_fit.h"
#include "ui/win32/message_box_prompts.h"
#include "ui/win32/registry_settings_store.h"
#include "ui/win32/system_menu.h"
#include "ui/win32/wide_text.h"
#include "ui/win32/window_placement.h"
#include "update/image_digest.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <utility>

namespace {

// Room below the history's buttons when it is unfolded, and between the longest state text and the
// Exit row, in dialog units.
constexpr int kBottomMargin = 8;
constexpr int kStateFieldGap = 4;

constexpr COLORREF kSucceededText = RGB(0x1b, 0x5e, 0x20);
constexpr COLORREF kFailedText = RGB(0xb7, 0x1c, 0x1c);
constexpr COLORREF kSucceededBar = RGB(0x2e, 0x7d, 0x32);
constexpr COLORREF kFailedBar = RGB(0xc6, 0x28, 0x28);

// The smallest character height, in pixels, that the dialog's font is shrunk to for a small
// work area; and the least the history keeps of its height when it has to give way.
constexpr int kSmallestLegibleHeight = 11;
constexpr int kSmallestHistoryLines = 4;

constexpr UINT_PTR kDeliveryTimer = 1;

std::wstring WindowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    const int length = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::max(length, 0)));
    return text;
}

// A child's rectangle in its dialog's client coordinates.
RECT ChildRect(HWND dialog, HWND child) {
    RECT rect{};
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

int Height(const RECT& rect) {
    return rect.bottom - rect.top;
}

// Measures text in the control's own font.
RECT TextExtent(HWND control, const std::wstring& text, UINT format, int width) {
    RECT extent{0, 0, width, 0};
    const HDC dc = GetDC(control);
    const HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &extent, format | DT_CALCRECT);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return extent;
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace

CUpdaterDlg::CUpdaterDlg(std::shared_ptr<IUserPrompts> prompts, PortLister listPorts,
                         std::shared_ptr<ISettingsStore> settings)
    : m_hIcon(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME))),
      m_hSmallIcon(static_cast<HICON>(
          LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                     GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED))),
      m_logic({.view = *this,
               .prompts = prompts ? std::move(prompts) : std::make_shared<Win32UserPrompts>([this] {
                   return m_hWnd.load();
               }),
               .settings = settings ? std::move(settings)
                                    : std::make_shared<RegistrySettingsStore>(
                                          RegistrySettingsStore::ApplicationKey()),
               .listPorts = std::move(listPorts),
               .digest = Sha256Hex,
               .wakeUp = [this] {
                   if (m_wakeUpPending.exchange(true)) {
                       return;
                   }
                   const HWND window = m_hWnd.load();
                   if (window == nullptr || !PostMessageW(window, WM_UPDATE_STATUS, 0, 0)) {
                       m_wakeUpPending = false;
                   }
               }}) {}

CUpdaterDlg::~CUpdaterDlg() {
    if (const HWND window = m_hWnd.load()) {
        DestroyWindow(window);
    }
}

INT_PTR CUpdaterDlg::DoModal() {
    m_modal = true;
    m_closing = false;
    const std::optional<DialogTemplate> layout = FittedTemplate();
    if (!layout) {
        return -1;
    }
    return DialogBoxIndirectParamW(GetModuleHandleW(nullptr), layout->Data(), nullptr, DialogProc,
                                   reinterpret_cast<LPARAM>(this));
}

HWND CUpdaterDlg::Create(HWND owner) {
    m_modal = false;
    m_closing = false;
    const std::optional<DialogTemplate> layout = FittedTemplate();
    if (!layout) {
        return nullptr;
    }
    return CreateDialogIndirectParamW(GetModuleHandleW(nullptr), layout->Data(), owner, DialogProc,
                                      reinterpret_cast<LPARAM>(this));
}

// The whole dialog, history unfolded, fits the work area at the template's font when it can;
// otherwise at the largest smaller font that fits, and below a legible size at the largest font
// at which the folded dialog fits, the history then giving up height when it unfolds.
std::optional<DialogTemplate> CUpdaterDlg::FittedTemplate() {
    std::optional<DialogTemplate> layout =
        DialogTemplate::Load(GetModuleHandleW(nullptr), IDD_UPDATER_DIALOG);
    if (!layout) {
        return std::nullopt;
    }
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    RECT frame{};
    AdjustWindowRectEx(&frame, layout->Style(), FALSE, layout->ExtendedStyle());
    const RECT area = WorkAreaOf(nullptr);
    const SIZE room{area.right - area.left - (frame.right - frame.left),
                    area.bottom - area.top - Height(frame)};
    // The dialog manager draws "MS Shell Dlg" in its newer face for a DS_SHELLFONT template.
    const std::wstring face =
        (layout->Style() & DS_SHELLFONT) == DS_SHELLFONT && layout->FaceName() == L"MS Shell Dlg"
            ? L"MS Shell Dlg 2"
            : layout->FaceName();
    const auto measure = [&face, dpi](int points) { return MeasureBaseUnits(face, points, dpi); };
    const SIZE folded = layout->Extent();
    const SIZE unfolded{folded.cx, layout->ContentBottom() + kBottomMargin};
    FittedPointSize fitted =
        FitPointSize(layout->PointSize(), unfolded, room, kSmallestLegibleHeight, measure);
    if (!fitted.fits) {
        fitted = FitPointSize(layout->PointSize(), folded, room, kSmallestLegibleHeight, measure);
    }
    layout->SetPointSize(fitted.points);
    return layout;
}

INT_PTR CALLBACK CUpdaterDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* dialog = reinterpret_cast<CUpdaterDlg*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        dialog->m_hWnd = window;
        const BOOL result = dialog->OnInitDialog();
        dialog->m_initialised = true;
        dialog->Render();
        return result;
    }
    auto* dialog = reinterpret_cast<CUpdaterDlg*>(GetWindowLongPtrW(window, DWLP_USER));
    if (dialog == nullptr) {
        return FALSE;
    }
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, DWLP_USER, 0);
        dialog->m_hWnd = nullptr;
        dialog->m_initialised = false;
        return FALSE;
    }
    ++dialog->m_handling;
    const INT_PTR result = dialog->OnMessage(message, wParam, lParam);
    --dialog->m_handling;
    // Whatever a message changed is shown once it has been handled: a user's action at once, the
    // worker's events once per delivery. Not from a message sent to the dialog while another is
    // handled (a control telling of its new state, say), which the outer one shows; the worker's
    // events come only through a message loop, as also a message box's runs.
    if (dialog->m_handling == 0 || message == WM_UPDATE_STATUS || message == WM_TIMER) {
        dialog->Render();
    }
    return result;
}

INT_PTR CUpdaterDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    const HWND window = m_hWnd.load();
    switch (message) {
    case WM_UPDATE_STATUS:
        OnUpdateStatus();
        SetWindowLongPtrW(window, DWLP_MSGRESULT, 0);
        return TRUE;
    case WM_TIMER:
        if (wParam != kDeliveryTimer) {
            return FALSE;
        }
        DeliverNotifications();
        return TRUE;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_SYSCOMMAND:
        return OnSysCommand(wParam) ? TRUE : FALSE;
    case WM_CLOSE:
        m_logic.OnCloseRequested(IDCANCEL);
        return TRUE;
    case WM_PAINT:
        return OnPaint() ? TRUE : FALSE;
    case WM_QUERYDRAGICON:
        return reinterpret_cast<INT_PTR>(m_hIcon);
    case WM_DROPFILES:
        OnDropFiles(reinterpret_cast<HDROP>(wParam));
        return TRUE;
    case WM_SETCURSOR:
        if (!m_busy) {
            return FALSE;
        }
        SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
        SetWindowLongPtrW(window, DWLP_MSGRESULT, TRUE);
        return TRUE;
    case WM_CTLCOLORSTATIC:
        return OnCtlColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_DESTROY:
        OnDestroy();
        return FALSE;
    default:
        return FALSE;
    }
}

BOOL CUpdaterDlg::OnInitDialog() {
    const HWND window = m_hWnd.load();
    AddAboutBoxToSystemMenu(window);
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hSmallIcon));
    SendDlgItemMessageW(window, IDC_PROGRESS, PBM_SETRANGE32, 0, 100);
    SetWindowSubclass(Item(IDC_PROGRESS), ProgressBarProc, 0, reinterpret_cast<DWORD_PTR>(this));
    SendDlgItemMessageW(window, IDC_HISTORY, EM_SETLIMITTEXT, 0, 0);
    MakeFonts();
    SendDlgItemMessageW(window, IDC_HISTORY, WM_SETFONT,
                        reinterpret_cast<WPARAM>(m_historyFont.get()), FALSE);
    MeasureStateField();
    SizeLabelsToText();
    MakeToolTips();
    RECT client{};
    GetClientRect(window, &client);
    m_collapsedClientHeight = Height(client);
    FitHistoryToWorkArea();
    for (const int id : {IDC_HISTORY, IDC_HISTORY_COPY, IDC_HISTORY_SAVE}) {
        ShowWindow(Item(id), SW_HIDE);
    }
    CentreOnWorkArea(window);
    m_logic.OnInitDialog();
    // Enter in the port list confirms a port; it must not reach Exit, the default button.
    SetFocus(Item(IDC_PORT_COMBO));
    return FALSE;
}

// A label wraps its text at its edge; one drawn wider than the template foresaw (another font,
// another scale) would lose its last words to the line below, which it has no room for.
void CUpdaterDlg::SizeLabelsToText() {
    const HWND window = m_hWnd.load();
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t className[16] = {};
        GetClassNameW(child, className, static_cast<int>(std::size(className)));
        const auto style = static_cast<DWORD>(GetWindowLongPtrW(child, GWL_STYLE));
        const std::wstring text = WindowText(child);
        if (std::wcscmp(className, L"Static") != 0 || (style & SS_TYPEMASK) != SS_LEFT ||
            text.empty()) {
            continue;
        }
        const RECT place = ChildRect(window, child);
        const int needed = TextExtent(child, text, DT_SINGLELINE, 0).right + 1;
        if (needed > place.right - place.left) {
            SetWindowPos(child, nullptr, 0, 0, needed, Height(place),
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
}

// The file's path and the image's summary may be cut at the field's end; their tooltips hold
// them whole.
void CUpdaterDlg::MakeToolTips() {
    const HWND window = m_hWnd.load();
    m_toolTip =
        CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr,
                        GetModuleHandleW(nullptr), nullptr);
    if (m_toolTip == nullptr) {
        return;
    }
    const RECT area = WorkAreaOf(window);
    SendMessageW(m_toolTip, TTM_SETMAXTIPWIDTH, 0, (area.right - area.left) / 2);
    for (const int id : {IDC_FILE_TEXT, IDC_FILE_SUMMARY}) {
        TOOLINFOW tool{};
        tool.cbSize = sizeof(tool);
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = window;
        tool.uId = reinterpret_cast<UINT_PTR>(Item(id));
        tool.lpszText = const_cast<wchar_t*>(L"");
        SendMessageW(m_toolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

void CUpdaterDlg::SetToolTip(int id, const std::wstring& text) {
    if (m_toolTip == nullptr) {
        return;
    }
    TOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.hwnd = m_hWnd.load();
    tool.uId = reinterpret_cast<UINT_PTR>(Item(id));
    tool.lpszText = const_cast<wchar_t*>(text.c_str());
    SendMessageW(m_toolTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

// When even the fitted font leaves the unfolded dialog taller than the work area, the history
// gives up the height it has to, keeping a few lines, and its buttons move up with its bottom.
void CUpdaterDlg::FitHistoryToWorkArea() {
    const HWND window = m_hWnd.load();
    RECT frame{};
    RECT client{};
    GetWindowRect(window, &frame);
    GetClientRect(window, &client);
    const RECT area = WorkAreaOf(window);
    const int room = Height(area) - (Height(frame) - Height(client));
    const int unfolded =
        ChildRect(window, Item(IDC_HISTORY_COPY)).bottom + DialogUnitsToPixelsY(kBottomMargin);
    const RECT history = ChildRect(window, Item(IDC_HISTORY));
    const int smallest = kSmallestHistoryLines * DialogUnitsToPixelsY(8);
    const int giveUp = std::min(unfolded - room, Height(history) - smallest);
    if (giveUp <= 0) {
        return;
    }
    SetWindowPos(Item(IDC_HISTORY), nullptr, 0, 0, history.right - history.left,
                 Height(history) - giveUp, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (const int id : {IDC_HISTORY_COPY, IDC_HISTORY_SAVE}) {
        const RECT button = ChildRect(window, Item(id));
        SetWindowPos(Item(id), nullptr, button.left, button.top - giveUp, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// The state field's bold face for the end of a session, and a fixed-pitch face for the history,
// both as large as the dialog's own font.
void CUpdaterDlg::MakeFonts() {
    const auto dialogFont = reinterpret_cast<HFONT>(SendMessageW(m_hWnd.load(), WM_GETFONT, 0, 0));
    LOGFONTW base{};
    GetObjectW(dialogFont != nullptr ? static_cast<HGDIOBJ>(dialogFont)
                                     : GetStockObject(DEFAULT_GUI_FONT),
               sizeof(base), &base);
    LOGFONTW bold = base;
    bold.lfWeight = FW_BOLD;
    m_boldFont.reset(CreateFontIndirectW(&bold));
    LOGFONTW fixed = base;
    fixed.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    std::wcsncpy(fixed.lfFaceName, L"Consolas", LF_FACESIZE - 1);
    m_historyFont.reset(CreateFontIndirectW(&fixed));
}

void CUpdaterDlg::MeasureStateField() {
    const HWND window = m_hWnd.load();
    const RECT field = ChildRect(window, Item(IDC_STATE_TEXT));
    const RECT exit = ChildRect(window, Item(IDOK));
    m_stateFieldHeight = Height(field);
    m_stateFieldMaxHeight = exit.top - field.top - DialogUnitsToPixelsY(kStateFieldGap);
}

int CUpdaterDlg::DialogUnitsToPixelsY(int units) const {
    RECT rect{0, 0, 0, units};
    MapDialogRect(m_hWnd.load(), &rect);
    return rect.bottom;
}

// A text too long for one line wraps, and the field grows into the free space below it.
void CUpdaterDlg::FitStateField(const std::wstring& text) {
    const HWND field = Item(IDC_STATE_TEXT);
    RECT outer{};
    RECT inner{};
    GetWindowRect(field, &outer);
    GetClientRect(field, &inner);
    const int border = Height(outer) - Height(inner);
    const int needed =
        Height(TextExtent(field, text, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX, inner.right)) +
        border;
    const int height =
        std::clamp(needed, m_stateFieldHeight, std::max(m_stateFieldHeight, m_stateFieldMaxHeight));
    SetWindowPos(field, nullptr, 0, 0, outer.right - outer.left, height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// --- the worker's events ---

// A wake-up that comes sooner than the interval after the last delivery waits for a timer,
// whose message comes only when no input and no repaint is pending.
void CUpdaterDlg::OnUpdateStatus() {
    const auto due = m_lastDelivery + kDeliveryInterval;
    const auto now = std::chrono::steady_clock::now();
    if (now >= due) {
        DeliverNotifications();
        return;
    }
    if (!m_deliveryTimerSet) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now);
        m_deliveryTimerSet =
            SetTimer(m_hWnd.load(), kDeliveryTimer, static_cast<UINT>(wait.count()), nullptr) != 0;
        if (!m_deliveryTimerSet) {
            DeliverNotifications();
        }
    }
}

// The flag is cleared first: an event queued while the others are delivered posts a new wake-up.
void CUpdaterDlg::DeliverNotifications() {
    if (std::exchange(m_deliveryTimerSet, false)) {
        KillTimer(m_hWnd.load(), kDeliveryTimer);
    }
    m_wakeUpPending = false;
    m_lastDelivery = std::chrono::steady_clock::now();
    m_logic.DeliverNotifications();
}

void CUpdaterDlg::Render() {
    // Controls being changed notify the dialog; those messages show nothing themselves.
    if (m_rendering) {
        return;
    }
    m_rendering = true;
    RenderChanges();
    m_rendering = false;
}

void CUpdaterDlg::RenderChanges() {
    if (!m_initialised || m_closing) {
        return;
    }
    const bool restyled = !m_shownProgress || m_shownProgress->look != m_progress.look;
    if (m_shownProgress != m_progress) {
        RenderProgress(m_progress);
    }
    // The state field is fitted to its text in the style it is drawn in.
    if (restyled || m_shownStateText != m_stateText) {
        SetDlgItemTextW(m_hWnd.load(), IDC_STATE_TEXT, m_stateText.c_str());
        FitStateField(m_stateText);
        m_shownStateText = m_stateText;
    }
    RenderHistory();
}

void CUpdaterDlg::RenderProgress(const ProgressDisplay& progress) {
    const HWND window = m_hWnd.load();
    if (!m_shownProgress || m_shownProgress->look != progress.look) {
        RenderLook(progress.look);
    }
    if (!m_shownProgress || m_shownProgress->percent != progress.percent) {
        SendDlgItemMessageW(window, IDC_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(progress.percent),
                            0);
    }
    if (!m_shownProgress || m_shownProgress->line != progress.line) {
        SetDlgItemTextW(window, IDC_PROGRESS_LINE, WideOf(progress.line).c_str());
    }
    m_shownProgress = progress;
}

// The end of a session is drawn green or red, in the bar and in the bold state text.
void CUpdaterDlg::RenderLook(ProgressLook look) {
    const HWND window = m_hWnd.load();
    const HWND bar = Item(IDC_PROGRESS);
    m_look = look;
    SendMessageW(bar, PBM_SETSTATE, look == ProgressLook::Failed ? PBST_ERROR : PBST_NORMAL, 0);
    InvalidateRect(bar, nullptr, TRUE);
    const HFONT font = look == ProgressLook::Running
                           ? reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0))
                           : m_boldFont.get();
    SendDlgItemMessageW(window, IDC_STATE_TEXT, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

// A themed bar keeps the theme's colour whatever it is told, and the classic one shows no state:
// the bar of an ended session is drawn here, filled as far as it got, in the colour of its end.
LRESULT CALLBACK CUpdaterDlg::ProgressBarProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam,
                                              UINT_PTR, DWORD_PTR data) {
    const auto* dialog = reinterpret_cast<const CUpdaterDlg*>(data);
    if ((message == WM_PAINT || message == WM_PRINTCLIENT) &&
        dialog->m_look != ProgressLook::Running) {
        PAINTSTRUCT paint{};
        const HDC dc =
            message == WM_PAINT ? BeginPaint(bar, &paint) : reinterpret_cast<HDC>(wParam);
        RECT client{};
        GetClientRect(bar, &client);
        FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
        RECT done = client;
        done.right =
            MulDiv(client.right, static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0)), 100);
        const HBRUSH colour = CreateSolidBrush(
            dialog->m_look == ProgressLook::Succeeded ? kSucceededBar : kFailedBar);
        FillRect(dc, &done, colour);
        DeleteObject(colour);
        if (message == WM_PAINT) {
            EndPaint(bar, &paint);
        }
        return 0;
    }
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(bar, ProgressBarProc, 0);
    }
    return DefSubclassProc(bar, message, wParam, lParam);
}

// Block progress is a single line; as every line ends in a line break, the last line shown is
// the one before the empty last line.
void CUpdaterDlg::RenderHistory() {
    if (m_historyBatch.Empty()) {
        return;
    }
    const HistoryBatch::Changes changes = m_historyBatch.Take();
    const HWND history = Item(IDC_HISTORY);
    const auto end = static_cast<LPARAM>(GetWindowTextLengthW(history));
    auto from = static_cast<WPARAM>(end);
    std::wstring text = changes.appended;
    if (changes.lastShownLine) {
        const auto lines = SendMessageW(history, EM_GETLINECOUNT, 0, 0);
        from = static_cast<WPARAM>(
            SendMessageW(history, EM_LINEINDEX, static_cast<WPARAM>(lines - 2), 0));
        text = *changes.lastShownLine + L"\r\n" + text;
    }
    SendMessageW(history, EM_SETSEL, from, end);
    SendMessageW(history, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

// --- the user's actions ---

void CUpdaterDlg::OnCommand(int id, int code) {
    // A closing window hides and loses its focus: the port list's losing it is no choice.
    if (m_closing) {
        return;
    }
    switch (id) {
    case IDOK: {
        // Enter in the port list's edit field confirms the typed port.
        const HWND focus = GetFocus();
        const HWND combo = Item(IDC_PORT_COMBO);
        if (focus != nullptr && (focus == combo || IsChild(combo, focus))) {
            OnPortTextEntered();
        } else {
            m_logic.OnCloseRequested(IDOK);
        }
        break;
    }
    case IDCANCEL:
        m_logic.OnCloseRequested(IDCANCEL);
        break;
    case IDC_PORT_COMBO:
        if (code == CBN_SELCHANGE) {
            OnCbnSelchangePort();
        } else if (code == CBN_DROPDOWN) {
            m_logic.OnPortListAboutToShow();
        } else if (code == CBN_KILLFOCUS) {
            OnPortTextEntered();
        }
        break;
    case IDC_OPEN_FILE:
        m_logic.OnOpenFile();
        break;
    case IDC_START_UPDATE:
        m_logic.OnStartUpdate();
        break;
    case IDC_STOP:
        m_logic.OnStopRequested();
        break;
    case IDC_READ_VERSION:
        m_logic.OnReadVersion();
        break;
    case IDC_HISTORY_TOGGLE:
        OnHistoryToggled(IsDlgButtonChecked(m_hWnd.load(), IDC_HISTORY_TOGGLE) == BST_CHECKED);
        break;
    case IDC_HISTORY_COPY:
        OnBnClickedCopyHistory();
        break;
    case IDC_HISTORY_SAVE:
        m_logic.OnSaveHistory();
        break;
    default:
        break;
    }
}

void CUpdaterDlg::OnCbnSelchangePort() {
    const HWND combo = Item(IDC_PORT_COMBO);
    const auto index = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
    // The lines that explain an empty list are not ports.
    if (index >= static_cast<int>(m_listedNames.size())) {
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        return;
    }
    m_logic.OnPortChosenFromList(index);
}

void CUpdaterDlg::OnPortTextEntered() {
    const std::wstring text = WindowText(Item(IDC_PORT_COMBO));
    const auto listed = std::find(m_listedTexts.begin(), m_listedTexts.end(), text);
    if (listed != m_listedTexts.end()) {
        m_logic.OnPortTextEntered(m_listedNames[listed - m_listedTexts.begin()]);
    } else {
        m_logic.OnPortTextEntered(Utf8Of(text));
    }
}

bool CUpdaterDlg::OnSysCommand(WPARAM commandId) {
    if (!IsAboutBoxCommand(commandId)) {
        return false;
    }
    if (m_logic.Controls().info) {
        CAboutDlg about;
        about.DoModal(m_hWnd.load());
    }
    return true;
}

bool CUpdaterDlg::OnPaint() {
    const HWND window = m_hWnd.load();
    if (!IsIconic(window)) {
        return false;
    }
    PAINTSTRUCT paint{};
    const HDC dc = BeginPaint(window, &paint);
    SendMessageW(window, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client{};
    GetClientRect(window, &client);
    DrawIcon(dc, MinimisedIconOffset(client.right - client.left, GetSystemMetrics(SM_CXICON)),
             MinimisedIconOffset(client.bottom - client.top, GetSystemMetrics(SM_CYICON)), m_hIcon);
    EndPaint(window, &paint);
    return true;
}

// One file, taken with the same checks as Open File.
void CUpdaterDlg::OnDropFiles(HDROP drop) {
    if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 1) {
        const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
        std::wstring path(length + 1, L'\0');
        DragQueryFileW(drop, 0, path.data(), length + 1);
        path.resize(length);
        m_logic.OnFileDropped(std::filesystem::path(path));
    }
    DragFinish(drop);
}

INT_PTR CUpdaterDlg::OnCtlColorStatic(HDC dc, HWND control) {
    if (control != Item(IDC_STATE_TEXT) || m_look == ProgressLook::Running) {
        return FALSE;
    }
    SetTextColor(dc, m_look == ProgressLook::Succeeded ? kSucceededText : kFailedText);
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
}

// The worker posts to this window and uses the port: it is stopped after its current step and
// waited for before the window goes, and the port is closed.
void CUpdaterDlg::OnDestroy() {
    m_closing = true;
    m_logic.Shutdown();
}

void CUpdaterDlg::OnHistoryToggled(bool expanded) {
    const HWND window = m_hWnd.load();
    CheckDlgButton(window, IDC_HISTORY_TOGGLE, expanded ? BST_CHECKED : BST_UNCHECKED);
    if (expanded == m_historyShown) {
        return;
    }
    m_historyShown = expanded;
    for (const int id : {IDC_HISTORY, IDC_HISTORY_COPY, IDC_HISTORY_SAVE}) {
        ShowWindow(Item(id), expanded ? SW_SHOW : SW_HIDE);
    }
    SetDlgItemTextW(
        window, IDC_HISTORY_TOGGLE,
        WideOf(std::string(expanded ? control_label::kHistoryOpen : control_label::kHistoryClosed))
            .c_str());
    // The window grows over the history and its buttons, or back to the template's height.
    RECT frame{};
    RECT client{};
    GetWindowRect(window, &frame);
    GetClientRect(window, &client);
    const int historyBottom =
        ChildRect(window, Item(IDC_HISTORY_COPY)).bottom + DialogUnitsToPixelsY(kBottomMargin);
    const int clientHeight = expanded ? historyBottom : m_collapsedClientHeight;
    // The unfolded window moves up as far as needed to keep its bottom on the work area.
    const RECT grown{frame.left, frame.top, frame.right,
                     frame.top + Height(frame) - Height(client) + clientHeight};
    const RECT place = KeptWithin(grown, WorkAreaOf(window));
    SetWindowPos(window, nullptr, place.left, place.top, place.right - place.left, Height(place),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void CUpdaterDlg::OnBnClickedCopyHistory() {
    const std::wstring text = WithCrLf(WideOf(m_logic.HistoryText()));
    const HWND window = m_hWnd.load();
    if (!OpenClipboard(window)) {
        return;
    }
    EmptyClipboard();
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    if (const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* target = GlobalLock(memory)) {
            std::memcpy(target, text.c_str(), bytes);
            GlobalUnlock(memory);
            // The clipboard owns the memory once it has taken it.
            if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) {
                GlobalFree(memory);
            }
        } else {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
}

// --- what the logic shows ---

void CUpdaterDlg::ShowPortList(const std::vector<SerialPortEntry>& ports,
                               const std::string& emptyText) {
    const HWND combo = Item(IDC_PORT_COMBO);
    const std::wstring shown = WindowText(combo);
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    m_listedNames.clear();
    m_listedTexts.clear();
    std::vector<std::wstring> lines;
    for (const SerialPortEntry& entry : ports) {
        m_listedNames.push_back(entry.name);
        m_listedTexts.push_back(
            WideOf(entry.description.empty() ? entry.name : entry.name + "  " + entry.description));
        lines.push_back(m_listedTexts.back());
    }
    // The closed box says so too, in grey while nothing is typed.
    const std::vector<std::string> emptyLines = LinesOf(emptyText);
    SendMessageW(
        combo, CB_SETCUEBANNER, 0,
        reinterpret_cast<LPARAM>(ports.empty() ? WideOf(emptyLines.front()).c_str() : L""));
    // When there is no port, the list says why.
    if (ports.empty()) {
        for (const std::string& line : emptyLines) {
            lines.push_back(WideOf(line));
        }
    }
    int widest = 0;
    for (const std::wstring& line : lines) {
        // Inserted at the end, unsorted: COM2 stays before COM10.
        SendMessageW(combo, CB_INSERTSTRING, static_cast<WPARAM>(-1),
                     reinterpret_cast<LPARAM>(line.c_str()));
        widest =
            std::max<int>(widest, TextExtent(combo, line, DT_SINGLELINE | DT_NOPREFIX, 0).right);
    }
    SendMessageW(combo, CB_SETDROPPEDWIDTH,
                 static_cast<WPARAM>(widest + GetSystemMetrics(SM_CXVSCROLL) +
                                     4 * GetSystemMetrics(SM_CXEDGE)),
                 0);
    const auto listed = std::find(m_listedTexts.begin(), m_listedTexts.end(), shown);
    SendMessageW(combo, CB_SETCURSEL,
                 listed == m_listedTexts.end()
                     ? static_cast<WPARAM>(-1)
                     : static_cast<WPARAM>(listed - m_listedTexts.begin()),
                 0);
    SetWindowTextW(combo, shown.c_str());
}

void CUpdaterDlg::ShowChosenPort(const std::string& name) {
    const HWND combo = Item(IDC_PORT_COMBO);
    const auto listed = std::find(m_listedNames.begin(), m_listedNames.end(), name);
    SendMessageW(combo, CB_SETCURSEL,
                 listed == m_listedNames.end()
                     ? static_cast<WPARAM>(-1)
                     : static_cast<WPARAM>(listed - m_listedNames.begin()),
                 0);
    SetWindowTextW(combo, WideOf(name).c_str());
}

void CUpdaterDlg::ShowStateText(const std::string& text) {
    m_stateText = WideOf(text);
}

void CUpdaterDlg::ShowFile(const std::filesystem::path& path, const std::string& summary) {
    const HWND window = m_hWnd.load();
    const std::wstring shownPath = std::filesystem::path(path).make_preferred().native();
    const std::wstring shownSummary = WideOf(summary);
    SetDlgItemTextW(window, IDC_FILE_TEXT, shownPath.c_str());
    SetDlgItemTextW(window, IDC_FILE_SUMMARY, shownSummary.c_str());
    SetToolTip(IDC_FILE_TEXT, shownPath);
    SetToolTip(IDC_FILE_SUMMARY, shownSummary);
}

void CUpdaterDlg::ShowProgress(const ProgressDisplay& progress) {
    m_progress = progress;
}

void CUpdaterDlg::ShowControls(const ControlStates& controls) {
    const HWND window = m_hWnd.load();
    for (const auto& [id, enabled] : {std::pair{IDC_PORT_COMBO, controls.portList},
                                      {IDC_OPEN_FILE, controls.openFile},
                                      {IDC_START_UPDATE, controls.startUpdate},
                                      {IDC_STOP, controls.stop},
                                      {IDC_READ_VERSION, controls.readVersion},
                                      {IDOK, controls.exit},
                                      {IDC_HISTORY_COPY, controls.history},
                                      {IDC_HISTORY_SAVE, controls.history}}) {
        EnableWindow(Item(id), enabled ? TRUE : FALSE);
    }
    EnableAboutBoxEntry(window, controls.info);
    DragAcceptFiles(window, controls.openFile ? TRUE : FALSE);
    // A control that was just disabled cannot keep the focus: it moves to the next one.
    const HWND focus = GetFocus();
    if (focus != nullptr && IsChild(window, focus) && !IsWindowEnabled(focus)) {
        SendMessageW(window, WM_NEXTDLGCTL, 0, FALSE);
    }
}

void CUpdaterDlg::AppendHistory(const std::string& line) {
    m_historyBatch.Append(WideOf(line));
}

void CUpdaterDlg::ReplaceLastHistoryLine(const std::string& line) {
    m_historyBatch.ReplaceLast(WideOf(line));
}

void CUpdaterDlg::ExpandHistory() {
    OnHistoryToggled(true);
}

// The version query talks to the unit on a worker; the pointer shows that work goes on in the
// background while the window still answers.
void CUpdaterDlg::ShowBusy(bool busy) {
    m_busy = busy;
    SetCursor(LoadCursorW(nullptr, busy ? IDC_APPSTARTING : IDC_ARROW));
}

void CUpdaterDlg::RequestAttention() {
    const HWND window = m_hWnd.load();
    if (GetForegroundWindow() == window) {
        return;
    }
    FLASHWINFO flash{};
    flash.cbSize = sizeof(flash);
    flash.hwnd = window;
    flash.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;
    FlashWindowEx(&flash);
}

void CUpdaterDlg::CloseWindow(int result) {
    m_closing = true;
    if (m_modal) {
        EndDialog(m_hWnd.load(), result);
    } else {
        DestroyWindow(m_hWnd.load());
    }
}
