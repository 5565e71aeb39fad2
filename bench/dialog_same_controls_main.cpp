// The reference of the dialog's start-up row: a plain Qt Widgets window with the dialog's own
// controls (an editable port list, seven buttons, nine labels and a progress bar, placed by
// hand as the dialog places its own) and none of its logic, settings, image check or icon. It
// writes "shown" to stdout once its window is painted, as a test build of veltor-updater does
// with VELTOR_REPORT_SHOWN set, so the row compares what the dialog adds to the same widgets.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include <array>
#include <cstdio>
#include <utility>

namespace {

class SameControlsWindow : public QWidget {
  public:
    SameControlsWindow() {
        constexpr int kLeft = 10;
        constexpr int kRowHeight = 28;
        m_port.setEditable(true);
        m_port.addItems({QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyUSB1")});
        m_port.setGeometry(kLeft, 30, 300, kRowHeight);
        const std::array<const char*, 7> buttonTexts = {
            "&Open File",  "&Start Update", "&Read Version", "S&top",
            "&History >>", "&Info...",      "E&xit"};
        for (std::size_t i = 0; i < m_buttons.size(); ++i) {
            m_buttons[i].setText(QString::fromLatin1(buttonTexts[i]));
            m_buttons[i].setGeometry(330, 30 + static_cast<int>(i) * (kRowHeight + 6), 120,
                                     kRowHeight);
        }
        for (std::size_t i = 0; i < m_labels.size(); ++i) {
            m_labels[i].setText(QStringLiteral("Label"));
            m_labels[i].setWordWrap(true);
            m_labels[i].setGeometry(kLeft, 70 + static_cast<int>(i) * kRowHeight, 300, kRowHeight);
        }
        m_progress.setGeometry(kLeft, 340, 440, 22);
        resize(470, 380);
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        QWidget::paintEvent(event);
        if (!std::exchange(m_painted, true)) {
            QMetaObject::invokeMethod(
                this,
                [] {
                    std::fputs("shown\n", stdout);
                    std::fflush(stdout);
                },
                Qt::QueuedConnection);
        }
    }

  private:
    QComboBox m_port{this};
    std::array<QPushButton, 7> m_buttons{QPushButton{this}, QPushButton{this}, QPushButton{this},
                                         QPushButton{this}, QPushButton{this}, QPushButton{this},
                                         QPushButton{this}};
    std::array<QLabel, 9> m_labels{QLabel{this}, QLabel{this}, QLabel{this},
                                   QLabel{this}, QLabel{this}, QLabel{this},
                                   QLabel{this}, QLabel{this}, QLabel{this}};
    QProgressBar m_progress{this};
    bool m_painted = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    SameControlsWindow window;
    window.show();
    return QApplication::exec();
}
