#include "ProfileSaving.h"

#include "accounts/Operator.h"
#include "accounts/ProfileApproval.h"
#include "accounts/ui/OperationLog.h"
#include "base/AppDir.h"
#include "base/Clock.h"
#include "base/FileDialogs.h"
#include "base/Prompt.h"
#include "base/ui/ResultPrompt.h"
#include "settings/SettingsText.h"
#include "settings/ui/ConfigEditor.h"
#include "store/DataModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using namespace paramconfig;

namespace {

struct Words
{
    Q_DECLARE_TR_FUNCTIONS(ProfileSaving)
};

QString PromptCaption()
{
    return Words::tr("Prompt");
}

QString WorkbookName()
{
    return QStringLiteral("Thermal indicator settings, USER-") + FileDateStamp() + QStringLiteral(".xlsx");
}

} // namespace

QString FileDateStamp()
{
    return NowLocal().toString(QStringLiteral("ddMMyyyy"));
}

bool SaveWorkbook(const TIndicatorSettings& settings, const QString& path, WorkbookVariant variant,
                  const QString& failureNote)
{
    WorkbookResult result = WriteSettingsWorkbook(settings, path, variant);
    if (result.ok)
        return true;
    if (!failureNote.isEmpty())
        result.reason += QLatin1Char('\n') + failureNote;
    ShowResult(result, PromptCaption(), result.templateUnusable ? MsgError : MsgInformation);
    return false;
}

bool RefusedAsProgramFile(const QString& path)
{
    const QString refusal = ProgramFileRefusal(path);
    if (refusal.isEmpty())
        return false;
    ShowPrompt(refusal, PromptCaption(), MsgWarning);
    return true;
}

namespace {

// What replacing an approved profile loses, to add to the question: empty
// when the file is no approved profile (or the database cannot tell).
QString ApprovalLostNote(const QString& textPath)
{
    QString sha256;
    std::optional<ProfileApproval> approval;
    if (!QFileInfo::exists(textPath) || !ProfileSha256(textPath, &sha256).ok ||
        !FindApproval(ZConnection(), sha256, &approval, nullptr) || !approval)
        return QString();
    return u' ' + Words::tr("The profile '%1' is approved (%2); replaced, it is no longer approved.")
                      .arg(textPath, DescribeApproval(*approval));
}

} // namespace

bool ConfirmReplacing(const QString& textPath, const QString& bookPath)
{
    QStringList existing;
    for (const QString& path : {textPath, bookPath}) {
        if (QFileInfo::exists(path) && !existing.contains(path))
            existing << path;
    }
    // No is the default: Enter never replaces a file. An approved profile
    // replaced loses its approval, and the question says so.
    return existing.isEmpty() || ShowPrompt(ReplaceFilesQuestion(existing) + ApprovalLostNote(textPath),
                                            PromptCaption(), MsgYesNoRisky) == IdYes;
}

void LogProfileSaved(const QString& textPath, const QString& bookPath)
{
    LogOperation(kProfileSavedTitle, kProfileSavedTitle, ProfileSavedRemark(textPath, bookPath));
}

void SaveEditorAsProfile(QWidget* parent, ConfigEditor& editor, const QString& incompleteMessage,
                         WorkbookVariant variant)
{
    const std::optional<TIndicatorSettings> checked = editor.checkedSettings(incompleteMessage);
    if (!checked)
        return;
    const TIndicatorSettings& settings = *checked;

    const QString textPath = Dialogs().saveFile(
        parent, Words::tr("Save As"),
        DocumentFilePath(QStringLiteral("setting") + FileDateStamp() + QStringLiteral(".txt")), QString(),
        QStringLiteral("txt"));
    if (textPath.isEmpty() || RefusedAsProgramFile(textPath))
        return;
    const QString bookPath = Dialogs().saveFile(
        parent, Words::tr("Save As"), DocumentFilePath(WorkbookName()), QString(), QStringLiteral("xlsx"));
    if (bookPath.isEmpty() || RefusedAsProgramFile(bookPath))
        return;

    // Both names first and one question for whatever would be replaced, so
    // that a profile is never left beside a workbook of another configuration.
    if (!ConfirmReplacing(textPath, bookPath))
        return;

    // A failure is told and ends the flow.
    if (const Result text = WriteSettingsText(settings, textPath); !text.ok) {
        ShowResult(text, PromptCaption(), MsgInformation);
        return;
    }
    const QString written = Words::tr("The settings text \"%1\" was written; the workbook was not.")
                                .arg(QDir::toNativeSeparators(textPath));
    // The text is saved whatever becomes of the workbook: the row says which were written.
    const bool book = SaveWorkbook(settings, bookPath, variant, written);
    LogProfileSaved(textPath, book ? bookPath : QString());
    if (book)
        ShowPrompt(Words::tr("Save successed!"), PromptCaption(), MsgInformation);
}

void SaveAsExcel(QWidget* parent, const TIndicatorSettings& settings, WorkbookVariant variant)
{
    const QString path =
        Dialogs().saveFile(parent, Words::tr("Save As"), WorkbookName(), QString(), QStringLiteral("xlsx"));
    if (path.isEmpty() || RefusedAsProgramFile(path))
        return;
    // The temperature-only workbook has always replaced a file without asking.
    if (variant == WorkbookVariant::Full && QFileInfo::exists(path) &&
        ShowPrompt(ReplaceFilesQuestion({path}), PromptCaption(), MsgYesNoRisky) != IdYes)
        return;
    SaveWorkbook(settings, path, variant);
}
