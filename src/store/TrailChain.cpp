#include "TrailChain.h"

#include "store/DataModule.h"
#include "store/SqlDialect.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QtEndian>

#include <array>
#include <cstdlib>

namespace {

const QString kAnchorText = QStringLiteral("ParamConfig trail anchor\n%1\n%2");

QString Tr(const char* text)
{
    return QCoreApplication::translate("TrailChain", text);
}

bool Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// Why a statement failed; a lost server connection is closed, so that the
// next statement opens it again.
bool Fail(QString* error, const QSqlDatabase& db, const QSqlQuery& query)
{
    const QString lost = ForgetLostConnection(db, query.lastError());
    const QString text = lost.isEmpty() ? query.lastError().text() : lost;
    // A closed connection fails its statements without a message of its own.
    return Fail(error, text.isEmpty() ? Tr("the database is not connected") : text);
}

bool Run(const QSqlDatabase& db, QSqlQuery& query, const QString& sql, const QVariantList& values,
         QString* error)
{
    if (!query.prepare(sql))
        return Fail(error, db, query);
    for (const QVariant& value : values)
        query.addBindValue(value);
    return query.exec() || Fail(error, db, query);
}

void AppendLength(QByteArray& out, qsizetype length)
{
    std::array<char, 4> bytes{};
    qToBigEndian(static_cast<quint32>(length), bytes.data());
    out.append(bytes.data(), bytes.size());
}

// A value as it is stored: NULL for a null variant and for a null text (which
// the drivers bind as NULL).
bool IsStoredNull(const QVariant& value)
{
    return value.isNull() ||
           (value.metaType() == QMetaType::fromType<QString>() && value.toString().isNull());
}

QByteArray ValueBytes(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QByteArray::number(value.toLongLong());
    default:
        return value.toString().toUtf8();
    }
}

void AppendField(QByteArray& out, const QByteArray& name, const QVariant& value)
{
    AppendLength(out, name.size());
    out.append(name);
    const QByteArray bytes = ValueBytes(value);
    AppendLength(out, bytes.size());
    out.append(bytes);
}

bool CountUnchained(const QSqlDatabase& db, const QString& table, qint64* count, QString* error)
{
    QSqlQuery query(db);
    if (!Run(db, query, QStringLiteral("select count(*) from %1 where ChainSeq is null").arg(table), {},
             error))
        return false;
    *count = query.next() ? query.value(0).toLongLong() : 0;
    return true;
}

bool ReadHead(const QSqlDatabase& db, const QString& table, TTrailHead* head, QString* error)
{
    *head = TTrailHead();
    QSqlQuery query(db);
    if (!Run(db, query,
             QStringLiteral("select ChainSeq, Chain from %1 where ChainSeq is not null "
                            "order by ChainSeq desc limit 1")
                 .arg(table),
             {}, error))
        return false;
    if (query.next())
        *head = {query.value(0).toLongLong(), query.value(1).toString()};
    return true;
}

bool IsTrailTable(const QString& table)
{
    return table == TrailTables::Operations || table == TrailTables::Uploads;
}

