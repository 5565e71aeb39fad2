/*
 * Shows the program's questions and notices as modal Qt dialogs and hands back the user's answer.
 * An empty path from the file chooser means that nothing was chosen.
 */
#include "ui/user_prompts.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

QMessageBox::StandardButton QtUserPrompts::ShowMessage(QWidget* parent, QMessageBox::Icon icon,
                                                       const QString& text,
                                                       QMessageBox::StandardButtons buttons,
                                                       QMessageBox::StandardButton defaultButton) {
    QMessageBox box(icon, MessageBoxCaption(), text, buttons, parent);
    // By default Qt guesses the format, and a text that looks like HTML would be rendered as
    // markup instead of shown literally.
    box.setTextFormat(Qt::PlainText);
    if (defaultButton != QMessageBox::NoButton) {
        box.setDefaultButton(defaultButton);
    }
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString QtUserPrompts::ChooseFirmwareFile(QWidget* parent) {
    QFileDialog chooser(parent);
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    chooser.setFileMode(QFileDialog::ExistingFile);
    chooser.setDefaultSuffix(QStringLiteral("bin"));
    chooser.setNameFilters(
        {QStringLiteral("Firmware Files (*.bin)"), QStringLiteral("binary files (*)")});
    // Cancelling and an empty selection end alike, so callers need just one test.
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) {
        return {};
    }
    return chooser.selectedFiles().constFirst();
}

QString MessageBoxCaption() {
    // Only the last suffix goes: "tool.v2.exe" gives "tool.v2".
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}
