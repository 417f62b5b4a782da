#pragma once

// The tables of the operator database (ParamConfig.db), as one ordered list
// of migrations, and the step that brings a database up to date with them.
// The build makes the delivered database with the same list, and the program
// applies what a database lacks whenever it connects to it. Every migration
// can also run on a database that already holds some of its tables (one made
// before the version was kept): it only adds what is missing (a column a
// migration adds that the table already has is passed over).

#include "base/Result.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace paramconfig {

// One step of the schema: the statements that take a database from
// version - 1 to version.
struct Migration
{
    int version = 0;
    QString what;       // what the step adds, in a few words
    QString sql;        // statements both SQLite and PostgreSQL accept
    QString postgreSql; // where not empty, used instead of sql on PostgreSQL
};

// Every migration, in ascending order of version.
const QList<Migration>& SchemaMigrations();
// The version a database has once every migration is applied.
int LatestSchemaVersion();

// The version the database's SchemaVersion row names; 0 for a database
// without one (made before the version was kept, or empty).
bool ReadSchemaVersion(const QSqlDatabase& db, int* version, QString* error = nullptr);

// What bringing a database up to date came to: ok when it is current or
// updated; reason says why it is not.
struct SchemaUpdate : Result
{
    SchemaUpdate() : Result{false, {}, {}} {}

    enum class Outcome {
        Current,     // nothing was missing; nothing written
        Updated,     // the missing migrations are applied
        NotWritable, // migrations are missing but the database cannot be
                     // written now (read-only, or locked by another program):
                     // nothing written, usable for reading
        Failed       // a migration failed; nothing of it kept
    };
    Outcome outcome = Outcome::Failed;
};

// Applies the migrations the database lacks, all in one transaction, and
// records the version reached. A database of a later version (a newer
// program's) is left as it is.
SchemaUpdate UpdateSchema(QSqlDatabase& db);

} // namespace paramconfig
