#include "ui/qt/updater_dlg.h"

#include "ui/logic/control_labels.h"
#include "ui/qt/about_dlg.h"
#include "ui/qt/dialog_fit.h"
#include "ui/qt/display_name.h"
#include "ui/qt/label_text.h"
#include "ui/qt/message_box_prompts.h"
#include "ui/qt/qsettings_store.h"
#include "update/image_digest.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMetaObject>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr Qt::WindowFlags kWindowFlags =
    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;

// Geometry of IDD_UPDATER_DIALOG in dialog units. Read Version and Info sit left and right of
// Exit, in the free row at the bottom. Everything from the Start Update row down is 10 units
// lower than in the template, to make room for the image summary under the file's path, and the
// Start Update row 6 more, for the summary's second line.
constexpr DialogRect kDialog{0, 0, 277, 287};
constexpr DialogRect kExit{111, 231, 56, 22};
constexpr DialogRect kPortCombo{179, 36, 77, 61};
constexpr DialogRect kChoosePort{21, 38, 137, 8};
constexpr DialogRect kChooseFile{22, 66, 112, 8};
constexpr DialogRect kOpenFile{181, 64, 76, 14};
constexpr DialogRect kStartUpdateLabel{23, 119, 51, 8};
constexpr DialogRect kProgress{29, 146, 227, 14};
constexpr DialogRect kProgressLabel{115, 166, 54, 8};
constexpr DialogRect kStateLabel{31, 194, 31, 8};
constexpr DialogRect kStateText{63, 193, 194, 11};
constexpr DialogRect kStartUpdate{181, 117, 75, 14};
constexpr DialogRect kFileText{30, 84, 226, 10};
constexpr DialogRect kReadVersion{29, 235, 70, 14};
constexpr DialogRect kInfo{179, 235, 77, 14};
// The additions: what the image holds, the progress line, the history that unfolds below, and
// Stop beside Start Update.
constexpr DialogRect kFileSummary{30, 96, 226, 16};
constexpr DialogRect kProgressLine{29, 177, 227, 8};
constexpr DialogRect kHistoryToggle{29, 262, 70, 14};
constexpr DialogRect kHistory{29, 287, 227, 110};
constexpr DialogRect kCopyHistory{29, 401, 56, 14};
constexpr DialogRect kSaveHistory{200, 401, 56, 14};
constexpr DialogRect kStop{120, 117, 56, 14};
constexpr int kExpandedHeight = 423;
// The least space between a control and the one below it.
constexpr int kRowGap = 4;
// On a screen too small for the unfolded dialog the history gives way first, down to this
// height; it scrolls anyway.
constexpr int kShortestHistory = 40;

// The font shrinks to fit the screen no further than to a character cell this high in the
// screen's own pixels.
constexpr double kSmallestLegibleCell = 11;

// Room for text inside a sunken label: QLabel indents framed text by half an "x" on each side.
int TextRoomOf(const QLabel& label) {
    return label.contentsRect().width() - label.fontMetrics().horizontalAdvance(QLatin1Char('x'));
}

// A path too long for its field keeps its beginning and its end, where the file's name is; the
// whole path is in the tooltip.
void ShowElided(QLabel& label, const QString& text) {
    label.setText(label.fontMetrics().elidedText(text, Qt::ElideMiddle, TextRoomOf(label)));
    label.setToolTip(text);
}

