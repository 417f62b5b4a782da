/*
 * Builds a throwaway database for one test, SQLite or PostgreSQL, on its own named connection,
 * lays out the schema through UpdateSchema, then adds the delivered administrator. Helper methods
 * run statements and read rows on that side connection and record the last error. While any
 * fixture is alive, new password hashes use the fast fixture cost; the production cost is saved
 * when the first fixture is created and restored when the last one is destroyed.
 * ConnectProgramDatabase also connects the program itself to the fixture's file.
 */
#include "FixtureDatabase.h"

#include "accounts/Operator.h"
#include "accounts/OperatorStore.h"
#include "accounts/PasswordHash.h"
#include "base/AppDir.h"
#include "store/AppConfig.h"
#include "store/DataModule.h"
#include "store/Schema.h"

#include <QAtomicInt>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace paramconfig;

namespace {
// Gives each fixture its own connection name ("fixture0", "fixture1" and so on), so fixtures can
// exist side by side.
QAtomicInt g_counter;
// Fixtures alive now, and the hash cost in force before the first of them.
int g_alive = 0;
PasswordHash::Cost g_productionCost;
} // namespace

FixtureDatabase::FixtureDatabase(const QString& path)
    : m_name(QStringLiteral("fixture%1").arg(g_counter.fetchAndAddRelaxed(1)))
{
    // Only the first live fixture saves the cost, so a nested fixture cannot save the fixture cost
    // as the production one.
    if (g_alive++ == 0)
        g_productionCost = PasswordHash::CurrentCost();
    PasswordHash::SetCost(FixtureHashCost);
    // Removing the file first means the migrations always run on an empty database.
    QFile::remove(path);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
    if (!db.open()) {
        m_error = db.lastError().text();
        return;
    }
    layOut(db);
}

FixtureDatabase::FixtureDatabase(const ServerSettings& server)
    : m_name(QStringLiteral("fixture%1").arg(g_counter.fetchAndAddRelaxed(1)))
{
    if (g_alive++ == 0)
        g_productionCost = PasswordHash::CurrentCost();
    PasswordHash::SetCost(FixtureHashCost);
    // Nothing is dropped here: the server database is expected to be empty already, as
    // LayOutEngine's freshDatabase makes it.
    if (OpenServerConnection(server, m_name, &m_error))
        layOut(QSqlDatabase::database(m_name, false));
}

void FixtureDatabase::layOut(QSqlDatabase db)
{
    const SchemaUpdate update = UpdateSchema(db);
    // Any outcome other than Updated is a failure, because a fresh database should always need the
    // full migration.
    if (update.outcome != SchemaUpdate::Outcome::Updated)
        m_error = QStringLiteral("the tables could not be made: %1").arg(update.reason);
    else
        AddDeliveredAdministrator(db, &m_error);
}

FixtureDatabase::~FixtureDatabase()
{
    // The temporary handle dies at the end of this statement, so no handle is left when
    // removeDatabase runs.
    QSqlDatabase::database(m_name, false).close();
    QSqlDatabase::removeDatabase(m_name);
    // When the last fixture goes, the cost saved by the first one is restored.
    if (--g_alive == 0)
        PasswordHash::SetCost(g_productionCost);
}

QSqlDatabase FixtureDatabase::connection() const
{
    return QSqlDatabase::database(m_name, false);
}

bool FixtureDatabase::exec(const QString& sql, const QVariantList& values)
{
    QSqlQuery query(connection());
    // Values are bound even if prepare failed; done stays false, exec is skipped, and the prepare
    // error is recorded.
    bool done = query.prepare(sql);
    for (const QVariant& value : values)
        query.addBindValue(value);
    done = done && query.exec();
    if (!done)
        m_error = query.lastError().text();
    return done;
}

bool FixtureDatabase::recordRowsBeforeChain()
{
    for (const char* table : {"LogOper", "UploadHistory"}) {
        // The table name goes into the SQL text as the counted table and is also bound as the
        // TrailStart key.
        if (!exec(QStringLiteral(
                      "update TrailStart set RowsBefore = (select count(*) from %1 where ChainSeq is "
                      "null) where TableName = ?")
                      .arg(QLatin1String(table)),
                  {QLatin1String(table)}))
            return false;
    }
    return true;
}

bool FixtureDatabase::addOperator(const QString& id, const QString& name, const QString& password, int role)
{
    return addPlainOperator(id, name, PasswordHash::Hash(password), role);
}

QString FixtureDatabase::storedPassword(const QString& id)
{
    const auto found = rows(QStringLiteral("select PassWord from Operators where UserId = ?"), {id});
    // Empty both when no account matches and when the query fails.
    return found.isEmpty() ? QString() : found.first().first().toString();
}

bool FixtureDatabase::addPlainOperator(const QString& id, const QString& name, const QString& password,
                                       int role)
{
    return exec(
        QStringLiteral("insert into Operators(UserId, UserName, DepId, DepName, Mobile, RoleType, PassWord) "
                       "values(?, ?, '', '', '', ?, ?)"),
        {id, name, role, password});
}

QList<QVariantList> FixtureDatabase::rows(const QString& sql, const QVariantList& values)
{
    QList<QVariantList> result;
    QSqlQuery query(connection());
    const bool prepared = query.prepare(sql);
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!prepared || !query.exec()) {
        m_error = query.lastError().text();
        return result;
    }
    while (query.next()) {
        QVariantList row;
        // One value per column of the result, so a row holds as many values as the select names.
        for (int i = 0; i < query.record().count(); ++i)
            row << query.value(i);
        result << row;
    }
    return result;
}

QStringList FixtureDatabase::joinedRows(const QString& sql, const QVariantList& values)
{
    QStringList result;
    for (const QVariantList& row : rows(sql, values)) {
        QStringList texts;
        for (const QVariant& value : row)
            texts << value.toString();
        result << texts.join(QLatin1Char('|'));
    }
    return result;
}

FixtureDatabase* ConnectProgramDatabase(QString* error)
{
    // Created with new: on success the caller owns the fixture and must delete it.
    auto* database = new FixtureDatabase(AppFilePath(QStringLiteral("ParamConfig.db")));
    if (!database->ok()) {
        *error = database->error();
        delete database;
        return nullptr;
    }
    AppConfig().DBMod = QStringLiteral("2");
    // On failure, ConnectDatabase has already filled error.
    if (!ConnectDatabase(QString(), QString(), QString(), QString(), error)) {
        delete database;
        return nullptr;
    }
    // Rows the program writes from now on carry operator 002 "Jane".
    CurrentOperator().UserId = QStringLiteral("002");
    CurrentOperator().UserName = QStringLiteral("Jane");
    return database;
}
