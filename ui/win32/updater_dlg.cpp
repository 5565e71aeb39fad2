#include "ui/win32/updater_dlg.h"

#include "res/resource.h"
#include "ui/logic/control_labels.h"
#include "ui/logic/outcome_colours.h"
#include "ui/win32/about_dlg.h"
#include "ui/win32/dialog_fit.h"
#include "ui/win32/message_box_prompts.h"
#include "ui/win32/registry_settings_store.h"
#include "ui/win32/shown_first_prompts.h"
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

constexpr COLORREF ColourRefOf(RgbColour colour) {
    return RGB(colour.red, colour.green, colour.blue);
}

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

// Measures text in the font as the control would draw it.
RECT TextExtentIn(HWND control, HFONT font, const std::wstring& text, UINT format, int width) {
    RECT extent{0, 0, width, 0};
    const HDC dc = GetDC(control);
    const HGDIOBJ previous = SelectObject(dc, font);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &extent, format | DT_CALCRECT);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return extent;
}

// Measures text in the control's own font.
RECT TextExtent(HWND control, const std::wstring& text, UINT format, int width) {
    return TextExtentIn(control, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)),
                        text, format, width);
}

// The height of the font's character cell, in pixels.
int CellHeight(HFONT font) {
    const HDC dc = GetDC(nullptr);
    const HGDIOBJ previous = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, previous);
    ReleaseDC(nullptr, dc);
    return metrics.tmHeight;
}

int ScreenDpi() {
    const HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi;
}

void MoveChild(HWND dialog, HWND child, int dx, int dy) {
    const RECT place = ChildRect(dialog, child);
    SetWindowPos(child, nullptr, place.left + dx, place.top + dy, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// As much of the summary as two lines of the field hold: its end, the digest's, gives way first,
// and an ellipsis says that something is missing.
std::wstring SummaryShown(HWND field, const std::wstring& summary) {
    RECT room{};
    GetClientRect(field, &room);
    const auto fits = [field, &room](const std::wstring& text) {
        const RECT needed = TextExtent(field, text, DT_WORDBREAK | DT_NOPREFIX, room.right);
        return needed.right <= room.right && needed.bottom <= room.bottom;
    };
    std::wstring shown = summary;
    for (std::size_t kept = summary.size(); kept > 0 && !fits(shown); --kept) {
        shown = summary.substr(0, kept - 1) + L"\u2026";
    }
    return shown;
}

// The gap between a listed port's name and its adapter's description.
constexpr wchar_t kDescriptionGap[] = L"   ";

// A port's line in the dropped-down list: its name, and beside it the adapter's description.
std::wstring ListedLine(const std::wstring& name, const std::wstring& description) {
    return description.empty() ? name : name + kDescriptionGap + description;
}

// The port list draws its lines itself, each as high as the dialog's font. The combo box asks
// while the dialog makes it, before the dialog's own data is known.
bool MeasurePortLine(HWND dialog, MEASUREITEMSTRUCT& item) {
    if (item.CtlType != ODT_COMBOBOX || item.CtlID != IDC_PORT_COMBO) {
        return false;
    }
    item.itemHeight = static_cast<UINT>(
        CellHeight(reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0))));
    return true;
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
               .prompts = std::make_shared<ShownFirstPrompts>(
                   prompts ? std::move(prompts)
                           : std::make_shared<Win32UserPrompts>([this] { return m_hWnd.load(); }),
                   [this] { Render(); }),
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
    if (message == WM_MEASUREITEM) {
        return MeasurePortLine(window, *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)) ? TRUE
                                                                                      : FALSE;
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
    case WM_DRAWITEM:
        return OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)) ? TRUE : FALSE;
    case WM_SIZE:
        OnSize(static_cast<UINT>(wParam));
        return FALSE;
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
    m_layoutWidth = client.right;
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

// The dialog's font, from which the state field's are made, and a fixed-pitch face as large for
// the history.
void CUpdaterDlg::MakeFonts() {
    const auto dialogFont = reinterpret_cast<HFONT>(SendMessageW(m_hWnd.load(), WM_GETFONT, 0, 0));
    LOGFONTW& base = m_dialogFont;
    GetObjectW(dialogFont != nullptr ? static_cast<HGDIOBJ>(dialogFont)
                                     : GetStockObject(DEFAULT_GUI_FONT),
               sizeof(base), &base);
    LOGFONTW fixed = base;
    fixed.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    std::wcsncpy(fixed.lfFaceName, L"Consolas", LF_FACESIZE - 1);
    m_historyFont.reset(CreateFontIndirectW(&fixed));
}

// The room the state field has for long texts lies above the Exit row; the rows from there
// down move when a text needs more.
void CUpdaterDlg::MeasureStateField() {
    const HWND window = m_hWnd.load();
    const RECT field = ChildRect(window, Item(IDC_STATE_TEXT));
    const RECT exit = ChildRect(window, Item(IDOK));
    m_stateFieldHeight = Height(field);
    m_stateFieldMaxHeight = exit.top - field.top - DialogUnitsToPixelsY(kStateFieldGap);
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (ChildRect(window, child).top >= exit.top) {
            m_rowsBelowState.push_back(child);
        }
    }
}

