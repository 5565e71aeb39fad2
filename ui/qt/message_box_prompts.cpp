/*
 * Asks the user through modal Qt message boxes and file choosers over the parent window. For a
 * message, the icon, buttons and default answer are mapped to Qt's values, and the button that
 * ended the box is mapped back to an answer. Chosen files pass through UTF-8 on their way to and
 * from Qt.
 */
#include "ui/qt/message_box_prompts.h"

#include "base/utf8_path.h"
#include "ui/qt/display_name.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

namespace {

QMessageBox::Icon IconOf(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Critical:
        return QMessageBox::Critical;
    }
    // Reached only by a value outside the enumeration; with no default case, compilers can warn
    // when a new enumerator is not handled.
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ButtonsOf(MessageButtons buttons) {
    switch (buttons) {
    case MessageButtons::Ok:
        return QMessageBox::Ok;
    case MessageButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    }
    return QMessageBox::Ok;
}

QMessageBox::StandardButton ButtonOf(MessageAnswer answer) {
    switch (answer) {
    case MessageAnswer::Ok:
        return QMessageBox::Ok;
    case MessageAnswer::Cancel:
        return QMessageBox::Cancel;
    case MessageAnswer::Yes:
        return QMessageBox::Yes;
    case MessageAnswer::No:
        return QMessageBox::No;
    }
    return QMessageBox::NoButton;
}

MessageAnswer AnswerOf(int button) {
    switch (button) {
    case QMessageBox::Yes:
        return MessageAnswer::Yes;
    case QMessageBox::No:
        return MessageAnswer::No;
    case QMessageBox::Ok:
        return MessageAnswer::Ok;
    // Any other result counts as Cancel, so an unexpected value cannot pass for consent.
    default:
        return MessageAnswer::Cancel;
    }
}

} // namespace

MessageAnswer QtUserPrompts::ShowMessage(MessageIcon icon, const std::string& text,
                                         MessageButtons buttons,
                                         std::optional<MessageAnswer> defaultAnswer) {
    QMessageBox box(IconOf(icon), ApplicationDisplayName(), QString::fromStdString(text),
                    ButtonsOf(buttons), m_parent);
    // Qt's default format guesses, and would render a text that looks like markup as rich text.
    box.setTextFormat(Qt::PlainText);
    if (defaultAnswer) {
        box.setDefaultButton(ButtonOf(*defaultAnswer));
    }
    // Escape or closing the box counts as its escape button: OK when it stands alone, Cancel
    // beside OK, No beside Yes.
    return AnswerOf(box.exec());
}

std::filesystem::path QtUserPrompts::ChooseFirmwareFile(const std::filesystem::path& startFolder) {
    QFileDialog chooser(m_parent);
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    chooser.setFileMode(QFileDialog::ExistingFile);
    chooser.setDefaultSuffix(QStringLiteral("bin"));
    // The second filter shows every file, in both views as "binary files (*)" with the pattern
    // "*": a filter without a pattern cannot be used, and "*.*" would hide an image named without
    // a dot, as is common on Linux.
    chooser.setNameFilters(
        {QStringLiteral("Firmware Files (*.bin)"), QStringLiteral("binary files (*)")});
    if (!startFolder.empty()) {
        chooser.setDirectory(QtPathOf(startFolder));
    }
    // The list is checked as well, because constFirst must not be called on an empty one.
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) {
        return {};
    }
    return PathOfQt(chooser.selectedFiles().constFirst());
}

std::filesystem::path QtUserPrompts::ChooseHistoryFile(const std::filesystem::path& suggested) {
    const QString path = QFileDialog::getSaveFileName(m_parent, QString(), QtPathOf(suggested),
                                                      QStringLiteral("Text files (*.txt)"));
    return path.isEmpty() ? std::filesystem::path() : PathOfQt(path);
}

QString QtPathOf(const std::filesystem::path& path) {
    // fromStdString expects UTF-8, while the path's own string() may use the ANSI code page on
    // Windows and lose characters.
    return QString::fromStdString(PathToUtf8(path));
}

std::filesystem::path PathOfQt(const QString& path) {
    return PathFromUtf8(path.toStdString());
}
