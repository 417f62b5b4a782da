/*
 * Carries out the server set-up commands, each on a connection of its own that is named from a
 * shared counter and removed when the command returns. Each command opens the server through
 * OpenServerConnection and then runs Migrate, which brings the schema up to date before any other
 * work. CopyDatabaseToServer reads the SQLite file read-only and writes the columns that each
 * listed table shares with the server, all inside one transaction held under the operator-ids
 * advisory lock. It then rebuilds the trail's starting rows and moves the approvals' sequence past
 * the copied numbers. GrantDeskRole builds its revoke and grant statements from the role's
 * catalogue row and runs them in one transaction that the first failing statement rolls back.
 */
#include "ServerCommands.h"

#include "store/Schema.h"
#include "store/SqlDialect.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace paramconfig {

namespace {

// Incremented atomically by each ScopedConnection, so connections made at the same time, even on
// different threads, get different names (command0, command1, ...).
QAtomicInt g_counter;

QString Tr(const char* text)
{
    return QCoreApplication::translate("ServerCommands", text);
}

// A connection of its own for the command's run, closed and removed with it.
class ScopedConnection
{
public:
    ScopedConnection() : m_name(QStringLiteral("command%1").arg(g_counter.fetchAndAddRelaxed(1))) {}
    ~ScopedConnection()
    {
        // The connection exists only once OpenServerConnection or addDatabase has made it. A
        // command that failed before that leaves nothing to close or remove.
        if (!QSqlDatabase::contains(m_name))
            return;
        // Fetched with open set to false, so that closing never reopens the connection first. Each
        // command declares its ScopedConnection before its QSqlDatabase handles and queries, so
        // those are destroyed earlier and removeDatabase finds the connection no longer in use.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    Q_DISABLE_COPY_MOVE(ScopedConnection)

    const QString& name() const { return m_name; }
    // Passing false returns the handle as it is: whether it is open depends on whoever added the
    // connection.
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
};

// The tables copied, in this order; the upload history's own row numbers
// are left to the server, which gives them in the order copied. Approvals
// keep theirs, which the upload history names (UploadHistory.ApprovalId).
struct CopiedTable
{
    const char* name;
    const char* order; // the source's order of rows
};
constexpr CopiedTable kCopied[] = {
    {"Operators", "UserId"},    {"LoginFailures", "rowid"}, {"LoginLocks", "UserId"},
    {"LoginPolicy", "Id"},      {"Counters", "Name"},       {"LogOper", "rowid"},
    {"ProfileApprovals", "Id"}, {"SiteSettings", "Name"},   {"UploadHistory", "Id"},
};

// Only Current and Updated count as success. NotWritable is a failure too, because a command that
// goes on to write needs the schema complete.
Result Migrate(QSqlDatabase& db)
{
    const SchemaUpdate update = UpdateSchema(db);
    if (update.outcome == SchemaUpdate::Outcome::Current || update.outcome == SchemaUpdate::Outcome::Updated)
        return Result::Success();
    return Result::Failure(Tr("The migrations could not be applied."), update.reason);
}

// The columns both tables have, as the source names them.
QStringList SharedColumns(const QSqlDatabase& from, const QSqlDatabase& to, const QString& table)
{
    const QSqlRecord source = from.record(table);
    const QSqlRecord target = TableColumns(to, table);
    QStringList columns;
    // Walks the source's columns, so the names and their order are the source's. A column missing
    // on the server is dropped. Example: source UploadHistory (Id, Name, ApprovalId) and a server
    // table with all three give [Name, ApprovalId], because UploadHistory's Id is always left for
    // the server to assign.
    for (int i = 0; i < source.count(); ++i) {
        const QString column = source.fieldName(i);
        if (target.indexOf(column) >= 0 && !(table == QLatin1String("UploadHistory") &&
                                             column.compare(QLatin1String("Id"), Qt::CaseInsensitive) == 0))
            columns << column;
    }
    return columns;
}

bool CopyTable(const QSqlDatabase& from, const QSqlDatabase& to, const CopiedTable& table, int* copied,
               QString* error)
{
    const QString name = QLatin1String(table.name);
    const QStringList columns = SharedColumns(from, to, name);
    // A table with no shared column copies nothing and is not an error.
    if (columns.isEmpty())
        return true;
    QSqlQuery read(from);
    read.setForwardOnly(true);
    // Rows are read in table.order. The server numbers UploadHistory rows as they are inserted, so
    // that order fixes the new ids.
    if (!read.exec(QStringLiteral("select %1 from %2 order by %3")
                       .arg(columns.join(QStringLiteral(", ")), name, QLatin1String(table.order)))) {
        *error = QStringLiteral("%1: %2").arg(name, read.lastError().text());
        return false;
    }
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery write(to);
    // Prepared once and run once per row. Value i of the read binds to mark i, because both
    // statements name the same columns in the same order.
    if (!write.prepare(
            QStringLiteral("insert into %1 (%2) values (%3)")
                .arg(name, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))))) {
        *error = QStringLiteral("%1: %2").arg(name, write.lastError().text());
        return false;
    }
    while (read.next()) {
        for (int i = 0; i < columns.size(); ++i)
            write.bindValue(i, read.value(i));
        if (!write.exec()) {
            *error = QStringLiteral("%1: %2").arg(name, write.lastError().text());
            return false;
        }
        // Adds to the caller's running total rather than resetting it, so one counter can sum all
        // tables. On any failure the caller rolls back everything written so far.
        ++*copied;
    }
    return true;
}