int CUpdaterDlg::DialogUnitsToPixelsY(int units) const {
    RECT rect{0, 0, 0, units};
    MapDialogRect(m_hWnd.load(), &rect);
    return rect.bottom;
}

// The text is fitted in the style it is drawn in (bold for a session's end). A text too long for
// one line wraps, and the field grows into the free room below it; where that runs out, the font
// shrinks, down to a readable size, and what still does not fit gets added height: the rows
// below move down and the window grows with them.
void CUpdaterDlg::FitStateField(const std::wstring& text) {
    const HWND field = Item(IDC_STATE_TEXT);
    RECT outer{};
    RECT inner{};
    GetWindowRect(field, &outer);
    GetClientRect(field, &inner);
    const int border = Height(outer) - Height(inner);
    LOGFONTW style = m_dialogFont;
    style.lfWeight = m_look == ProgressLook::Running ? FW_NORMAL : FW_BOLD;
    const int smallest = MulDiv(kSmallestLegibleHeight, ScreenDpi(), 96);
    FontHandle chosen;
    int needed = 0;
    for (int size = std::abs(style.lfHeight); size > 0; --size) {
        LOGFONTW candidate = style;
        candidate.lfHeight = style.lfHeight < 0 ? -size : size;
        FontHandle font(CreateFontIndirectW(&candidate));
        if (chosen && CellHeight(font.get()) < smallest) {
            break;
        }
        needed = Height(TextExtentIn(field, font.get(), text,
                                     DT_CENTER | DT_WORDBREAK | DT_NOPREFIX, inner.right)) +
                 border;
        chosen = std::move(font);
        if (needed <= m_stateFieldMaxHeight) {
            break;
        }
    }
    SendMessageW(field, WM_SETFONT, reinterpret_cast<WPARAM>(chosen.get()), TRUE);
    m_stateFont = std::move(chosen);
    const int height = std::max(needed, m_stateFieldHeight);
    SetWindowPos(field, nullptr, 0, 0, outer.right - outer.left, height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const int shift = std::max(0, height - std::max(m_stateFieldHeight, m_stateFieldMaxHeight));
    if (shift != m_rowsShift) {
        const HWND window = m_hWnd.load();
        for (const HWND row : m_rowsBelowState) {
            MoveChild(window, row, 0, shift - m_rowsShift);
        }
        m_collapsedClientHeight += shift - m_rowsShift;
        m_rowsShift = shift;
        FitWindowToContent();
    }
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

// The end of a session is drawn green or red, in the bar and in the bold state text (whose font
// is chosen as the text is fitted).
void CUpdaterDlg::RenderLook(ProgressLook look) {
    const HWND bar = Item(IDC_PROGRESS);
    m_look = look;
    SendMessageW(bar, PBM_SETSTATE, look == ProgressLook::Failed ? PBST_ERROR : PBST_NORMAL, 0);
    InvalidateRect(bar, nullptr, TRUE);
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
        const HBRUSH colour = CreateSolidBrush(ColourRefOf(OutcomeColoursOf(dialog->m_look).bar));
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
    m_logic.OnPortTextEntered(Utf8Of(WindowText(Item(IDC_PORT_COMBO))));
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

// A port's line shows its name, which is what the box takes when it is picked, and beside it, in
// grey, its adapter's description.
bool CUpdaterDlg::OnDrawItem(const DRAWITEMSTRUCT& item) {
    if (item.CtlType != ODT_COMBOBOX || item.CtlID != IDC_PORT_COMBO) {
        return false;
    }
    const bool selected = (item.itemState & ODS_SELECTED) != 0;
    FillRect(item.hDC, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    if (item.itemID != static_cast<UINT>(-1)) {
        const auto index = static_cast<WPARAM>(item.itemID);
        std::wstring name(
            static_cast<std::size_t>(SendMessageW(item.hwndItem, CB_GETLBTEXTLEN, index, 0)) + 1,
            L'\0');
        name.resize(static_cast<std::size_t>(std::max<LRESULT>(
            SendMessageW(item.hwndItem, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(name.data())),
            0)));
        SetBkMode(item.hDC, TRANSPARENT);
        SetTextColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        RECT place = item.rcItem;
        place.left += GetSystemMetrics(SM_CXEDGE);
        constexpr UINT kLine = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
        DrawTextW(item.hDC, name.c_str(), static_cast<int>(name.size()), &place, kLine);
        if (item.itemID < m_listedDescriptions.size() &&
            !m_listedDescriptions[item.itemID].empty()) {
            const std::wstring lead = name + kDescriptionGap;
            SIZE leadExtent{};
            GetTextExtentPoint32W(item.hDC, lead.c_str(), static_cast<int>(lead.size()),
                                  &leadExtent);
            place.left += leadExtent.cx;
            SetTextColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_GRAYTEXT));
            const std::wstring& description = m_listedDescriptions[item.itemID];
            DrawTextW(item.hDC, description.c_str(), static_cast<int>(description.size()), &place,
                      kLine | DT_END_ELLIPSIS);
        }
    }
    if ((item.itemState & ODS_FOCUS) != 0) {
        DrawFocusRect(item.hDC, &item.rcItem);
    }
    return true;
}

INT_PTR CUpdaterDlg::OnCtlColorStatic(HDC dc, HWND control) {
    if (control != Item(IDC_STATE_TEXT) || m_look == ProgressLook::Running) {
        return FALSE;
    }
    SetTextColor(dc, ColourRefOf(OutcomeColoursOf(m_look).text));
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
    FitWindowToContent();
}

// The template's height, or down to the history's buttons when it is unfolded.
int CUpdaterDlg::ContentHeight() const {
    if (!m_historyShown) {
        return m_collapsedClientHeight;
    }
    return ChildRect(m_hWnd.load(), Item(IDC_HISTORY_COPY)).bottom - m_layoutOffset.y +
           DialogUnitsToPixelsY(kBottomMargin);
}

// The window grows over its content, or back to the template's height; the grown window moves up
// as far as needed to keep its bottom on the work area. A maximised window keeps its size.
void CUpdaterDlg::FitWindowToContent() {
    const HWND window = m_hWnd.load();
    if (IsZoomed(window)) {
        CentreLayout();
        return;
    }
    RECT frame{};
    RECT client{};
    GetWindowRect(window, &frame);
    GetClientRect(window, &client);
    const RECT grown{frame.left, frame.top, frame.right,
                     frame.top + Height(frame) - Height(client) + ContentHeight()};
    const RECT place = KeptWithin(grown, WorkAreaOf(window));
    SetWindowPos(window, nullptr, place.left, place.top, place.right - place.left, Height(place),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// A maximised window is larger than its layout, which keeps its size and proportions in the
// middle of it. Restored, the window takes its content's height again: the history may have been
// folded or unfolded meanwhile.
void CUpdaterDlg::OnSize(UINT kind) {
    if (!m_initialised || kind == SIZE_MINIMIZED) {
        return;
    }
    CentreLayout();
    if (kind == SIZE_MAXIMIZED) {
        m_maximised = true;
    } else if (std::exchange(m_maximised, false)) {
        FitWindowToContent();
    }
}

void CUpdaterDlg::CentreLayout() {
    const HWND window = m_hWnd.load();
    RECT client{};
    GetClientRect(window, &client);
    const POINT offset{std::max(0L, (client.right - m_layoutWidth) / 2),
                       std::max(0L, (client.bottom - ContentHeight()) / 2)};
    if (offset.x == m_layoutOffset.x && offset.y == m_layoutOffset.y) {
        return;
    }
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        MoveChild(window, child, offset.x - m_layoutOffset.x, offset.y - m_layoutOffset.y);
    }
    m_layoutOffset = offset;
    InvalidateRect(window, nullptr, TRUE);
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
    m_listedDescriptions.clear();
    std::vector<std::wstring> lines;
    for (const SerialPortEntry& entry : ports) {
        m_listedNames.push_back(entry.name);
        m_listedDescriptions.push_back(WideOf(entry.description));
        lines.push_back(WideOf(entry.name));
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
    for (std::size_t index = 0; index < lines.size(); ++index) {
        // Inserted at the end, unsorted: COM2 stays before COM10.
        SendMessageW(combo, CB_INSERTSTRING, static_cast<WPARAM>(-1),
                     reinterpret_cast<LPARAM>(lines[index].c_str()));
        const std::wstring drawn = index < m_listedDescriptions.size()
                                       ? ListedLine(lines[index], m_listedDescriptions[index])
                                       : lines[index];
        widest =
            std::max<int>(widest, TextExtent(combo, drawn, DT_SINGLELINE | DT_NOPREFIX, 0).right);
    }
    SendMessageW(combo, CB_SETDROPPEDWIDTH,
                 static_cast<WPARAM>(widest + GetSystemMetrics(SM_CXVSCROLL) +
                                     4 * GetSystemMetrics(SM_CXEDGE)),
                 0);
    const auto listed = std::find(m_listedNames.begin(), m_listedNames.end(), Utf8Of(shown));
    SendMessageW(combo, CB_SETCURSEL,
                 listed == m_listedNames.end()
                     ? static_cast<WPARAM>(-1)
                     : static_cast<WPARAM>(listed - m_listedNames.begin()),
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
    SetDlgItemTextW(window, IDC_FILE_SUMMARY,
                    SummaryShown(Item(IDC_FILE_SUMMARY), shownSummary).c_str());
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