// Checks one chain; false only when it could not be read.
bool CheckChain(const QSqlDatabase& db, const QString& table, qint64 lastRows, TChainCheck* check,
                QString* error)
{
    using Finding = TChainCheck::Finding;
    check->table = table;
    if (!ReadHead(db, table, &check->head, error))
        return false;
    const qint64 start = lastRows > 0 && check->head.seq > lastRows ? check->head.seq - lastRows + 1 : 1;
    QString previous;
    if (start == 1) {
        qint64 unchained = 0;
        if (!CountUnchained(db, table, &unchained, error))
            return false;
        previous = TrailAnchor(table, unchained);
    } else {
        // The row before the ones checked is taken as it is.
        QSqlQuery query(db);
        if (!Run(db, query, QStringLiteral("select Chain from %1 where ChainSeq = ?").arg(table), {start - 1},
                 error))
            return false;
        if (!query.next()) {
            check->finding = Finding::Removed;
            check->row = start - 1;
            check->detail = Tr("Row %1 is missing.").arg(start - 1);
            return true;
        }
        previous = query.value(0).toString();
    }

    const QStringList& fields = TrailFields(table);
    QList<QByteArray> names;
    for (const QString& field : fields)
        names << field.toUtf8();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!Run(db, query,
             QStringLiteral("select %1, Chain from %2 where ChainSeq >= ? order by ChainSeq")
                 .arg(fields.join(QStringLiteral(", ")), table),
             {start}, error))
        return false;
    const int chainColumn = int(fields.size());
    qint64 expected = start;
    QByteArray encoded;
    while (query.next()) {
        const qint64 seq = query.value(0).toLongLong();
        if (seq < expected) {
            check->finding = Finding::Inserted;
            check->row = seq;
            check->detail = Tr("Row %1 is there twice: a row was put in.").arg(seq);
            return true;
        }
        if (seq > expected) {
            check->finding = Finding::Removed;
            check->row = expected;
            check->detail = seq - 1 == expected ? Tr("Row %1 is missing.").arg(expected)
                                                : Tr("Rows %1 to %2 are missing.").arg(expected).arg(seq - 1);
            return true;
        }
        encoded.clear();
        for (int i = 0; i < chainColumn; ++i) {
            const QVariant value = query.value(i);
            if (!value.isNull())
                AppendField(encoded, names[i], value);
        }
        const QString stored = query.value(chainColumn).toString();
        if (NextTrailChain(previous, encoded) != stored) {
            if (seq == 1) {
                check->finding = Finding::Inserted;
                check->row = 1;
                check->detail =
                    Tr("Row 1 does not follow from the rows before the chain: rows without a chain "
                       "value were added or removed, or row 1 was altered.");
            } else {
                check->finding = Finding::Altered;
                check->row = seq;
                check->detail = Tr("Row %1 was altered or put in: its chain value does not follow from the "
                                   "row before it.")
                                    .arg(seq);
            }
            return true;
        }
        previous = stored;
        ++check->checked;
        ++expected;
    }
    if (query.lastError().isValid())
        return Fail(error, db, query);
    return true;
}

} // namespace

const QStringList& TrailFields(const QString& table)
{
    static const QStringList operations = {
        QStringLiteral("ChainSeq"),  QStringLiteral("UserId"),   QStringLiteral("UserName"),
        QStringLiteral("OperTitle"), QStringLiteral("OperType"), QStringLiteral("OperMem"),
        QStringLiteral("OperTime"),  QStringLiteral("UtcTime"),  QStringLiteral("ZoneOffset"),
    };
    static const QStringList uploads = {
        QStringLiteral("ChainSeq"),    QStringLiteral("UploadTime"), QStringLiteral("UtcTime"),
        QStringLiteral("ZoneOffset"),  QStringLiteral("UserId"),     QStringLiteral("UserName"),
        QStringLiteral("TargetPath"),  QStringLiteral("DriveLabel"), QStringLiteral("FsId"),
        QStringLiteral("ProfilePath"), QStringLiteral("Ok"),         QStringLiteral("Outcome"),
        QStringLiteral("Sha256"),      QStringLiteral("RowKey"),     QStringLiteral("ApprovalId"),
    };
    static const QStringList none;
    if (table == TrailTables::Operations)
        return operations;
    if (table == TrailTables::Uploads)
        return uploads;
    return none;
}

QByteArray EncodeTrailRow(const QString& table, const TTrailValues& values)
{
    QByteArray out;
    for (const QString& field : TrailFields(table)) {
        for (const auto& [name, value] : values) {
            if (name == field && !IsStoredNull(value)) {
                AppendField(out, field.toUtf8(), value);
                break;
            }
        }
    }
    return out;
}

QString TrailAnchor(const QString& table, qint64 unchainedRows)
{
    return QString::fromLatin1(QCryptographicHash::hash(kAnchorText.arg(table).arg(unchainedRows).toUtf8(),
                                                        QCryptographicHash::Sha256)
                                   .toHex());
}

QString NextTrailChain(const QString& previous, const QByteArray& encodedRow)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(previous.toLatin1());
    hash.addData(encodedRow);
    return QString::fromLatin1(hash.result().toHex());
}

TTrailValues TrailTimeValues(const QDateTime& when)
{
    const QDateTime at = when.isValid() ? when : QDateTime::currentDateTime();
    const int offset = at.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    const QString zone = QStringLiteral("%1%2:%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                             .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    return {{QStringLiteral("UtcTime"), at.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"))},
            {QStringLiteral("ZoneOffset"), zone}};
}

