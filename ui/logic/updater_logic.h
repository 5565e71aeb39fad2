// Everything the updater dialog decides, with no toolkit type in it: the chosen port and file,
// starting, stopping and refusing an update, the version query, closing during an update, the
// history, the choices remembered, and what each control may do right now. A view (Qt, or
// native Windows) forwards the user's actions to the handlers here and shows what IUpdaterView
// is told.
//
// All handlers run on the view's GUI thread. The update worker's events and the version query's
// result are queued and the view is woken to call DeliverNotifications on that thread.
#pragma once

#include "base/steady_now.h"
#include "link/port_list.h"
#include "ui/logic/notification_queue.h"
#include "ui/logic/progress_line.h"
#include "ui/logic/session_history.h"
#include "ui/logic/settings_store.h"
#include "ui/logic/updater_view.h"
#include "ui/logic/user_prompts.h"
#include "ui/logic/version_query_worker.h"
#include "update/update_events.h"
#include "update/update_observer.h"
#include "update/update_session.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct FirmwareImage;

// The settings keys, each a UTF-8 string.
namespace setting_key {
inline constexpr std::string_view kLastPort = "lastPort";     // the name as chosen
inline constexpr std::string_view kLastFolder = "lastFolder"; // where the chooser opens
inline constexpr std::string_view kLastFile = "lastFile";
} // namespace setting_key

class UpdaterLogic final : public IUpdateObserver {
  public:
    using PortLister = std::function<std::vector<SerialPortEntry>()>;
    // The SHA-256 of the bytes in lower-case hex.
    using ImageDigest = std::function<std::string(std::span<const std::uint8_t>)>;
    // Asks the GUI thread to call DeliverNotifications soon; called from the worker's thread.
    using WakeUp = std::function<void()>;

    struct Services {
        IUpdaterView& view;
        std::shared_ptr<IUserPrompts> prompts;
        std::shared_ptr<ISettingsStore> settings;
        PortLister listPorts;
        ImageDigest digest;
        WakeUp wakeUp;
        // The ports' backend; tests give a scripted line.
        SerialApi& serial = PlatformSerial();
        // The clock the transfer's rate and time left are measured with.
        SteadyNow now = RealSteadyNow;
    };

    explicit UpdaterLogic(Services services);
    // Stops a running update and waits for its worker, then closes the port.
    ~UpdaterLogic() override;
    UpdaterLogic(const UpdaterLogic&) = delete;
    UpdaterLogic& operator=(const UpdaterLogic&) = delete;

    // Fills the port list and restores the remembered port and file where they still exist.
    void OnInitDialog();
    // OnInitDialog in two halves, for a view that shows its window first: the port list and the
    // idle controls before, and once the window is shown the remembered choices, whose image is
    // read and digested, where the user has not made them meanwhile.
    void OnWindowCreated();
    void OnWindowShown();
    // What the destructor does, for a view that must stop the worker before it is torn down.
    void Shutdown();

    // The port list is about to open: it is listed anew unless a session runs.
    void OnPortListAboutToShow();
    // The entry at index of the ports last shown was picked; -1 when none is selected.
    void OnPortChosenFromList(int index);
    // A port name was typed and confirmed.
    void OnPortTextEntered(const std::string& text);
    void OnOpenFile();
    // A file dropped onto the window; false when it was not taken (a session runs).
    bool OnFileDropped(const std::filesystem::path& path);
    bool AcceptsDrop() const;
    void OnStartUpdate();
    // Stop: the session ends after its current step, as on a confirmed close. Once the
    // transfer-exit request is on the line the unit's verdict is waited for and shown instead.
    void OnStopRequested();
    // Asks the unit for its version on a worker; the controls are locked until its result has
    // been delivered.
    void OnReadVersion();
    // Exit, Esc and the close box. During an update the user is asked first (not when a stop is
    // already under way); a confirmed close stops the session after its current step and closes
    // once the worker has ended. Once the transfer-exit request is on the line the window stays
    // open for the unit's verdict.
    void OnCloseRequested(int result);
    void OnSaveHistory();
    // The history as plain text, for Copy.
    std::string HistoryText() const { return m_history.Text(); }

    // Hands the worker's queued events to the view, in order.
    void DeliverNotifications();

    // IUpdateObserver: called by the worker on its own thread; queued, then the view is woken.
    void PostUpdateEvent(UpdateEvent event) override;

