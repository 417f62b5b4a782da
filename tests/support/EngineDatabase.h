#pragma once

#include "FixtureDatabase.h"
#include "PgCluster.h"
#include "TestAppDir.h"

#include <QMetaType>
#include <QString>

#include <memory>

using namespace paramconfig;

// The two engines the store runs on, for tests and benchmarks that run the
// same cases on both: the program's ParamConfig.db and a PostgreSQL server
// (the private cluster of PgCluster).
enum class Engine { Sqlite, PostgreSql };
Q_DECLARE_METATYPE(Engine)

// "SQLite" or "PostgreSQL", as the rows of AddEngineRows are named.
QString EngineName(Engine engine);

// The column "engine" of a data function, with one row for each engine.
void AddEngineRows();

// A fresh fixture database on the engine: a ParamConfig.db at sqlitePath
// (replacing one that is there), or the database of that name on the
// cluster, dropped and made anew. Null, with the reason, when the server's
// database could not be made; otherwise the fixture, whose ok() tells (the
// reason is in error as well).
std::unique_ptr<FixtureDatabase> LayOutEngine(Engine engine, PgCluster& cluster, const QString& database,
                                              const QString& sqlitePath, QString* error);

// Connects the program to the engine as it connects at start: the
// ParamConfig.db of the application folder (mode "2"), or the cluster's
// database of that name. False, with the reason, when that fails.
bool ConnectProgramTo(Engine engine, PgCluster& cluster, const QString& database, QString* error);

// Both engines at once, for the benchmarks that measure one thing on each: a
// test application folder with the program's ParamConfig.db, and a private
// cluster with a database of the given name, both laid out as fixtures.
class EnginePair
{
public:
    explicit EnginePair(const QString& database);
    ~EnginePair();
    Q_DISABLE_COPY_MOVE(EnginePair)

    // False, with error(), when the cluster or either database failed.
    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }

    FixtureDatabase& fixture(Engine engine) { return engine == Engine::Sqlite ? *m_sqlite : *m_server; }
    // The private cluster and the server database's name.
    PgCluster& cluster() { return m_cluster; }
    const QString& database() const { return m_database; }
    // Closes the program's connection and connects it to the engine's database.
    bool connectProgram(Engine engine, QString* error);

private:
    TestAppDir m_dir;
    PgCluster m_cluster;
    QString m_database;
    std::unique_ptr<FixtureDatabase> m_sqlite;
    std::unique_ptr<FixtureDatabase> m_server;
    QString m_error;
};
