/*
 * Drives the update dialog on the GUI thread. The handlers keep the chosen port and file in the
 * dialog and copy them into the shared record m_port while its running mark is 0; starting an
 * update and reading the version both work on that record. What the worker reports passes through
 * a queue and is shown one item at a time by queued calls. Closing goes through done(), which
 * either closes at once or requests a stop and polls until the mark is 0; both ways end in
 * CloseNow.
 */
#include "ui/updater_dlg.h"

#include "ui/about_dlg.h"
#include "ui/app_icon.h"
#include "ui/dialog_units.h"
#include "ui/system_menu.h"
#include "update/firmware_image.h"
#include "update/update_session.h"
#include "update/version_query.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMetaObject>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <variant>

namespace {

constexpr Qt::WindowFlags kWindowFlags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint |
                                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

// Geometry of IDD_UPDATER_DIALOG in dialog units. Read Version and Info sit left and right of
// Exit, in the free row at the bottom.
constexpr DialogRect kDialog{0, 0, 277, 277};
// The numbers are x, y, width and height. In the bottom row Read Version ends at 29 + 70 = 99,
// before Exit at 111, and Exit ends at 111 + 56 = 167, before Info at 179.
constexpr DialogRect kExit{111, 221, 56, 22};
constexpr DialogRect kPortCombo{179, 36, 77, 61};
constexpr DialogRect kChoosePort{21, 38, 137, 8};
constexpr DialogRect kChooseFile{22, 66, 112, 8};
constexpr DialogRect kOpenFile{181, 64, 76, 14};
constexpr DialogRect kStartUpdateLabel{23, 103, 51, 8};
constexpr DialogRect kProgress{29, 136, 227, 14};
constexpr DialogRect kProgressLabel{115, 156, 54, 8};
constexpr DialogRect kStateLabel{31, 184, 31, 8};
constexpr DialogRect kStateText{63, 183, 194, 11};
constexpr DialogRect kStartUpdate{181, 101, 75, 14};
constexpr DialogRect kFileText{30, 84, 226, 10};
constexpr DialogRect kReadVersion{29, 225, 70, 14};
constexpr DialogRect kInfo{179, 225, 77, 14};

// How often a close that waits for the worker looks whether the running mark has reached 0.
constexpr int kClosePollMilliseconds = 50;

const QString kNoPortSelected = QStringLiteral("No COM port selected !");
const QString kPortSelected = QStringLiteral("Port %1 has been selected.");
const QString kFirmwareSelected = QStringLiteral("Firmware is selected.");
const QString kStartingCommunication = QStringLiteral("starting communication...");
const QString kStillActive = QStringLiteral("Communication still active, please wait!");
const QString kThreadNotStarted =
    QStringLiteral("The update could not be started: no worker thread could be created.");
const QString kCloseDuringUpdate =
    QStringLiteral("An update is still running. If you close now, the unit may be left without "
                   "firmware.\n\nStop the update and close?");

std::filesystem::path ToFilesystemPath(const QString& path) {
#ifdef Q_OS_WIN
    // Wide characters keep every file name intact; a narrow string would be read in the system's
    // code page and could lose characters.
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// Room for text inside a sunken label: QLabel indents framed text by half an "x" on each side.
int TextRoomOf(const QLabel& label) {
    // The two halves make one whole "x": a contents width of 300 pixels with an "x" of 6 leaves
    // 294 for the text.
    return label.contentsRect().width() - label.fontMetrics().horizontalAdvance(QLatin1Char('x'));
}

// Shows the wait cursor while the GUI thread talks to the unit.
class WaitCursor {
  public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // Qt keeps override cursors on a stack, so a copy would restore twice for one set.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

CUpdaterDlg::CUpdaterDlg(std::shared_ptr<IUserPrompts> prompts, PortLister listPorts,
                         QWidget* parent)
    : QDialog(parent, kWindowFlags), m_prompts(std::move(prompts)),
      m_listPorts(std::move(listPorts)), m_hIcon(ApplicationIcon()),
      m_btnExit(QStringLiteral("Exit"), this), m_cbPort(this),
      m_lblChoosePort(QStringLiteral("1: Choose COM Port of VELTOR"), this),
      m_lblChooseFile(QStringLiteral("2: Choose File for Update"), this),
      m_btnOpenFile(QStringLiteral("Open File"), this),
      m_lblStartUpdate(QStringLiteral("3. Start Update"), this), m_progress(this),
      m_lblProgress(QStringLiteral("Update progess"), this),
      m_lblState(QStringLiteral("State:"), this), m_stState(this),
      m_btnStartUpdate(QStringLiteral("Start Update"), this), m_stFile(this),
      m_btnReadVersion(QStringLiteral("Read Version"), this),
      m_btnInfo(QStringLiteral("Info..."), this) {
    setWindowTitle(QStringLiteral("VELTOR Updater"));
    setObjectName(QStringLiteral("IDD_UPDATER_DIALOG"));
    m_btnExit.setObjectName(QStringLiteral("IDOK"));
    m_cbPort.setObjectName(QStringLiteral("IDC_PORT_COMBO"));
    m_btnOpenFile.setObjectName(QStringLiteral("IDC_OPEN_FILE"));
    m_progress.setObjectName(QStringLiteral("IDC_PROGRESS"));
    m_btnStartUpdate.setObjectName(QStringLiteral("IDC_START_UPDATE"));
    m_stState.setObjectName(QStringLiteral("IDC_STATE_TEXT"));
    m_stFile.setObjectName(QStringLiteral("IDC_FILE_TEXT"));
    m_btnReadVersion.setObjectName(QStringLiteral("IDC_READ_VERSION"));
    m_btnInfo.setObjectName(QStringLiteral("IDM_ABOUTBOX"));

    // A list with an edit field: a port missing from the list (a pseudo-terminal, a by-id link)
    // can be typed in.
    m_cbPort.setEditable(true);
    // Qt would otherwise add typed names to the list; this way it holds just what FillPortList put
    // there.
    m_cbPort.setInsertPolicy(QComboBox::NoInsert);
    for (QLabel* field : {&m_stState, &m_stFile}) {
        field->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // Paths and status texts may contain characters such as "<", which must appear as they
        // are.
        field->setTextFormat(Qt::PlainText);
    }
    m_stState.setAlignment(Qt::AlignCenter);
    // SetStateText relies on wrapping: it makes heightForWidth report more than one line for a
    // long text.
    m_stState.setWordWrap(true);
    m_stFile.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_progress.setTextVisible(false);
    m_btnExit.setDefault(true);
#ifdef Q_OS_WIN
    // Windows offers the about box in the system menu instead.
    m_btnInfo.hide();
#endif

    connect(&m_btnExit, &QPushButton::clicked, this, &QDialog::accept);
    // The activated signal comes from the user's choice alone, so refilling the list in code does
    // not select a port.
    connect(&m_cbPort, &QComboBox::activated, this, &CUpdaterDlg::OnCbnSelchangePort);
    // This fires on Enter and also when the field loses focus, even with unchanged text;
    // OnPortTextEntered filters out the repeats.
    connect(m_cbPort.lineEdit(), &QLineEdit::editingFinished, this,
            &CUpdaterDlg::OnPortTextEntered);
    connect(&m_cbPort, &PortComboBox::popupAboutToShow, this, &CUpdaterDlg::OnPortListAboutToShow);
    connect(&m_btnOpenFile, &QPushButton::clicked, this, &CUpdaterDlg::OnBnClickedOpenFile);
    connect(&m_btnStartUpdate, &QPushButton::clicked, this, &CUpdaterDlg::OnBnClickedStartUpdate);
    connect(&m_btnReadVersion, &QPushButton::clicked, this, &CUpdaterDlg::OnBnClickedReadVersion);
    connect(&m_btnInfo, &QPushButton::clicked, this, &CUpdaterDlg::OnBnClickedInfo);
    m_closePoll.setInterval(kClosePollMilliseconds);
    connect(&m_closePoll, &QTimer::timeout, this, &CUpdaterDlg::CloseWhenWorkerEnded);

    // Placement comes first: OnInitDialog sets the state text, which needs the field's width and
    // the one-line height recorded here.
    PlaceControls();
    OnInitDialog();
}

CUpdaterDlg::~CUpdaterDlg() {
    // The worker borrows m_port and posts to this object, so it must have ended before the port is
    // closed and the members are destroyed.
    StopUpdateThread(m_port);
    OnDestroy();
}

void CUpdaterDlg::PlaceControls() {
    const DialogBaseUnits base = BaseUnitsOf(font());
    // The port combo box is missing from this list because its height does not come from the
    // template; it is placed separately below.
    for (auto [control, rect] : {std::pair<QWidget*, DialogRect>{&m_btnExit, kExit},
                                 {&m_lblChoosePort, kChoosePort},
                                 {&m_lblChooseFile, kChooseFile},
                                 {&m_btnOpenFile, kOpenFile},
                                 {&m_lblStartUpdate, kStartUpdateLabel},
                                 {&m_progress, kProgress},
                                 {&m_lblProgress, kProgressLabel},
                                 {&m_lblState, kStateLabel},
                                 {&m_stState, kStateText},
                                 {&m_btnStartUpdate, kStartUpdate},
                                 {&m_stFile, kFileText},
                                 {&m_btnReadVersion, kReadVersion},
                                 {&m_btnInfo, kInfo}}) {
        QRect pixels = MapDialogRect(rect, base);
        // Plain labels get the room their text needs in fonts wider than the one the layout
        // was made for; there is free space to their right.
        if (const auto* label = qobject_cast<QLabel*>(control);
            label != nullptr && label->frameShape() == QFrame::NoFrame) {
            // A label mapped to 74 pixels whose text needs 90 becomes 90 wide; one that needs 60
            // stays at 74. Framed fields keep their template width, since their content is elided
            // or wrapped to fit.
            pixels.setWidth(std::max(pixels.width(), label->sizeHint().width()));
        }
        control->setGeometry(pixels);
    }
    // Taken while the field still has its template height, before any text can enlarge it;
    // SetStateText uses it as the minimum.
    m_stateFieldHeight = m_stState.height();
    // The template's height of a combo box is that of its dropped-down list; the box itself is
    // as high as its font needs.
    QRect combo = MapDialogRect(kPortCombo, base);
    combo.setHeight(m_cbPort.sizeHint().height());
    m_cbPort.setGeometry(combo);
    setFixedSize(MapDialogRect(kDialog, base).size());
}

void CUpdaterDlg::OnInitDialog() {
    AddAboutBoxToSystemMenu(*this);
    setWindowIcon(m_hIcon);
    // The range matches the worker's percentages, so OnUpdateProgress can pass them on unscaled.
    m_progress.setRange(0, 100);
    m_progress.setValue(0);
    FillPortList();
    SetStateText(QString());
    m_port.m_pOwner = this;
}

void CUpdaterDlg::OnDestroy() {
    m_port.ClosePort();
}

// Runs on the worker's thread, where widgets must not be touched. The text is queued first and a
// delivery is then scheduled on the GUI thread, so the item is already there when that call runs.
// Texts and percentages share one queue, which keeps their order relative to each other.
void CUpdaterDlg::PostUpdateStatus(std::string text) {
    m_notifications.Push(std::move(text));
    // The method is looked up by name at run time, so it has to stay Q_INVOKABLE and a rename must
    // be repeated here and in PostUpdateProgress.
    QMetaObject::invokeMethod(this, "DeliverNextNotification", Qt::QueuedConnection);
}

void CUpdaterDlg::PostUpdateProgress(int percent) {
    m_notifications.Push(percent);
    QMetaObject::invokeMethod(this, "DeliverNextNotification", Qt::QueuedConnection);
}

// Takes one item per call, matching the one call scheduled for each push. An empty queue is
// tolerated and changes nothing.
void CUpdaterDlg::DeliverNextNotification() {
    const std::optional<UpdateNotification> notification = m_notifications.Pop();
    if (!notification) {
        return;
    }
    if (const auto* text = std::get_if<std::string>(&*notification)) {
        OnUpdateStatus(QString::fromStdString(*text));
    } else {
        OnUpdateProgress(std::get<int>(*notification));
    }
}

void CUpdaterDlg::OnUpdateStatus(const QString& text) {
    SetStateText(text);
}

void CUpdaterDlg::OnUpdateProgress(int percent) {
    m_progress.setValue(percent);
}

void CUpdaterDlg::FillPortList() {
    // Remembered because clear() also empties the edit field, and the user's text must survive a
    // refill.
    const QString shown = m_cbPort.currentText();
    m_cbPort.clear();
    for (const SerialPortEntry& entry : m_listPorts()) {
        m_cbPort.addItem(QString::fromStdString(entry.name));
        if (!entry.description.empty()) {
            // The entry just added is the last one, hence count - 1.
            m_cbPort.setItemData(m_cbPort.count() - 1, QString::fromStdString(entry.description),
                                 Qt::ToolTipRole);
        }
    }
    // A typed name that is not in the list gives index -1, which blanks the edit field; setting
    // the text afterwards brings it back. In the other order the typed name would be lost.
    m_cbPort.setCurrentIndex(m_cbPort.findText(shown));
    m_cbPort.setEditText(shown);
}

void CUpdaterDlg::OnPortListAboutToShow() {
    // While an update runs, the popup shows the list as it was last filled.
    if (m_port.m_running == 0) {
        FillPortList();
    }
}

void CUpdaterDlg::OnCbnSelchangePort() {
    const int index = m_cbPort.currentIndex();
    // An index of -1 means that no list entry is current. The earlier choice stays in force after
    // the message.
    if (index < 0) {
        m_prompts->ShowMessage(this, QMessageBox::Warning, kNoPortSelected, QMessageBox::Ok);
        return;
    }
    SelectPort(m_cbPort.itemText(index));
}

void CUpdaterDlg::OnPortTextEntered() {
    const QString name = m_cbPort.currentText().trimmed();
    // Leaving the field right after picking from the list ends here too; comparing with the last
    // choice avoids selecting and announcing the same port again.
    if (!name.isEmpty() && name != m_strPortName) {
        SelectPort(name);
    }
}

// Both ways of choosing a port, from the list and by typing, meet here. The name is kept for
// comparison, the device path derived from it for the record.
void CUpdaterDlg::SelectPort(const QString& name) {
    m_strPortName = name;
    m_chosenPortPath = DevicePathForPort(name.toStdString());
    ApplyChoicesWhenIdle();
    SetStateText(kPortSelected.arg(name));
}

void CUpdaterDlg::OnBnClickedOpenFile() {
    const QString path = m_prompts->ChooseFirmwareFile(this);
    // A cancelled dialog leaves the earlier file, its label and the state text untouched.
    if (path.isEmpty()) {
        return;
    }
    m_strFilePath = path;
    ApplyChoicesWhenIdle();
    const QString shown = QDir::toNativeSeparators(path);
    // Cutting in the middle keeps the start of the path and the file name visible. This text is
    // for display alone: the full path stays in m_strFilePath and in the tool tip.
    m_stFile.setText(
        m_stFile.fontMetrics().elidedText(shown, Qt::ElideMiddle, TextRoomOf(m_stFile)));
    m_stFile.setToolTip(shown);
    SetStateText(kFirmwareSelected);
}

void CUpdaterDlg::OnBnClickedStartUpdate() {
    if (RefuseWhileRunning()) {
        return;
    }
    // Picks up a port or file chosen during the previous update, which could not be written to the
    // record then.
    ApplyChoicesWhenIdle();
    SetStateText(kStartingCommunication);
    // The image is loaded at each start rather than when the file is chosen, so a file rebuilt in
    // between is used in its new state.
    if (!StartUpdate(m_port, {.portPath = m_chosenPortPath,
                              .image = LoadFirmwareImage(ToFilesystemPath(m_strFilePath)),
                              .observer = this})) {
        m_prompts->ShowMessage(this, QMessageBox::Critical, kThreadNotStarted, QMessageBox::Ok);
    }
}

void CUpdaterDlg::OnBnClickedReadVersion() {
    if (RefuseWhileRunning()) {
        return;
    }
    ApplyChoicesWhenIdle();
    // The query blocks the GUI thread. The lambda's scope ends the wait cursor before the message
    // box opens, so the user does not answer it under an hourglass.
    const VersionQueryResult result = [this] {
        const WaitCursor busy;
        return QueryVersion(m_port);
    }();
    m_prompts->ShowMessage(this, result.version ? QMessageBox::Information : QMessageBox::Warning,
                           QString::fromStdString(result.text), QMessageBox::Ok);
}

bool CUpdaterDlg::OnSysCommand(std::uintptr_t commandId) {
    if (!IsAboutBoxCommand(commandId)) {
        return false;
    }
    OnBnClickedInfo();
    return true;
}

void CUpdaterDlg::OnBnClickedInfo() {
    CAboutDlg about(this);
    about.exec();
}

// The worker reads the record's paths when a session starts; they are written only while no
// worker runs, and a choice made during an update waits here for the next one.
void CUpdaterDlg::ApplyChoicesWhenIdle() {
    // If file B is chosen while A is being written, the record keeps A; the next start or version
    // read calls this again and switches it to B.
    if (m_port.m_running == 0) {
        m_port.m_strPortPath = m_chosenPortPath;
        m_port.m_strFirmwarePath = ToFilesystemPath(m_strFilePath);
    }
}

bool CUpdaterDlg::RefuseWhileRunning() {
    if (m_port.m_running == 0) {
        return false;
    }
    // Either button just dismisses the message; the refusal stands whatever the answer.
    m_prompts->ShowMessage(this, QMessageBox::Warning, kStillActive,
                           QMessageBox::Ok | QMessageBox::Cancel);
    return true;
}

void CUpdaterDlg::SetStateText(const QString& text) {
    m_stState.setText(text);
    // A text too long for one line wraps, and the field grows into the free space below it.
    const int width = m_stState.width();
    // With a one-line height of 18 pixels, a text that wraps to 32 makes the field 32 high, and
    // the next short text brings it back to 18.
    m_stState.resize(width, std::max(m_stateFieldHeight, m_stState.heightForWidth(width)));
    emit stateTextChanged(text);
}

void CUpdaterDlg::done(int result) {
    // Tests whether a result is held, not its value: a pending Rejected, which is 0, counts as
    // well. Further attempts to close are ignored while the first one waits.
    if (m_pendingClose) {
        return;
    }
    if (m_port.m_running != 0) {
        // The message box runs its own event loop, so the worker's reports are still delivered
        // while the question is open. No is the default, so a hasty Enter keeps the update
        // running.
        const auto answer =
            m_prompts->ShowMessage(this, QMessageBox::Warning, kCloseDuringUpdate,
                                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            return;
        }
        // The worker may have ended while the question was open; then there is nothing to stop.
        if (RequestUpdateStop(m_port)) {
            m_pendingClose = result;
            // Blocks the user's input but not the event loop: the poll timer and the queued
            // notifications still run.
            setEnabled(false);
            m_closePoll.start();
            return;
        }
    }
    CloseNow(result);
}

void CUpdaterDlg::CloseWhenWorkerEnded() {
    if (m_port.m_running != 0) {
        // Still running; the timer asks again after the next interval.
        return;
    }
    m_closePoll.stop();
    setEnabled(true);
    // Clears the pending mark and yields its result in one step. The dereference holds because
    // done() stores the result before it starts the timer, and the timer is stopped above.
    CloseNow(*std::exchange(m_pendingClose, std::nullopt));
}

void CUpdaterDlg::CloseNow(int result) {
    // The order matters: the worker uses the port, so it has to be gone before the port is closed,
    // and the dialog reports its result last.
    WaitForUpdateThread(m_port);
    OnDestroy();
    // Calls the base class directly; the override would lead back into this method.
    QDialog::done(result);
}
