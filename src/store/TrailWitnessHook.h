#pragma once

// After a desk writes to the trail, it signs the head its write left (see
// trail/Witness.h): whoever holds the database can then no longer rewrite
// the rows before that head unseen. The store does not sign; it tells the
// witness the program installed that a connection wrote, once the operation
// that wrote is over (its transaction committed or rolled back), so that a
// head is never signed for a row that a rollback takes away again.
//
// A write marks its connection (AppendTrailRow does, and whatever makes the
// server write a row itself); an operation that may write holds a
// TrailWriteScope, and the outermost scope of a connection, as it ends,
// hands a marked connection to the witness.

#include <QSqlDatabase>

#include <functional>

namespace paramconfig {

using TrailWitness = std::function<void(const QSqlDatabase& db)>;

// The program and the command line install the desk's witness; without
// one (tests, tools) nothing is signed.
void SetTrailWitness(TrailWitness witness);

// This connection wrote to the trail, or made the server write to it.
void MarkTrailWritten(const QSqlDatabase& db);

class TrailWriteScope
{
public:
    explicit TrailWriteScope(const QSqlDatabase& db);
    ~TrailWriteScope();
    TrailWriteScope(const TrailWriteScope&) = delete;
    TrailWriteScope& operator=(const TrailWriteScope&) = delete;

private:
    QSqlDatabase m_db;
};

} // namespace paramconfig