// The image summary wraps onto the two lines of its field. Its parts are separated by "; ", the
// digest last: a summary longer than that gives up the digest's end first (its beginning is what
// one compares), so that the size and what will not be sent stay in sight; what does not fit
// even then is elided in the middle. The whole summary is in the tooltip.
void ShowSummary(QLabel& label, const QString& summary) {
    const QFontMetrics metrics = label.fontMetrics();
    const QRect room = label.contentsRect();
    const auto fits = [&metrics, &room, &label](const QString& text) {
        return room.contains(
            metrics.boundingRect(room, label.alignment() | Qt::TextWordWrap, text));
    };
    const qsizetype digestStart = summary.lastIndexOf(QStringLiteral("; ")) + 2;
    QString shown = summary;
    for (qsizetype end = summary.size() - 1; !fits(shown) && end > digestStart; --end) {
        shown = summary.left(end) + QChar(0x2026);
    }
    if (!fits(shown)) {
        shown = metrics.elidedText(summary, Qt::ElideMiddle, room.width());
    }
    label.setText(shown);
    label.setToolTip(summary);
}

} // namespace

CUpdaterDlg::CUpdaterDlg(std::shared_ptr<IUserPrompts> prompts, PortLister listPorts,
                         std::shared_ptr<ISettingsStore> settings, QWidget* parent)
    : QDialog(parent, kWindowFlags), m_scroller(this), m_page(this),
      m_btnExit(LabelText(control_label::kExit), &m_page), m_cbPort(&m_page),
      m_lblChoosePort(QStringLiteral("1: Choose COM Port of VELTOR"), &m_page),
      m_lblChooseFile(QStringLiteral("2: Choose File for Update"), &m_page),
      m_btnOpenFile(LabelText(control_label::kOpenFile), &m_page),
      m_lblStartUpdate(QStringLiteral("3. Start Update"), &m_page), m_progress(&m_page),
      m_lblProgress(QStringLiteral("Update progess"), &m_page),
      m_lblState(QStringLiteral("State:"), &m_page), m_stState(&m_page),
      m_btnStartUpdate(LabelText(control_label::kStartUpdate), &m_page), m_stFile(&m_page),
      m_btnReadVersion(LabelText(control_label::kReadVersion), &m_page),
      m_btnInfo(LabelText(control_label::kInfo), &m_page), m_stFileSummary(&m_page),
      m_stProgressLine(&m_page), m_btnHistory(LabelText(control_label::kHistoryClosed), &m_page),
      m_btnStop(LabelText(control_label::kStop), &m_page),
      m_logic({.view = *this,
               .prompts = prompts ? std::move(prompts) : std::make_shared<QtUserPrompts>(this),
               .settings = settings ? std::move(settings) : std::make_shared<QtSettingsStore>(),
               .listPorts = std::move(listPorts),
               .digest = Sha256Hex,
               .wakeUp = [this] { emit notificationsWaiting(QPrivateSignal{}); }}) {
    // The worker's notifications wait in the logic's mutex-guarded queue; the wake-up that
    // crosses to this thread carries nothing else. Emitting a signal that has no arguments
    // leaves every allocation to Qt, while a functor handed to invokeMethod would be built by
    // the worker's thread and run by this one through Qt's event queue, a hand-over that the
    // thread sanitizer cannot see.
    connect(
        this, &CUpdaterDlg::notificationsWaiting, this, [this] { m_logic.DeliverNotifications(); },
        Qt::QueuedConnection);
    setWindowTitle(ApplicationDisplayName());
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
    m_stFileSummary.setObjectName(QStringLiteral("IDC_FILE_SUMMARY"));
    m_stProgressLine.setObjectName(QStringLiteral("IDC_PROGRESS_LINE"));
    m_btnHistory.setObjectName(QStringLiteral("IDC_HISTORY_TOGGLE"));
    m_btnStop.setObjectName(QStringLiteral("IDC_STOP"));

    m_stFile.setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_stFile.setTextFormat(Qt::PlainText);
    m_stFile.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_stFileSummary.setTextFormat(Qt::PlainText);
    m_stFileSummary.setWordWrap(true);
    m_stFileSummary.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_stProgressLine.setTextFormat(Qt::PlainText);
    m_stProgressLine.setAlignment(Qt::AlignCenter);
    m_progress.setTextVisible(true);
    m_progress.setFormat(QStringLiteral("%p%"));
    m_progress.setAlignment(Qt::AlignCenter);
    m_btnHistory.setCheckable(true);
    m_designFont = font();
    m_page.setObjectName(QStringLiteral("content"));
    m_scroller.setFrameShape(QFrame::NoFrame);
    m_btnExit.setDefault(true);
    setAcceptDrops(true);

    connect(&m_btnExit, &QPushButton::clicked, this, &QDialog::accept);
    connect(&m_cbPort, &QComboBox::activated, this, &CUpdaterDlg::OnCbnSelchangePort);
    connect(m_cbPort.lineEdit(), &QLineEdit::editingFinished, this,
            &CUpdaterDlg::OnPortTextEntered);
    connect(&m_cbPort, &PortComboBox::popupAboutToShow, this,
            [this] { m_logic.OnPortListAboutToShow(); });
    connect(&m_btnOpenFile, &QPushButton::clicked, this, &CUpdaterDlg::OnBnClickedOpenFile);
    connect(&m_btnStartUpdate, &QPushButton::clicked, this, &CUpdaterDlg::OnBnClickedStartUpdate);
    connect(&m_btnStop, &QPushButton::clicked, this, &CUpdaterDlg::OnBnClickedStop);
    connect(&m_btnReadVersion, &QPushButton::clicked, this, &CUpdaterDlg::OnBnClickedReadVersion);
    connect(&m_btnInfo, &QPushButton::clicked, this, &CUpdaterDlg::OnBnClickedInfo);
    connect(&m_btnHistory, &QPushButton::toggled, this, &CUpdaterDlg::ShowHistory);

    FitToScreen();
    OnInitDialog();
}

