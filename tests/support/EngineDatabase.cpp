/*
 * Lets one test run on both stores. AddEngineRows gives a data function one row per engine;
 * LayOutEngine builds a fresh FixtureDatabase on the chosen engine; ConnectProgramTo points the
 * program's own connection at that engine. EnginePair keeps a test folder, a private cluster and a
 * fixture on each engine for its whole lifetime, and closes the program's connection when it goes.
 */
#include "EngineDatabase.h"

#include "base/AppDir.h"
#include "store/AppConfig.h"
#include "store/DataModule.h"

#include <QTest>

using namespace paramconfig;

QString EngineName(Engine engine)
{
    return engine == Engine::Sqlite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
}

void AddEngineRows()
{
    QTest::addColumn<Engine>("engine");
    for (const Engine engine : {Engine::Sqlite, Engine::PostgreSql})
        QTest::newRow(qPrintable(EngineName(engine))) << engine;
}

std::unique_ptr<FixtureDatabase> LayOutEngine(Engine engine, PgCluster& cluster, const QString& database,
                                              const QString& sqlitePath, QString* error)
{
    std::unique_ptr<FixtureDatabase> fixture;
    if (engine == Engine::PostgreSql) {
        if (!cluster.freshDatabase(database)) {
            *error = cluster.error();
            return nullptr;
        }
        fixture = std::make_unique<FixtureDatabase>(cluster.settings(database));
    } else {
        fixture = std::make_unique<FixtureDatabase>(sqlitePath);
    }
    // The fixture is returned even when it failed, so the caller can still read ok() and error().
    if (!fixture->ok())
        *error = fixture->error();
    return fixture;
}

bool ConnectProgramTo(Engine engine, PgCluster& cluster, const QString& database, QString* error)
{
    if (engine == Engine::Sqlite) {
        // Mode "2" with empty server arguments makes ConnectDatabase open the ParamConfig.db in
        // the application folder.
        AppConfig().DBMod = QStringLiteral("2");
        return ConnectDatabase(QString(), QString(), QString(), QString(), error);
    }
    return ConnectServer(cluster.settings(database), error);
}

EnginePair::EnginePair(const QString& database) : m_database(database)
{
    if (!m_cluster.ok()) {
        m_error = m_cluster.error();
        return;
    }
    m_sqlite = LayOutEngine(Engine::Sqlite, m_cluster, database,
                            AppFilePath(QStringLiteral("ParamConfig.db")), &m_error);
    // The server database is laid out only when SQLite succeeded, so m_error holds the first
    // failure.
    if (m_error.isEmpty())
        m_server = LayOutEngine(Engine::PostgreSql, m_cluster, database, QString(), &m_error);
}

EnginePair::~EnginePair()
{
    CloseDatabase();
}

bool EnginePair::connectProgram(Engine engine, QString* error)
{
    // Drops the connection to the other engine before connecting again.
    CloseDatabase();
    return ConnectProgramTo(engine, m_cluster, m_database, error);
}
