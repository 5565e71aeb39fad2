// Renders the main dialog in the middle of an update into a PNG for the documentation, and the
// about box into a second PNG if a second path is given. Needs no display: run it with
// QT_QPA_PLATFORM=offscreen. The dialog is fed the events a session posts halfway through a
// 4 KiB image, so the picture does not depend on a unit or a serial port; its choices are kept
// in a scratch settings file, never in the user's own.
#include "ui/qt/about_dlg.h"
#include "ui/qt/app_icon.h"
#include "ui/qt/message_box_prompts.h"
#include "ui/qt/qsettings_store.h"
#include "ui/qt/updater_dlg.h"
#include "update/update_events.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kBlocks = 128;
constexpr int kBlocksAcknowledged = 64;
constexpr int kTailBytes = 4;
constexpr int kImageBytes = kBlocks * 32 + kTailBytes;

// Answers the dialog's questions as the user in the picture would, choosing an image of 128
// blocks and 4 bytes more.
class PicturePrompts final : public IUserPrompts {
  public:
    explicit PicturePrompts(const QTemporaryDir& folder)
        : m_image(folder.filePath(QStringLiteral("veltor-1.1.bin"))) {
        QFile file(m_image);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QByteArray(kImageBytes, '\x5a'));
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

std::vector<SerialPortEntry> PicturePorts() {
    return {{.name = "/dev/ttyUSB0", .description = "USB serial adapter"},
            {.name = "/dev/ttyS0", .description = ""}};
}

void PostHalfAnUpdate(IUpdateObserver& dialog) {
    dialog.PostUpdateEvent(update_event::PortOpening{PicturePorts().front().name});
    dialog.PostUpdateEvent(update_event::FileOpening{});
    dialog.PostUpdateEvent(update_event::ImageAccepted{
        .bytes = kImageBytes, .blocks = kBlocks, .unsentTailBytes = kTailBytes});
    dialog.PostUpdateEvent(update_event::SessionOpening{});
    dialog.PostUpdateEvent(update_event::SessionOpened{});
    // The rate and time left under the bar come from the time the blocks took: about line rate.
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(kBlocksAcknowledged * 5));
    for (int block = 1; block <= kBlocksAcknowledged; ++block) {
        dialog.PostUpdateEvent(update_event::BlockAcknowledged{
            .block = block, .blocks = kBlocks, .percent = block * 100 / kBlocks});
    }
}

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

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: veltor-screenshot DIALOG.png [ABOUT.png]\n");
        return 2;
    }
    QApplication application(argc, argv);
    QApplication::setWindowIcon(ApplicationIcon());
    const QTemporaryDir scratch;
    CUpdaterDlg dialog(
        std::make_shared<PicturePrompts>(scratch), PicturePorts,
        std::make_shared<QtSettingsStore>(scratch.filePath(QStringLiteral("settings.ini"))));
    dialog.findChild<QComboBox*>(QStringLiteral("IDC_PORT_COMBO"))->setCurrentIndex(0);
    dialog.OnCbnSelchangePort();
    dialog.OnBnClickedOpenFile();
    PostHalfAnUpdate(dialog.Logic());
    dialog.findChild<QPushButton*>(QStringLiteral("IDC_HISTORY_TOGGLE"))->setChecked(true);
    QApplication::processEvents();
    if (!SaveGrab(dialog, argv[1])) {
        return 1;
    }
    if (argc == 3) {
        CAboutDlg about(&dialog);
        return SaveGrab(about, argv[2]) ? 0 : 1;
    }
    return 0;
}