CUpdaterDlg::~CUpdaterDlg() {
    // The worker posts to this window; it ends before the window is torn down.
    m_logic.Shutdown();
}

void CUpdaterDlg::FitToScreen() {
    const QSize room = RoomOnScreen();
    const qreal scale = screen()->devicePixelRatio();
    if (room == m_fittedRoom && scale == m_fittedScale) {
        return;
    }
    m_fittedRoom = room;
    m_fittedScale = scale;
    // One font for both states, fitted to the unfolded dialog with its shortest history, so
    // that unfolding moves nothing.
    const FittedFont fitted = FitFontToRoom(
        m_designFont, {kDialog.width, kExpandedHeight - kHistory.height + kShortestHistory}, room,
        static_cast<int>(std::ceil(kSmallestLegibleCell / scale)));
    // An unchanged font is left inherited, so that the dialog follows the application's.
    setFont(fitted.factor == 1.0 ? QFont() : fitted.font);
    m_fittedFactor = fitted.factor;
    m_fittedBase = BaseUnitsOf(fitted.font);
    m_historyCut = std::clamp(
        MapDialogRect({0, 0, kDialog.width, kExpandedHeight}, m_fittedBase).height() -
            room.height(),
        0, MapDialogRect({0, 0, 0, kHistory.height - kShortestHistory}, m_fittedBase).height());
    PlaceControls();
    if (m_historyPane) {
        PlaceHistory();
    }
    ShowElided(m_stFile, m_stFile.toolTip());
    ShowSummary(m_stFileSummary, m_stFileSummary.toolTip());
    ShowHistory(m_btnHistory.isChecked());
}

