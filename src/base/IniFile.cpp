#include "IniFile.h"

#include "base/AppDir.h"
#include "base/AtomicFile.h"
#include "base/Text.h"
#include "base/Windows1252.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtDebug>

#include <utility>

namespace paramconfig {

namespace {

struct Words
{
    Q_DECLARE_TR_FUNCTIONS(IniFile)
};

} // namespace

// SimpleIni is not used here: it parses into its own tree and writes the
// whole file anew from it, so a write cannot keep the other lines as they
// were, and its line rules (NUL ends the text, the last of two equal keys
// wins, no UTF-16) differ from the ones a writer must share with the reader.

namespace {

constexpr char16_t kCr = u'\r';
constexpr char16_t kLf = u'\n';
constexpr char16_t kNul = u'\0';
// m_sectionOf for a line under a later section of a name already seen.
constexpr qsizetype kLaterSection = -2;

// The blanks Windows trims around names and values (space, TAB, LF, VT, FF,
// CR and the ^Z of old DOS files), and NUL, so that a run of NULs left by a
// power cut is an empty line.
bool IsBlankUnit(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0 || (u >= 0x09 && u <= 0x0D) || u == 0x1A || u == 0x20;
}

// Names compare without regard to case, one code point at a time. Half of a
// surrogate pair stays as it is: folding the whole text would turn it into
// U+FFFD and make it equal to a name that holds that character.
QString Folded(const QString& name)
{
    QString folded;
    folded.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            const char32_t point = QChar::toCaseFolded(QChar::surrogateToUcs4(c, name[i + 1]));
            folded += QString::fromUcs4(&point, 1);
            ++i;
        } else if (c.isSurrogate()) {
            folded += c;
        } else {
            folded += QChar(QChar::toCaseFolded(c.unicode()));
        }
    }
    return folded;
}

bool HasLineBreak(const QString& text)
{
    return text.contains(QChar(kCr)) || text.contains(QChar(kLf));
}

bool HasOuterBlank(const QString& text)
{
    return !text.isEmpty() && (IsBlankUnit(text.front()) || IsBlankUnit(text.back()));
}

// One matching pair of double or single quotes around the text.
bool IsQuoted(const QString& text)
{
    return text.size() >= 2 && text.front() == text.back() && (text.front() == u'"' || text.front() == u'\'');
}

// The name of a code page QStringDecoder knows, empty for Windows-1252 (read
// with our own codec, which keeps every byte) and for one not known.
QString KnownCodePage(const QString& codePage)
{
    if (codePage.isEmpty() || codePage.compare(QLatin1String("windows-1252"), Qt::CaseInsensitive) == 0)
        return {};
    if (QStringDecoder(codePage.toLatin1().constData()).isValid())
        return codePage;
    qWarning().noquote() << "Unknown code page" << codePage << "- Windows-1252 is used instead.";
    return {};
}

QString DecodeCodePage(const QString& codePage, const QByteArray& bytes)
{
    if (codePage.isEmpty())
        return DecodeWindows1252(bytes);
    QStringDecoder decoder(codePage.toLatin1().constData(), QStringDecoder::Flag::Stateless);
    return decoder(bytes);
}

QByteArray EncodeCodePage(const QString& codePage, const QString& text)
{
    if (codePage.isEmpty())
        return ToWindows1252(text);
    QStringEncoder encoder(codePage.toLatin1().constData(), QStringEncoder::Flag::Stateless);
    return encoder(text);
}

bool IsValidUtf8(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder runs when its result becomes text, which is not needed.
    static_cast<void>(QString(utf8(bytes)));
    return !utf8.hasError();
}

// Names the reader would find again in the line written for them.
QString SectionNameProblem(const QString& name)
{
    if (name.isEmpty() || HasOuterBlank(name) || HasLineBreak(name) || name.contains(u']'))
        return QStringLiteral("\"%1\" cannot be a section name").arg(name);
    return {};
}