    // From the start of a session until its end has been delivered.
    bool SessionActive() const { return m_sessionActive; }
    // From the start of a version query until its result has been delivered.
    bool VersionQueryActive() const { return m_queryActive; }
    const ControlStates& Controls() const { return m_controls; }
    const ProgressDisplay& Progress() const { return m_progress; }
    const std::string& StateText() const { return m_stateText; }
    const std::vector<std::string>& HistoryLines() const { return m_history.Lines(); }
    const std::string& PortName() const { return m_portName; }
    // The device path of the chosen port, which the next session or query opens.
    const std::string& ChosenPortPath() const { return m_chosenPortPath; }
    const std::filesystem::path& FilePath() const { return m_filePath; }

    // The update job with its port; the worker borrows it while an update runs, the version
    // query while none does.
    CUpdateJob m_job;

  private:
    // What an event changes beyond its status and detail texts.
    void OnEvent(const update_event::SessionOpened& opened);
    void OnEvent(const update_event::BlockAcknowledged& acknowledged);
    void OnEvent(const update_event::BlockRefused& refused);
    void OnEvent(const update_event::TransferExitRequested& requested);
    void OnEvent(const update_event::SessionEnded& ended);
    template <typename Event> void OnEvent(const Event&) {}
    void OnUpdateEvent(const UpdateEvent& event);
    void OnVersionRead(const VersionQueryResult& result);
    void ShowVersionResult(const VersionQueryResult& result);
    void OnStatus(const std::string& text, HistoryKind kind);
    void OnDetail(const std::string& text);

    void Post(WorkerNotification notification);
    // A session or a version query holds the port.
    bool WorkerActive() const { return m_sessionActive || m_queryActive; }
    void FillPortList();
    void SelectPort(const std::string& name);
    // Whether a file that cannot be sent is reported: a chosen one is, a remembered one is
    // dropped quietly at start-up.
    enum class IfRefused { Tell, StayQuiet };
    bool ChooseFile(const std::filesystem::path& path, IfRefused ifRefused);
    void RestoreChoices();
    void SayWhenNoPort();
    // Whether image, read for a start, may be sent: asks when it is not what was chosen.
    bool ConfirmContent(const FirmwareImage& image);
    bool RefuseWhileRunning();
    bool BeginStop();
    void SayVerdictAwaited();
    // Appends the history's lines not yet kept to the log file kept between runs.
    void KeepHistory();
    std::string HistoryHeader() const;
    void CloseNow(int result);

    void SetStateText(const std::string& text, HistoryKind kind = HistoryKind::Status);
    void AddHistory(const std::string& text, HistoryKind kind);
    void ResetProgress();
    void ShowProgressLine(TimeLeft timeLeft);
    void UpdateControls();
    void Remember(std::string_view key, const std::string& value);

    IUpdaterView& m_view;
    std::shared_ptr<IUserPrompts> m_prompts;
    std::shared_ptr<ISettingsStore> m_settings;
    PortLister m_listPorts;
    ImageDigest m_digest;
    WakeUp m_wakeUp;
    SteadyNow m_now;
    NotificationQueue m_notifications;
    VersionQueryWorker m_versionQuery;

    std::vector<SerialPortEntry> m_listedPorts;
    std::string m_portName; // as the user chose it
    std::string m_chosenPortPath;
    std::filesystem::path m_filePath;
    std::string m_fileSummary;
    std::string m_fileDigest; // of the content last read, which a session sends

    bool m_sessionActive = false;
    bool m_queryActive = false;
    std::optional<int> m_pendingClose;
    // Requested: the session stops after its current step; its status texts go to the history
    // while the state field says so. VerdictAwaited: a stop came after the transfer-exit request
    // and the unit's verdict will be shown.
    enum class Stop { None, Requested, VerdictAwaited };
    Stop m_stop = Stop::None;
    bool m_exitRequested = false; // this session's transfer-exit request is on the line
    // While a stop is requested: what the state field would show without it, for an end that
    // is not the stop itself.
    std::string m_heldState;
    int m_blocksTotal = 0;
    int m_blocksDone = 0;
    // When the unit accepted the programming session; the rate is measured from then.
    std::optional<std::chrono::steady_clock::time_point> m_transferStart;
    // From the opened session to the last block the unit took.
    std::chrono::milliseconds m_transferElapsed{0};

    std::string m_stateText;
    ProgressDisplay m_progress;
    ControlStates m_controls;
    SessionHistory m_history;
    std::size_t m_keptLines = 0; // the history's lines already in the log file
};