void CUpdaterDlg::PlaceControls() {
    const DialogBaseUnits& base = m_fittedBase;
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
                                 {&m_btnInfo, kInfo},
                                 {&m_stFileSummary, kFileSummary},
                                 {&m_stProgressLine, kProgressLine},
                                 {&m_btnHistory, kHistoryToggle},
                                 {&m_btnStop, kStop}}) {
        QRect pixels = MapDialogRect(rect, base);
        // Plain labels get the room their text needs in fonts wider than the one the layout
        // was made for; there is free space to their right. The image summary is fitted to
        // the layout's room instead.
        if (const auto* label = qobject_cast<QLabel*>(control);
            label != nullptr && label->frameShape() == QFrame::NoFrame &&
            label != &m_stFileSummary) {
            pixels.setWidth(std::max(pixels.width(), label->sizeHint().width()));
            pixels.setHeight(std::max(pixels.height(), label->fontMetrics().height()));
        }
        control->setGeometry(pixels);
    }
    // Two lines of the summary as its font lays them out, which at a small size can be a pixel
    // or two more than the layout's two character heights.
    const QRect twoLines = m_stFileSummary.fontMetrics().boundingRect(
        m_stFileSummary.rect(), Qt::TextWordWrap, QStringLiteral("x\nx"));
    m_stFileSummary.resize(m_stFileSummary.width(),
                           std::max(m_stFileSummary.height(), twoLines.height()));
    // A long state text may grow down to a little above the Exit row.
    m_stState.SetHeightRange(m_stState.height(),
                             m_btnExit.y() - m_stState.y() -
                                 MapDialogRect({0, 0, 0, kRowGap}, base).height());
    // The template's height of a combo box is that of its dropped-down list; the box itself is
    // as high as its font needs, but with a small font the style's frame may need more than
    // there is room for above the next row.
    QRect combo = MapDialogRect(kPortCombo, base);
    combo.setHeight(
        std::min(m_cbPort.sizeHint().height(),
                 MapDialogRect({0, 0, 0, kOpenFile.y - kPortCombo.y - kRowGap}, base).height()));
    m_cbPort.setGeometry(combo);
    m_collapsedSize = MapDialogRect(kDialog, base).size();
    m_expandedSize =
        MapDialogRect({0, 0, kDialog.width, kExpandedHeight}, base).size() - QSize(0, m_historyCut);
}

void CUpdaterDlg::PlaceHistory() {
    m_historyPane->ScaleFont(m_fittedFactor);
    // A history cut shorter to fit the screen takes its buttons up with it.
    const QPoint cut(0, -m_historyCut);
    m_historyPane->Place(MapDialogRect(kHistory, m_fittedBase).adjusted(0, 0, 0, -m_historyCut),
                         MapDialogRect(kCopyHistory, m_fittedBase).translated(cut),
                         MapDialogRect(kSaveHistory, m_fittedBase).translated(cut));
}

void CUpdaterDlg::ShowContent(bool expanded) {
    const QSize content = expanded ? m_expandedSize : m_collapsedSize;
    const QSize room = RoomOnScreen();
    const bool scrolls = content.width() > room.width() || content.height() > room.height();
    m_page.resize(content);
    if (scrolls && m_scroller.widget() == nullptr) {
        m_scroller.setWidget(&m_page);
    } else if (!scrolls && m_scroller.widget() != nullptr) {
        m_scroller.takeWidget();
        m_page.setParent(this);
        m_page.setAutoFillBackground(false);
        m_page.show();
    }
    QSize window = content;
    if (scrolls) {
        // Room for the scroll bars the content needs, as far as the screen has it.
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        bool vertical = content.height() > room.height();
        const bool horizontal = content.width() + (vertical ? bar : 0) > room.width();
        vertical = vertical || content.height() + (horizontal ? bar : 0) > room.height();
        window = (content + QSize(vertical ? bar : 0, horizontal ? bar : 0)).boundedTo(room);
    }
    m_scroller.setVisible(scrolls);
    m_fittedWindow = window;
    // Taken first: a larger least size enlarges the window at once.
    const QSize before = size();
    // The window may be larger than its content (maximised), never smaller: window managers on
    // Linux offer no maximising to a window whose size is fixed.
    setMinimumSize(window);
    if (!IsEnlarged()) {
        resize(window);
        if (window != before) {
            KeepOnScreen();
        }
    }
    CentreContent();
}

