#pragma once

// The rows of a select read straight from SQLite's own connection behind
// Qt's, each value as the bytes the file holds: for reads of very many rows
// (the upload history's export), where Qt's driver would make a QVariant and
// a QString of every column of every row. A value that is not plain UTF-8
// text is read as Qt's driver reads it, so the two readers never differ.

#include <QByteArray>
#include <QByteArrayView>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace paramconfig {

// The embedded database's own connection behind Qt's, or null on a server.
sqlite3* SqliteConnection(const QSqlDatabase& db);

class SqliteRows
{
public:
    explicit SqliteRows(sqlite3* connection);
    ~SqliteRows();
    Q_DISABLE_COPY_MOVE(SqliteRows)

    // Prepares the select and binds the values (texts and whole numbers);
    // false, with the reason, when SQLite refuses it.
    bool open(const QString& sql, const QVariantList& values, QString* error);
    // Steps to the next row: false at the end, and when a row could not be
    // read (failed() then says so, error() why).
    bool next();
    bool failed() const { return m_failed; }
    // The select's column of that name (compared as Qt's records compare
    // names, without regard to case); -1 when it has none.
    int column(const QString& name) const;
    QString error() const { return m_error; }

    // The value as Qt's driver reads it, as text in UTF-8: a text that is
    // valid UTF-8 as stored, without a copy; NULL as an empty text; anything
    // else converted as Qt converts it, into *scratch, which the view then
    // shows. Valid until the next call with the same scratch or the next row.
    QByteArrayView utf8(int column, QByteArray* scratch) const;
    // The value as a whole number, as Qt's driver reads it (NULL: 0).
    qint64 toLongLong(int column) const;
    // The value as Qt's driver makes it.
    QVariant value(int column) const;

private:
    sqlite3* m_connection;
    sqlite3_stmt* m_statement = nullptr;
    bool m_failed = false;
    QString m_error;
};

} // namespace paramconfig