// What a desk's role is given beyond using the tables' schema: no right on
// any table or sequence; the views it reads through and the functions it calls.
constexpr const char* kDeskGrants[] = {
    "grant usage on schema paramconfig_read to %1",
    "grant select on all tables in schema paramconfig_read to %1",
    "grant usage on schema paramconfig_api to %1",
    "grant execute on all functions in schema paramconfig_api to %1",
};

} // namespace

// The return values of ReadSchemaVersion are not checked: a version that cannot be read stays 0.
// Example: a server at version 3 migrated to version 5 reports "from version 3 to version 5", and
// one already at 5 reports "up to date (version 5)".
Result ApplyServerMigrations(const ServerSettings& server)
{
    ScopedConnection connection;
    QString error;
    if (!OpenServerConnection(server, connection.name(), &error))
        return Result::Failure(Tr("The database server cannot be reached."), error);
    QSqlDatabase db = connection.db();
    int before = 0;
    ReadSchemaVersion(db, &before);
    const Result migrated = Migrate(db);
    if (!migrated.ok)
        return migrated;
    int after = 0;
    ReadSchemaVersion(db, &after);
    if (after == before)
        return Result::Success(Tr("The database is up to date (version %1).").arg(after));
    return Result::Success(
        Tr("The database was brought from version %1 to version %2.").arg(before).arg(after));
}