void CUpdaterDlg::CentreContent() {
    const QSize spare = (size() - m_fittedWindow).expandedTo(QSize(0, 0));
    const QRect place(QPoint(spare.width() / 2, spare.height() / 2), m_fittedWindow);
    if (m_scroller.widget() != nullptr) {
        m_scroller.setGeometry(place);
    } else {
        m_page.move(place.topLeft());
    }
}

bool CUpdaterDlg::IsEnlarged() const {
    return (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) != 0;
}

// A window whose size changed (unfolded, or fitted anew on another screen or once its frame is
// known) moves back inside the screen's free area where it left it; the size is already fitted
// to that area. Only then: where the window is otherwise is the user's choice, and it is placed
// on the screen when first shown.
void CUpdaterDlg::KeepOnScreen() {
    if (!isVisible()) {
        return;
    }
    const QRect available = screen()->availableGeometry();
    QRect frame(pos(), size().grownBy(FrameMargins()));
    frame.moveRight(std::min(frame.right(), available.right()));
    frame.moveBottom(std::min(frame.bottom(), available.bottom()));
    frame.moveLeft(std::max(frame.left(), available.left()));
    frame.moveTop(std::max(frame.top(), available.top()));
    if (frame.topLeft() != pos()) {
        move(frame.topLeft());
    }
}

QSize CUpdaterDlg::RoomOnScreen() const {
    return screen()->availableGeometry().size().shrunkBy(FrameMargins());
}

// The window frame's margins once the window has one; until then, room for a title bar and
// borders as the style draws them.
QMargins CUpdaterDlg::FrameMargins() const {
    if (const QWindow* window = windowHandle();
        window != nullptr && !window->frameMargins().isNull()) {
        if ((!IsEnlarged() && !m_restorePending) || m_restoredFrame.isNull()) {
            m_restoredFrame = window->frameMargins();
        }
        return m_restoredFrame;
    }
    const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    return {border, style()->pixelMetric(QStyle::PM_TitleBarHeight) + border, border, border};
}

void CUpdaterDlg::OnInitDialog() {
    m_progress.setRange(0, 100);
    m_progress.setValue(0);
    // The remembered image is read and digested once the window shows.
    m_logic.OnWindowCreated();
    // Enter in the port list confirms a port; it must not reach Exit, the default button.
    m_cbPort.setFocus();
}

// --- the user's actions ---

void CUpdaterDlg::OnCbnSelchangePort() {
    m_logic.OnPortChosenFromList(m_cbPort.currentIndex());
}

void CUpdaterDlg::OnPortTextEntered() {
    m_logic.OnPortTextEntered(m_cbPort.currentText().toStdString());
}

void CUpdaterDlg::OnBnClickedOpenFile() {
    m_logic.OnOpenFile();
}

void CUpdaterDlg::OnBnClickedStartUpdate() {
    m_logic.OnStartUpdate();
}

void CUpdaterDlg::OnBnClickedStop() {
    m_logic.OnStopRequested();
}

void CUpdaterDlg::OnBnClickedReadVersion() {
    m_logic.OnReadVersion();
}

void CUpdaterDlg::OnBnClickedInfo() {
    CAboutDlg about(this);
    about.exec();
}

void CUpdaterDlg::ShowHistory(bool expanded) {
    if (expanded && !m_historyPane) {
        CreateHistoryPane();
    }
    if (m_historyPane) {
        m_historyPane->SetVisible(expanded);
    }
    m_btnHistory.setText(
        LabelText(expanded ? control_label::kHistoryOpen : control_label::kHistoryClosed));
    ShowContent(expanded);
}

void CUpdaterDlg::CreateHistoryPane() {
    m_historyPane = std::make_unique<HistoryPane>(
        &m_page, &m_btnHistory, m_logic.HistoryLines(), [this] { OnBnClickedCopyHistory(); },
        [this] { m_logic.OnSaveHistory(); });
    m_historyPane->EnableActions(m_logic.Controls().history);
    PlaceHistory();
}

