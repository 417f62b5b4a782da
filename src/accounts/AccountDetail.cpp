#include "AccountDetail.h"

#include "accounts/PasswordHash.h"
#include "base/Clock.h"
#include "base/Text.h"
#include "store/SqlDialect.h"
#include "store/Statement.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace paramconfig {

namespace AccountDetail {

namespace {

const QString kOperatorColumns = QStringLiteral("UserId, UserName, DepId, DepName, Mobile, RoleType");

} // namespace

void Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// What a check that could not be counted came to: the database could not be
// written, or the server went away meanwhile (then nothing could be read either).
SignInResult::Outcome Unrecorded(const QSqlDatabase& db)
{
    return IsPostgreSql(db) && !db.isOpen() ? SignInResult::Outcome::Failed
                                            : SignInResult::Outcome::NotRecorded;
}

bool HasRowVersion(const QSqlDatabase& db)
{
    return TableColumns(db, QStringLiteral("Operators")).contains(QStringLiteral("RowVersion"));
}

bool HasIdleMinutes(const QSqlDatabase& db)
{
    return TableColumns(db, QStringLiteral("LoginPolicy")).contains(QStringLiteral("IdleMinutes"));
}

// The columns of an account as read: with its row version where the
// database has one (a database that could not be brought up to date is read
// as it is).
QString OperatorColumns(const QSqlDatabase& db)
{
    return HasRowVersion(db) ? kOperatorColumns + QStringLiteral(", RowVersion") : kOperatorColumns;
}

QString Text(const QSqlRecord& row, const char* column)
{
    const int index = row.indexOf(QLatin1String(column));
    // Never a null text: a null bound back would be stored as NULL.
    return index < 0 ? QStringLiteral("") : row.value(index).toString();
}

OperatorRecord RecordFrom(const QSqlRecord& row)
{
    OperatorRecord record;
    record.UserId = Text(row, "UserId");
    record.UserName = Text(row, "UserName");
    record.DepId = Text(row, "DepId");
    record.DepName = Text(row, "DepName");
    record.Mobile = Text(row, "Mobile");
    const int role = row.indexOf(QLatin1String("RoleType"));
    record.RoleType = role < 0 ? 0 : row.value(role).toInt();
    const int version = row.indexOf(QLatin1String("RowVersion"));
    record.RowVersion = version < 0 ? 0 : row.value(version).toLongLong();
    return record;
}

bool PolicyValueUsable(int value)
{
    return value >= kMinLoginPolicyValue && value <= kMaxLoginPolicyValue;
}

bool PasswordLengthUsable(int length)
{
    return length >= 1 && length <= kLongestPassword;
}

// The stored form of a new password; false (and why) when it could not be made.
bool HashFor(const QString& password, QString* stored, QString* error)
{
    *stored = PasswordHash::Hash(password);
    if (stored->isNull()) {
        Fail(error, Words::tr("the password could not be hashed (not enough memory)"));
        return false;
    }
    return true;
}

// Overwritten values are zeroed in the file, not left in its free space: a
// password replaced by its hash must not stay readable in the database file.
bool EraseOverwritten(const QSqlDatabase& db, QString* error)
{
    // The server keeps its own files; it has no such setting.
    if (IsPostgreSql(db))
        return true;
    QSqlQuery query(db);
    return RunStatement(db, query, QStringLiteral("pragma secure_delete = on"), {}, error);
}

// The number an ID starts with, as SQLite's cast reads it: leading blanks
// skipped, 0 where no digit comes first.
qint64 LeadingNumber(const QString& id)
{
    qint64 number = 0;
    const QString trimmed = TrimAsciiBlanks(id);
    for (const QChar c : trimmed) {
        if (c < u'0' || c > u'9' || number > 99999999999999999LL)
            break;
        number = number * 10 + (c.unicode() - u'0');
    }
    return number;
}

// Rolls back after a failed step; the step's own reason is the one reported.
void Abandon(QSqlDatabase& db, QString* error)
{
    if (!db.rollback() && error)
        *error += Words::tr(" (and the changes could not be undone: %1)").arg(db.lastError().text());
}

// A log row's columns; texts never NULL (an empty remark is an empty text).
TrailValues LogValues(const LogEntry& entry)
{
    const auto text = [](const QString& value) { return value.isNull() ? QStringLiteral("") : value; };
    TrailValues values{{QStringLiteral("UserId"), text(entry.UserId)},
                       {QStringLiteral("UserName"), text(entry.UserName)},
                       {QStringLiteral("OperTitle"), text(entry.OperTitle)},
                       {QStringLiteral("OperType"), text(entry.OperType)},
                       {QStringLiteral("OperMem"), text(entry.OperMem)},
                       {QStringLiteral("OperTime"), text(entry.OperTime)}};
    values << TrailTimeValues(entry.At.isValid() ? entry.At : NowLocal());
    // Only where there is one, so a database not brought up to date takes the row as before.
    if (!entry.SubjectId.isEmpty())
        values << QPair<QString, QVariant>{QStringLiteral("SubjectId"), entry.SubjectId};
    return values;
}

} // namespace AccountDetail

} // namespace paramconfig