QString KeyNameProblem(const QString& name)
{
    if (name.isEmpty() || HasOuterBlank(name) || HasLineBreak(name) || name.contains(u'=') ||
        name.startsWith(u'[') || name.startsWith(u';') || name.startsWith(u'#'))
        return QStringLiteral("\"%1\" cannot be a key name").arg(name);
    return {};
}

bool Fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

} // namespace

// --- the line model ----------------------------------------------------------

IniDocument::IniDocument(const QByteArray& bytes, const QString& codePage)
    : m_codePage(KnownCodePage(codePage))
{
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        m_encoding = Encoding::Utf8Bom;
        m_units = QString::fromLatin1(bytes.mid(3));
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool little = bytes.startsWith("\xFF\xFE");
        m_encoding = little ? Encoding::Utf16LE : Encoding::Utf16BE;
        const qsizetype count = (bytes.size() - 2) / 2;
        m_units.resize(count);
        for (qsizetype i = 0; i < count; ++i) {
            const auto a = uchar(bytes[2 + 2 * i]);
            const auto b = uchar(bytes[3 + 2 * i]);
            m_units[i] = QChar(little ? char16_t(a | b << 8) : char16_t(b | a << 8));
        }
        if (bytes.size() % 2 != 0)
            m_oddByte = bytes.right(1);
    } else {
        m_encoding = IsValidUtf8(bytes) ? Encoding::Utf8 : Encoding::CodePage;
        m_units = QString::fromLatin1(bytes);
    }
    parse();
}

QByteArray IniDocument::bytes() const
{
    QByteArray out;
    switch (m_encoding) {
    case Encoding::Utf8:
    case Encoding::CodePage:
        return m_units.toLatin1();
    case Encoding::Utf8Bom:
        return "\xEF\xBB\xBF" + m_units.toLatin1();
    case Encoding::Utf16LE:
    case Encoding::Utf16BE: {
        const bool little = m_encoding == Encoding::Utf16LE;
        out.reserve(2 + 2 * m_units.size() + m_oddByte.size());
        out += little ? "\xFF\xFE" : "\xFE\xFF";
        for (const QChar c : m_units) {
            const char16_t u = c.unicode();
            const char low = char(u & 0xFF);
            const char high = char(u >> 8);
            out += little ? low : high;
            out += little ? high : low;
        }
        return out + m_oddByte;
    }
    }
    return out;
}

void IniDocument::parse()
{
    m_lines.clear();
    m_sectionOf.clear();
    qsizetype section = -1;
    QSet<QString> seenSections;
    const qsizetype size = m_units.size();
    for (qsizetype start = 0; start < size;) {
        Line line;
        line.start = start;
        qsizetype i = start;
        while (i < size && m_units[i] != kCr && m_units[i] != kLf)
            ++i;
        line.contentEnd = i;
        if (i < size)
            i += (m_units[i] == kCr && i + 1 < size && m_units[i + 1] == kLf) ? 2 : 1;
        line.end = i;
        start = i;

        qsizetype first = line.start;
        qsizetype last = line.contentEnd;
        while (first < last && IsBlankUnit(m_units[first]))
            ++first;
        while (last > first && IsBlankUnit(m_units[last - 1]))
            --last;
        const auto trimmedName = [this](qsizetype from, qsizetype to) {
            while (from < to && IsBlankUnit(m_units[from]))
                ++from;
            while (to > from && IsBlankUnit(m_units[to - 1]))
                --to;
            return decode(from, to);
        };

        // A section's name runs to the line's last "]"; without one the line
        // is no section and is read by the key rules below.
        qsizetype close = last;
        if (first < last && m_units[first] == u'[')
            while (close > first + 1 && m_units[close - 1] != u']')
                --close;
        if (first < last && m_units[first] == u'[' && close > first + 1) {
            line.kind = Line::Section;
            line.name = trimmedName(first + 1, close - 1);
            const QString folded = Folded(line.name);
            section = seenSections.contains(folded) ? kLaterSection : m_lines.size();
            seenSections.insert(folded);
        } else if (first < last && m_units[first] != u';' && m_units[first] != u'#') {
            const qsizetype equals = m_units.indexOf(u'=', first);
            if (equals >= 0 && equals < last) {
                line.name = trimmedName(first, equals);
                line.kind = line.name.isEmpty() ? Line::Other : Line::Key;
                line.hasEquals = true;
                qsizetype valueEnd = equals + 1;
                while (valueEnd < last && m_units[valueEnd] != kNul)
                    ++valueEnd;
                qsizetype valueStart = equals + 1;
                while (valueStart < valueEnd && IsBlankUnit(m_units[valueStart]))
                    ++valueStart;
                while (valueEnd > valueStart && IsBlankUnit(m_units[valueEnd - 1]))
                    --valueEnd;
                line.valueStart = valueStart;
                line.valueEnd = valueEnd;
            } else {
                // A name alone is a key with an empty value, and hides a
                // later line of the same key.
                line.kind = Line::Key;
                line.name = decode(first, last);
                line.valueStart = line.valueEnd = last;
            }
        }
        m_lines.append(line);
        m_sectionOf.append(line.kind == Line::Section ? -1 : section);
    }
}