bool BeginTrailWrite(const QSqlDatabase& db, QString* error)
{
    if (!ReopenIfLost(db, error))
        return false;
    if (IsPostgreSql(db)) {
        QSqlDatabase connection = db;
        if (connection.transaction())
            return true;
        const QString lost = ForgetLostConnection(db, connection.lastError());
        return Fail(error, lost.isEmpty() ? connection.lastError().text() : lost);
    }
    QSqlQuery query(db);
    return Run(db, query, QStringLiteral("begin immediate"), {}, error);
}

bool AppendTrailRow(const QSqlDatabase& db, const QString& table, const TTrailValues& values, QString* error)
{
    if (!IsTrailTable(table))
        return Fail(error, Tr("%1 is not a trail table.").arg(table));
    const QStringList& fields = TrailFields(table);
    QStringList columns;
    QVariantList bound;
    for (const auto& [name, value] : values) {
        if (!fields.contains(name) || name == QLatin1String("ChainSeq"))
            return Fail(error, Tr("The column %1 of %2 is not covered by its chain.").arg(name, table));
        columns << name;
        // A null text is stored as NULL, as the encoding counts it.
        bound << (IsStoredNull(value) ? QVariant(value.metaType()) : value);
    }
    TTrailHead head;
    if (!LockForTransaction(db, AdvisoryLock::Trail, table, error) || !ReadHead(db, table, &head, error))
        return false;
    QString previous = head.chain;
    if (head.seq == 0) {
        qint64 unchained = 0;
        if (!CountUnchained(db, table, &unchained, error))
            return false;
        previous = TrailAnchor(table, unchained);
    }
    TTrailValues row = values;
    row.append({QStringLiteral("ChainSeq"), head.seq + 1});
    const QString chain = NextTrailChain(previous, EncodeTrailRow(table, row));
    columns << QStringLiteral("ChainSeq") << QStringLiteral("Chain");
    bound << head.seq + 1 << chain;
    QStringList marks;
    marks.fill(QStringLiteral("?"), columns.size());
    QSqlQuery query(db);
    return Run(db, query,
               QStringLiteral("insert into %1 (%2) values (%3)")
                   .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
               bound, error);
}

bool AppendTrailRowAlone(const QSqlDatabase& db, const QString& table, const TTrailValues& values,
                         QString* error)
{
    if (!BeginTrailWrite(db, error))
        return false;
    QSqlDatabase connection = db;
    if (AppendTrailRow(db, table, values, error) && connection.commit())
        return true;
    if (error && error->isEmpty())
        *error = connection.lastError().text();
    connection.rollback();
    return false;
}

TTrailVerification VerifyTrail(const QSqlDatabase& db, const QStringList& knownHeads, qint64 lastRows)
{
    TTrailVerification result;
    if (!ReopenIfLost(db, &result.reason)) {
        result.ok = false;
        result.message = Tr("The trail could not be read.");
        return result;
    }
    for (const QString& table : {TrailTables::Operations, TrailTables::Uploads}) {
        TChainCheck check;
        if (!CheckChain(db, table, lastRows, &check, &result.reason)) {
            result.ok = false;
            result.message = Tr("The trail could not be read.");
            return result;
        }
        if (check.finding != TChainCheck::Finding::None)
            result.ok = false;
        result.chains << check;
    }
    for (const QString& head : knownHeads) {
        bool found = false;
        for (const QString& table : {TrailTables::Operations, TrailTables::Uploads}) {
            QSqlQuery query(db);
            if (!Run(db, query, QStringLiteral("select 1 from %1 where Chain = ?").arg(table), {head},
                     &result.reason)) {
                result.ok = false;
                result.message = Tr("The trail could not be read.");
                return result;
            }
            found = found || query.next();
        }
        if (!found) {
            result.ok = false;
            result.missingHeads << head;
        }
    }
    QStringList findings;
    for (const TChainCheck& check : std::as_const(result.chains)) {
        if (check.finding != TChainCheck::Finding::None)
            findings << QStringLiteral("%1: %2").arg(check.table, check.detail);
    }
    for (const QString& head : std::as_const(result.missingHeads))
        findings
            << Tr("No row holds the head value %1: rows at the end of the trail were removed or altered.")
                   .arg(head);
    result.message = result.ok ? Tr("The trail verified.") : Tr("The trail does not verify.");
    result.reason = findings.join(QLatin1Char('\n'));
    return result;
}