void CUpdaterDlg::OnBnClickedCopyHistory() {
    QGuiApplication::clipboard()->setText(QString::fromStdString(m_logic.HistoryText()));
}

void CUpdaterDlg::done(int result) {
    m_logic.OnCloseRequested(result);
}

// One local file, and only while the logic takes a choice.
std::optional<std::filesystem::path> CUpdaterDlg::DroppedFile(const QMimeData* data) const {
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1 ||
        !data->urls().constFirst().isLocalFile()) {
        return std::nullopt;
    }
    return PathOfQt(data->urls().constFirst().toLocalFile());
}

// A drop is taken as a copy only: a file manager that was told "moved" would delete the source,
// also of a file the dialog then refuses.
void CUpdaterDlg::dragEnterEvent(QDragEnterEvent* event) {
    if ((event->possibleActions() & Qt::CopyAction) && m_logic.AcceptsDrop() &&
        DroppedFile(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

void CUpdaterDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Now the window knows its screen and, on most platforms, its frame.
    connect(windowHandle(), &QWindow::screenChanged, this, &CUpdaterDlg::FitToScreenSoon,
            Qt::UniqueConnection);
    FitToScreen();
}

// Some window systems tell the frame's size only once the window is framed and moved into place;
// the fit made with an estimate is checked then.
void CUpdaterDlg::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    if (isVisible()) {
        FitToScreenSoon();
    }
}

void CUpdaterDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    CentreContent();
    if (m_restorePending && !IsEnlarged()) {
        QTimer::singleShot(0, this, [this] { RestoreFittedSize(Restored::Given); });
    }
}

void CUpdaterDlg::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange &&
        (static_cast<QWindowStateChangeEvent*>(event)->oldState() &
         (Qt::WindowMaximized | Qt::WindowFullScreen)) &&
        !IsEnlarged() && !isMinimized()) {
        m_restorePending = true;
        QTimer::singleShot(0, this, [this] { RestoreFittedSize(Restored::MaybeGiven); });
    }
}

// Restored from maximised, the window takes its content's size again, and is kept on the screen:
// the history may have been folded or unfolded meanwhile, and the window system may have enlarged
// the window to the least size already. Only once the window system has given the window back its
// place and size: a size set before would put the window where it was maximised. Some window
// systems tell the state first, and the place and size with the next resize; others the other
// way round. Told the state, a window that still covers the screen's free area has not been given
// them yet.
void CUpdaterDlg::RestoreFittedSize(Restored restored) {
    if (!m_restorePending || IsEnlarged() ||
        (restored == Restored::MaybeGiven &&
         frameGeometry().contains(screen()->availableGeometry()))) {
        return;
    }
    m_restorePending = false;
    ShowContent(m_btnHistory.isChecked());
    KeepOnScreen();
}

// Once the window system's news of a move or a change of screen has been taken in whole: a size
// set while it is being handled can be overwritten by the rest of it.
void CUpdaterDlg::FitToScreenSoon() {
    QTimer::singleShot(0, this, &CUpdaterDlg::FitToScreen);
}

// Once the first picture of the window is on the screen (a queued call runs after the painting
// is done and handed to the window system), the remembered choices are restored: reading and
// digesting an image of up to 2 MiB need not hold up the window.
void CUpdaterDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    if (!std::exchange(m_painted, true)) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                emit shown();
                m_logic.OnWindowShown();
            },
            Qt::QueuedConnection);
    }
}