Result CopyDatabaseToServer(const QString& sqliteFile, const ServerSettings& server)
{
    const QString cannotCopy = Tr("The database %1 was not copied to the server.").arg(sqliteFile);
    // This check runs before any connection is made, so a mistyped path fails without touching the
    // server.
    if (!QFileInfo(sqliteFile).isFile())
        return Result::Failure(cannotCopy, Tr("The file does not exist or is not a file."));
    ScopedConnection source;
    QSqlDatabase from = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), source.name());
    from.setDatabaseName(sqliteFile);
    // Opened read-only, so the command never writes to the file.
    from.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!from.open())
        return Result::Failure(cannotCopy, from.lastError().text());
    QStringList present;
    QString error;
    if (!ExistingTables(from, {QStringLiteral("Operators")}, &present, &error))
        return Result::Failure(cannotCopy, error);
    // A file without Operators is refused before the server is even contacted.
    if (present.isEmpty())
        return Result::Failure(cannotCopy,
                               Tr("It holds no table Operators: it is not this program's database."));

    ScopedConnection target;
    if (!OpenServerConnection(server, target.name(), &error))
        return Result::Failure(Tr("The database server cannot be reached."), error);
    QSqlDatabase to = target.db();
    // The migrations run before the copy's own transaction opens. If the copy is abandoned later,
    // only the copy's rows are rolled back.
    if (const Result migrated = Migrate(to); !migrated.ok)
        return Result::Failure(cannotCopy, migrated.reason);

    if (!to.transaction())
        return Result::Failure(cannotCopy, to.lastError().text());
    // Rolling back also releases the transaction-long advisory lock taken below.
    const auto abandon = [&](const QString& reason) {
        to.rollback();
        return Result::Failure(cannotCopy, reason);
    };
    // Two copies at once would both find the table empty.
    if (!LockForTransaction(to, AdvisoryLock::OperatorIds, QString(), &error))
        return abandon(error);
    {
        QSqlQuery count(to);
        if (!count.exec(QStringLiteral("select count(*) from Operators")) || !count.next())
            return abandon(count.lastError().text());
        // Checked under the lock and inside the transaction, so the emptiness found here holds
        // until commit.
        if (count.value(0).toLongLong() > 0)
            return abandon(Tr("The server's database already holds operators: it must be empty."));
    }
    // The tables the file lacks (an older database) are left empty.
    if (!ExistingTables(
            from,
            [] {
                QStringList names;
                for (const CopiedTable& table : kCopied)
                    names << QLatin1String(table.name);
                return names;
            }(),
            &present, &error))
        return abandon(error);
    // Counts only the rows of kCopied's tables. TrailStart's rows go to a separate counter and are
    // not reported.
    int rows = 0;
    for (const CopiedTable& table : kCopied) {
        // Tables absent from the file are skipped. They are taken in kCopied's order, so approvals
        // exist before the upload history that names them.
        if (present.contains(QLatin1String(table.name)) && !CopyTable(from, to, table, &rows, &error))
            return abandon(error);
    }
    // Where the chains start goes with them: as the file recorded it, or for
    // an older file, the rows before its chains as copied.
    {
        QSqlQuery start(to);
        // The migrations may already have filled TrailStart on the server. Clearing it lets the
        // file's rows, or the rows computed below, take its place.
        if (!start.exec(QStringLiteral("delete from TrailStart")))
            return abandon(QStringLiteral("TrailStart: %1").arg(start.lastError().text()));
        int bookkeeping = 0;
        // Reuses present, whose list of copied tables is no longer needed at this point.
        if (!ExistingTables(from, {QStringLiteral("TrailStart")}, &present, &error) ||
            (!present.isEmpty() && !CopyTable(from, to, {"TrailStart", "TableName"}, &bookkeeping, &error)))
            return abandon(error);
        for (const char* table : {"LogOper", "UploadHistory"}) {
            // Adds a row only for a table the file's TrailStart did not cover. Example: a file
            // without TrailStart whose 40 copied LogOper rows include 12 with a null ChainSeq
            // gives the row (LogOper, 12).
            if (!start.prepare(
                    QStringLiteral("insert into TrailStart (TableName, RowsBefore) select ?, "
                                   "(select count(*) from %1 where ChainSeq is null) where not exists "
                                   "(select 1 from TrailStart where TableName = ?)")
                        .arg(QLatin1String(table))))
                return abandon(QStringLiteral("TrailStart: %1").arg(start.lastError().text()));
            // Bound twice, once for the inserted name and once for the not-exists test.
            start.addBindValue(QLatin1String(table));
            start.addBindValue(QLatin1String(table));
            if (!start.exec())
                return abandon(QStringLiteral("TrailStart: %1").arg(start.lastError().text()));
        }
    }
    // The approvals' numbers were copied as they were: the server's next one follows the highest.
    QSqlQuery next(to);
    // The false argument makes the next nextval return exactly the value given. With a highest
    // copied Id of 7 the server's next approval gets 8, and with no approvals it gets 1.
    if (!next.exec(QStringLiteral("select setval(pg_get_serial_sequence('profileapprovals', 'id'), "
                                  "coalesce((select max(Id) from ProfileApprovals), 0) + 1, false)")))
        return abandon(QStringLiteral("ProfileApprovals: %1").arg(next.lastError().text()));
    if (!to.commit())
        return abandon(to.lastError().text());
    // The singular text is used only when exactly one row was copied.
    return Result::Success(rows == 1
                               ? Tr("1 row of %1 was copied to the server.").arg(sqliteFile)
                               : Tr("%1 rows of %2 were copied to the server.").arg(rows).arg(sqliteFile));
}

