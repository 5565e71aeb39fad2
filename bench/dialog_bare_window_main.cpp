// The reference of the dialog's start-up row: a bare Qt Widgets program, a QApplication and one
// plain window with a button, which writes "shown" to stdout once its window is painted, as a
// test build of veltor-updater does with VELTOR_REPORT_SHOWN set.
#include <QApplication>
#include <QMetaObject>
#include <QPushButton>
#include <QWidget>

#include <cstdio>
#include <utility>

namespace {

class BareWindow : public QWidget {
  public:
    BareWindow() : m_button(QStringLiteral("Exit"), this) { resize(400, 300); }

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
    QPushButton m_button;
    bool m_painted = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    BareWindow window;
    window.show();
    return QApplication::exec();
}
