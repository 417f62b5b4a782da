/*
 * Puts the core's prompt and file-dialog requests on Qt widgets. QtPromptHandler turns a
 * PromptMessage's icon and buttons into a modal QMessageBox, then maps the pressed standard button
 * back to the Windows-numbered MsgResult. When no button was pressed, it falls back to
 * DismissButton. QtFileDialogs sets up one QFileDialog per Request kind and seeds its starting
 * folder or file. It returns the first chosen path in native form, or an empty string.
 */
#include "QtPrompts.h"

#include "base/AppDir.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

using namespace paramconfig;

MsgResult QtPromptHandler::show(const PromptMessage& message)
{
    // The box is a local, modal object parented to whichever window is active when the message
    // arrives.
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(message.caption);
    box.setText(message.text);
    if (!message.detail.isEmpty())
        box.setInformativeText(message.detail);
    switch (message.flags.icon()) {
    case MsgIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case MsgIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case MsgIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MsgIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    switch (message.flags.buttons()) {
    case MsgButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        // A safe default makes Cancel the Enter answer, which matches DefaultButton for the same
        // flags.
        box.setDefaultButton(message.flags.safeDefault() ? QMessageBox::Cancel : QMessageBox::Ok);
        // Esc then reports Cancel itself, the same answer DismissButton gives for OkCancel.
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case MsgButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(message.flags.safeDefault() ? QMessageBox::No : QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        break;
    case MsgButtons::Ok:
        // An Ok-only box sets no default or escape button explicitly.
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Ok:
        return IdOk;
    case QMessageBox::Yes:
        return IdYes;
    case QMessageBox::No:
        return IdNo;
    case QMessageBox::Cancel:
        return IdCancel;
    default:
        // Closed by the title bar or Esc.
        return DismissButton(message.flags);
    }
}

QString QtFileDialogs::ask(QWidget* parent, const Request& request)
{
    QFileDialog dialog(parent, request.title);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    switch (request.kind) {
    case Request::OpenFile:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case Request::SaveFile:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        break;
    case Request::ChooseFolder:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    if (!request.filter.isEmpty())
        dialog.setNameFilter(request.filter);
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    // A folder request starts in the proposed folder; a file request preselects the proposed file,
    // name included.
    if (!request.proposedPath.isEmpty()) {
        if (request.kind == Request::ChooseFolder)
            dialog.setDirectory(request.proposedPath);
        else
            dialog.selectFile(request.proposedPath);
    } else if (request.kind == Request::OpenFile && CurrentAppDirMode() == AppDirMode::PerUser) {
        // Installed, the program's default folder is where it proposes to save.
        dialog.setDirectory(DocumentFolder());
    }
    // A cancelled dialog, or one that returns no selection, yields an empty QString.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // Only the first selection is returned; for example, C:/data/a.txt becomes C:\data\a.txt on
    // Windows.
    return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
}
