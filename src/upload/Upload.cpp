#include "Upload.h"

#include "base/AppDir.h"
#include "base/AtomicFile.h"
#include "base/Clock.h"
#include "base/FaultPoint.h"
#include "settings/SettingsText.h"
#include "upload/RemovableDrives.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>

namespace paramconfig {

namespace {

struct Words
{
    Q_DECLARE_TR_FUNCTIONS(Upload)
};

} // namespace

namespace {

std::function<void(const QString&)>& AfterWriteHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

UploadOutcome Outcome(bool ok, const QString& target, const QString& reason, const QString& sha256)
{
    UploadOutcome outcome;
    outcome.ok = ok;
    outcome.reason = reason;
    outcome.target = target;
    outcome.sha256 = sha256;
    return outcome;
}

UploadOutcome Failed(const QString& target, const QString& reason, const QString& sha256 = QString())
{
    return Outcome(false, target, reason, sha256);
}

} // namespace

QStringList OwnDisks()
{
    QStringList disks = {QStringLiteral("/"), AppDirectory()};
    if (QCoreApplication::instance())
        disks << QCoreApplication::applicationDirPath();
    return disks;
}

void SetUploadAfterWriteHook(std::function<void(const QString& target)> hook)
{
    AfterWriteHook() = std::move(hook);
}

namespace {

// The SETTING.txt of the directory and, for a logger, why the directory is
// none; an empty reason when it may be written.
QString TargetProblem(const QString& directory, UploadTarget target, const DriveInfo& drive)
{
    if (target != UploadTarget::LoggerDrive)
        return {};
    const Result check = CheckLoggerDirectory(directory, OwnDisks());
    if (!check.ok)
        return check.reason;
    // DriveAt names no device where no removable drive is mounted.
    if (drive.device.isEmpty())
        return Words::tr("%1 is the root of a filesystem, but not of a removable or USB drive: a logger "
                         "is not plugged in there.")
            .arg(QDir::toNativeSeparators(directory));
    return {};
}

QString TargetPath(const QString& directory)
{
    // The history names the file wherever the upload was started from: a
    // folder given relative to the working directory is made absolute.
    const QString absolute = QDir::isRelativePath(directory)
                                 ? QDir::cleanPath(QDir::current().absoluteFilePath(directory))
                                 : directory;
    // A drive root already ends in a separator; the doubled one still names
    // the file in that root.
    return JoinNative(absolute, QStringLiteral("SETTING.txt"));
}

UploadOutcome WriteAndReadBack(const QString& path, const QByteArray& bytes, const BeforeUploadWrite& before)
{
    const QString sha256 =
        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    QString error;
    if (before && !before(path, sha256, &error))
        return Failed(path, error, sha256);
    if (!WriteFileAtomically(path, bytes, &error))
        return Failed(path, ExplainWriteFailure(path, bytes.size(), error), sha256);
    FaultPoint("upload-written");
    if (AfterWriteHook())
        AfterWriteHook()(path);
    // A logger's drive can lose a write without telling; only a read-back
    // proves the upload.
    if (!VerifyFileContents(path, bytes, &error))
        return Failed(path, error, sha256);
    return Outcome(true, path, QString(), sha256);
}

} // namespace

UploadOutcome UploadSettingsText(const TIndicatorSettings& settings, const QString& directory,
                                 UploadTarget target, const DriveInfo& drive, const BeforeUploadWrite& before)
{
    const QString path = TargetPath(directory);
    if (const QString problem = TargetProblem(directory, target, drive); !problem.isEmpty())
        return Failed(path, problem);

    // The windows check before they call; this keeps any other caller from
    // putting an incomplete configuration, or one that records nothing, onto a logger.
    const ValidationResult check = ValidateSettings(settings, OutputFormatRule::Optional);
    if (!check.ok)
        return Failed(path, check.message.isEmpty() ? Words::tr("The configuration is incomplete.")
                                                    : check.message);
    return WriteAndReadBack(path, BuildSettingsText(settings, NowUtc()), before);
}

UploadOutcome UploadBytes(const QByteArray& bytes, const QString& directory, UploadTarget target,
                          const DriveInfo& drive, const BeforeUploadWrite& before)
{
    const QString path = TargetPath(directory);
    if (const QString problem = TargetProblem(directory, target, drive); !problem.isEmpty())
        return Failed(path, problem);
    return WriteAndReadBack(path, bytes, before);
}

} // namespace paramconfig
