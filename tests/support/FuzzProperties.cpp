/*
 * Checks three properties for the fuzz targets, each returning an empty string when it holds and a
 * description of the break otherwise. The first parses INI bytes and writes one key. The second
 * validates a settings record, builds its text, reads that text back through the profile reader
 * and rebuilds it. The third loads a workbook template, fills the cells the export writes, saves
 * it, then loads and saves it once more. The helpers in the anonymous namespace serve the INI
 * check, except SilentPrompts, which answers every prompt raised during the settings round trip.
 */
#include "FuzzProperties.h"

#include "base/IniFile.h"
#include "base/Prompt.h"
#include "base/Windows1252.h"
#include "settings/ProfileReader.h"
#include "settings/SettingsText.h"
#include "workbook/OoxmlWorkbook.h"

#include <QBuffer>

#include <algorithm>

using namespace paramconfig;

namespace {

// Shortens text for a failure message to its first 80 characters and writes each character below
// 0x20 as a two-digit hex escape, so a tab becomes "\x09" and a carriage return "\x0d"; all other
// characters are kept as they are.
QString Printable(const QString& text)
{
    QString out;
    for (const QChar c : text.left(80))
        out += c.unicode() < 0x20 ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                                  : QString(c);
    return out;
}

// Names such as the program uses: letters and digits, blanks inside.
bool IsOrdinaryName(const QString& name)
{
    // Rejects the empty name, and through trimmed() any name with a leading or trailing blank, so
    // " ab" fails while "a b" passes; isLetterOrNumber also lets non-ASCII letters through.
    return !name.isEmpty() && name.trimmed() == name &&
           std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.isLetterOrNumber() || c == u' '; });
}

// Takes the list by value so the caller's copy stays as it was, and removes every entry matching
// under SameIniName, duplicates included, so two snapshots can be compared on everything but the
// written key.
QList<IniDocument::Entry> Without(QList<IniDocument::Entry> entries, const QString& section,
                                  const QString& key)
{
    entries.removeIf([&](const IniDocument::Entry& e) {
        return SameIniName(e.section, section) && SameIniName(e.key, key);
    });
    return entries;
}

// A file in an 8-bit code page (Windows-1252 here) cannot hold every
// character, and bytes that would make the whole file valid UTF-8 would
// change how it is read: writes it refuses, saying so.
bool CodePageMayRefuse(const IniDocument& document, const QStringList& texts, const QString& error)
{
    // Only a code-page document can refuse for reasons of encoding; for any other encoding this
    // returns false, so a refused ordinary write is reported as a failure.
    if (document.encoding() != IniDocument::Encoding::CodePage)
        return false;
    // Recognises the UTF-8 refusal only by the wording of the error, so changing that message in
    // IniDocument also changes what this check accepts.
    return error.contains(QLatin1String("would then read as UTF-8")) ||
           std::any_of(texts.cbegin(), texts.cend(),
                       [](const QString& text) { return !IsWindows1252Text(text); });
}

// Answers every box with its first button and shows nothing, for as long as it lives.
class SilentPrompts final : public PromptHandler
{
public:
    // Installs itself as the handler and keeps the one it replaced, which the destructor puts
    // back; nested instances must therefore end in reverse order of creation.
    SilentPrompts() : m_previous(SetPromptHandler(this)) {}
    ~SilentPrompts() override { SetPromptHandler(m_previous); }
    Q_DISABLE_COPY_MOVE(SilentPrompts)

    MsgResult show(const PromptMessage& message) override { return DefaultButton(message.flags); }

private:
    PromptHandler* m_previous;
};

} // namespace

QString CheckIniSingleKeyWrite(const QByteArray& file, const QString& section, const QString& key,
                               const QString& value)
{
    IniDocument document(file);
    // Checks first that parsing and serialising untouched bytes is lossless, because the later
    // byte comparisons rely on it.
    if (document.bytes() != file)
        return QStringLiteral("reading and writing back changes the bytes");
    // Snapshot of every entry before the write, against which the other keys are compared
    // afterwards.
    const QList<IniDocument::Entry> before = document.entries();

    QString error;
    const bool written = document.writeString(section, key, value, &error);
    // A value holding CR or LF cannot live on one INI line, so it must be refused; the NUL
    // character is tested separately below.
    const bool storable = !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r'));
    if (!written) {
        // Odd names may be refused; an ordinary write never is.
        if (storable && !value.contains(QChar(0)) && IsOrdinaryName(section) && IsOrdinaryName(key) &&
            !CodePageMayRefuse(document, {section, key, value}, error))
            return QStringLiteral("an ordinary write failed: ") + error;
        // A refused write counts only if it names a reason and leaves the serialised bytes exactly
        // equal to the input.
        if (error.isEmpty() || document.bytes() != file)
            return QStringLiteral("a refused write changed the file or gave no reason");
        return {};
    }
    if (!storable || value.contains(QChar(0)))
        return QStringLiteral("a value with a line break or a NUL was written");

    // Parsing the written bytes afresh shows whether the value survives the file itself and not
    // just the in-memory state.
    const IniDocument reread(document.bytes());
    // Runs the same two checks on the written document and on the reparsed one, so a fault in
    // either the writer or the reader is caught.
    for (const IniDocument* d : {static_cast<const IniDocument*>(&document), &reread}) {
        if (d->readString(section, key, QStringLiteral("<absent>")) != value)
            return QStringLiteral("[%1] %2 reads \"%3\" after writing \"%4\"")
                .arg(section, key, Printable(d->readString(section, key, QStringLiteral("<absent>"))),
                     Printable(value));
        // Every entry other than the written key must match the snapshot, which catches a write
        // landing in the wrong section or disturbing a neighbour.
        if (Without(d->entries(), section, key) != Without(before, section, key))
            return QStringLiteral("writing [%1] %2 changed another key").arg(section, key);
    }
    // A second parse must reproduce the written bytes exactly, so serialisation is stable after
    // one write.
    if (reread.bytes() != document.bytes())
        return QStringLiteral("the written bytes do not come back");
    return {};
}

