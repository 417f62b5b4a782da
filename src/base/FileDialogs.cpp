/*
 * Each helper packs its arguments into a Request and hands it to the virtual ask, so an
 * implementation answers every dialog kind through one call. Dialogs() returns the implementation
 * installed by SetFileDialogs, or a built-in one that cancels every request.
 */
#include "FileDialogs.h"

namespace paramconfig {

namespace {

class CancellingDialogs final : public FileDialogs
{
public:
    QString ask(QWidget*, const Request&) override { return {}; }
};

CancellingDialogs g_fallback;
FileDialogs* g_dialogs = nullptr;

} // namespace

QString FileDialogs::openFile(QWidget* parent, const QString& title, const QString& filter,
                              const QString& defaultSuffix)
{
    return ask(parent, {Request::OpenFile, title, QString(), filter, defaultSuffix});
}

QString FileDialogs::saveFile(QWidget* parent, const QString& title, const QString& proposedPath,
                              const QString& filter, const QString& defaultSuffix)
{
    return ask(parent, {Request::SaveFile, title, proposedPath, filter, defaultSuffix});
}

QString FileDialogs::chooseFolder(QWidget* parent, const QString& title, const QString& startFolder)
{
    // The start folder travels in proposedPath, and filter and suffix stay empty.
    return ask(parent, {Request::ChooseFolder, title, startFolder, QString(), QString()});
}

FileDialogs* SetFileDialogs(FileDialogs* dialogs)
{
    FileDialogs* previous = g_dialogs;
    g_dialogs = dialogs;
    return previous;
}

FileDialogs& Dialogs()
{
    // Callers never get null: without an installed implementation, each request returns empty text
    // and so reads as cancelled.
    return g_dialogs ? *g_dialogs : static_cast<FileDialogs&>(g_fallback);
}

} // namespace paramconfig