// UTF-8 (in a file with its byte-order mark, where the bytes are valid
// UTF-8), otherwise the code page.
QString IniDocument::decode(qsizetype start, qsizetype end) const
{
    const QString units = m_units.mid(start, end - start);
    if (m_encoding == Encoding::Utf16LE || m_encoding == Encoding::Utf16BE)
        return units;
    const QByteArray raw = units.toLatin1();
    if (m_encoding != Encoding::CodePage) {
        // A value may begin with U+FEFF: it is text here, not a byte-order mark.
        QStringDecoder utf8(QStringDecoder::Utf8,
                            QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        QString text = utf8(raw);
        if (!utf8.hasError())
            return text;
    }
    return DecodeCodePage(m_codePage, raw);
}

bool IniDocument::canEncode(const QString& text) const
{
    if (m_encoding != Encoding::CodePage)
        return true;
    if (m_codePage.isEmpty())
        return IsWindows1252Text(text);
    return DecodeCodePage(m_codePage, EncodeCodePage(m_codePage, text)) == text;
}

QString IniDocument::codePageName() const
{
    return m_codePage.isEmpty() ? QStringLiteral("Windows-1252") : m_codePage;
}

QString IniDocument::encodeText(const QString& text) const
{
    switch (m_encoding) {
    case Encoding::Utf16LE:
    case Encoding::Utf16BE:
        return text;
    case Encoding::CodePage:
        return QString::fromLatin1(EncodeCodePage(m_codePage, text));
    case Encoding::Utf8:
    case Encoding::Utf8Bom:
        break;
    }
    return QString::fromLatin1(text.toUtf8());
}

QString IniDocument::valueOf(const Line& line) const
{
    const QString value = decode(line.valueStart, line.valueEnd);
    return IsQuoted(value) ? value.mid(1, value.size() - 2) : value;
}

// New lines end as the file's first line does.
QString IniDocument::lineEnd() const
{
    for (const Line& line : m_lines)
        if (line.end > line.contentEnd)
            return m_units.mid(line.contentEnd, line.end - line.contentEnd);
    return QStringLiteral("\r\n");
}

qsizetype IniDocument::findKey(const QString& section, const QString& key) const
{
    const QString wantedSection = Folded(section);
    const QString wantedKey = Folded(key);
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        const qsizetype header = m_sectionOf[i];
        if (line.kind == Line::Key && header >= 0 && Folded(line.name) == wantedKey &&
            Folded(m_lines[header].name) == wantedSection)
            return i;
    }
    return -1;
}

QString IniDocument::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const qsizetype i = findKey(section, key);
    return i < 0 ? defaultValue : valueOf(m_lines[i]);
}

bool IniDocument::contains(const QString& section, const QString& key) const
{
    return findKey(section, key) >= 0;
}

