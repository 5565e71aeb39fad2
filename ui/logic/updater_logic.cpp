#include "ui/logic/updater_logic.h"

#include "base/utf8_path.h"
#include "link/port_diagnostics.h"
#include "link/remote_port_address.h"
#include "ui/logic/history_log.h"
#include "ui/logic/image_summary.h"
#include "ui/logic/local_time.h"
#include "ui/logic/native_line_ends.h"
#include "ui/logic/port_hints.h"
#include "update/firmware_image.h"
#include "update/program_pause.h"
#include "update/status_texts.h"
#include "update/version_query.h"

#include <algorithm>
#include <fstream>
#include <utility>
#include <variant>

namespace {

constexpr std::string_view kNoPortSelected = "No COM port selected !";
constexpr std::string_view kPortSelected = "Port %s has been selected.";
constexpr std::string_view kFirmwareSelected = "Firmware is selected.";
constexpr std::string_view kStartingCommunication = "starting communication...";
constexpr std::string_view kStillActive = "Communication still active, please wait!";
constexpr std::string_view kThreadNotStarted =
    "The update could not be started: no worker thread could be created.";
constexpr std::string_view kCloseDuringUpdate =
    "An update is still running. If you close now, the unit may be left without "
    "firmware.\n\nStop the update and close?";
constexpr std::string_view kStopping = "Stopping after the current step…";
constexpr std::string_view kStopped = "The update was stopped.";
constexpr std::string_view kVerdictAwaited = "The unit's verdict is awaited; it will be shown.";
constexpr std::string_view kMayBeWithoutFirmware =
    "The unit may be left without firmware: update it again.";
constexpr std::string_view kReadingVersion = "Reading the unit's version…";
constexpr std::string_view kQueryThreadNotStarted =
    "The version could not be read: no worker thread could be created.";
constexpr std::string_view kNoPortForVersion = "No port is chosen: choose the unit's port first.";
constexpr std::string_view kFileChanged =
    "The firmware file changed since it was chosen; its content now is sent:";
constexpr std::string_view kFileChangedQuestion =
    "The firmware file changed since it was chosen. It now holds:";
constexpr std::string_view kSendChangedFile = "Send this content to the unit?";
constexpr std::string_view kChangedFileNotSent =
    "The firmware file changed since it was chosen; nothing was sent.";
constexpr std::string_view kHistoryFileName = "veltor-updater-history.txt";

std::string PortSelectedText(const std::string& name) {
    const std::string_view format = kPortSelected;
    const std::size_t at = format.find("%s");
    return std::string(format.substr(0, at)) + name + std::string(format.substr(at + 2));
}

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

bool IsSeveralLines(const std::string& text) {
    const std::size_t end = text.find_last_not_of('\n');
    return end != std::string::npos && text.find('\n') < end;
}

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

UpdaterLogic::UpdaterLogic(Services services)
    : m_job(services.serial), m_view(services.view), m_prompts(std::move(services.prompts)),
      m_settings(std::move(services.settings)), m_listPorts(std::move(services.listPorts)),
      m_digest(std::move(services.digest)), m_wakeUp(std::move(services.wakeUp)),
      m_now(std::move(services.now)) {
    m_job.m_pOwner = this;
    m_job.m_pause = ProgramPause;
}

UpdaterLogic::~UpdaterLogic() {
    Shutdown();
}

void UpdaterLogic::Shutdown() {
    m_versionQuery.Wait();
    StopUpdateThread(m_job);
    m_job.m_port.ClosePort();
}

void UpdaterLogic::OnInitDialog() {
    OnWindowCreated();
    OnWindowShown();
}

void UpdaterLogic::OnWindowCreated() {
    FillPortList();
    SetStateText({});
    m_view.ShowProgress(m_progress);
    SayWhenNoPort();
    UpdateControls();
}

void UpdaterLogic::OnWindowShown() {
    if (WorkerActive()) {
        return;
    }
    RestoreChoices();
    UpdateControls();
}

// --- choices ---

void UpdaterLogic::FillPortList() {
    m_listedPorts = m_listPorts();
    m_view.ShowPortList(m_listedPorts, NoSerialPortText());
}

void UpdaterLogic::OnPortListAboutToShow() {
    if (!WorkerActive()) {
        FillPortList();
        SayWhenNoPort();
    }
}

// With no port to offer and none chosen, the state field says so and why, rather than leaving
// the user before an empty list.
void UpdaterLogic::SayWhenNoPort() {
    const std::string text = NoSerialPortText();
    if (m_listedPorts.empty() && m_portName.empty() && m_stateText != text) {
        SetStateText(text);
    }
}

void UpdaterLogic::OnPortChosenFromList(int index) {
    if (WorkerActive()) {
        return;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= m_listedPorts.size()) {
        m_prompts->ShowMessage(MessageIcon::Warning, std::string(kNoPortSelected),
                               MessageButtons::Ok);
        return;
    }
    SelectPort(m_listedPorts[static_cast<std::size_t>(index)].name);
}

void UpdaterLogic::OnPortTextEntered(const std::string& text) {
    const std::string name = Trimmed(text);
    if (!WorkerActive() && !name.empty() && name != m_portName) {
        SelectPort(name);
    }
}

void UpdaterLogic::SelectPort(const std::string& name) {
    m_portName = name;
    m_chosenPortPath = DevicePathForPort(name);
    SetStateText(PortSelectedText(name));
    ResetProgress();
    Remember(setting_key::kLastPort, name);
    UpdateControls();
}

void UpdaterLogic::OnOpenFile() {
    if (WorkerActive()) {
        return;
    }
    std::filesystem::path folder;
    if (const auto remembered = m_settings->Read(setting_key::kLastFolder)) {
        std::error_code error;
        if (std::filesystem::is_directory(PathFromUtf8(*remembered), error)) {
            folder = PathFromUtf8(*remembered);
        }
    }
    const std::filesystem::path path = m_prompts->ChooseFirmwareFile(folder);
    if (!path.empty()) {
        ChooseFile(path, IfRefused::Tell);
    }
}

bool UpdaterLogic::AcceptsDrop() const {
    return !WorkerActive() && !m_pendingClose;
}

bool UpdaterLogic::OnFileDropped(const std::filesystem::path& path) {
    return AcceptsDrop() && ChooseFile(path, IfRefused::Tell);
}

// The image is read and checked now, so that a file that cannot be sent is refused before a
// session is started with it.
bool UpdaterLogic::ChooseFile(const std::filesystem::path& path, IfRefused ifRefused) {
    if (WorkerActive()) {
        return false;
    }
    const auto image = LoadFirmwareImage(path);
    if (image->problem != ImageProblem::None) {
        const std::string reason = DescribeImageProblem(*image);
        AddHistory(reason, HistoryKind::Detail);
        if (ifRefused == IfRefused::Tell) {
            m_prompts->ShowMessage(MessageIcon::Warning, reason, MessageButtons::Ok);
        }
        return false;
    }
    m_filePath = path;
    m_fileDigest = m_digest(image->bytes);
    m_fileSummary = SummarizeImage(*image, m_fileDigest);
    m_blocksTotal = image->WholeBlocks();
    m_view.ShowFile(m_filePath, m_fileSummary);
    SetStateText(std::string(kFirmwareSelected));
    ResetProgress();
    AddHistory(PathToUtf8(m_filePath) + "\n" + m_fileSummary, HistoryKind::Detail);
    Remember(setting_key::kLastFile, PathToUtf8(m_filePath));
    Remember(setting_key::kLastFolder, PathToUtf8(m_filePath.parent_path()));
    UpdateControls();
    return true;
}

// What the user chose already stays.
void UpdaterLogic::RestoreChoices() {
    if (const auto port = m_settings->Read(setting_key::kLastPort);
        m_portName.empty() && port && !port->empty()) {
        const bool listed =
            std::any_of(m_listedPorts.begin(), m_listedPorts.end(),
                        [&port](const SerialPortEntry& entry) { return entry.name == *port; });
        std::error_code error;
        // A port on a serial server is not listed and is no file: it is restored as written.
        if (listed || ParseRemotePortAddress(*port) ||
            std::filesystem::exists(DevicePathForPort(*port), error)) {
            m_view.ShowChosenPort(*port);
            SelectPort(*port);
        }
    }
    if (const auto file = m_settings->Read(setting_key::kLastFile);
        m_filePath.empty() && file && !file->empty()) {
        std::error_code error;
        if (std::filesystem::is_regular_file(PathFromUtf8(*file), error)) {
            ChooseFile(PathFromUtf8(*file), IfRefused::StayQuiet);
        }
    }
}

// --- actions ---

// With OK only: the box answers a press of Start Update or Read Version and nothing follows it
// whatever is pressed, so a Cancel beside OK would offer to cancel something and cancel nothing.
// Stop is what ends a session.
bool UpdaterLogic::RefuseWhileRunning() {
    if (m_job.m_running == 0 && !m_queryActive) {
        return false;
    }
    m_prompts->ShowMessage(MessageIcon::Warning, std::string(kStillActive), MessageButtons::Ok);
    return true;
}

void UpdaterLogic::OnStartUpdate() {
    if (RefuseWhileRunning() || m_pendingClose || m_portName.empty() || m_filePath.empty()) {
        return;
    }
    // The previous worker has ended; its last events, the end among them, are shown before the
    // next session begins.
    WaitForUpdateThread(m_job);
    DeliverNotifications();

    const auto image = LoadFirmwareImage(m_filePath);
    if (image->problem == ImageProblem::None && !ConfirmContent(*image)) {
        return;
    }
    m_blocksTotal = image->WholeBlocks();
    ResetProgress();
    SetStateText(std::string(kStartingCommunication));
    if (!StartUpdate(m_job, {.portPath = m_chosenPortPath, .image = image, .observer = this})) {
        m_prompts->ShowMessage(MessageIcon::Critical, std::string(kThreadNotStarted),
                               MessageButtons::Ok);
        return;
    }
    m_sessionActive = true;
    m_stop = Stop::None;
    m_exitRequested = false;
    UpdateControls();
}

// A file that changed since it was chosen is shown as it is now, and sent only when the user
// says so: exactly the bytes summarized, whatever happens to the file meanwhile.
bool UpdaterLogic::ConfirmContent(const FirmwareImage& image) {
    m_fileDigest = m_digest(image.bytes);
    const std::string summary = SummarizeImage(image, m_fileDigest);
    if (summary == m_fileSummary) {
        return true;
    }
    m_fileSummary = summary;
    m_blocksTotal = image.WholeBlocks();
    m_view.ShowFile(m_filePath, m_fileSummary);
    const MessageAnswer answer =
        m_prompts->ShowMessage(MessageIcon::Warning,
                               std::string(kFileChangedQuestion) + "\n\n" + m_fileSummary + "\n\n" +
                                   std::string(kSendChangedFile),
                               MessageButtons::YesNo, MessageAnswer::No);
    if (answer == MessageAnswer::Yes) {
        AddHistory(std::string(kFileChanged) + "\n" + m_fileSummary, HistoryKind::Detail);
        return true;
    }
    // The state field still told the last choice or session; it says now that nothing went out.
    ResetProgress();
    SetStateText(std::string(kChangedFileNotSent));
    AddHistory(m_fileSummary, HistoryKind::Detail);
    return false;
}

void UpdaterLogic::OnStopRequested() {
    if (!m_sessionActive || m_stop != Stop::None || m_pendingClose) {
        return;
    }
    if (m_exitRequested) {
        SayVerdictAwaited();
        return;
    }
    BeginStop();
}

// The one way a session is stopped, for Stop and for a confirmed close: after its current step.
// False when the worker had already ended; its end is then on the way.
bool UpdaterLogic::BeginStop() {
    if (!RequestUpdateStop(m_job)) {
        return false;
    }
    m_heldState = m_stateText;
    m_stop = Stop::Requested;
    SetStateText(std::string(kStopping));
    UpdateControls();
    return true;
}

// Past the transfer-exit request a stop could only lose the verdict: the session runs on.
void UpdaterLogic::SayVerdictAwaited() {
    m_stop = Stop::VerdictAwaited;
    SetStateText(std::string(kVerdictAwaited));
    UpdateControls();
}

void UpdaterLogic::OnReadVersion() {
    if (RefuseWhileRunning() || m_pendingClose) {
        return;
    }
    // A version read is no transfer: nothing of the last session's end stays in sight, and its
    // own outcome is told in the neutral look.
    ResetProgress();
    // Without a chosen port there is nothing to ask: the user is asked for a port instead.
    if (m_chosenPortPath.empty()) {
        VersionQueryResult noPort;
        noPort.failure = VersionFailure::PortError;
        ShowVersionResult(noPort);
        return;
    }
    // No session runs: the query may borrow the job's port.
    if (!m_versionQuery.Start(m_job.m_port, m_chosenPortPath, m_job.m_pause,
                              [this](VersionQueryResult result) { Post(std::move(result)); })) {
        m_prompts->ShowMessage(MessageIcon::Critical, std::string(kQueryThreadNotStarted),
                               MessageButtons::Ok);
        return;
    }
    m_queryActive = true;
    SetStateText(std::string(kReadingVersion));
    m_view.ShowBusy(true);
    UpdateControls();
}

// The worker has posted its result and returned: the port is closed and free again. A close
// that waited for the query happens now, without a message box on the way out.
void UpdaterLogic::OnVersionRead(const VersionQueryResult& result) {
    m_versionQuery.Wait();
    m_queryActive = false;
    m_view.ShowBusy(false);
    UpdateControls();
    if (m_pendingClose) {
        CloseNow(*std::exchange(m_pendingClose, std::nullopt));
        return;
    }
    ShowVersionResult(result);
}

// The result text in the state field and the history, with the reason of a failure under it,
// and in a message box, where the reason stands whole under the text.
void UpdaterLogic::ShowVersionResult(const VersionQueryResult& result) {
    const std::string text = VersionResultText(result);
    SetStateText(text);
    std::string reason;
    if (result.failure != VersionFailure::None) {
        if (m_chosenPortPath.empty()) {
            reason = kNoPortForVersion;
        } else if (result.failure == VersionFailure::PortError) {
            reason = DescribeOpenFailure(m_chosenPortPath, result.reason, kListPortsInDialog);
            m_view.ExpandHistory();
        } else {
            reason = VersionFailureReason(result);
        }
        OnDetail(reason);
    }
    m_prompts->ShowMessage(result.version ? MessageIcon::Information : MessageIcon::Warning,
                           reason.empty() ? text : text + "\n\n" + reason, MessageButtons::Ok);
}

void UpdaterLogic::OnCloseRequested(int result) {
    if (m_pendingClose) {
        return;
    }
    // The query ends by itself within its time-outs; the window closes when its result comes.
    if (m_queryActive) {
        m_pendingClose = result;
        UpdateControls();
        return;
    }
    if (m_job.m_running != 0) {
        if (m_exitRequested) {
            SayVerdictAwaited();
            m_prompts->ShowMessage(MessageIcon::Information, std::string(kVerdictAwaited),
                                   MessageButtons::Ok);
            return;
        }
        if (m_stop == Stop::Requested) {
            m_pendingClose = result;
            UpdateControls();
            return;
        }
        const MessageAnswer answer =
            m_prompts->ShowMessage(MessageIcon::Warning, std::string(kCloseDuringUpdate),
                                   MessageButtons::YesNo, MessageAnswer::No);
        if (answer != MessageAnswer::Yes) {
            return;
        }
        // The worker may have ended while the question was open; then there is nothing to stop.
        if (BeginStop()) {
            m_pendingClose = result;
            UpdateControls();
            return;
        }
    }
    CloseNow(result);
}

void UpdaterLogic::CloseNow(int result) {
    m_versionQuery.Wait();
    WaitForUpdateThread(m_job);
    m_job.m_port.ClosePort();
    KeepHistory();
    m_view.CloseWindow(result);
}

void UpdaterLogic::OnSaveHistory() {
    std::filesystem::path folder;
    if (const auto remembered = m_settings->Read(setting_key::kLastFolder)) {
        folder = PathFromUtf8(*remembered);
    }
    const std::filesystem::path path = m_prompts->ChooseHistoryFile(folder / kHistoryFileName);
    if (path.empty()) {
        return;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << WithNativeLineEnds(m_history.Text());
    out.close();
    if (!out) {
        m_prompts->ShowMessage(MessageIcon::Warning,
                               "The history could not be saved to " + PathToUtf8(path) + ".",
                               MessageButtons::Ok);
    }
}

// --- the history kept between runs ---

// Written when a session has ended and when the window closes; a log that cannot take the lines
// says so in the history, whose next lines are tried again at the next end.
void UpdaterLogic::KeepHistory() {
    const std::vector<std::string>& lines = m_history.Lines();
    const std::filesystem::path file = HistoryLogFile();
    if (m_keptLines >= lines.size() || file.empty()) {
        return;
    }
    const std::span<const std::string> fresh(
        lines.begin() + static_cast<std::ptrdiff_t>(m_keptLines), lines.end());
    const std::error_code error = AppendToHistoryLog(file, HistoryHeader(), fresh);
    m_keptLines = lines.size();
    if (error) {
        AddHistory("The history could not be kept in " + PathToUtf8(file) + ": " + error.message() +
                       ".",
                   HistoryKind::Detail);
    }
}

// When, on which port and with which image: what a look-up later searches for.
std::string UpdaterLogic::HistoryHeader() const {
    std::string header = "=== " + LocalDateTime(std::chrono::system_clock::now()) + "  port " +
                         (m_portName.empty() ? std::string("(none)") : m_portName);
    if (!m_filePath.empty()) {
        header += "  image " + PathToUtf8(m_filePath) + "  SHA-256 " + m_fileDigest;
    }
    return header;
}

// --- the worker's events ---

void UpdaterLogic::PostUpdateEvent(UpdateEvent event) {
    Post(std::move(event));
}

// One wake-up for however many notifications come before the view's thread takes them: a worker
// faster than the view would otherwise leave one toolkit message per block in the view's queue,
// megabytes of them in a session of the largest image.
void UpdaterLogic::Post(WorkerNotification notification) {
    if (m_notifications.Push(std::move(notification)) && m_wakeUp) {
        m_wakeUp();
    }
}

void UpdaterLogic::DeliverNotifications() {
    while (const std::optional<WorkerNotification> notification = m_notifications.Pop()) {
        if (const auto* event = std::get_if<UpdateEvent>(&*notification)) {
            OnUpdateEvent(*event);
        } else {
            OnVersionRead(std::get<VersionQueryResult>(*notification));
        }
    }
}

void UpdaterLogic::OnUpdateEvent(const UpdateEvent& event) {
    if (const std::optional<std::string> status = StatusText(event)) {
        OnStatus(*status, std::holds_alternative<update_event::BlockAcknowledged>(event)
                              ? HistoryKind::Progress
                              : HistoryKind::Status);
    }
    if (const std::optional<std::string> detail = DetailText(event)) {
        OnDetail(*detail);
    }
    std::visit([this](const auto& step) { OnEvent(step); }, event);
}

void UpdaterLogic::OnEvent(const update_event::SessionOpened&) {
    m_transferStart = m_now();
}

void UpdaterLogic::OnEvent(const update_event::BlockAcknowledged& acknowledged) {
    m_blocksDone = acknowledged.block;
    m_blocksTotal = acknowledged.blocks;
    if (m_transferStart) {
        m_transferElapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_now() - *m_transferStart);
    }
    m_progress.percent = acknowledged.percent;
    ShowProgressLine(TimeLeft::Shown);
}

void UpdaterLogic::OnEvent(const update_event::BlockRefused& refused) {
    m_progress.percent = refused.percent;
    m_view.ShowProgress(m_progress);
}

// A stop that raced the request is overtaken by it, and so is a close waiting for that stop:
// the verdict comes and stands.
void UpdaterLogic::OnEvent(const update_event::TransferExitRequested&) {
    m_exitRequested = true;
    if (m_stop == Stop::Requested) {
        m_pendingClose.reset();
        SayVerdictAwaited();
    }
}

// The port is closed and the job record free again when this arrives: everything said here
// comes from the result.
void UpdaterLogic::OnEvent(const update_event::SessionEnded& ended) {
    const UpdateResult& result = ended.result;
    m_sessionActive = false;
    if (std::exchange(m_stop, Stop::None) == Stop::Requested) {
        // The state field said that a stop was on its way; now it says how the session ended.
        if (result.outcome == UpdateOutcome::Stopped) {
            SetStateText(std::string(kStopped));
        } else {
            m_stateText = m_heldState;
            m_view.ShowStateText(m_stateText);
        }
    }
    if (result.outcome == UpdateOutcome::Complete) {
        m_progress.percent = 100;
        m_progress.look = ProgressLook::Succeeded;
    } else {
        m_progress.look = ProgressLook::Failed;
        if (result.outcome == UpdateOutcome::PortError) {
            // An empty reason tells that the port opened but took no line settings.
            OnDetail(DescribeOpenFailure(m_chosenPortPath,
                                         result.portOpened ? std::error_code() : result.reason,
                                         kListPortsInDialog));
        }
        if (result.sessionOpened) {
            OnDetail(std::string(kMayBeWithoutFirmware));
        }
    }
    if (result.unexpectedBytes > 0) {
        OnDetail(DescribeUnexpectedBytes(result.unexpectedBytes));
    }
    // The block reached and the rate stay in sight; a time left means nothing any more.
    ShowProgressLine(TimeLeft::Dropped);
    m_view.RequestAttention();
    UpdateControls();
    KeepHistory();
    if (m_pendingClose) {
        CloseNow(*std::exchange(m_pendingClose, std::nullopt));
    }
}

// While a stop is on its way the state field keeps saying so; the status goes to the history and
// is held for an end other than the stop.
void UpdaterLogic::OnStatus(const std::string& text, HistoryKind kind) {
    if (m_stop == Stop::Requested) {
        m_heldState = text;
        AddHistory(text, kind);
        return;
    }
    SetStateText(text, kind);
}

// A detail goes whole into the history; its first line also goes under the status text in the
// state field, below the details that came before it, so that the unit's or the port's reason
// stays in sight beside the advice that follows it.
void UpdaterLogic::OnDetail(const std::string& text) {
    AddHistory(text, HistoryKind::Detail);
    if (m_stop == Stop::Requested) {
        m_heldState += "\n" + FirstLine(text);
    } else {
        m_stateText += "\n" + FirstLine(text);
        m_view.ShowStateText(m_stateText);
    }
    if (IsSeveralLines(text)) {
        m_view.ExpandHistory();
    }
}

// --- what the view shows ---

void UpdaterLogic::SetStateText(const std::string& text, HistoryKind kind) {
    m_stateText = text;
    m_view.ShowStateText(text);
    if (!text.empty()) {
        AddHistory(text, kind);
    }
}

void UpdaterLogic::AddHistory(const std::string& text, HistoryKind kind) {
    const HistoryChange change = m_history.Add(text, kind);
    const std::string& line = m_history.Lines().back();
    if (change == HistoryChange::ReplacedLast) {
        m_view.ReplaceLastHistoryLine(line);
    } else {
        m_view.AppendHistory(line);
    }
}

// A new choice or a new start leaves nothing of the last session's end in sight: no full or
// failed bar, no success or failure colours, no block count it reached.
void UpdaterLogic::ResetProgress() {
    m_blocksDone = 0;
    m_transferStart.reset();
    m_transferElapsed = {};
    m_progress = {.percent = 0, .line = {}, .look = ProgressLook::Running};
    ShowProgressLine(TimeLeft::Shown);
}

void UpdaterLogic::ShowProgressLine(TimeLeft timeLeft) {
    m_progress.line = FormatProgressLine(m_blocksDone, m_blocksTotal, m_transferElapsed, timeLeft);
    m_view.ShowProgress(m_progress);
}

void UpdaterLogic::UpdateControls() {
    const bool closing = m_pendingClose.has_value();
    const bool idle = !WorkerActive() && !closing;
    m_controls = {.portList = idle,
                  .openFile = idle,
                  .startUpdate =
                      !closing && !m_queryActive && !m_portName.empty() && !m_filePath.empty(),
                  .stop = m_sessionActive && !closing && m_stop == Stop::None,
                  .readVersion = idle,
                  .exit = !closing,
                  .info = !closing,
                  .history = !closing};
    m_view.ShowControls(m_controls);
}

void UpdaterLogic::Remember(std::string_view key, const std::string& value) {
    m_settings->Write(key, value);
}
