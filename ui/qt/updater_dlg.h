// The main dialog in Qt: choose the port and the firmware file, start or stop the update and
// watch its state texts, progress and history; read the unit's version; open the about box. A
// thin view: it forwards the user's actions to UpdaterLogic and shows what the logic tells it.
#pragma once

#include "link/port_list.h"
#include "ui/logic/settings_store.h"
#include "ui/logic/updater_logic.h"
#include "ui/logic/updater_view.h"
#include "ui/logic/user_prompts.h"
#include "ui/qt/dialog_units.h"
#include "ui/qt/history_pane.h"
#include "ui/qt/port_combo_box.h"
#include "ui/qt/progress_bar.h"
#include "ui/qt/state_field.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include <memory>
#include <optional>

class CUpdaterDlg : public QDialog, private IUpdaterView {
    Q_OBJECT
  public:
    using PortLister = UpdaterLogic::PortLister;

    // Without prompts, real message boxes and file dialogs are used; without settings, the
    // user's own QSettings.
    explicit CUpdaterDlg(std::shared_ptr<IUserPrompts> prompts = nullptr,
                         PortLister listPorts = ListSerialPorts,
                         std::shared_ptr<ISettingsStore> settings = nullptr,
                         QWidget* parent = nullptr);
    // Stops a running update and waits for its worker, then closes the port.
    ~CUpdaterDlg() override;

    // The handlers of the dialog's controls, as a user's action triggers them.
    void OnCbnSelchangePort();
    void OnBnClickedOpenFile();
    void OnBnClickedStartUpdate();
    void OnBnClickedStop();
    void OnBnClickedReadVersion();

    // Exit, Esc and the close box all end here; the logic decides (see OnCloseRequested).
    void done(int result) override;

    UpdaterLogic& Logic() { return m_logic; }

  signals:
    // Every text the state field shows, in turn.
    void stateTextChanged(const QString& text);
    // The window has been painted for the first time.
    void shown();
    // The worker has left notifications for this thread; emitted from the worker's thread.
    void notificationsWaiting(QPrivateSignal);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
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

    // The layout at the largest font, up to the user's, that lets the dialog fit the screen's
    // free area; again whenever the window moves to another screen.
    void FitToScreen();
    void FitToScreenSoon();
    void PlaceControls();
    void PlaceHistory();
    // Sizes the window to the content, folded or unfolded, and keeps it on the screen; content
    // larger than the screen's free area scrolls. A maximised window keeps its size.
    void ShowContent(bool expanded);
    // The content at its fitted size in the middle of a window that is larger (maximised).
    void CentreContent();
    // Maximised or full screen.
    bool IsEnlarged() const;
    // Given: the window system has resized the restored window. MaybeGiven: it has told that the
    // window is no longer maximised, and may or may not have given it its place and size yet.
    enum class Restored { Given, MaybeGiven };
    void RestoreFittedSize(Restored restored);
    void KeepOnScreen();
    QSize RoomOnScreen() const;
    QMargins FrameMargins() const;
    void OnInitDialog();
    void OnPortTextEntered();
    void OnBnClickedInfo();
    void ShowHistory(bool expanded);
    void CreateHistoryPane();
    void OnBnClickedCopyHistory();
    std::optional<std::filesystem::path> DroppedFile(const QMimeData* data) const;

    QFont m_designFont;

    // The controls sit on a page that fills the window, or that scrolls in it when even the
    // smallest legible font leaves the layout larger than the screen.
    QScrollArea m_scroller;
    QWidget m_page;

    // Controls in template order, which is also the tab order; the additions follow.
    QPushButton m_btnExit;
    PortComboBox m_cbPort;
    QLabel m_lblChoosePort;
    QLabel m_lblChooseFile;
    QPushButton m_btnOpenFile;
    QLabel m_lblStartUpdate;
    ProgressBar m_progress;
    QLabel m_lblProgress;
    QLabel m_lblState;
    StateField m_stState;
    QPushButton m_btnStartUpdate;
    QLabel m_stFile;
    QPushButton m_btnReadVersion;
    QPushButton m_btnInfo;
    QLabel m_stFileSummary;
    QLabel m_stProgressLine;
    QPushButton m_btnHistory;
    QPushButton m_btnStop;
    // Made the first time the history is opened; in the tab order it sits between the history
    // toggle and Stop, as in the template.
    std::unique_ptr<HistoryPane> m_historyPane;

    QSize m_collapsedSize;
    QSize m_expandedSize;
    // The window's size for its content as last shown, scroll bars included; the least it has.
    QSize m_fittedWindow;
    // The frame of the window at its own size, kept while it is maximised, whose frame may be
    // thinner: the layout is fitted for the window as it is restored.
    mutable QMargins m_restoredFrame;
    // Restored from maximised, the window waits for the place and size the window system gives
    // it back before it takes its content's size.
    bool m_restorePending = false;
    QSize m_fittedRoom;
    qreal m_fittedScale = 0;
    // The last fit: the font's factor, the dialog units at that font, and how much shorter the
    // history is made to fit the screen.
    double m_fittedFactor = 1.0;
    DialogBaseUnits m_fittedBase{};
    int m_historyCut = 0;
    bool m_busy = false;
    bool m_painted = false;

    UpdaterLogic m_logic;
};
