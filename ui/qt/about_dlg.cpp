#include "ui/qt/about_dlg.h"

#include "ui/logic/history_log.h"
#include "ui/qt/app_icon.h"
#include "ui/qt/dialog_units.h"
#include "ui/qt/message_box_prompts.h"

#include <QDir>

#include <algorithm>
#include <utility>

namespace {

// Geometry of IDD_ABOUTBOX in dialog units.
constexpr DialogRect kDialog{0, 0, 163, 143};
constexpr DialogRect kIcon{14, 14, 20, 20};
constexpr DialogRect kTitle{42, 14, 114, 8};
constexpr DialogRect kLegalNotice{42, 26, 114, 8};
constexpr DialogRect kOk{56, 98, 50, 14};
// Holds four lines of text and ends at unit 52 + 45 = 97, just above the OK button at 98.
constexpr DialogRect kMaker{34, 52, 93, 45};
// Below the template's rows: where the history is kept.
constexpr DialogRect kHistoryLog{8, 118, 147, 18};

// Shown at its natural size, as a Windows icon control shows it.
constexpr int kIconPixels = 32;

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_icon(this), m_title(QStringLiteral("VELTOR Updater, Version 1.0"), this),
      m_legalNotice(QStringLiteral("(C) 2024 Sample Maker"), this),
      m_ok(QStringLiteral("OK"), this),
      m_maker(
          QStringLiteral("Sample Maker\nSample Street 1\n12345 Sample Town\ninfo@example.invalid"),
          this),
      m_historyLog(this) {
    setWindowTitle(QStringLiteral("Info über Updater"));
    setObjectName(QStringLiteral("IDD_ABOUTBOX"));
    // The path whole, to be copied from here: it wraps at its separators, and the box grows to
    // the lines it needs. A folder's name too long for a line is in the tooltip.
    const QString logFile = QDir::toNativeSeparators(QtPathOf(HistoryLogFile()));
    m_historyLog.setText(QStringLiteral("The history is kept in\n") + logFile);
    m_historyLog.setToolTip(logFile);
    m_historyLog.setWordWrap(true);
    m_historyLog.setTextInteractionFlags(Qt::TextSelectableByMouse);
    for (QLabel* label : {&m_title, &m_legalNotice, &m_maker, &m_historyLog}) {
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    m_icon.setPixmap(ApplicationIcon().pixmap(kIconPixels, kIconPixels));
    m_ok.setDefault(true);
    connect(&m_ok, &QPushButton::clicked, this, &QDialog::accept);

    const DialogBaseUnits base = BaseUnitsOf(font());
    m_icon.setGeometry(
        QRect(MapDialogRect(kIcon, base).topLeft(), QSize(kIconPixels, kIconPixels)));
    for (auto [widget, rect] : {std::pair<QWidget*, DialogRect>{&m_title, kTitle},
                                {&m_legalNotice, kLegalNotice},
                                {&m_ok, kOk},
                                {&m_maker, kMaker},
                                {&m_historyLog, kHistoryLog}}) {
        widget->setGeometry(MapDialogRect(rect, base));
    }
    const int extraLines =
        std::max(0, m_historyLog.heightForWidth(m_historyLog.width()) - m_historyLog.height());
    m_historyLog.resize(m_historyLog.width(), m_historyLog.height() + extraLines);
    setFixedSize(MapDialogRect(kDialog, base).size() + QSize(0, extraLines));
    m_ok.setFocus();
}
