// Renders the main dialog in the middle of a real update into a PNG for the documentation, and
// the about box into a second PNG if a second path is given. Needs no display: run it with
// QT_QPA_PLATFORM=offscreen. The dialog updates a virtual unit that takes the wire time of the
// line for every byte, as a unit on a serial cable does, and is grabbed while the blocks flow:
// the picture shows what a user sees then, the choices locked and Stop ready. Its choices are
// kept in a scratch settings file, never in the user's own.
#include "sim/virtual_unit.h"
#include "ui/qt/about_dlg.h"
#include "ui/qt/app_icon.h"
#include "ui/qt/message_box_prompts.h"
#include "ui/qt/qsettings_store.h"
#include "ui/qt/updater_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// 384 blocks take about 1.5 s at the line rate: the picture is taken at half of them.
constexpr int kBlocks = 384;
constexpr int kTailBytes = 4;
constexpr int kImageBytes = kBlocks * 32 + kTailBytes;
constexpr int kPercentShown = 50;
constexpr int kSessionTimeoutMs = 60'000;

// Answers the dialog's questions as the user in the picture would, choosing an image of 384
// blocks and 4 bytes more.
class PicturePrompts final : public IUserPrompts {
  public:
    explicit PicturePrompts(const QTemporaryDir& folder)
        : m_image(folder.filePath(QStringLiteral("veltor-1.1.bin"))) {
        QFile file(m_image);
        if (file.open(QIODevice::WriteOnly)) {
            QByteArray bytes(kImageBytes, '\0');
            for (int i = 0; i < kImageBytes; ++i) {
                bytes[i] = static_cast<char>(i * 7 + 3);
            }
            file.write(bytes);
        }
    }
    MessageAnswer ShowMessage(MessageIcon, const std::string&, MessageButtons,
                              std::optional<MessageAnswer>) override {
        return MessageAnswer::Ok;
    }
    std::filesystem::path ChooseFirmwareFile(const std::filesystem::path&) override {
        return PathOfQt(m_image);
    }
    std::filesystem::path ChooseHistoryFile(const std::filesystem::path&) override { return {}; }

  private:
    QString m_image;
};

// The offscreen platform draws no window frame: a plain caption bar with the window's icon and
// title stands in for it, so that the picture shows what the window is called.
QImage WithCaptionBar(QWidget& window) {
    const QPixmap content = window.grab();
    const int barHeight = window.fontMetrics().height() + 12;
    const int iconSize = 16;
    QImage picture(content.width() + 2, content.height() + barHeight + 1, QImage::Format_RGB32);
    picture.fill(QColor(0x50, 0x55, 0x5c));
    QPainter painter(&picture);
    painter.drawPixmap(8, (barHeight - iconSize) / 2, window.windowIcon().pixmap(iconSize));
    painter.setPen(Qt::white);
    painter.drawText(QRect(8 + iconSize + 8, 0, content.width(), barHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, window.windowTitle());
    painter.drawPixmap(1, barHeight, content);
    return picture;
}

bool SaveGrab(QWidget& window, const char* path) {
    window.show();
    QApplication::processEvents();
    if (!WithCaptionBar(window).save(QString::fromLocal8Bit(path), "PNG")) {
        std::fprintf(stderr, "veltor-screenshot: cannot write %s\n", path);
        return false;
    }
    return true;
}

// Starts the update and lets the dialog run until the unit has taken kPercentShown of the
// blocks; false when the session ended or stalled before.
bool UpdateHalfway(CUpdaterDlg& dialog) {
    const auto* progress = dialog.findChild<QProgressBar*>(QStringLiteral("IDC_PROGRESS"));
    // Clicked as with the mouse, which takes the focus there.
    auto* start = dialog.findChild<QPushButton*>(QStringLiteral("IDC_START_UPDATE"));
    start->setFocus();
    start->click();
    const QDeadlineTimer deadline(kSessionTimeoutMs);
    while (progress->value() < kPercentShown) {
        if (!dialog.Logic().SessionActive() || deadline.hasExpired()) {
            return false;
        }
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: veltor-screenshot DIALOG.png [ABOUT.png]\n");
        return 2;
    }
    QApplication application(argc, argv);
    QApplication::setWindowIcon(ApplicationIcon());
    const QTemporaryDir scratch;
    VirtualUnit unit({.paceAtLineRate = true});
    const std::vector<SerialPortEntry> ports = {
        {.name = unit.DevicePath(), .description = "VELTOR virtual unit"}};
    CUpdaterDlg dialog(
        std::make_shared<PicturePrompts>(scratch), [&ports] { return ports; },
        std::make_shared<QtSettingsStore>(scratch.filePath(QStringLiteral("settings.ini"))));
    dialog.findChild<QPushButton*>(QStringLiteral("IDC_HISTORY_TOGGLE"))->setChecked(true);
    dialog.show();
    auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("IDC_PORT_COMBO"));
    combo->setCurrentIndex(0);
    dialog.OnCbnSelchangePort();
    dialog.OnBnClickedOpenFile();
    if (!UpdateHalfway(dialog)) {
        std::fprintf(stderr, "veltor-screenshot: the update into the virtual unit did not get "
                             "halfway\n");
        return 1;
    }
    if (!SaveGrab(dialog, argv[1])) {
        return 1;
    }
    if (argc == 3) {
        CAboutDlg about(&dialog);
        return SaveGrab(about, argv[2]) ? 0 : 1;
    }
    return 0;
}
