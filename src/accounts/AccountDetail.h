#pragma once

// What the two kinds of account store (AccountStore.h), the operators grid
// and the store's own functions share. Not for use outside accounts/.

#include "accounts/OperatorStore.h"
#include "store/TrailChain.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QString>

class QSqlRecord;

namespace paramconfig {

namespace AccountDetail {

struct Words
{
    Q_DECLARE_TR_FUNCTIONS(OperatorStore)
};

// How often an add takes the next ID again after another desk took the one it had.
inline constexpr int kAddAttempts = 10;
// The row of Counters that keeps the highest operator ID ever given.
inline const QString kHighestOperatorId = QStringLiteral("HighestOperatorId");
// The site setting (SiteSettings) that holds the shortest password.
inline const QString kMinPasswordLengthName = QStringLiteral("MinPasswordLength");

// Sets *error (when given).
void Fail(QString* error, const QString& text);
// What a check that could not be counted came to: the database could not be
// written, or the server went away meanwhile (then nothing could be read either).
SignInResult::Outcome Unrecorded(const QSqlDatabase& db);
bool HasRowVersion(const QSqlDatabase& db);
bool HasIdleMinutes(const QSqlDatabase& db);
// The columns of an account as read: with its row version where the
// database has one (a database that could not be brought up to date is read
// as it is).
QString OperatorColumns(const QSqlDatabase& db);
OperatorRecord RecordFrom(const QSqlRecord& row);
bool PolicyValueUsable(int value);
bool PasswordLengthUsable(int length);
// The stored form of a new password; false (and why) when it could not be made.
bool HashFor(const QString& password, QString* stored, QString* error);
// Overwritten values are zeroed in the file, not left in its free space: a
// password replaced by its hash must not stay readable in the database file.
bool EraseOverwritten(const QSqlDatabase& db, QString* error);
// The number an ID starts with, as SQLite's cast reads it: leading blanks
// skipped, 0 where no digit comes first.
qint64 LeadingNumber(const QString& id);
// Rolls back after a failed step; the step's own reason is the one reported.
void Abandon(QSqlDatabase& db, QString* error);
// A log row's columns; texts never NULL (an empty remark is an empty text).
TrailValues LogValues(const LogEntry& entry);

} // namespace AccountDetail

} // namespace paramconfig
