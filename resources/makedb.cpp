// Makes the operator database that the build lays out beside the program:
//   makedb <ParamConfig.db>
// The tables are the program's migrations (store/Schema.h), all of them, so
// the file starts at the latest schema version; then the delivered
// administrator is added, the password stored hashed, so no password can be
// read from the file. The database is built under a temporary name, readable
// by its owner only, and then moved into place, so a failed run never leaves
// half a database behind.

#include "accounts/OperatorStore.h"
#include "store/Schema.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTextStream>

using namespace paramconfig;

namespace {

int Fail(const QString& message)
{
    QTextStream(stderr) << "makedb: " << message << '\n';
    return 1;
}

bool Build(const QString& path, QString* error)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("makedb"));
    db.setDatabaseName(path);
    bool ok = db.open();
    if (!ok) {
        *error = db.lastError().text();
    } else {
        const SchemaUpdate update = UpdateSchema(db);
        ok = update.outcome == SchemaUpdate::Outcome::Updated;
        if (!ok)
            *error = update.reason;
    }
    if (ok)
        ok = AddDeliveredAdministrator(db, error);
    db.close();
    return ok;
}

// An empty file, owner read and write only, that SQLite then fills.
bool CreatePrivateFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        *error = QStringLiteral("cannot create %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2)
        return Fail(QStringLiteral("usage: makedb <database>"));

    const QString& target = args.at(1);
    const QString temporary = target + QStringLiteral(".new");
    QFile::remove(temporary);
    QString error;
    const bool built = CreatePrivateFile(temporary, &error) && Build(temporary, &error);
    QSqlDatabase::removeDatabase(QStringLiteral("makedb"));
    if (!built) {
        QFile::remove(temporary);
        return Fail(error);
    }
    QFile::remove(target);
    if (!QFile::rename(temporary, target))
        return Fail(QStringLiteral("cannot move %1 into place").arg(target));
    return 0;
}
