// SeededRandom settings files of every shape a hand, an editor or a power cut
// leaves, each with one key written into it. Fixed seeds: a failure here is
// reproducible as it stands.

#include "FuzzProperties.h"
#include "SeededRandom.h"
#include "base/IniFile.h"

#include <QtTest>

using namespace paramconfig;

namespace {

// Section names that both the generated files and the writes draw from, so a write often meets a
// section the file already has; one name holds a non-ASCII letter.
const QList<QString> kSections = {
    QStringLiteral("Server"), QStringLiteral("Path"),  QStringLiteral("Station"),
    QStringLiteral("SMSSet"), QStringLiteral("style"), QStringLiteral("Gerät"),
};
// Key names, likewise shared by files and writes; two have a blank inside and one is in Cyrillic,
// so matching meets inner spaces and non-Latin letters.
const QList<QString> kKeys = {
    QStringLiteral("DBMod"), QStringLiteral("Device Path"), QStringLiteral("Last Profile Path"),
    QStringLiteral("CId"),   QStringLiteral("height"),      QStringLiteral("Ключ"),
};

// A name as someone may have typed it: other case, blanks around.
QString Spelled(SeededRandom& r, const QString& name)
{
    // Upper case is drawn first; lower case only when that draw fails; otherwise the name is kept
    // as listed.
    QString spelled = r.chance(30) ? name.toUpper() : r.chance(20) ? name.toLower() : name;
    // left() on a two-character string never gives more than both characters, so each side gets at
    // most two blanks; the first test trims its target again, which keeps only the case change.
    if (r.chance(20))
        spelled = QStringLiteral(" \t").left(r.below(3)) + spelled + QStringLiteral("  ").left(r.below(3));
    return spelled;
}

// A value made of pieces that mean something to a settings parser: separators, quotes, comment and
// bracket marks, control characters, a path and non-ASCII text.
QString RandomValue(SeededRandom& r)
{
    static const QList<QString> pieces = {
        QStringLiteral("/media/a"), QStringLiteral(" "),    QStringLiteral("\t"),
        QStringLiteral("\""),       QStringLiteral("="),    QStringLiteral(";"),
        QStringLiteral("#"),        QStringLiteral("["),    QStringLiteral("]"),
        QStringLiteral("2"),        QStringLiteral("é"),    QStringLiteral("用户"),
        QString(QChar(0)),          QStringLiteral("\x1a"), QStringLiteral("C:\\x y"),
        QStringLiteral("\uFEFF"),
    };
    QString value;
    // When the draw is zero the loop does not run and the value stays empty.
    for (int i = r.below(6); i > 0; --i)
        value += r.pick(pieces);
    // A line break put anywhere from before the first character to after the last; these are the
    // values the first test counts as refused.
    if (r.chance(4))
        value.insert(r.below(int(value.size()) + 1), r.chance(50) ? QLatin1Char('\n') : QLatin1Char('\r'));
    return value;
}

// One line without its line end: keys take three case labels, sections two, the others one each,
// and any draw outside them gives an empty line.
QString RandomLine(SeededRandom& r)
{
    switch (r.below(9)) {
    case 0:
    case 1: { // a section, sometimes without its bracket or with text after it
        QString line = QLatin1Char('[') + Spelled(r, r.pick(kSections));
        if (!r.chance(15))
            line += QLatin1Char(']');
        if (r.chance(10))
            line += QStringLiteral(" ; note");
        return line;
    }
    case 2:
    case 3:
    case 4: // a key
        // Line breaks are stripped here so a key line never splits in two; values with breaks
        // reach the code under test only as the value being written.
        return Spelled(r, r.pick(kKeys)) + (r.chance(20) ? QStringLiteral(" = ") : QStringLiteral("=")) +
               RandomValue(r).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    case 5: // a comment
        return (r.chance(50) ? QStringLiteral(";") : QStringLiteral("#")) + Spelled(r, r.pick(kKeys)) +
               QStringLiteral("=x");
    case 6: // what a power cut leaves
        // A run of NULs, possibly empty.
        return QString(r.below(12), QChar(0));
    case 7: { // control characters and stray bytes
        QString line;
        for (int i = r.below(8); i > 0; --i) {
            // Only code units below 256 are drawn, and CR and LF are skipped, so the line stays
            // one line while holding any other control or Latin-1 character.
            const char16_t u = char16_t(r.below(256));
            if (u != u'\r' && u != u'\n')
                line += QChar(u);
        }
        return line;
    }
    default:
        return QString();
    }
}

// Returns the text in one of several byte forms; kinds 0 to 6 give plain UTF-8.
QByteArray Encode(SeededRandom& r, const QString& text)
{
    const int kind = r.below(10);
    if (kind < 7) // 8-bit; non-Latin-1 characters as UTF-8
        return text.toUtf8();
    // UTF-8 with a three-byte prefix in front.
    if (kind == 7)
        return "\xEF\xBB\xBF" + text.toUtf8();
    // Kinds 8 and 9 write two bytes per UTF-16 code unit behind a two-byte prefix, low byte first
    // for kind 8 and high byte first for kind 9.
    const bool little = kind == 8;
    QByteArray bytes = little ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (const QChar c : text) {
        const char low = char(c.unicode() & 0xFF);
        const char high = char(c.unicode() >> 8);
        bytes += little ? low : high;
        bytes += little ? high : low;
    }
    // One extra byte leaves the two-byte stream with an odd length, so its last unit is
    // incomplete.
    if (r.chance(5))
        bytes += 'x'; // an odd byte at the end
    return bytes;
}

QByteArray RandomFile(SeededRandom& r)
{
    static const QList<QString> ends = {QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("\r")};
    // One line end is chosen per file; each line keeps it most of the time and otherwise takes any
    // of the three, so one file can mix CRLF, LF and lone CR.
    const QString usual = r.pick(ends);
    QString text;
    for (int i = r.below(14); i > 0; --i)
        text += RandomLine(r) + (r.chance(85) ? usual : r.pick(ends));
    // Sometimes a final line with no line end at all, as a cut-off write leaves.
    if (r.chance(20))
        text += RandomLine(r); // no line end after the last line
    return Encode(r, text);
}

} // namespace