Result GrantDeskRole(const ServerSettings& server, const QString& role)
{
    const QString notGranted = Tr("The role %1 was not given a desk's rights.").arg(role);
    // A role made of blanks is refused before the server is contacted.
    if (role.trimmed().isEmpty())
        return Result::Failure(notGranted, Tr("No role is named."));
    ScopedConnection connection;
    QString error;
    if (!OpenServerConnection(server, connection.name(), &error))
        return Result::Failure(Tr("The database server cannot be reached."), error);
    QSqlDatabase db = connection.db();
    if (const Result migrated = Migrate(db); !migrated.ok)
        return Result::Failure(notGranted, migrated.reason);

    QSqlQuery look(db);
    // Reads, in one row: whether the role is a superuser, whether it is the connected role, and
    // the connection's current schema, which holds the tables.
    if (!look.prepare(QStringLiteral("select r.rolsuper, r.rolname = current_user, current_schema() "
                                     "from pg_roles r where r.rolname = ?")))
        return Result::Failure(notGranted, look.lastError().text());
    look.addBindValue(role);
    if (!look.exec())
        return Result::Failure(notGranted, look.lastError().text());
    if (!look.next())
        return Result::Failure(notGranted, Tr("The server has no role of that name: make it first "
                                              "(CREATE ROLE %1 LOGIN)."));
    // Either case is refused before any statement is run.
    if (look.value(0).toBool() || look.value(1).toBool())
        return Result::Failure(notGranted, Tr("It is a superuser or the role connected as, which owns the "
                                              "tables: a desk needs a role of its own."));
    // Both names are quoted as identifiers, because they are pasted into the statements' text
    // rather than bound.
    const QString schema = db.driver()->escapeIdentifier(look.value(2).toString(), QSqlDriver::TableName);
    const QString quoted = db.driver()->escapeIdentifier(role, QSqlDriver::TableName);
    // Releases the query's result before the statements below run on the same connection.
    look.finish();

    QStringList statements;
    // Clears PUBLIC's rights as well as the role's. Otherwise the role would keep what it holds
    // through PUBLIC.
    for (const QString& grantee : {QStringLiteral("public"), quoted}) {
        statements
            << QStringLiteral("revoke all on all tables in schema %1 from %2").arg(schema, grantee)
            << QStringLiteral("revoke all on all sequences in schema %1 from %2").arg(schema, grantee)
            << QStringLiteral("revoke all on schema %1 from %2").arg(schema, grantee)
            << QStringLiteral("revoke all on all functions in schema paramconfig_api from %1").arg(grantee)
            << QStringLiteral("revoke all on schema paramconfig_api from %1").arg(grantee)
            << QStringLiteral("revoke all on all tables in schema paramconfig_read from %1").arg(grantee)
            << QStringLiteral("revoke all on schema paramconfig_read from %1").arg(grantee);
    }
    // Nineteen statements in all: seven revokes for each of two grantees, this grant, and the four
    // of kDeskGrants.
    statements << QStringLiteral("grant usage on schema %1 to %2").arg(schema, quoted);
    for (const char* grant : kDeskGrants)
        statements << QString::fromLatin1(grant).arg(quoted);

    // All statements are run in one transaction. A failure rolls back every revoke already run, so
    // the role keeps its earlier rights.
    if (!db.transaction())
        return Result::Failure(notGranted, db.lastError().text());
    QSqlQuery run(db);
    for (const QString& statement : std::as_const(statements)) {
        if (!run.exec(statement)) {
            const QString reason = QStringLiteral("%1: %2").arg(statement, run.lastError().text());
            db.rollback();
            return Result::Failure(notGranted, reason);
        }
    }
    // A commit that fails is followed by a rollback, so the connection is not left inside the
    // transaction.
    if (!db.commit()) {
        const QString reason = db.lastError().text();
        db.rollback();
        return Result::Failure(notGranted, reason);
    }
    return Result::Success(Tr("The role %1 may now do what a desk does, and nothing else.").arg(role));
}

} // namespace paramconfig
