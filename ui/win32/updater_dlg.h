// The main dialog on the Win32 API, built from the template IDD_UPDATER_DIALOG: choose the port
// and the firmware file, start or stop the update and watch its state texts, progress and
// history; read the unit's version; open the about box from the system menu. A thin view: it
// forwards the user's actions to UpdaterLogic and shows what the logic tells it.
#pragma once

#include "base/windows_api.h"
#include "link/port_list.h"
#include "ui/logic/settings_store.h"
#include "ui/logic/updater_logic.h"
#include "ui/logic/updater_view.h"
#include "ui/logic/user_prompts.h"
#include "ui/win32/dialog_template.h"
#include "ui/win32/history_batch.h"

#include <shellapi.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

// Posted by the update worker's thread when its events wait in the logic's queue and no such
// message is on its way yet: one wake-up stands for any number of events, which the handler
// delivers together, in the order they were posted.
inline constexpr UINT WM_UPDATE_STATUS = WM_APP;

// The shortest time between two deliveries of the worker's events: the window repaints at most
// this often however fast a unit answers, and the user's input is served in between.
inline constexpr std::chrono::milliseconds kDeliveryInterval{50};

// Where the minimised window's icon goes along one axis: centred, with the +1 before halving
// that the classic dialog code has (36 and 32 give 2, 37 gives 3, 20 gives -5).
constexpr int MinimisedIconOffset(int clientExtent, int iconExtent) {
    return (clientExtent - iconExtent + 1) / 2;
}

class CUpdaterDlg final : private IUpdaterView {
  public:
    using PortLister = UpdaterLogic::PortLister;

    // Without prompts, real message boxes and file dialogs are used; without settings, the
    // application's registry key.
    explicit CUpdaterDlg(std::shared_ptr<IUserPrompts> prompts = nullptr,
                         PortLister listPorts = ListSerialPorts,
                         std::shared_ptr<ISettingsStore> settings = nullptr);
    // Destroys the window if it still exists; a running update is stopped and waited for.
    ~CUpdaterDlg() override;
    CUpdaterDlg(const CUpdaterDlg&) = delete;
    CUpdaterDlg& operator=(const CUpdaterDlg&) = delete;

    // Runs the dialog modally as the program's window. Returns IDOK or IDCANCEL, -1 if the
    // dialog could not be made.
    INT_PTR DoModal();
    // Makes the dialog without a modal loop: the caller's message loop runs it, and closing
    // destroys the window. nullptr if it could not be made.
    HWND Create(HWND owner = nullptr);
    // The dialog's window while it exists.
    HWND Window() const { return m_hWnd.load(); }

    UpdaterLogic& Logic() { return m_logic; }

  private:
    struct FontDeleter {
        void operator()(HFONT font) const { DeleteObject(font); }
    };
    using FontHandle = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ProgressBarProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam,
                                            UINT_PTR, DWORD_PTR data);
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    BOOL OnInitDialog();
    void OnCommand(int id, int code);
    bool OnSysCommand(WPARAM commandId);
    bool OnPaint();
    void OnDropFiles(HDROP drop);
    bool OnDrawItem(const DRAWITEMSTRUCT& item);
    void OnSize(UINT kind);
    INT_PTR OnCtlColorStatic(HDC dc, HWND control);
    void OnDestroy();
    void OnUpdateStatus();
    void DeliverNotifications();

    void OnCbnSelchangePort();
    void OnPortTextEntered();
    void OnHistoryToggled(bool expanded);
    int ContentHeight() const;
    void FitWindowToContent();
    void CentreLayout();
    void OnBnClickedCopyHistory();

    // IUpdaterView
    void ShowPortList(const std::vector<SerialPortEntry>& ports,
                      const std::string& emptyText) override;
    void ShowChosenPort(const std::string& name) override;
    void ShowStateText(const std::string& text) override;
    void ShowFile(const std::filesystem::path& path, const std::string& summary) override;
    void ShowProgress(const ProgressDisplay& progress) override;
    void ShowControls(const ControlStates& controls) override;
    void AppendHistory(const std::string& line) override;
    void ReplaceLastHistoryLine(const std::string& line) override;
    void ExpandHistory() override;
    void ShowBusy(bool busy) override;
    void RequestAttention() override;
    void CloseWindow(int result) override;

    HWND Item(int id) const { return GetDlgItem(m_hWnd.load(), id); }
    // The template with its font shrunk as far as the work area needs; nothing if it is missing.
    static std::optional<DialogTemplate> FittedTemplate();
    // Carries what the logic asked to show onto the controls, each control touched only when
    // its content changed.
    void Render();
    void RenderChanges();
    void RenderProgress(const ProgressDisplay& progress);
    void RenderLook(ProgressLook look);
    void RenderHistory();
    void MakeToolTips();
    void SetToolTip(int id, const std::wstring& text);
    void SizeLabelsToText();
    void FitHistoryToWorkArea();
    void MakeFonts();
    void MeasureStateField();
    void FitStateField(const std::wstring& text);
    int DialogUnitsToPixelsY(int units) const;

    HICON m_hIcon;
    HICON m_hSmallIcon;
    // Read by the worker's thread to post its wake-up; cleared when the window is gone.
    std::atomic<HWND> m_hWnd{nullptr};
    bool m_modal = false;
    bool m_initialised = false; // from the end of WM_INITDIALOG until the window is gone
    bool m_closing = false;     // the window is being closed or destroyed
    bool m_busy = false;        // a version query runs: the pointer says so over the window
    LOGFONTW m_dialogFont{};
    FontHandle m_stateFont; // the state field's, fitted to its text
    FontHandle m_historyFont;
    // Set while a WM_UPDATE_STATUS is posted and not yet handled; read by the worker's thread.
    std::atomic<bool> m_wakeUpPending{false};
    std::chrono::steady_clock::time_point m_lastDelivery{};
    bool m_deliveryTimerSet = false;
    bool m_rendering = false;
    int m_handling = 0; // how many of the dialog's messages are being handled, one inside another
    // What the logic asked to show, and what the controls show (nothing before the first time).
    std::wstring m_stateText;
    ProgressDisplay m_progress;
    HistoryBatch m_historyBatch;
    std::optional<std::wstring> m_shownStateText;
    std::optional<ProgressDisplay> m_shownProgress;
    ProgressLook m_look = ProgressLook::Running;
    HWND m_toolTip = nullptr;
    int m_stateFieldHeight = 0; // the state field's height for one line of text
    int m_stateFieldMaxHeight = 0;
    // The rows below the state field, and how far a long state text has moved them down.
    std::vector<HWND> m_rowsBelowState;
    int m_rowsShift = 0;
    int m_collapsedClientHeight = 0; // the template's height, without the history
    int m_layoutWidth = 0;
    POINT m_layoutOffset{}; // where the layout stands in a maximised window
    bool m_maximised = false;
    bool m_historyShown = false;
    // The listed ports' names, in list order, and their adapters' descriptions, which the
    // dropped-down list shows beside them.
    std::vector<std::string> m_listedNames;
    std::vector<std::wstring> m_listedDescriptions;

    UpdaterLogic m_logic;
};