QList<IniDocument::Entry> IniDocument::entries() const
{
    QList<Entry> result;
    QSet<std::pair<QString, QString>> seen;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        const qsizetype header = m_sectionOf[i];
        if (line.kind != Line::Key || header < 0)
            continue;
        const QString& section = m_lines[header].name;
        if (!seen.contains({Folded(section), Folded(line.name)})) {
            seen.insert({Folded(section), Folded(line.name)});
            result.append({section, line.name, valueOf(line)});
        }
    }
    return result;
}

bool IniDocument::writeString(const QString& section, const QString& key, const QString& value,
                              QString* error)
{
    if (HasLineBreak(value))
        return Fail(error, Words::tr("a value cannot contain a line break"));
    if (value.contains(QChar(kNul)))
        return Fail(error, Words::tr("a value cannot contain a NUL character"));
    if (QString problem = SectionNameProblem(section); !problem.isEmpty())
        return Fail(error, problem);
    if (QString problem = KeyNameProblem(key); !problem.isEmpty())
        return Fail(error, problem);
    for (const QString* text : {&section, &key, &value}) {
        if (!canEncode(*text))
            return Fail(error, QStringLiteral("\"%1\" cannot be written in the file's code page %2")
                                   .arg(*text, codePageName()));
    }

    // A value the reader would change (outer blanks trimmed, outer quotes
    // removed) goes inside one more pair of quotes.
    const QString stored = encodeText(
        HasOuterBlank(value) || IsQuoted(value) ? QLatin1Char('"') + value + QLatin1Char('"') : value);
    const QString eol = lineEnd();
    QString units = m_units;
    const auto endLine = [&units, &eol](const Line& line) {
        // Only the file's last line can lack its line end.
        if (line.end == line.contentEnd)
            units.insert(line.end, eol);
        return line.end + eol.size() * (line.end == line.contentEnd ? 1 : 0);
    };

    if (const qsizetype found = findKey(section, key); found >= 0) {
        const Line& line = m_lines[found];
        units.replace(line.valueStart, line.valueEnd - line.valueStart,
                      line.hasEquals ? stored : QLatin1Char('=') + stored);
    } else {
        const QString keyLine = encodeText(key) + QLatin1Char('=') + stored + eol;
        qsizetype header = -1;
        qsizetype lastKey = -1;
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            if (m_lines[i].kind == Line::Section) {
                if (header >= 0)
                    break;
                if (Folded(m_lines[i].name) == Folded(section))
                    header = lastKey = i;
            } else if (header >= 0 && m_lines[i].kind == Line::Key) {
                lastKey = i;
            }
        }
        if (lastKey >= 0) {
            units.insert(endLine(m_lines[lastKey]), keyLine);
        } else {
            const qsizetype at = m_lines.isEmpty() ? 0 : endLine(m_lines.last());
            units.insert(at, QLatin1Char('[') + encodeText(section) + QLatin1Char(']') + eol + keyLine);
        }
    }

    // The change must read back as meant and leave every other key as it was,
    // also when the file is read anew (its encoding found again).
    IniDocument edited = *this;
    edited.m_units = units;
    IniDocument changed(edited.bytes(), m_codePage);
    const auto others = [&section, &key](QList<Entry> list) {
        list.removeIf([&](const Entry& e) {
            return Folded(e.section) == Folded(section) && Folded(e.key) == Folded(key);
        });
        return list;
    };
    const bool same = changed.readString(section, key, QString()) == value &&
                      changed.contains(section, key) && others(changed.entries()) == others(entries());
    // Bytes that happen to make the whole file valid UTF-8 would change how it is read.
    if (!same && changed.encoding() != m_encoding)
        return Fail(error, Words::tr("the file would then read as UTF-8, no longer in its code page %1")
                               .arg(codePageName()));
    if (!same)
        return Fail(error, Words::tr("the key cannot be set without changing other lines"));
    *this = std::move(changed);
    return true;
}

// --- the file ----------------------------------------------------------------

IniFile::IniFile(const QString& path) : IniFile(path, SiteCodePage()) {}

