/*
 * Builds the bytes and hash values of the trail chain. EncodeTrailRow walks the table's field list
 * in order and writes every non-NULL value it finds by name as a length-prefixed name and value.
 * NextTrailChain hashes the previous hex value followed by those bytes, and TrailAnchor supplies
 * the previous value for the first chained row. TrailTimeValues makes the UtcTime and ZoneOffset
 * columns that a new row carries.
 */
#include "TrailChain.h"

#include "store/TrailRows.h"

#include <QCryptographicHash>

#include <cstdlib>

namespace paramconfig {

using namespace TrailDetail;

namespace {

const QString kAnchorText = QStringLiteral("ParamConfig trail anchor\n%1\n%2");

// For example, name "Ok" with value "1" is written as the bytes 00 00 00 02 'O' 'k' 00 00 00 01
// '1'.
void AppendField(QByteArray& out, const QByteArray& name, QByteArrayView value)
{
    AppendLength(out, name.size());
    out.append(name);
    AppendLength(out, value.size());
    out.append(value);
}

void AppendField(QByteArray& out, const QByteArray& name, const QVariant& value)
{
    AppendField(out, name, QByteArrayView(ValueBytes(value)));
}

} // namespace

const QStringList& TrailFields(const QString& table)
{
    static const QStringList operations = {
        QStringLiteral("ChainSeq"),  QStringLiteral("UserId"),   QStringLiteral("UserName"),
        QStringLiteral("OperTitle"), QStringLiteral("OperType"), QStringLiteral("OperMem"),
        QStringLiteral("OperTime"),  QStringLiteral("UtcTime"),  QStringLiteral("ZoneOffset"),
        QStringLiteral("SubjectId"),
    };
    static const QStringList uploads = {
        QStringLiteral("ChainSeq"),    QStringLiteral("UploadTime"), QStringLiteral("UtcTime"),
        QStringLiteral("ZoneOffset"),  QStringLiteral("UserId"),     QStringLiteral("UserName"),
        QStringLiteral("TargetPath"),  QStringLiteral("DriveLabel"), QStringLiteral("FsId"),
        QStringLiteral("ProfilePath"), QStringLiteral("Ok"),         QStringLiteral("Outcome"),
        QStringLiteral("Sha256"),      QStringLiteral("RowKey"),     QStringLiteral("ApprovalId"),
    };
    static const QStringList none;
    // An unknown table gets an empty list, so its encoding is empty.
    if (table == TrailTables::Operations)
        return operations;
    if (table == TrailTables::Uploads)
        return uploads;
    return none;
}

QByteArray EncodeTrailRow(const QString& table, const TrailValues& values)
{
    QByteArray out;
    for (const QString& field : TrailFields(table)) {
        // Names that are not in the field list are ignored. The first entry with the field's name
        // whose value is not stored-NULL is the one encoded.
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
    // The previous value is hex text, so its Latin-1 bytes are the same as its ASCII digits.
    hash.addData(previous.toLatin1());
    hash.addData(encodedRow);
    return QString::fromLatin1(hash.result().toHex());
}

TrailValues TrailTimeValues(const QDateTime& when)
{
    const QDateTime at = when.isValid() ? when : QDateTime::currentDateTime();
    const int offset = at.offsetFromUtc();
    // For example, an offset of -12600 seconds gives 210 minutes, which is written as "-03:30".
    const int minutes = std::abs(offset) / 60;
    const QString zone = QStringLiteral("%1%2:%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                             .arg(minutes % 60, 2, 10, QLatin1Char('0'));
    // The time is converted to UTC before formatting, so the text does not depend on the local
    // zone.
    return {{QStringLiteral("UtcTime"), at.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"))},
            {QStringLiteral("ZoneOffset"), zone}};
}

} // namespace paramconfig
