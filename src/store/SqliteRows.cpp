/*
 * Reads select results straight through the sqlite3 handle that sits under Qt's SQLite driver.
 * SqliteConnection takes that handle out of the driver, and an SqliteRows owns one prepared
 * statement on it. The call order is open to prepare and bind, then next for each row, then
 * column, value, utf8 or toLongLong on the current row. The reading methods follow the same type
 * rules as Qt's driver, so both readers give the same values.
 */
#include "SqliteRows.h"

#include <QSqlDriver>

#include <sqlite3.h>

namespace paramconfig {

sqlite3* SqliteConnection(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // Only a handle whose type name is "sqlite3*" is unwrapped; any other driver, or no driver at
    // all, yields null.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

SqliteRows::SqliteRows(sqlite3* connection) : m_connection(connection) {}

SqliteRows::~SqliteRows()
{
    // sqlite3_finalize accepts null, so a reader that was never opened is destroyed without harm.
    sqlite3_finalize(m_statement);
}

bool SqliteRows::open(const QString& sql, const QVariantList& values, QString* error)
{
    // Opening again first releases the previous statement.
    sqlite3_finalize(m_statement);
    m_statement = nullptr;
    const QByteArray text = sql.toUtf8();
    const auto failed = [&] {
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(m_connection));
        return false;
    };
    if (sqlite3_prepare_v2(m_connection, text.constData(), int(text.size()), &m_statement, nullptr) !=
        SQLITE_OK)
        return failed();
    for (int i = 0; i < int(values.size()); ++i) {
        const QVariant& value = values[i];
        int bound = SQLITE_OK;
        // Placeholders are 1-based, so values[0] binds to parameter 1. Only QString values are
        // bound as text; any other value is bound as whatever whole number toLongLong gives for
        // it.
        if (value.metaType() == QMetaType::fromType<QString>()) {
            const QByteArray bytes = value.toString().toUtf8();
            bound =
                sqlite3_bind_text(m_statement, i + 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        } else {
            bound = sqlite3_bind_int64(m_statement, i + 1, value.toLongLong());
        }
        if (bound != SQLITE_OK)
            return failed();
    }
    return true;
}

bool SqliteRows::next()
{
    if (!m_statement || m_failed)
        return false;
    const int step = sqlite3_step(m_statement);
    if (step == SQLITE_ROW)
        return true;
    // Any result other than a row or the end is recorded, and m_failed then makes every later call
    // return false without stepping.
    if (step != SQLITE_DONE) {
        m_failed = true;
        m_error = QString::fromUtf8(sqlite3_errmsg(m_connection));
    }
    return false;
}

int SqliteRows::column(const QString& name) const
{
    const int count = m_statement ? sqlite3_column_count(m_statement) : 0;
    for (int i = 0; i < count; ++i) {
        // The name is compared case-insensitively, and when two columns share a name the first one
        // wins.
        if (QString::fromUtf8(sqlite3_column_name(m_statement, i)).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant SqliteRows::value(int column) const
{
    // As Qt's SQLite driver reads a value (its default precision: a double).
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(m_statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_statement, column));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(m_statement, column)),
                          sqlite3_column_bytes(m_statement, column));
    case SQLITE_NULL:
        // NULL becomes a null QVariant of type QString, matching how Qt's driver reports it.
        return QVariant(QMetaType::fromType<QString>());
    default:
        // sqlite3_column_bytes16 counts bytes, so dividing by sizeof(QChar) gives the length in
        // UTF-16 units; for example, 10 bytes give 5 characters.
        return QString(static_cast<const QChar*>(sqlite3_column_text16(m_statement, column)),
                       sqlite3_column_bytes16(m_statement, column) / qsizetype(sizeof(QChar)));
    }
}

QByteArrayView SqliteRows::utf8(int column, QByteArray* scratch) const
{
    const int type = sqlite3_column_type(m_statement, column);
    // NULL returns an empty view and leaves *scratch untouched.
    if (type == SQLITE_NULL)
        return QByteArrayView("", 0);
    if (type == SQLITE_TEXT) {
        // sqlite3_column_text also returns null when it runs out of memory; that case falls
        // through to the converted copy below.
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        const QByteArrayView text(bytes, sqlite3_column_bytes(m_statement, column));
        // Qt would replace what is not UTF-8: the text is then taken the way Qt takes it.
        if (bytes && text.isValidUtf8())
            return text;
    }
    *scratch = value(column).toString().toUtf8();
    return QByteArrayView(*scratch);
}

qint64 SqliteRows::toLongLong(int column) const
{
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        // Integers are read directly; a float or a text is converted the way value() converts it.
        return sqlite3_column_int64(m_statement, column);
    case SQLITE_NULL:
        return 0;
    default:
        return value(column).toLongLong();
    }
}

} // namespace paramconfig