QString CheckSettingsRoundTrip(const TIndicatorSettings& settings, OutputFormatRule outputFormat,
                               const QDateTime& utcNow)
{
    // Kept alive for the whole call, so any prompt raised while validating, building or reading is
    // answered without anything being shown.
    SilentPrompts silent;
    const ValidationResult check = ValidateSettings(settings, outputFormat);
    // Built before the early return so that building the text is exercised for invalid records
    // too.
    const QByteArray text = BuildSettingsText(settings, utcNow);
    // Without an output format (let through only when none is required) the
    // text has no output line, and a reader keeps the formats it had.
    if (!check.ok || (!settings.OutputPdf && !settings.OutputCsv))
        return {};
    if (text.isEmpty())
        return QStringLiteral("a valid record gave no text");

    // loaded refers to profile.settings, so it shows whatever ReadProfile fills in.
    ProfileSettings profile;
    const TIndicatorSettings& loaded = profile.settings;
    // The text is read from memory through a QBuffer, so nothing touches the disk.
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    const ProfileReadResult read = ReadProfile(buffer, profile);
    if (!read.ok)
        return QStringLiteral("a valid record's text does not load (line %1: %2):\n%3")
            .arg(read.line)
            .arg(read.reason, QString::fromLatin1(text));

    TIndicatorSettings expected = settings;
    // The probe type is not carried through the round trip, so it is zeroed in the expected record
    // before the texts are compared.
    expected.ProbeType = 0;
    const QByteArray again = BuildSettingsText(loaded, utcNow);
    // Both texts come from BuildSettingsText with the same utcNow, so the comparison covers only
    // the fields that reach the text; fields the text leaves out cannot cause a mismatch.
    if (again != BuildSettingsText(expected, utcNow))
        return QStringLiteral("a valid record does not come back:\n%1\n--- read back ---\n%2")
            .arg(QString::fromLatin1(text), QString::fromLatin1(again));
    return {};
}

QString CheckTemplateFillsOrFails(const QByteArray& package)
{
    OoxmlWorkbook book;
    // A package that fails to load passes as long as the book gives a reason for it.
    if (!book.load(package))
        return book.errorString().isEmpty() ? QStringLiteral("a template was refused without a reason")
                                            : QString();

    // Every cell the export writes, with texts that need escaping and
    // numbers that need a format of their own in column C.
    const QString texts[] = {QStringLiteral("30"),
                             QStringLiteral(" lead & trail "),
                             QStringLiteral("<b>\"x\"</b>"),
                             QStringLiteral("_x0041_"),
                             QStringLiteral("line\r\nbreak\x01"),
                             QString(),
                             QStringLiteral("-2.5"),
                             QStringLiteral("008.0")};
    // n counts every write, so the eight texts cycle through the cells in write order: row 4
    // column C gets "30", row 5 column C gets " lead & trail ", and the ninth write starts again
    // at "30".
    int n = 0;
    const auto write = [&](int row, int column) {
        const QString& text = texts[n++ % std::size(texts)];
        // Column C goes through setCellNumber even for non-numeric texts such as "<b>\"x\"</b>",
        // and a false return from either setter fails the property.
        return column == 3 ? book.setCellNumber(row, column, text) : book.setCellText(row, column, text);
    };
    // Two cells in column C, rows 4 and 5.
    for (int row : {4, 5})
        if (!write(row, 3))
            return QStringLiteral("a cell of the map was refused");
    // Two blocks of eight rows starting at rows 7 and 18, each in columns C to E: 2 × 8 × 3 = 48
    // cells.
    for (int first : {7, 18})
        for (int row = first; row < first + 8; ++row)
            for (int column = 3; column <= 5; ++column)
                if (!write(row, column))
                    return QStringLiteral("a cell of the map was refused");
    // Rows 27 to 63 of column B, 37 cells, for 87 writes in all.
    for (int row = 27; row <= 63; ++row)
        if (!write(row, 2))
            return QStringLiteral("a cell of the map was refused");

    // An empty result means the save failed, which passes only when the book names a reason.
    const QByteArray saved = book.save();
    if (saved.isEmpty())
        return book.errorString().isEmpty() ? QStringLiteral("a save failed without a reason") : QString();
    // A fresh book must load the saved bytes and save them again, so what the filled book writes
    // is itself a usable template.
    OoxmlWorkbook again;
    if (!again.load(saved))
        return QStringLiteral("the filled workbook cannot be loaded again: ") + again.errorString();
    if (again.save().isEmpty())
        return QStringLiteral("the filled workbook cannot be saved again: ") + again.errorString();
    return {};
}
