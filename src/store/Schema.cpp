#include "Schema.h"

#include "store/ServerSql.h"
#include "store/SqlDialect.h"
#include "store/SqlScript.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

namespace paramconfig {

namespace {

// The texts are split into statements at their semicolons (SplitSqlScript);
// comments are left out. Types are the ones both engines know: TEXT, INTEGER,
// and BIGINT where a value may outgrow 32 bits (times in seconds since 1970,
// counters); SQLite takes BIGINT as INTEGER.

const QString kOperatorsAndLog = QStringLiteral(R"sql(
-- One row per operator account. UserId is the zero-padded operator ID
-- ("001" is the protected administrator); RoleType 1 = administrator,
-- 2 = operator. PassWord holds a salted Argon2id hash of the password, about
-- 100 characters ("$argon2id$v=19$m=<KiB>,t=<passes>,p=1$<salt>$<hash>"); a
-- row written by an earlier version may still hold an older hash
-- ("pbkdf2-sha256$<iterations>$<salt>$<hash>") or the password itself (at most
-- 8 characters) until its operator next signs in.
CREATE TABLE IF NOT EXISTS Operators (
    UserId   TEXT NOT NULL PRIMARY KEY,
    UserName TEXT NOT NULL,
    DepId    TEXT,
    DepName  TEXT,
    Mobile   TEXT,
    RoleType INTEGER NOT NULL DEFAULT 2,
    PassWord TEXT
);

-- The operation log; OperTime is local time "yyyy-mm-dd hh:mm:ss".
CREATE TABLE IF NOT EXISTS LogOper (
    UserId    TEXT,
    UserName  TEXT,
    OperTitle TEXT,
    OperType  TEXT,
    OperMem   TEXT,
    OperTime  TEXT
);
)sql");

const QString kGuard = QStringLiteral(R"sql(
-- Wrong passwords given at sign-in (UTC seconds since 1970), counted to limit
-- guessing, and the IDs locked after too many of them.
CREATE TABLE IF NOT EXISTS LoginFailures (
    UserId   TEXT NOT NULL,
    FailedAt BIGINT NOT NULL
);
CREATE TABLE IF NOT EXISTS LoginLocks (
    UserId      TEXT NOT NULL PRIMARY KEY,
    LockedUntil BIGINT NOT NULL
);
)sql");

const QString kPolicyAndCounters = QStringLiteral(R"sql(
-- The limits of the guard, one row for every account of the database, set by
-- an administrator in the operators window: MaxFailedLogins wrong passwords
-- within FailureWindowMinutes lock the ID for LockMinutes. The accounts add
-- the row when a password is first checked, from Config.ini's [Security]
-- section (or 5, 15 and 15); from then on that file plays no part.
CREATE TABLE IF NOT EXISTS LoginPolicy (
    Id                   INTEGER NOT NULL PRIMARY KEY CHECK (Id = 1),
    MaxFailedLogins      INTEGER NOT NULL,
    FailureWindowMinutes INTEGER NOT NULL,
    LockMinutes          INTEGER NOT NULL
);

-- Numbers the program keeps: HighestOperatorId, the highest operator ID ever
-- given, so that the ID of a deleted operator is never given again (the log
-- and the upload history name operators by ID).
CREATE TABLE IF NOT EXISTS Counters (
    Name  TEXT NOT NULL PRIMARY KEY,
    Value BIGINT NOT NULL
);
)sql");

// Every upload, by hand or automatic; UploadTime is local time
// "yyyy-MM-dd HH:mm:ss", Ok 1 for a logger configured, Sha256 the hex SHA-256
// of the bytes written. Id numbers the rows in the order they were written.
const QString kUploadHistoryColumns = QStringLiteral(R"sql(
    UploadTime  TEXT NOT NULL,
    UserId      TEXT,
    UserName    TEXT,
    TargetPath  TEXT,
    DriveLabel  TEXT,
    FsId        TEXT,
    ProfilePath TEXT,
    Ok          INTEGER NOT NULL,
    Outcome     TEXT,
    Sha256      TEXT
);
)sql");

// The key an upload history row is given when it is made, so that a row kept
// on this computer while the database could not take it (upload/UploadQueue.h)
// and sent again after a failure that hid whether it arrived is stored once.
// Rows written before have none (NULL, which the index lets repeat).
const QString kUploadRowKey = QStringLiteral(R"sql(
ALTER TABLE UploadHistory ADD COLUMN RowKey TEXT;
CREATE UNIQUE INDEX IF NOT EXISTS UploadHistoryRowKey ON UploadHistory (RowKey);
)sql");

// Counted up by every save of an operator's details, so that of two desks
// saving the same operator the second is told that the row changed, instead
// of silently writing over the first one's save.
const QString kOperatorRowVersion =
    QStringLiteral("ALTER TABLE Operators ADD COLUMN RowVersion INTEGER NOT NULL DEFAULT 0");

// Profiles an administrator approved by signing them, with the password
// typed again: who (SignerId, SignerName), when (SignedAt local time
// "yyyy-MM-dd HH:mm:ss" as the other tables keep it, SignedUtc
// "yyyy-MM-ddTHH:mm:ssZ"), what it means (Meaning, "approved"), the profile
// as it was named (ProfilePath) and the hex SHA-256 of its bytes (Sha256).
// An approval holds for exactly those bytes: a profile changed afterwards has
// another hash and no approval. Rows are only ever added.
const QString kProfileApprovalColumns = QStringLiteral(R"sql(
    SignerId    TEXT NOT NULL,
    SignerName  TEXT NOT NULL,
    SignedAt    TEXT NOT NULL,
    SignedUtc   TEXT NOT NULL,
    Meaning     TEXT NOT NULL,
    ProfilePath TEXT NOT NULL,
    Sha256      TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS ProfileApprovalsSha256 ON ProfileApprovals (Sha256);

-- Settings an administrator sets for every desk of the database, one row a
-- setting: OnlyApprovedProfiles "1" lets only approved profiles be uploaded.
-- A missing row is the setting's default (off).
CREATE TABLE IF NOT EXISTS SiteSettings (
    Name  TEXT NOT NULL PRIMARY KEY,
    Value TEXT NOT NULL
);

-- The approval (ProfileApprovals.Id) an upload relied on; NULL for none.
ALTER TABLE UploadHistory ADD COLUMN ApprovalId BIGINT;
)sql");

// How long the program waits without input before it hides its windows
// and asks for the operator's password again, set with the lock-out limits.
const QString kIdleSignOut =
    QStringLiteral("ALTER TABLE LoginPolicy ADD COLUMN IdleMinutes INTEGER NOT NULL DEFAULT 15");

// The trail's chain (store/TrailChain.h): each new row of the operation log
// and of the upload history carries its place in the chain and its chain
// value, and its time in UTC with the zone offset beside the local time text.
// Rows from before have NULL there; the unique index refuses a forked chain.
const QString kTrailChain = QStringLiteral(R"sql(
ALTER TABLE LogOper ADD COLUMN ChainSeq BIGINT;
ALTER TABLE LogOper ADD COLUMN Chain TEXT;
ALTER TABLE LogOper ADD COLUMN UtcTime TEXT;
ALTER TABLE LogOper ADD COLUMN ZoneOffset TEXT;
CREATE UNIQUE INDEX IF NOT EXISTS LogOperChainSeq ON LogOper (ChainSeq);
ALTER TABLE UploadHistory ADD COLUMN ChainSeq BIGINT;
ALTER TABLE UploadHistory ADD COLUMN Chain TEXT;
ALTER TABLE UploadHistory ADD COLUMN UtcTime TEXT;
ALTER TABLE UploadHistory ADD COLUMN ZoneOffset TEXT;
CREATE UNIQUE INDEX IF NOT EXISTS UploadHistoryChainSeq ON UploadHistory (ChainSeq);
)sql");

// The trail window reads the log and the upload history newest first, page by
// page, after the last row it showed (time, then the row's place): these
// indexes give every page straight away however long the trail grows, also
// for one operator's rows and for one kind's (a title) among many others.
const QString kTrailIndexes = QStringLiteral(R"sql(
CREATE INDEX IF NOT EXISTS LogOperTime ON LogOper (OperTime);
CREATE INDEX IF NOT EXISTS LogOperUserTime ON LogOper (UserId, OperTime);
CREATE INDEX IF NOT EXISTS LogOperTitleTime ON LogOper (OperTitle, OperTime);
CREATE INDEX IF NOT EXISTS UploadHistoryTime ON UploadHistory (UploadTime, Id);
CREATE INDEX IF NOT EXISTS UploadHistoryUserTime ON UploadHistory (UserId, UploadTime, Id);
)sql");

// Where each trail table's chain starts: how many rows it held before its
// first chained row (RowsBefore), recorded once, when the chain begins (for
// a database whose chain had begun already, the rows before it now, which
// its first chained row was anchored on). The first chained row is anchored
// on this number and the check compares the rows without a chain value with
// it, so rows put in without one later, also while the chain is still
// empty, are found.
// The latest head each desk's key signed of each chain, and the keys an
// administrator registered (trail/Witness.h); the server's are in witness.sql.
const QString kWitnessTables = QStringLiteral(R"sql(
CREATE TABLE IF NOT EXISTS WitnessHeads (
    DeskKey   TEXT NOT NULL,
    TableName TEXT NOT NULL,
    ChainSeq  BIGINT NOT NULL,
    Chain     TEXT NOT NULL,
    SignedUtc TEXT NOT NULL,
    Desk      TEXT NOT NULL,
    Target    TEXT NOT NULL,
    Signature TEXT NOT NULL,
    PRIMARY KEY (DeskKey, TableName)
);
CREATE TABLE IF NOT EXISTS WitnessDesks (
    DeskKey       TEXT NOT NULL PRIMARY KEY,
    Fingerprint   TEXT NOT NULL,
    Desk          TEXT NOT NULL,
    RegisteredBy  TEXT NOT NULL,
    RegisteredUtc TEXT NOT NULL
);
)sql");

const QString kTrailStart = QStringLiteral(R"sql(
CREATE TABLE IF NOT EXISTS TrailStart (
    TableName  TEXT NOT NULL PRIMARY KEY,
    RowsBefore BIGINT NOT NULL
);
INSERT INTO TrailStart (TableName, RowsBefore)
    SELECT 'LogOper', (SELECT count(*) FROM LogOper WHERE ChainSeq IS NULL)
    WHERE NOT EXISTS (SELECT 1 FROM TrailStart WHERE TableName = 'LogOper');
INSERT INTO TrailStart (TableName, RowsBefore)
    SELECT 'UploadHistory', (SELECT count(*) FROM UploadHistory WHERE ChainSeq IS NULL)
    WHERE NOT EXISTS (SELECT 1 FROM TrailStart WHERE TableName = 'UploadHistory');
)sql");

// The operator a log row is about, where it is another than the one who
// wrote it (failed sign-ins, locks and unlocks, accounts added, modified and
// deleted), so that the trail window finds every row about an operator.
// Rows from before have NULL there, which the chain leaves out as before.
const QString kLogSubject = QStringLiteral(R"sql(
ALTER TABLE LogOper ADD COLUMN SubjectId TEXT;
CREATE INDEX IF NOT EXISTS LogOperSubjectTime ON LogOper (SubjectId, OperTime);
)sql");

// The version reached, in the one row the table holds.
const QString kVersionTable = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS SchemaVersion (Id INTEGER NOT NULL PRIMARY KEY CHECK (Id = 1), "
    "Version INTEGER NOT NULL)");

// Whether a statement failed because the database cannot be written now: a
// read-only file or connection (SQLITE_READONLY; PostgreSQL's read-only
// transaction), or a lock another program holds longer than the wait allowed
// (IsBusy).
bool CannotWrite(const QSqlDatabase& db, const QSqlError& error)
{
    if (IsBusy(db, error))
        return true;
    const QString code = error.nativeErrorCode();
    if (IsPostgreSql(db))
        return code == QLatin1String("25006");
    bool numeric = false;
    return (code.toInt(&numeric) & 0xff) == 8 && numeric; // SQLITE_READONLY
}

// How a step of the update failed.
struct MigrationStep
{
    QString error;
    bool notWritable = false; // as CannotWrite says
};

bool Failed(const QSqlDatabase& db, const QString& sql, const QSqlError& error, MigrationStep* step)
{
    step->error = sql.isEmpty() ? error.text() : QStringLiteral("%1: %2").arg(sql, error.text());
    step->notWritable = CannotWrite(db, error);
    return false;
}

bool Run(QSqlDatabase& db, QSqlQuery& query, const QString& sql, const QVariantList& values,
         MigrationStep* step)
{
    // The server prepares only queries and changes of rows, never a CREATE or
    // an ALTER: a statement without values is run as it is.
    if (values.isEmpty())
        return query.exec(sql) || Failed(db, sql, query.lastError(), step);
    const bool prepared = query.prepare(sql);
    for (const QVariant& value : values)
        query.addBindValue(value);
    return (prepared && query.exec()) || Failed(db, sql, query.lastError(), step);
}

bool Exec(QSqlDatabase& db, const QString& sql, const QVariantList& values, MigrationStep* step)
{
    QSqlQuery query(db);
    return Run(db, query, sql, values, step);
}

// A transaction that holds the write lock from its start, so that two
// programs connecting at once do not both update the database: SQLite's
// write lock; on the server, the schema's advisory lock.
bool Begin(QSqlDatabase& db, MigrationStep* step)
{
    if (!IsPostgreSql(db))
        return Exec(db, QStringLiteral("BEGIN IMMEDIATE"), {}, step);
    if (!db.transaction())
        return Failed(db, QString(), db.lastError(), step);
    QString error;
    if (LockForTransaction(db, AdvisoryLock::Schema, QString(), &error))
        return true;
    step->error = error;
    step->notWritable = true; // another desk holds it longer than the timeout
    db.rollback();
    return false;
}

// Rolls back after a failed step; the step's own reason is the one reported.
void Abandon(QSqlDatabase& db, QString* error)
{
    if (!db.rollback())
        *error += QStringLiteral(" (and the changes could not be undone: %1)").arg(db.lastError().text());
}

bool WriteVersion(QSqlDatabase& db, int version, MigrationStep* step)
{
    QSqlQuery update(db);
    if (!Run(db, update, QStringLiteral("UPDATE SchemaVersion SET Version = ? WHERE Id = 1"), {version},
             step))
        return false;
    return update.numRowsAffected() > 0 ||
           Exec(db, QStringLiteral("INSERT INTO SchemaVersion (Id, Version) VALUES (1, ?)"), {version}, step);
}

// The statements of a migration for the connection's engine.
QStringList MigrationStatements(const Migration& migration, const QSqlDatabase& db)
{
    const bool own = IsPostgreSql(db) && !migration.postgreSql.isEmpty();
    return SplitSqlScript(own ? migration.postgreSql : migration.sql);
}

// Whether a statement adds a column the table already has: neither engine
// knows ADD COLUMN IF NOT EXISTS in common, and a database made before the
// version was kept may hold the column without the version that added it.
bool AddsPresentColumn(const QSqlDatabase& db, const QString& statement)
{
    static const QRegularExpression addColumn(
        QStringLiteral(R"(^\s*ALTER\s+TABLE\s+(\w+)\s+ADD\s+COLUMN\s+(\w+))"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = addColumn.match(statement);
    return match.hasMatch() && TableColumns(db, match.captured(1)).contains(match.captured(2));
}

// The statements after those of version `from`, then the version reached.
bool ApplyFrom(QSqlDatabase& db, int from, MigrationStep* step)
{
    if (!Exec(db, kVersionTable, {}, step))
        return false;
    for (const Migration& migration : SchemaMigrations()) {
        if (migration.version <= from)
            continue;
        for (const QString& statement : MigrationStatements(migration, db)) {
            if (AddsPresentColumn(db, statement))
                continue;
            if (!Exec(db, statement, {}, step)) {
                step->error = QStringLiteral("migration %1 (%2): %3")
                                  .arg(migration.version)
                                  .arg(migration.what, step->error);
                return false;
            }
        }
    }
    return WriteVersion(db, LatestSchemaVersion(), step);
}

} // namespace

const QList<Migration>& SchemaMigrations()
{
    static const QList<Migration> migrations = {
        {1, QStringLiteral("operators and the operation log"), kOperatorsAndLog, QString()},
        {2, QStringLiteral("wrong passwords and locks of the sign-in guard"), kGuard, QString()},
        {3, QStringLiteral("limits of the sign-in guard and the counters"), kPolicyAndCounters, QString()},
        {4, QStringLiteral("upload history"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS UploadHistory (\n"
                        "    Id INTEGER PRIMARY KEY AUTOINCREMENT,") +
             kUploadHistoryColumns,
         QStringLiteral("CREATE TABLE IF NOT EXISTS UploadHistory (\n"
                        "    Id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,") +
             kUploadHistoryColumns},
        {5, QStringLiteral("keys of upload history rows"), kUploadRowKey, QString()},
        {6, QStringLiteral("row version of the operators"), kOperatorRowVersion, QString()},
        {7, QStringLiteral("chain of the operation log and the upload history"), kTrailChain, QString()},
        {8, QStringLiteral("profile approvals and site settings"),
         QStringLiteral("CREATE TABLE IF NOT EXISTS ProfileApprovals (\n"
                        "    Id INTEGER PRIMARY KEY AUTOINCREMENT,") +
             kProfileApprovalColumns,
         QStringLiteral("CREATE TABLE IF NOT EXISTS ProfileApprovals (\n"
                        "    Id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,") +
             kProfileApprovalColumns},
        {9, QStringLiteral("idle sign-out period"), kIdleSignOut, QString()},
        {10, QStringLiteral("indexes of the trail"), kTrailIndexes, QString()},
        {11, QStringLiteral("start of the trail's chains"), kTrailStart, QString()},
        // The server's own: on SQLite, one person's file, the program appends.
        {12, QStringLiteral("the server appends to the trail"), QString(), kTrailAppendSql},
        {13, QStringLiteral("subject of a log row"), kLogSubject, QString()},
        {14, QStringLiteral("the server checks passwords and keeps sessions"), QString(), kAccountsApiSql},
        {15, QStringLiteral("desks read through views"), QString(), kReadsApiSql},
        {16, QStringLiteral("the trail names the operator of the session"), QString(), kTrailBySessionSql},
        {17, QStringLiteral("the site's name as a site setting"), QString(), kSiteNameSql},
        {18, QStringLiteral("heads witnessed by the desks"), kWitnessTables, kWitnessSql},
    };
    return migrations;
}

int LatestSchemaVersion()
{
    return SchemaMigrations().constLast().version;
}

bool ReadSchemaVersion(const QSqlDatabase& db, int* version, QString* error)
{
    *version = 0;
    // Looked up first rather than tried: on PostgreSQL a failed statement
    // would end the transaction the update runs in.
    if (!db.tables().contains(QStringLiteral("SchemaVersion"), Qt::CaseInsensitive))
        return true;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT Version FROM SchemaVersion WHERE Id = 1"))) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    if (query.next())
        *version = query.value(0).toInt();
    return true;
}

SchemaUpdate UpdateSchema(QSqlDatabase& db)
{
    using Outcome = SchemaUpdate::Outcome;
    SchemaUpdate result;
    int version = 0;
    if (!ReadSchemaVersion(db, &version, &result.reason))
        return result;
    if (version >= LatestSchemaVersion()) {
        result.outcome = Outcome::Current;
        result.ok = true;
        return result;
    }
    MigrationStep step;
    if (!Begin(db, &step)) {
        result.reason = step.error;
        result.outcome = step.notWritable ? Outcome::NotWritable : Outcome::Failed;
        return result;
    }
    // Another program may have brought it up to date while this one waited.
    if (!ReadSchemaVersion(db, &version, &result.reason)) {
        Abandon(db, &result.reason);
        return result;
    }
    if (version >= LatestSchemaVersion()) {
        Abandon(db, &result.reason);
        result.outcome = Outcome::Current;
        result.ok = true;
        return result;
    }
    if (!ApplyFrom(db, version, &step)) {
        // A read-only connection takes the write lock; its first write fails.
        result.reason = step.error;
        Abandon(db, &result.reason);
        if (step.notWritable)
            result.outcome = Outcome::NotWritable;
        return result;
    }
    if (!db.commit()) {
        result.reason = db.lastError().text();
        Abandon(db, &result.reason);
        return result;
    }
    result.outcome = Outcome::Updated;
    result.ok = true;
    return result;
}

} // namespace paramconfig