void CUpdaterDlg::dropEvent(QDropEvent* event) {
    // The same checks as Open File; a refused image is not taken from the drag source, and a
    // taken one is copied, never moved.
    if (const auto path = DroppedFile(event->mimeData());
        (event->possibleActions() & Qt::CopyAction) && path && m_logic.OnFileDropped(*path)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// --- what the logic shows ---

void CUpdaterDlg::ShowPortList(const std::vector<SerialPortEntry>& ports,
                               const std::string& emptyText) {
    const QString shown = m_cbPort.currentText();
    m_cbPort.clear();
    for (const SerialPortEntry& entry : ports) {
        m_cbPort.addItem(QString::fromStdString(entry.name));
        if (!entry.description.empty()) {
            m_cbPort.setItemData(m_cbPort.count() - 1, QString::fromStdString(entry.description),
                                 Qt::ToolTipRole);
        }
    }
    // The closed box says so too, with the likely cause in its tooltip.
    const QString empty = QString::fromStdString(emptyText);
    m_cbPort.lineEdit()->setPlaceholderText(ports.empty() ? empty.section(QLatin1Char('\n'), 0, 0)
                                                          : QString());
    m_cbPort.setToolTip(ports.empty() ? empty : QString());
    if (ports.empty()) {
        // The list says why it is empty; its lines cannot be picked.
        auto* model = qobject_cast<QStandardItemModel*>(m_cbPort.model());
        for (const QString& line : QString::fromStdString(emptyText).split(QLatin1Char('\n'))) {
            m_cbPort.addItem(line);
            model->item(m_cbPort.count() - 1)->setEnabled(false);
        }
    }
    m_cbPort.view()->setMinimumWidth(m_cbPort.view()->sizeHintForColumn(0) +
                                     m_cbPort.view()->verticalScrollBar()->sizeHint().width());
    m_cbPort.setCurrentIndex(ports.empty() ? -1 : m_cbPort.findText(shown));
    m_cbPort.ShowName(shown);
}

void CUpdaterDlg::ShowChosenPort(const std::string& name) {
    const QString text = QString::fromStdString(name);
    m_cbPort.setCurrentIndex(m_cbPort.findText(text));
    m_cbPort.ShowName(text);
}

void CUpdaterDlg::ShowStateText(const std::string& text) {
    const QString shown = QString::fromStdString(text);
    m_stState.ShowText(shown);
    emit stateTextChanged(shown);
}

void CUpdaterDlg::ShowFile(const std::filesystem::path& path, const std::string& summary) {
    ShowElided(m_stFile, QDir::toNativeSeparators(QtPathOf(path)));
    ShowSummary(m_stFileSummary, QString::fromStdString(summary));
}

void CUpdaterDlg::ShowProgress(const ProgressDisplay& progress) {
    m_progress.setValue(progress.percent);
    m_progress.ShowLook(progress.look);
    m_stState.ShowLook(progress.look);
    m_stProgressLine.setText(QString::fromStdString(progress.line));
}

void CUpdaterDlg::ShowControls(const ControlStates& controls) {
    m_cbPort.setEnabled(controls.portList);
    m_btnOpenFile.setEnabled(controls.openFile);
    m_btnStartUpdate.setEnabled(controls.startUpdate);
    m_btnStop.setEnabled(controls.stop);
    m_btnReadVersion.setEnabled(controls.readVersion);
    m_btnExit.setEnabled(controls.exit);
    m_btnInfo.setEnabled(controls.info);
    if (m_historyPane) {
        m_historyPane->EnableActions(controls.history);
    }
}

// Until the history is first opened the logic's lines are the only copy.
void CUpdaterDlg::AppendHistory(const std::string& line) {
    if (m_historyPane) {
        m_historyPane->AppendLine(line);
    }
}

void CUpdaterDlg::ReplaceLastHistoryLine(const std::string& line) {
    if (m_historyPane) {
        m_historyPane->ReplaceLastLine(line);
    }
}

void CUpdaterDlg::ExpandHistory() {
    m_btnHistory.setChecked(true);
}

void CUpdaterDlg::ShowBusy(bool busy) {
    if (busy == m_busy) {
        return;
    }
    m_busy = busy;
    if (busy) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void CUpdaterDlg::RequestAttention() {
    if (!isActiveWindow()) {
        QApplication::alert(this);
    }
}

void CUpdaterDlg::CloseWindow(int result) {
    QDialog::done(result);
}