class TestIniFileFuzz : public QObject
{
    Q_OBJECT

private slots:
    // Each case writes one key into a generated file and asks CheckIniSingleKeyWrite for a
    // description of anything broken; an empty string means the write passed.
    void singleKeyWritesKeepEveryOtherKey()
    {
        SeededRandom r(20251209);
        int existing = 0;
        int added = 0;
        int refused = 0;
        for (int i = 0; i < 6000; ++i) {
            const QByteArray file = RandomFile(r);
            // trimmed() drops the blanks Spelled may add but keeps any case change.
            QString section = Spelled(r, r.pick(kSections)).trimmed();
            QString key = Spelled(r, r.pick(kKeys)).trimmed();
            // Half of the writes go to a key the file holds, spelled in another case.
            const QList<IniDocument::Entry> held = IniDocument(file).entries();
            // Targets an entry the parser found, with its section lower-cased or its key
            // upper-cased half the time each, so existing keys are reached under another spelling.
            if (!held.isEmpty() && r.chance(50)) {
                const IniDocument::Entry& entry = r.pick(held);
                section = r.chance(50) ? entry.section.toLower() : entry.section;
                key = r.chance(50) ? entry.key.toUpper() : entry.key;
            }
            const QString value = RandomValue(r);
            // On failure the message carries the case number and the whole file in hex, enough to
            // rebuild the case from the fixed seed.
            const QString broken = CheckIniSingleKeyWrite(file, section, key, value);
            QVERIFY2(broken.isEmpty(), qPrintable(QStringLiteral("case %1: %2\n").arg(i).arg(broken) +
                                                  QString::fromLatin1(file.toHex(' '))));
            // Classified after the check: a value holding CR or LF counts as refused; otherwise as
            // existing or added by whether the parsed file already contains the target.
            if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
                ++refused;
            else if (IniDocument(file).contains(section, key))
                ++existing;
            else
                ++added;
        }
        // Every path was taken many times.
        QVERIFY2(existing > 500 && added > 500 && refused > 50,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(existing).arg(added).arg(refused)));
    }

    // Raw random bytes instead of generated lines: even input that is no settings file at all must
    // pass the same single-key write check.
    void noiseIsReadAndWrittenSafely()
    {
        SeededRandom r(1252);
        for (int i = 0; i < 1000; ++i) {
            // Qt::Uninitialized skips zero-filling; the loop then sets every byte.
            QByteArray file(r.below(600), Qt::Uninitialized);
            for (char& c : file)
                c = char(r.below(256));
            // Section and key are taken as listed here, untouched by Spelled.
            const QString broken =
                CheckIniSingleKeyWrite(file, r.pick(kSections), r.pick(kKeys), RandomValue(r));
            QVERIFY2(broken.isEmpty(), qPrintable(QStringLiteral("case %1: %2").arg(i).arg(broken)));
        }
    }
};

QTEST_GUILESS_MAIN(TestIniFileFuzz)
#include "test_inifile_fuzz.moc"
