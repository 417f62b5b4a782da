/*
 * Reads a profile line by line in 64 KiB chunks. Lines split at LF, every CR byte is dropped, and
 * a line over 16 MiB or holding a control byte other than tab fails; any other line is decoded
 * from Windows-1252. ProfileLineSource keeps the chunk buffer and read position, the line number,
 * an exhausted flag and an error text. next() builds the current line through fill(), and
 * checkRest() reads on to find a fault. The free functions cut 1-based ranges from a line, read
 * digit-only numbers and thresholds, and word open failures.
 */
#include "ProfileLines.h"

#include "base/Windows1252.h"
#include "settings/SettingsText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <limits>

namespace paramconfig {

namespace {

struct Words
{
    Q_DECLARE_TR_FUNCTIONS(ProfileLines)
};

} // namespace

namespace {

// Profile lines are a few dozen characters; anything this long is not a
// profile, and refusing it keeps a hostile file from exhausting memory.
constexpr qsizetype kMaxLineBytes = 16 * 1024 * 1024;
constexpr qint64 kChunkBytes = 64 * 1024;

} // namespace

// from and to are 1-based and inclusive: ("ABCDE", 2, 4) gives "BCD". A to past the end is
// clipped, and a range starting past the end gives an empty view.
QStringView ProfileChars(const QString& line, qsizetype from, qsizetype to)
{
    const qsizetype start = from - 1;
    const qsizetype stop = std::min(to, line.size());
    if (start >= stop)
        return {};
    return QStringView(line).sliced(start, stop - start);
}

std::optional<int> ReadProfileWholeNumber(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    // The value builds in 64 bits and is checked after each digit, so "2147483648" is refused
    // before it can wrap. Signs, blanks and empty text are refused too.
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        if (value > std::numeric_limits<int>::max())
            return std::nullopt;
    }
    return static_cast<int>(value);
}

std::optional<QString> ReadProfileThreshold(QStringView text)
{
    const QString field = FormatThresholdField(text.toString());
    if (field.isEmpty())
        return std::nullopt;
    const bool negative = field.startsWith(QLatin1Char('-'));
    QString shown = negative ? field.mid(1) : field;
    // Leading zeros go while more than three characters remain, so at least "d.d" is kept: "-00.0"
    // becomes "00.0", then "0.0", then "-0.0".
    while (shown.size() > 3 && shown.startsWith(QLatin1Char('0')))
        shown.remove(0, 1);
    // A negative zero ("-00.0", what -0.04 is written as) keeps its sign, so
    // that the profile written again is the profile read.
    if (negative)
        shown.prepend(QLatin1Char('-'));
    return shown;
}

QString ProfileOpenFailure(const QString& path, const QString& systemReason)
{
    // Once opening has failed, these checks tell a missing path and a folder from other causes,
    // which get the system's reason.
    const QString shown = QDir::toNativeSeparators(path);
    if (!QFileInfo::exists(path))
        return Words::tr("The file \"%1\" does not exist.").arg(shown);
    if (QFileInfo(path).isDir())
        return Words::tr("\"%1\" is a folder, not a profile.").arg(shown);
    return Words::tr("The file \"%1\" cannot be opened: %2").arg(shown, systemReason);
}

bool ProfileLineSource::next()
{
    // The count includes the line being read, even if it fails.
    ++m_number;
    QByteArray bytes;
    // A line may span several chunks; bytes gathers its pieces until an LF is found or the file
    // ends.
    while (fill()) {
        const char* begin = m_buffer.constData() + m_pos;
        const qsizetype available = m_buffer.size() - m_pos;
        const auto* lf = static_cast<const char*>(std::memchr(begin, '\n', static_cast<size_t>(available)));
        const qsizetype take = lf ? lf - begin : available;
        const char* end = begin + take;
        // Every CR in the piece is removed, not only one before the LF, so CRLF endings and stray
        // CRs both disappear.
        for (const char* p = begin; p < end;) {
            const auto* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
            const char* stop = cr ? cr : end;
            bytes.append(p, stop - p);
            p = cr ? cr + 1 : end;
        }
        // The LF is consumed but not kept in the line.
        m_pos += take + (lf ? 1 : 0);
        // Checked after each chunk, so a line with no end stops at the limit plus at most one
        // chunk.
        if (bytes.size() > kMaxLineBytes) {
            m_error = Words::tr("the line is too long for a profile");
            return false;
        }
        if (lf)
            break;
    }
    // A read error in fill() ends the loop with m_error set, and the line is not returned.
    if (!m_error.isEmpty())
        return false;
    // Random bytes, an image or a document saved in another format: not a
    // settings text, whatever keys a line might happen to hold.
    const auto control = std::find_if(bytes.cbegin(), bytes.cend(), [](char c) {
        const auto byte = static_cast<uchar>(c);
        // Tab is the only byte below 0x20 allowed; 0x7f is refused as well.
        return (byte < 0x20 && byte != '\t') || byte == 0x7f;
    });
    if (control != bytes.cend()) {
        // Two upper-case hex digits: the byte 0x1b is shown as "1B".
        const QString hex =
            QString::number(static_cast<uchar>(*control), 16).rightJustified(2, QLatin1Char('0')).toUpper();
        m_error = Words::tr("it holds the control character 0x%1, which no settings text holds").arg(hex);
        return false;
    }
    m_current = DecodeWindows1252(bytes);
    return true;
}

bool ProfileLineSource::checkRest()
{
    // Each remaining line is read only to find a fault; its text is replaced by the next call, and
    // the first failure stops the loop.
    while (!atEnd()) {
        if (!next())
            return false;
    }
    return m_error.isEmpty();
}

bool ProfileLineSource::fill()
{
    // A refill happens only once every buffered byte has been consumed.
    if (m_pos < m_buffer.size())
        return true;
    if (m_exhausted)
        return false;
    m_buffer.resize(kChunkBytes);
    const qint64 got = m_device.read(m_buffer.data(), kChunkBytes);
    m_pos = 0;
    // Zero bytes means the end of the file and a negative count a read error. Either way the
    // source is marked exhausted, so later calls return false at once.
    if (got <= 0) {
        m_buffer.clear();
        m_exhausted = true;
        if (got < 0)
            m_error = Words::tr("the file could not be read any further (%1)").arg(m_device.errorString());
        return false;
    }
    m_buffer.resize(got);
    // Records that the file held at least one byte.
    m_sawBytes = true;
    return true;
}

} // namespace paramconfig