IniFile::IniFile(const QString& path, const QString& codePage) : m_path(path), m_codePage(codePage)
{
    bool exists = false;
    if (!read(path, codePage, &m_document, &exists, &m_error))
        m_status = Status::Unreadable;
    else
        m_status = exists ? Status::Loaded : Status::Missing;
}

bool IniFile::read(const QString& path, const QString& codePage, IniDocument* document, bool* exists,
                   QString* error)
{
    *document = IniDocument();
    const QFileInfo info(path);
    *exists = info.exists();
    if (!*exists)
        return true;
    if (info.isDir())
        return Fail(error, Words::tr("it is a folder"));
    if (!info.isFile())
        return Fail(error, Words::tr("it is not a regular file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Fail(error, file.errorString());
    const QByteArray bytes = file.read(kMaxFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        return Fail(error, file.errorString());
    if (bytes.size() > kMaxFileSize)
        return Fail(error, Words::tr("it is larger than %1 bytes").arg(kMaxFileSize));
    *document = IniDocument(bytes, codePage);
    return true;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    return m_document.readString(section, key, defaultValue);
}

bool IniFile::contains(const QString& section, const QString& key) const
{
    return m_document.contains(section, key);
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value, QString* error)
{
    const auto notChanged = [this, error](const QString& reason) {
        return Fail(error, Words::tr("%1 was not changed: %2.").arg(m_path, reason));
    };
    // The file as it is now: another window may have written it meanwhile.
    IniDocument document;
    bool exists = false;
    QString reason;
    if (!read(m_path, m_codePage, &document, &exists, &reason))
        return notChanged(Words::tr("it cannot be read (%1)").arg(reason));
    if (!exists)
        document = IniDocument(m_defaults);
    if (!document.writeString(section, key, value, &reason))
        return notChanged(reason);
    // A file past the limit would not be read again, nor written.
    if (document.bytes().size() > kMaxFileSize)
        return notChanged(Words::tr("it would then be larger than %1 bytes, more than the program reads")
                              .arg(kMaxFileSize));
    // A new settings file may hold connection values: its owner's only.
    if (!WriteFileAtomically(m_path, document.bytes(), &reason,
                             QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return notChanged(Words::tr("it cannot be written (%1)").arg(reason));
    m_document = std::move(document);
    m_status = Status::Loaded;
    m_error.clear();
    return true;
}

bool SameIniName(const QString& a, const QString& b)
{
    return Folded(a) == Folded(b);
}

QString ConfigFilePath()
{
    return AppFilePath(QLatin1String(kConfigFileName));
}

QString ReadConfigString(const QString& section, const QString& key, const QString& defaultValue)
{
    const IniFile file(ConfigFilePath());
    if (file.status() == IniFile::Status::Unreadable)
        qWarning().noquote() << file.path() << "cannot be read:" << file.errorString();
    return file.readString(section, key, defaultValue);
}

bool WriteConfigString(const QString& section, const QString& key, const QString& value, QString* error)
{
    IniFile file(ConfigFilePath());
    if (file.status() == IniFile::Status::Missing) {
        // The settings the program is delivered with, where no default file is
        // installed (a portable folder): the embedded database.
        QByteArray defaults = QByteArrayLiteral("[Server]\r\nDBMod=2\r\n");
        const QString installed = DefaultFilePath(QLatin1String(kConfigFileName));
        QFile source(installed);
        if (!installed.isEmpty() && source.open(QIODevice::ReadOnly) &&
            source.size() <= IniFile::kMaxFileSize)
            defaults = source.readAll();
        file.setDefaults(defaults);
    }
    return file.writeString(section, key, value, error);
}

QString SiteCodePage()
{
    const QString site = SiteConfigPath();
    if (site.isEmpty())
        return {};
    // The site file itself is read in Windows-1252: a code page name is ASCII.
    return TrimAsciiBlanks(
        IniFile(site, QString()).readString(QStringLiteral("Site"), QStringLiteral("CodePage"), QString()));
}

} // namespace paramconfig
