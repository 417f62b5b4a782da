/*
 * Exercises WriteSettingsWorkbook against the built template and against packages assembled here,
 * then reads each written zip back with an independent reader built on libzip and pugixml to
 * compare cell texts, number formats, styles, formulas and whole parts. The reader path runs
 * ReadParts to ReadStyles and ReadSheet, which resolve shared strings and turn stored numbers into
 * the text a spreadsheet would show via Shown. Data-driven slots take their rows from the matching
 * _data functions through QFETCH. Every slot builds its own TestAppDir and ScriptedPrompts and
 * ends by requiring prompts.problems() to be empty. initTestCase fixes the clock so the time line
 * is predictable.
 */
#include "ScriptedPrompts.h"
#include "TestAppDir.h"
#include "TestFiles.h"
#include "WorkedExample.h"
#include "base/Clock.h"
#include "settings/Workbook.h"
#include "workbook/CellAddress.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <pugixml.hpp>
#include <zip.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <tuple>

using namespace paramconfig;

using Edit = std::function<void(TIndicatorSettings&)>;
using CellTexts = QMap<QString, QString>;
using Parts = QMap<QString, QByteArray>;
// Registers the types with the meta-type system so QTest::addColumn and QFETCH can carry Edit and
// WorkbookVariant values in data rows.
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(WorkbookVariant)

namespace {

// The template's file name. Tests look for it in the build's application directory and in each
// TestAppDir they set up.
const QString kTemplate = QString::fromLatin1(kWorkbookTemplateName);
// The built template's only sheet part, used as the sheet to read before and after.
// foreignTemplate reads sheet2 instead, because its active sheet is the second one.
const QString kTemplateSheet = QStringLiteral("xl/worksheets/sheet1.xml");
// The message expected whenever the result marks the template as unusable; it is compared word for
// word.
const QString kNoExcel =
    QStringLiteral("Unable to connect to Microsoft Excel. Please see if EXCEL is installed.");
// The message for failures where the template is usable but the values or the target are not.
const QString kSaveFailed = QStringLiteral("Save failed!");

// 9 Dec 2025 09:30:00 UTC.
const QDateTime kNow(QDate(2025, 12, 9), QTime(9, 30), Qt::UTC);

// Builds an enabled alarm rule in the aggregate's field order: enabled flag, direction, threshold
// text, condition, time text. The two texts come from Latin-1 literals.
TAlarmRule Rule(int direction, const char* threshold, int condition, const char* time)
{
    return {true, direction, QString::fromLatin1(threshold), condition, QString::fromLatin1(time)};
}

// Column B from row 27: the title and then the given lines.
CellTexts Block(const QStringList& lines)
{
    // B27 always holds the title, and lines[i] goes to row 28 + i. An empty entry leaves its row
    // out rather than shifting later lines. For example, {"a", "", "c"} gives B28 "a" and B30 "c",
    // with no B29.
    CellTexts cells{{QStringLiteral("B27"), QStringLiteral("setting.txt")}};
    for (int i = 0; i < lines.size(); ++i)
        if (!lines[i].isEmpty())
            cells.insert(QStringLiteral("B%1").arg(28 + i), lines[i]);
    return cells;
}

// Takes a by value and overlays b on it. QMap::insert with a map overwrites equal keys, so b wins.
// This lets expected cells replace the template's texts in comparisons.
CellTexts Merge(CellTexts a, const CellTexts& b)
{
    a.insert(b);
    return a;
}

// The setting lines that come before the output-format line when settings keep their defaults. The
// temperature-off row drops "unit:C" from this list.
const QStringList kDefaultHead = {
    QStringLiteral("Stop mode:automatic"), QStringLiteral("language:English"),  QStringLiteral("unit:C"),
    QStringLiteral("probe type:in"),       QStringLiteral("Times of use:many"),
};
// The lines after the output-format line for default settings; the time line reflects the fixed
// clock at UTC+00:00. Index 4 is the delayed-start line, which delayOff replaces.
const QStringList kDefaultTail = {
    QStringLiteral("time zone:(UTC+00:00)"),  QStringLiteral("time:25/12/09 09:30:00"),
    QStringLiteral("Recording days:001days"), QStringLiteral("Recording interval:01min"),
    QStringLiteral("Delayed start:001min"),   QStringLiteral("collect:temperature"),
};

// The map's cells for the worked example's three temperature alarms.
const CellTexts kExampleAlarmCells = {
    {QStringLiteral("C7"), QStringLiteral("8")},        {QStringLiteral("D7"), QStringLiteral("Increase")},
    {QStringLiteral("E7"), QStringLiteral("30 min")},   {QStringLiteral("C8"), QStringLiteral("2")},
    {QStringLiteral("D8"), QStringLiteral("Decrease")}, {QStringLiteral("E8"), QStringLiteral("1 h")},
    {QStringLiteral("C9"), QStringLiteral("25")},       {QStringLiteral("D9"), QStringLiteral("Increase")},
    {QStringLiteral("E9"), QStringLiteral("1 time")},
};

// --- an independent reader of the written package ---------------------------

Parts ReadParts(const QString& path)
{
    // An unopenable archive yields an empty map. Entries that cannot be fully read are skipped, so
    // a missing key means the part is absent or unreadable.
    Parts parts;
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive)
        return parts;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, zip_uint64_t(i), 0, &st);
        // The buffer is sized from the entry's uncompressed size and left uninitialised; it is
        // kept only if zip_fread fills every byte.
        QByteArray data(qsizetype(st.size), Qt::Uninitialized);
        zip_file_t* f = zip_fopen_index(archive, zip_uint64_t(i), 0);
        // A short or failed read drops the entry, while the handle is still closed on the next
        // line.
        if (f && zip_fread(f, data.data(), st.size) == zip_int64_t(st.size))
            parts.insert(QString::fromUtf8(st.name), data);
        if (f)
            zip_fclose(f);
    }
    // Closing a read-only archive writes nothing back.
    zip_close(archive);
    return parts;
}

// Builds a zip from an ordered list, truncating any existing file. Entries are added in list
// order, and the result is true only if every add and the final close succeed.
bool WriteParts(const QString& path, const QList<std::pair<QString, QByteArray>>& parts)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    QList<QByteArray> names;
    for (const auto& [name, data] : parts) {
        names.append(name.toUtf8());
        // With freep 0 libzip does not take over the buffer. The bytes are read when zip_close
        // writes the archive, so the caller's parts must outlive this function, which they do by
        // reference.
        zip_source_t* source = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        if (zip_file_add(archive, names.last().constData(), source, 0) < 0)
            return false;
    }
    // libzip writes the archive on close, so a failure to write shows up here rather than at
    // zip_file_add.
    return zip_close(archive) == 0;
}

// Replaces each _xHHHH_ escape with the UTF-16 unit it names and leaves other text as it is. For
// example, "a_x0001_b" becomes "a", U+0001, "b". Matching is case-insensitive in the hex digits
// and needs exactly four of them.
QString DecodeEscapes(QString text)
{
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype from = 0;
    // Copies the text between matches, then the decoded character. from tracks the end of the last
    // match so nothing is copied twice.
    for (auto it = escape.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out +=
            text.mid(from, m.capturedStart() - from) + QChar(char16_t(m.captured(1).toUShort(nullptr, 16)));
        from = m.capturedEnd();
    }
    // Appends whatever follows the last escape, or the whole text when there was none.
    return out + text.mid(from);
}

// Joins every t element below the node in document order, so a rich-text entry with runs "Alarm "
// and "1" reads as "Alarm 1". Matching on local-name() makes it work with and without a namespace
// prefix.
QString AllText(const pugi::xml_node& node)
{
    QString text;
    for (const pugi::xpath_node& t : node.select_nodes(".//*[local-name()='t']"))
        text += QString::fromUtf8(t.node().text().get());
    return DecodeEscapes(text);
}

// The cell formats of the styles part as a reader sees them: the number
// format's code, and everything else a format sets (font, fill, border,
// alignment), which must stay when only the number format changes.
struct Styles
{
    // The number format code of each cellXfs entry, indexed by style id as a cell's s attribute
    // uses it.
    QStringList formats;
    // Each cellXfs entry serialised without its number-format attributes. Two entries that differ
    // only in number format compare equal as strings.
    QStringList looks;
};

// Returns empty lists if the styles part is missing or does not parse. Then every cell's format
// and look read as empty.
Styles ReadStyles(const Parts& parts)
{
    Styles styles;
    pugi::xml_document doc;
    const QByteArray bytes = parts.value(QStringLiteral("xl/styles.xml"));
    if (!doc.load_buffer(bytes.constData(), size_t(bytes.size())))
        return styles;
    // Built-in format ids the tests meet, plus any custom numFmt entries added below. An unknown
    // id comes out as "?" followed by the id, so it cannot silently match a real code.
    QMap<QString, QString> codes{{QStringLiteral("0"), QStringLiteral("General")},
                                 {QStringLiteral("1"), QStringLiteral("0")},
                                 {QStringLiteral("2"), QStringLiteral("0.00")},
                                 {QStringLiteral("49"), QStringLiteral("@")}};
    for (const pugi::xpath_node& f : doc.select_nodes("//*[local-name()='numFmts']/*[local-name()='numFmt']"))
        codes.insert(QString::fromUtf8(f.node().attribute("numFmtId").value()),
                     QString::fromUtf8(f.node().attribute("formatCode").value()));
    for (const pugi::xpath_node& x : doc.select_nodes("//*[local-name()='cellXfs']/*[local-name()='xf']")) {
        pugi::xml_node xf = x.node();
        const QString id = QString::fromUtf8(xf.attribute("numFmtId").value());
        // An xf without numFmtId counts as id 0, General.
        styles.formats << codes.value(id.isEmpty() ? QStringLiteral("0") : id, QStringLiteral("?") + id);
        // The copy goes into its own document so removing attributes leaves the parsed styles
        // intact. Raw output without a declaration gives one comparable string per entry, in which
        // attribute order still matters.
        pugi::xml_document look;
        pugi::xml_node copy = look.append_copy(xf);
        copy.remove_attribute("numFmtId");
        copy.remove_attribute("applyNumberFormat");
        std::ostringstream out;
        look.save(out, "", pugi::format_raw | pugi::format_no_declaration);
        styles.looks << QString::fromStdString(out.str());
    }
    return styles;
}

// What a spreadsheet shows for a stored number under its format: General
// and the text format show it as stored, a format of zeros ("000", "0.00") pads and rounds.
QString Shown(const QString& value, const QString& format)
{
    // Both General and text formats show the stored characters unchanged.
    if (format == QLatin1String("General") || format == QLatin1String("@"))
        return value;
    // Only formats made of zeros, with an optional decimal part of zeros, are modelled. Any other
    // format returns a marker text, so a comparison with typed text fails visibly.
    static const QRegularExpression zeros(QStringLiteral("^(0+)(?:\\.(0+))?$"));
    const auto m = zeros.match(format);
    if (!m.hasMatch())
        return QStringLiteral("(%1 under format %2)").arg(value, format);
    const double number = value.toDouble();
    // Rounds to as many decimals as the format has, then pads the whole part with leading zeros.
    // For example, "8.5" under "00.00" gives "8.50", one whole digit against two, so "08.50". The
    // sign is added afterwards, so "-2.5" under "0.0" gives "-2.5". A stored "-0" shows as "0",
    // because -0.0 < 0 is false.
    QString digits = QString::number(std::abs(number), 'f', int(m.captured(2).size()));
    const qsizetype point = digits.indexOf(u'.');
    const qsizetype whole = point < 0 ? digits.size() : point;
    digits.prepend(QString(std::max<qsizetype>(0, m.captured(1).size() - whole), u'0'));
    return (number < 0 ? QStringLiteral("-") : QString()) + digits;
}

struct Cell
{
    // Empty for cells without a value. Shared and inline strings give their joined text, and
    // numbers go through Shown.
    QString text; // as shown: a number under its format
    // The raw s attribute; empty means style 0.
    QString style;
    // The raw t attribute; empty for numbers.
    QString type;
    // Set only for cells of neither string type with a v element.
    QString value; // a number as stored
    QString format;
    QString look;
    QString formula;
    // The ref attribute of the formula element, which a shared formula's leading cell carries.
    QString formulaRef;
};

struct Sheet
{
    // Keyed by cell reference. A duplicated reference would keep the later cell here, but would
    // appear twice in order.
    QMap<QString, Cell> cells;
    QStringList order; // cell references in document order
    // The dimension element's ref, empty when the sheet has none.
    QString dimension;
    // Becomes true once the sheet part has parsed, even if it holds no cells.
    bool parsed = false;

    // Leaves out cells with empty text. Styled but blank cells drop out, so comparing texts only
    // sees written or existing content.
    CellTexts texts() const
    {
        CellTexts result;
        for (auto it = cells.begin(); it != cells.end(); ++it)
            if (!it->text.isEmpty())
                result.insert(it.key(), it->text);
        return result;
    }
};

Sheet ReadSheet(const Parts& parts, const QString& sheetPart)
{
    Sheet sheet;
    // Style ids in the sheet index into these lists from the same package.
    const Styles styles = ReadStyles(parts);
    QStringList shared;
    pugi::xml_document sst;
    const QByteArray sstBytes = parts.value(QStringLiteral("xl/sharedStrings.xml"));
    // Shared strings are indexed by position. If the part is missing or unreadable, t="s" cells
    // read as empty text.
    if (sst.load_buffer(sstBytes.constData(), size_t(sstBytes.size())))
        for (const pugi::xpath_node& si : sst.select_nodes("//*[local-name()='si']"))
            shared << AllText(si.node());

    pugi::xml_document doc;
    const QByteArray bytes = parts.value(sheetPart);
    // parse_ws_pcdata keeps text nodes made only of blanks, so an inline string of spaces is read
    // as written rather than as empty.
    if (!doc.load_buffer(bytes.constData(), size_t(bytes.size()),
                         pugi::parse_default | pugi::parse_ws_pcdata))
        return sheet;
    sheet.parsed = true;
    sheet.dimension =
        QString::fromUtf8(doc.select_node("//*[local-name()='dimension']").node().attribute("ref").value());
    // Takes c elements from any child of sheetData, so rows are not checked for their element
    // name. The prefix is ignored via local-name().
    for (const pugi::xpath_node& c :
         doc.select_nodes("//*[local-name()='sheetData']/*/*[local-name()='c']")) {
        const pugi::xml_node node = c.node();
        Cell cell;
        cell.style = QString::fromUtf8(node.attribute("s").value());
        cell.type = QString::fromUtf8(node.attribute("t").value());
        const pugi::xml_node f = node.select_node("*[local-name()='f']").node();
        cell.formula = QString::fromUtf8(f.text().get());
        cell.formulaRef = QString::fromUtf8(f.attribute("ref").value());
        const QString v = QString::fromUtf8(node.select_node("*[local-name()='v']").node().text().get());
        // A cell without s uses style 0. A style id outside the lists yields empty format and look
        // through QList::value.
        const int style = cell.style.isEmpty() ? 0 : cell.style.toInt();
        cell.format = styles.formats.value(style);
        cell.look = styles.looks.value(style);
        // A formula cell with a cached v falls into the number branch, so its text is the cached
        // result under its format.
        if (cell.type == QLatin1String("s")) {
            cell.text = shared.value(v.toInt());
        } else if (cell.type == QLatin1String("inlineStr")) {
            cell.text = AllText(node.select_node("*[local-name()='is']").node());
        } else if (!v.isEmpty()) {
            cell.value = v;
            cell.text = Shown(v, cell.format);
        }
        // Document order is recorded alongside the map so InDocumentOrder can check row and cell
        // order.
        const QString ref = QString::fromUtf8(node.attribute("r").value());
        sheet.order << ref;
        sheet.cells.insert(ref, cell);
    }
    return sheet;
}

// Row and column of "C7", for checking the order of rows and cells.
std::pair<int, int> Address(const QString& ref)
{
    // Column letters count in base 26 without a zero digit, so "AB" is 1*26 + 2 = 28. A reference
    // that does not match gives {0, 0}.
    static const QRegularExpression pattern(QStringLiteral("^([A-Z]+)([0-9]+)$"));
    const auto m = pattern.match(ref);
    int column = 0;
    for (QChar c : m.captured(1))
        column = column * 26 + (c.unicode() - 'A' + 1);
    // The row comes first, so comparing pairs orders by row, then by column, as cells must appear.
    return {m.captured(2).toInt(), column};
}

// Requires strictly increasing addresses, so a duplicate reference or a cell out of place fails.
// An empty or one-element list passes.
bool InDocumentOrder(const QStringList& refs)
{
    for (qsizetype i = 1; i < refs.size(); ++i)
        if (!(Address(refs[i - 1]) < Address(refs[i])))
            return false;
    return true;
}

// Elements whose name lacks the prefix the package's elements are written
// with: they would fall outside the spreadsheet namespace.
QStringList ElementsWithoutPrefix(const QByteArray& xml, const QString& prefix)
{
    QStringList names;
    pugi::xml_document doc;
    doc.load_buffer(xml.constData(), size_t(xml.size()));
    for (const pugi::xpath_node& n : doc.select_nodes("//*")) {
        const QString name = QString::fromUtf8(n.node().name());
        // The name must start with the prefix and a colon. Unprefixed names and names under
        // another prefix are both reported.
        if (!name.startsWith(prefix + QLatin1Char(':')))
            names << name;
    }
    return names;
}

// --- a template as another spreadsheet program saves it ----------------------
//
// Two sheets, the second active; shared strings; styled cells that the export
// overwrites; rows missing in between; a row format and a column format; a
// formula and a shared formula in written cells with a calculation chain.
// `prefix` writes every spreadsheet element with a namespace prefix, and
// `templateType` marks the package as a template (.xltx).
QList<std::pair<QString, QByteArray>> ForeignTemplate(const QString& prefix, const QString& relPrefix,
                                                      bool templateType)
{
    // The spreadsheet main namespace and the relationships namespace. Every part below is declared
    // against one of them.
    const QString main = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
    const QString rels =
        QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
    // p is the element prefix with its colon, or empty for the default namespace. mainDecl
    // declares the main namespace to match.
    const QString p = prefix.isEmpty() ? QString() : prefix + QLatin1Char(':');
    const QString mainDecl = prefix.isEmpty() ? QStringLiteral("xmlns=\"%1\"").arg(main)
                                              : QStringLiteral("xmlns:%1=\"%2\"").arg(prefix, main);
    const QString decl = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
    // Prepends the XML declaration and expands "<~" and "</~" to the prefixed tag start. With
    // prefix "x", "<~row>" becomes "<x:row>" and "</~row>" becomes "</x:row>". The part's text is
    // copied into the lambda, so the literals stay unchanged.
    auto xml = [&](QString text) {
        return (decl + text.replace(QStringLiteral("<~"), QLatin1Char('<') + p)
                           .replace(QStringLiteral("</~"), QStringLiteral("</") + p))
            .toUtf8();
    };
    // The content type the package's workbook is declared with. With templateType set, the writer
    // is expected to turn this into the ordinary workbook type.
    const QString workbookType =
        templateType
            ? QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml")
            : QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml");
    // Shared start of the worksheet, styles, shared-string and calculation-chain content types,
    // filled into %2.
    const QString typePrefix = QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.");
    // The sheet targets use three forms: a package-absolute path, a plain relative path and "./".
    // Relationship ids are out of order, and activeTab 1 selects "Record", which is rId3 and
    // sheet2.xml. Shared string 3 is used twice, hence count 5 and uniqueCount 4. In sheet2, C4
    // uses style 5 (text format, bold) and C8 to C11 use style 4 (text format). Row 28 has its own
    // style 6, column B has style 7, and C9 leads a shared formula over C9:C11.
    return {
        {QStringLiteral("[Content_Types].xml"),
         (decl +
          QStringLiteral("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                         "<Default Extension=\"rels\" "
                         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                         "<Override PartName=\"/xl/workbook.xml\" ContentType=\"%1\"/>"
                         "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"%2worksheet+xml\"/>"
                         "<Override PartName=\"/xl/worksheets/sheet2.xml\" ContentType=\"%2worksheet+xml\"/>"
                         "<Override PartName=\"/xl/styles.xml\" ContentType=\"%2styles+xml\"/>"
                         "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"%2sharedStrings+xml\"/>"
                         "<Override PartName=\"/xl/calcChain.xml\" ContentType=\"%2calcChain+xml\"/>"
                         "</Types>")
              .arg(workbookType, typePrefix))
             .toUtf8()},
        {QStringLiteral("_rels/.rels"),
         (decl + QStringLiteral(
                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "<Relationship Id=\"rId1\" Type=\"%1/officeDocument\" Target=\"xl/workbook.xml\"/>"
                     "</Relationships>")
                     .arg(rels))
             .toUtf8()},
        {QStringLiteral("xl/workbook.xml"),
         xml(QStringLiteral(
                 "<~workbook %1 xmlns:%2=\"%3\"><~fileVersion appName=\"Calc\"/><~workbookPr/>"
                 "<~bookViews><~workbookView activeTab=\"1\"/></~bookViews>"
                 "<~sheets><~sheet name=\"Cover\" sheetId=\"1\" %2:id=\"rId2\"/>"
                 "<~sheet name=\"Record\" sheetId=\"2\" %2:id=\"rId3\"/></~sheets>"
                 "<~definedNames><~definedName name=\"Limit\">Record!$C$7</~definedName></~definedNames>"
                 "</~workbook>")
                 .arg(mainDecl, relPrefix, rels))},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         (decl + QStringLiteral(
                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "<Relationship Id=\"rId3\" Type=\"%1/worksheet\" Target=\"/xl/worksheets/sheet2.xml\"/>"
                     "<Relationship Id=\"rId1\" Type=\"%1/styles\" Target=\"styles.xml\"/>"
                     "<Relationship Id=\"rId2\" Type=\"%1/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                     "<Relationship Id=\"rId4\" Type=\"%1/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                     "<Relationship Id=\"rId9\" Type=\"%1/calcChain\" Target=\"./calcChain.xml\"/>"
                     "</Relationships>")
                     .arg(rels))
             .toUtf8()},
        {QStringLiteral("xl/styles.xml"),
         xml(QStringLiteral(
                 "<~styleSheet %1><~fonts count=\"2\"><~font><~sz val=\"10\"/><~name val=\"Arial\"/></~font>"
                 "<~font><~b/><~sz val=\"10\"/><~name val=\"Arial\"/></~font></~fonts>"
                 "<~fills count=\"2\"><~fill><~patternFill patternType=\"none\"/></~fill>"
                 "<~fill><~patternFill patternType=\"gray125\"/></~fill></~fills>"
                 "<~borders "
                 "count=\"1\"><~border><~left/><~right/><~top/><~bottom/><~diagonal/></~border></~borders>"
                 "<~cellStyleXfs count=\"1\"><~xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
                 "borderId=\"0\"/></~cellStyleXfs>"
                 "<~cellXfs count=\"8\">"
                 "<~xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
                 "<~xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
                 "<~xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
                 "<~xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
                 "<~xf numFmtId=\"49\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
                 "applyNumberFormat=\"1\"/>"
                 "<~xf numFmtId=\"49\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
                 "applyNumberFormat=\"1\"/>"
                 "<~xf numFmtId=\"49\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
                 "applyNumberFormat=\"1\"/>"
                 "<~xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>"
                 "</~cellXfs><~cellStyles count=\"1\"><~cellStyle name=\"Normal\" xfId=\"0\" "
                 "builtinId=\"0\"/></~cellStyles>"
                 "</~styleSheet>")
                 .arg(mainDecl))},
        {QStringLiteral("xl/sharedStrings.xml"),
         xml(QStringLiteral("<~sst %1 count=\"5\" uniqueCount=\"4\"><~si><~t>Interval</~t></~si><~si><~t>old "
                            "text</~t></~si>"
                            "<~si><~r><~t>Alarm </~t></~r><~r><~rPr><~b/></~rPr><~t>1</~t></~r></~si>"
                            "<~si><~t>keep me</~t></~si></~sst>")
                 .arg(mainDecl))},
        {QStringLiteral("xl/worksheets/sheet1.xml"),
         xml(QStringLiteral(
                 "<~worksheet %1><~sheetData><~row r=\"1\"><~c r=\"A1\" t=\"s\"><~v>3</~v></~c></~row>"
                 "</~sheetData></~worksheet>")
                 .arg(mainDecl))},
        {QStringLiteral("xl/worksheets/sheet2.xml"),
         xml(QStringLiteral(
                 "<~worksheet %1 xmlns:r=\"%2\"><~dimension ref=\"A4:F30\"/>"
                 "<~sheetViews><~sheetView tabSelected=\"1\" workbookViewId=\"0\"/></~sheetViews>"
                 "<~cols><~col min=\"2\" max=\"2\" width=\"40\" style=\"7\" customWidth=\"1\"/></~cols>"
                 "<~sheetData>\n"
                 "  <~row r=\"4\"><~c r=\"B4\" s=\"3\" t=\"s\"><~v>0</~v></~c><~c r=\"C4\" s=\"5\" "
                 "t=\"s\"><~v>1</~v></~c></~row>\n"
                 "  <~row r=\"7\" spans=\"2:6\"><~c r=\"B7\" s=\"3\" t=\"s\"><~v>2</~v></~c><~c r=\"F7\" "
                 "s=\"2\"><~v>42</~v></~c></~row>\n"
                 "  <~row r=\"8\"><~c r=\"C8\" s=\"4\"><~f>F7*2</~f><~v>84</~v></~c></~row>\n"
                 "  <~row r=\"9\"><~c r=\"C9\" s=\"4\"><~f t=\"shared\" ref=\"C9:C11\" "
                 "si=\"0\">F7+1</~f><~v>43</~v></~c></~row>\n"
                 "  <~row r=\"10\"><~c r=\"C10\" s=\"4\"><~f t=\"shared\" si=\"0\"/><~v>1</~v></~c></~row>\n"
                 "  <~row r=\"11\"><~c r=\"C11\" s=\"4\"><~f t=\"shared\" si=\"0\"/><~v>1</~v></~c></~row>\n"
                 "  <~row r=\"28\" s=\"6\" customFormat=\"1\"/>\n"
                 "  <~row r=\"30\"><~c r=\"A30\" s=\"2\" t=\"s\"><~v>3</~v></~c><~c r=\"B30\" "
                 "t=\"s\"><~v>3</~v></~c></~row>\n"
                 "</~sheetData><~pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" "
                 "header=\"0.3\" footer=\"0.3\"/>"
                 "</~worksheet>")
                 .arg(mainDecl, rels))},
        {QStringLiteral("xl/calcChain.xml"),
         xml(QStringLiteral("<~calcChain %1><~c r=\"C8\" i=\"2\"/><~c r=\"C9\"/><~c r=\"C10\"/><~c "
                            "r=\"C11\"/></~calcChain>")
                 .arg(mainDecl))},
    };
}

} // namespace

// QtTest runs the private slots in declaration order, with initTestCase first and cleanupTestCase
// last. Each X_data slot feeds the rows of slot X.
class TestWorkbook : public QObject
{
    Q_OBJECT

    // Writes with the built template in a fresh application directory and
    // reads back the template's sheet and the result's.
    struct Outcome
    {
        // The writer's result, whether it succeeded or not.
        WorkbookResult returned;
        // The built template's sheet, read from the build directory.
        Sheet before;
        Sheet after;
        // All parts of the built template, used to check that untouched parts keep their bytes.
        Parts templateParts;
        // Empty when the writer produced no readable archive.
        Parts resultParts;
    };

    // The "before" side is read from the build directory, while the writer uses the template in
    // the test's directory. Callers therefore copy the built template into their TestAppDir first,
    // so both sides start from the same file.
    Outcome exportWith(const TIndicatorSettings& settings, WorkbookVariant variant, const QString& target)
    {
        Outcome o;
        o.templateParts = ReadParts(BuiltAppDir() + QLatin1Char('/') + kTemplate);
        o.before = ReadSheet(o.templateParts, kTemplateSheet);
        // The writer runs between the two reads. The target is read even when writing failed,
        // giving empty parts and an unparsed sheet.
        o.returned = WriteSettingsWorkbook(settings, target, variant);
        o.resultParts = ReadParts(target);
        o.after = ReadSheet(o.resultParts, kTemplateSheet);
        return o;
    }

private slots:
    // The fixed clock makes the "time:" setting line and its time zone predictable for every test.
    // Tests also stop here if there is no built template to copy.
    void initTestCase()
    {
        SetFixedClock(kNow);
        QVERIFY2(QFile::exists(BuiltAppDir() + QLatin1Char('/') + kTemplate),
                 "the built template is missing");
    }

    // Hands SetFixedClock an empty QDateTime after the last test.
    void cleanupTestCase() { SetFixedClock(QDateTime()); }

    // Checks a few labels so the cell map the export fills lines up with the template's layout.
    void builtTemplateLabelsTheCellMap()
    {
        const Sheet sheet =
            ReadSheet(ReadParts(BuiltAppDir() + QLatin1Char('/') + kTemplate), kTemplateSheet);
        QVERIFY(sheet.parsed);
        QCOMPARE(sheet.cells.value(QStringLiteral("B4")).text, QStringLiteral("Recording interval (min)"));
        QCOMPARE(sheet.cells.value(QStringLiteral("B5")).text, QStringLiteral("Delayed start (min)"));
        QCOMPARE(sheet.cells.value(QStringLiteral("E6")).text, QStringLiteral("Alarm time"));
        QCOMPARE(sheet.cells.value(QStringLiteral("B18")).text, QStringLiteral("Alarm 1"));
        // The cells the export fills are there, formatted and empty.
        for (const char* ref : {"C4", "C5", "C7", "E14", "C18", "E25", "B27", "B63"}) {
            const Cell cell = sheet.cells.value(QString::fromLatin1(ref));
            QVERIFY2(!cell.style.isEmpty() && cell.text.isEmpty(), ref);
        }
    }

    // Each row applies an Edit to default settings and lists the cells the export must set. Cells
    // not listed must keep the template's text, including staying blank.
    void fullVariant_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<CellTexts>("expected");

        // C4 and C5 carry the default recording interval and delay, both "1".
        const CellTexts defaultsC = {{QStringLiteral("C4"), QStringLiteral("1")},
                                     {QStringLiteral("C5"), QStringLiteral("1")}};
        // The output-format line for PDF alone without custom header lines, the default.
        const QString pdfOnly = QStringLiteral("output format:PDF.   >>PDF custom:no.");

        // With default settings no alarm cells are written, only the interval, the delay and the
        // setting lines.
        QTest::newRow("defaults") << Edit([](TIndicatorSettings&) {
        }) << Merge(defaultsC, Block(kDefaultHead + QStringList{pdfOnly} + kDefaultTail));

        QTest::newRow("documented example")
            << Edit([](TIndicatorSettings& s) { s = WorkedExampleSettings(); })
            << Merge(Merge(kExampleAlarmCells, CellTexts{{QStringLiteral("C4"), QStringLiteral("10")},
                                                         {QStringLiteral("C5"), QStringLiteral("30")},
                                                         {QStringLiteral("C18"), QStringLiteral("80")},
                                                         {QStringLiteral("D18"), QStringLiteral("Increase")},
                                                         {QStringLiteral("E18"), QStringLiteral("2 h")}}),
                     Block(kDefaultHead +
                           QStringList{
                               QStringLiteral("output format:PDF and CSV.   >>PDF custom:yes."),
                               QStringLiteral(">>logo:Please write your Logo."),
                               QStringLiteral(">>Time format:DD/MM/YY."),
                               QStringLiteral(">>Device ID:180500004A."),
                               QStringLiteral(">>Trip description:New York to Canada."),
                               QStringLiteral("time zone:(UTC+08:00)"),
                               QStringLiteral("time:25/12/09 17:30:00"),
                               QStringLiteral("Recording days:090days"),
                               QStringLiteral("Recording interval:10min"),
                               QStringLiteral("Delayed start:030min"),
                               QStringLiteral("collect:temperature"),
                               QStringLiteral("Alarm 1:above 08.0(C),Accumulative alarm 00030(min)"),
                               QStringLiteral("Alarm 2:below 02.0(C),Accumulative alarm 00060(min)"),
                               QStringLiteral("Alarm 3:above 25.0(C),Instantly 00001(time)"),
                               QStringLiteral("collect:humidity"),
                               QStringLiteral("Alarm 1:above 80.0(H),Accumulative alarm 00120(min)"),
                           }));

        // Alarms 0, 1 and 3 are enabled but alarm 2 is left as default. The expected cells and
        // lines stop after the second rule, so the fourth appears nowhere. A threshold of "-2.5"
        // is padded to "-02.5" in the line, and an instant rule with time "3" reads "3 times".
        QTest::newRow("chain stops at the first rule off")
            << Edit([](TIndicatorSettings& s) {
                   s.TemperatureAlarms[0] = Rule(TAlarmRule::Above, "8", TAlarmRule::Accumulative, "30");
                   s.TemperatureAlarms[1] = Rule(TAlarmRule::Below, "-2.5", TAlarmRule::Instantly, "3");
                   s.TemperatureAlarms[3] = Rule(TAlarmRule::Above, "40", TAlarmRule::Accumulative, "10");
               })
            << Merge(Merge(defaultsC, {{QStringLiteral("C7"), QStringLiteral("8")},
                                       {QStringLiteral("D7"), QStringLiteral("Increase")},
                                       {QStringLiteral("E7"), QStringLiteral("30 min")},
                                       {QStringLiteral("C8"), QStringLiteral("-2.5")},
                                       {QStringLiteral("D8"), QStringLiteral("Decrease")},
                                       {QStringLiteral("E8"), QStringLiteral("3 times")}}),
                     Block(kDefaultHead + QStringList{pdfOnly} + kDefaultTail +
                           QStringList{QStringLiteral("Alarm 1:above 08.0(C),Accumulative alarm 00030(min)"),
                                       QStringLiteral("Alarm 2:below -02.5(C),Instantly 00003(time)")}));

        // Replaces only the delayed-start line of the default tail.
        QStringList delayOff = kDefaultTail;
        delayOff[4] = QStringLiteral("Delayed start:000min");
        // With the delay disabled, the line reads 000min while C5 still shows the typed "30".
        QTest::newRow("delay off keeps the typed delay in C5")
            << Edit([](TIndicatorSettings& s) {
                   s.DelayEnabled = false;
                   s.DelayedStart = QStringLiteral("30");
               })
            << Merge(CellTexts{{QStringLiteral("C4"), QStringLiteral("1")},
                               {QStringLiteral("C5"), QStringLiteral("30")}},
                     Block(kDefaultHead + QStringList{pdfOnly} + delayOff));

        // With temperature off, "unit:C", "collect:temperature" and the temperature alarm drop
        // out, and the remaining lines move up a row. The humidity rule lands in row 18, and an
        // instant time of "0" reads "0 time".
        QTest::newRow("temperature off moves the lines up")
            << Edit([](TIndicatorSettings& s) {
                   s.CollectTemperature = false;
                   s.TemperatureAlarms[0] = Rule(TAlarmRule::Above, "8", TAlarmRule::Accumulative, "30");
                   s.CollectHumidity = true;
                   s.HumidityAlarms[0] = Rule(TAlarmRule::Below, "55", TAlarmRule::Instantly, "0");
               })
            << Merge(Merge(defaultsC, {{QStringLiteral("C18"), QStringLiteral("55")},
                                       {QStringLiteral("D18"), QStringLiteral("Decrease")},
                                       {QStringLiteral("E18"), QStringLiteral("0 time")}}),
                     Block({QStringLiteral("Stop mode:automatic"), QStringLiteral("language:English"),
                            QStringLiteral("probe type:in"), QStringLiteral("Times of use:many"), pdfOnly,
                            QStringLiteral("time zone:(UTC+00:00)"), QStringLiteral("time:25/12/09 09:30:00"),
                            QStringLiteral("Recording days:001days"),
                            QStringLiteral("Recording interval:01min"),
                            QStringLiteral("Delayed start:001min"), QStringLiteral("collect:humidity"),
                            QStringLiteral("Alarm 1:below 55.0(H),Instantly 00000(time)")}));

        // An enabled humidity rule is ignored when humidity is not collected, so neither cells nor
        // lines appear for it.
        QTest::newRow("humidity off writes no humidity table") << Edit([](TIndicatorSettings& s) {
            s.CollectHumidity = false;
            s.HumidityAlarms[0] = Rule(TAlarmRule::Above, "80", TAlarmRule::Accumulative, "120");
        }) << Merge(defaultsC, Block(kDefaultHead + QStringList{pdfOnly} + kDefaultTail));

        // CSV beside PDF shares the output-format cell rather than taking a line of its own.
        QTest::newRow("PDF and CSV without header lines share one cell")
            << Edit([](TIndicatorSettings& s) { s.OutputCsv = true; })
            << Merge(defaultsC,
                     Block(kDefaultHead +
                           QStringList{QStringLiteral("output format:PDF and CSV.   >>PDF custom:no.")} +
                           kDefaultTail));

        // PdfShowLogo is set but ignored, because without PDF the line holds no PDF part.
        QTest::newRow("CSV only")
            << Edit([](TIndicatorSettings& s) {
                   s.OutputPdf = false;
                   s.OutputCsv = true;
                   s.PdfShowLogo = true;
               })
            << Merge(defaultsC,
                     Block(kDefaultHead + QStringList{QStringLiteral("output format:CSV.")} + kDefaultTail));

        // The empty string in the list makes Block skip B33 (five head lines fill B28 to B32),
        // while the tail keeps its rows from B34.
        QTest::newRow("no output format leaves its row empty") << Edit([](TIndicatorSettings& s) {
            s.OutputPdf = false;
            s.OutputCsv = false;
        }) << Merge(defaultsC, Block(kDefaultHead + QStringList{QString()} + kDefaultTail));

        // An empty interval leaves C4 out of expected, so C4 must stay blank. The setting line
        // still appears, with nothing before "min". The delay's blanks stay in C5 but are dropped
        // from the "Delayed start:007min" line.
        QTest::newRow("texts are written as typed, an empty one leaves the cell blank")
            << Edit([](TIndicatorSettings& s) {
                   s.RecordingInterval = QString();
                   s.DelayedStart = QStringLiteral(" 007 ");
               })
            << Merge(CellTexts{{QStringLiteral("C5"), QStringLiteral(" 007 ")}},
                     Block(kDefaultHead + QStringList{pdfOnly, QStringLiteral("time zone:(UTC+00:00)"),
                                                      QStringLiteral("time:25/12/09 09:30:00"),
                                                      QStringLiteral("Recording days:001days"),
                                                      QStringLiteral("Recording interval:min"),
                                                      QStringLiteral("Delayed start:007min"),
                                                      QStringLiteral("collect:temperature")}));
    }

    // Exactly the cells of the map change; every other cell, every style and
    // every other part of the template stays as it was.
    void fullVariant()
    {
        QFETCH(Edit, edit);
        QFETCH(CellTexts, expected);
        // A fresh directory holding a copy of the built template. ScriptedPrompts stands in for
        // the user dialogs, and an empty messages() means nothing was shown.
        TestAppDir app;
        QVERIFY(app.copyFromBuild(kTemplate));
        ScriptedPrompts prompts;
        TIndicatorSettings settings;
        edit(settings);

        const Outcome o =
            exportWith(settings, WorkbookVariant::Full, app.filePath(QStringLiteral("out.xlsx")));
        QVERIFY(o.returned.ok);
        QVERIFY(prompts.messages().isEmpty());
        QVERIFY(o.after.parsed);
        // Every cell text must equal the template's, except the expected cells. An extra cell with
        // text or a missing one fails the comparison.
        QCOMPARE(o.after.texts(), Merge(o.before.texts(), expected));
        // A number's cell gets a format of its own that looks as the
        // template's did; every other cell keeps its format.
        for (auto it = o.before.cells.begin(); it != o.before.cells.end(); ++it) {
            const Cell after = o.after.cells.value(it.key());
            QCOMPARE(after.look, it->look);
            if (after.value.isEmpty())
                QCOMPARE(after.style, it->style);
        }
        // The values and thresholds in column C are numbers here, but for
        // one typed with blanks; the other columns hold texts.
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            // Column C texts without surrounding blanks are the numbers in this data, so " 007 "
            // in C5 stays an inline string. Everything else, including the setting lines in column
            // B, must be an inline string.
            const bool number = it.key().startsWith(u'C') && it->trimmed() == *it;
            QCOMPARE(o.after.cells.value(it.key()).type, number ? QString() : QStringLiteral("inlineStr"));
        }
        // Rows and cells must stay in ascending order after cells are added.
        QVERIFY(InDocumentOrder(o.after.order));
        // The package keeps exactly the template's part names. Every part but the sheet and the
        // styles keeps its bytes.
        QCOMPARE(o.resultParts.keys(), o.templateParts.keys());
        for (auto it = o.templateParts.begin(); it != o.templateParts.end(); ++it)
            if (it.key() != kTemplateSheet && it.key() != QLatin1String("xl/styles.xml"))
                QVERIFY2(o.resultParts.value(it.key()) == *it, qPrintable(it.key()));
        // The template's own cell formats stay, in their places.
        const Styles before = ReadStyles(o.templateParts);
        const Styles after = ReadStyles(o.resultParts);
        QVERIFY(!before.formats.isEmpty());
        // New formats may only be appended. Each existing entry keeps its index, number format and
        // look, so other cells' s attributes still point at what they did.
        QCOMPARE(after.formats.mid(0, before.formats.size()), before.formats);
        QCOMPARE(after.looks.mid(0, before.looks.size()), before.looks);
        QCOMPARE(prompts.problems(), QString());
    }

    // A number typed into a value or threshold is stored as a number (sums
    // work) under a format that shows exactly the typed text; a text no
    // number format could show as typed stays text.
    void numbersShowAsTyped_data()
    {
        // Each row gives the text typed, the number expected in v (empty when the cell must stay
        // text), and the number format that must show it exactly as typed.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // empty: kept as text
        QTest::addColumn<QString>("format");
        QTest::newRow("whole") << "10"
                               << "10"
                               << "0";
        QTest::newRow("zero") << "0"
                              << "0"
                              << "0";
        // "3.0" is stored as 3, and a format with one decimal shows "3.0" again.
        QTest::newRow("a zero decimal is kept") << "3.0"
                                                << "3"
                                                << "0.0";
        QTest::newRow("negative") << "-2.5"
                                  << "-2.5"
                                  << "0.0";
        // Leading zeros survive as zero padding: 7 under "000" shows "007".
        QTest::newRow("leading zeros are kept") << "007"
                                                << "7"
                                                << "000";
        QTest::newRow("both kept") << "08.50"
                                   << "8.5"
                                   << "00.00";
        // "00.0" stores 0, and "00.0" pads it back to the typed text.
        QTest::newRow("zero with decimals") << "00.0"
                                            << "0"
                                            << "00.0";
        QTest::newRow("fifteen digits") << "123456789012.345"
                                        << "123456789012.345"
                                        << "0.000";
        // No zero format brings back a minus sign: Shown turns a stored -0 into "0". These rows
        // therefore expect text with no stored value and an unchanged format.
        QTest::newRow("negative zero") << "-0"
                                       << ""
                                       << "";
        QTest::newRow("negative zero with decimals") << "-00.0"
                                                     << ""
                                                     << "";
        // Sixteen significant digits are more than a double is generally taken to keep exactly, so
        // the typed text stays text.
        QTest::newRow("sixteen digits") << "1234567890123456"
                                        << ""
                                        << "";
        // Each of these forms is either not a plain decimal or would not come back character for
        // character under a zero format, so all stay text.
        QTest::newRow("blanks") << " 30"
                                << ""
                                << "";
        QTest::newRow("plus sign") << "+5"
                                   << ""
                                   << "";
        QTest::newRow("decimal comma") << "2,5"
                                       << ""
                                       << "";
        QTest::newRow("point without decimals") << "5."
                                                << ""
                                                << "";
        QTest::newRow("point without whole part") << ".5"
                                                  << ""
                                                  << "";
        QTest::newRow("two points") << "1.2.3"
                                    << ""
                                    << "";
        QTest::newRow("minus alone") << "-"
                                     << ""
                                     << "";
        QTest::newRow("exponent") << "1e3"
                                  << ""
                                  << "";
    }

    // The same typed text goes to the interval, the delay and two thresholds, which are cells C4,
    // C5, C7 and C8. Valid alarm times keep the export from failing on them.
    void numbersShowAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, format);
        TestAppDir app;
        QVERIFY(app.copyFromBuild(kTemplate));
        ScriptedPrompts prompts;
        TIndicatorSettings settings;
        settings.RecordingInterval = typed;
        settings.DelayedStart = typed;
        settings.TemperatureAlarms[0] = {true, TAlarmRule::Above, typed, TAlarmRule::Accumulative,
                                         QStringLiteral("30")};
        settings.TemperatureAlarms[1] = {true, TAlarmRule::Below, typed, TAlarmRule::Accumulative,
                                         QStringLiteral("60")};

        const Outcome o =
            exportWith(settings, WorkbookVariant::TemperatureOnly, app.filePath(QStringLiteral("o.xlsx")));
        QVERIFY(o.returned.ok);
        QVERIFY(o.after.parsed);
        for (const char* ref : {"C4", "C5", "C7", "C8"}) {
            const Cell before = o.before.cells.value(QString::fromLatin1(ref));
            const Cell cell = o.after.cells.value(QString::fromLatin1(ref));
            QCOMPARE(cell.text, typed);
            QCOMPARE(cell.value, stored);
            QCOMPARE(cell.type, stored.isEmpty() ? QStringLiteral("inlineStr") : QString());
            // A text cell keeps the template's format, while a number gets the format from the
            // row.
            QCOMPARE(cell.format, stored.isEmpty() ? before.format : format);
            QCOMPARE(cell.look, before.look);
        }
        // Cells of one style and number format share one new format.
        QCOMPARE(o.after.cells.value(QStringLiteral("C7")).style,
                 o.after.cells.value(QStringLiteral("C4")).style);
        // One added format when numbers are stored, none otherwise. All four cells therefore reuse
        // a single added xf.
        const qsizetype added =
            ReadStyles(o.resultParts).formats.size() - ReadStyles(o.templateParts).formats.size();
        QCOMPARE(added, stored.isEmpty() ? 0 : 1);
        QCOMPARE(prompts.problems(), QString());
    }

    // Column D follows the direction. Column E follows the condition and the time: accumulative
    // times that divide by 60 become whole hours, and other times stay in minutes as typed.
    // Instant counts say "time" for 0 and 1, "times" for more.
    void alarmColumns_data()
    {
        QTest::addColumn<WorkbookVariant>("variant");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("condition");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("columnD");
        QTest::addColumn<QString>("columnE");

        const auto full = WorkbookVariant::Full;
        const auto temperatureOnly = WorkbookVariant::TemperatureOnly;
        const int acc = TAlarmRule::Accumulative;
        const int inst = TAlarmRule::Instantly;
        const int above = TAlarmRule::Above;
        const int below = TAlarmRule::Below;
        const QString inc = QStringLiteral("Increase");
        const QString dec = QStringLiteral("Decrease");
        QTest::newRow("90 min") << full << above << acc << "90" << inc << "90 min";
        QTest::newRow("120 is 2 h") << full << below << acc << "120" << dec << "2 h";
        // 0 divides by 60, so it reads "0 h" rather than "0 min".
        QTest::newRow("0 is 0 h") << full << above << acc << "0" << inc << "0 h";
        QTest::newRow("leading zero 0120 is 2 h") << full << above << acc << "0120" << inc << "2 h";
        // 1,010 does not divide by 60 and is shown with its grouping, while 1,020 is 17 * 60 and
        // becomes "17 h". Grouped times succeed in the full variant. unreadableAlarmTimeFails
        // shows the temperature-only variant rejecting "1,000".
        QTest::newRow("grouped 1,010 keeps its grouping")
            << full << above << acc << "1,010" << inc << "1,010 min";
        QTest::newRow("grouped 1,020 is 17 h") << full << above << acc << "1,020" << inc << "17 h";
        QTest::newRow("instantly 1 time") << full << below << inst << "1" << dec << "1 time";
        QTest::newRow("instantly 0 time") << full << above << inst << "0" << inc << "0 time";
        QTest::newRow("instantly 2 times") << full << above << inst << "2" << inc << "2 times";
        QTest::newRow("instantly grouped 1,000 times")
            << full << above << inst << "1,000" << inc << "1,000 times";
        QTest::newRow("temperature only 90 min")
            << temperatureOnly << below << acc << "90" << dec << "90 min";
        QTest::newRow("temperature only 1020 is 17 h")
            << temperatureOnly << above << acc << "1020" << inc << "17 h";
        QTest::newRow("temperature only 5 times")
            << temperatureOnly << above << inst << "5" << inc << "5 times";
    }

    // Only the first rule is set, with threshold "12.5". C8 must stay blank, which shows that a
    // default second rule writes nothing.
    void alarmColumns()
    {
        QFETCH(WorkbookVariant, variant);
        QFETCH(int, direction);
        QFETCH(int, condition);
        QFETCH(QString, time);
        QFETCH(QString, columnD);
        QFETCH(QString, columnE);
        TestAppDir app;
        QVERIFY(app.copyFromBuild(kTemplate));
        ScriptedPrompts prompts;
        TIndicatorSettings settings;
        settings.TemperatureAlarms[0] = {true, direction, QStringLiteral("12.5"), condition, time};

        const Outcome o = exportWith(settings, variant, app.filePath(QStringLiteral("out.xlsx")));
        QVERIFY(o.returned.ok);
        QCOMPARE(o.after.cells.value(QStringLiteral("C7")).text, QStringLiteral("12.5"));
        QCOMPARE(o.after.cells.value(QStringLiteral("D7")).text, columnD);
        QCOMPARE(o.after.cells.value(QStringLiteral("E7")).text, columnE);
        QCOMPARE(o.after.cells.value(QStringLiteral("C8")).text, QString());
        QCOMPARE(prompts.problems(), QString());
    }

    // Writes the worked example with the temperature-only variant over an existing file.
    // Temperature collection is switched off, yet the alarm table is still expected.
    void temperatureOnlyVariant()
    {
        TestAppDir app;
        QVERIFY(app.copyFromBuild(kTemplate));
        const QString target = app.filePath(QStringLiteral("out.xlsx"));
        QVERIFY(app.writeFile(QStringLiteral("out.xlsx"), "an earlier file"));
        ScriptedPrompts prompts;
        TIndicatorSettings settings = WorkedExampleSettings();
        settings.CollectTemperature = false; // the table is written all the same

        const Outcome o = exportWith(settings, WorkbookVariant::TemperatureOnly, target);
        QVERIFY(o.returned.ok);
        QVERIFY(prompts.messages().isEmpty()); // replaced without a question
        // No setting lines and no humidity row appear in expected. Because texts are compared
        // whole, this variant must write only C4, C5 and the three alarm rows.
        const CellTexts expected = Merge(kExampleAlarmCells, {{QStringLiteral("C4"), QStringLiteral("10")},
                                                              {QStringLiteral("C5"), QStringLiteral("30")}});
        QCOMPARE(o.after.texts(), Merge(o.before.texts(), expected));
        QCOMPARE(prompts.problems(), QString());
    }

    // Each row gives the variant, a settings edit with an alarm time the writer refuses, and the
    // exact reason reported.
    void unreadableAlarmTimeFails_data()
    {
        QTest::addColumn<WorkbookVariant>("variant");
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("why"); // the failure's detail

        QTest::newRow("temperature only, grouped 1,000")
            << WorkbookVariant::TemperatureOnly << Edit([](TIndicatorSettings& s) {
                   s.TemperatureAlarms[0] = Rule(TAlarmRule::Above, "8", TAlarmRule::Accumulative, "1,000");
               })
            << QStringLiteral("The time \"1,000\" of temperature alarm 1 is not a whole number.");
        QTest::newRow("full, empty humidity time")
            << WorkbookVariant::Full << Edit([](TIndicatorSettings& s) {
                   s.CollectHumidity = true;
                   s.HumidityAlarms[0] = Rule(TAlarmRule::Above, "80", TAlarmRule::Accumulative, "");
               })
            << QStringLiteral("Humidity alarm 1 has no time.");
        QTest::newRow("full, a fraction") << WorkbookVariant::Full << Edit([](TIndicatorSettings& s) {
            s.TemperatureAlarms[0] = Rule(TAlarmRule::Above, "8", TAlarmRule::Instantly, "1.5");
        }) << QStringLiteral("The time \"1.5\" of temperature alarm 1 is not a whole number.");
    }

    // No file is written and an earlier one stays as it was.
    void unreadableAlarmTimeFails()
    {
        QFETCH(WorkbookVariant, variant);
        QFETCH(Edit, edit);
        QFETCH(QString, why);
        TestAppDir app;
        QVERIFY(app.copyFromBuild(kTemplate));
        QVERIFY(app.writeFile(QStringLiteral("out.xlsx"), "an earlier file"));
        ScriptedPrompts prompts;
        TIndicatorSettings settings;
        edit(settings);

        const WorkbookResult result =
            WriteSettingsWorkbook(settings, app.filePath(QStringLiteral("out.xlsx")), variant);
        QVERIFY(!result.ok);
        // A refused time is not a template problem, so the result carries kSaveFailed and not the
        // template message.
        QVERIFY(!result.templateUnusable);
        QCOMPARE(result.message, kSaveFailed);
        QCOMPARE(result.reason, why);
        QVERIFY(prompts.messages().isEmpty());
        QCOMPARE(ReadAll(app.filePath(QStringLiteral("out.xlsx"))), QByteArray("an earlier file"));
        // The directory still holds only the copied template and the earlier file.
        QCOMPARE(DirEntries(app.path()).size(), 2);
        QCOMPARE(prompts.problems(), QString());
    }

    // The window asks before it replaces a file; the writer replaces it whole.
    void replacesAnExistingFile()
    {
        TestAppDir app;
        QVERIFY(app.copyFromBuild(kTemplate));
        const QString target = app.filePath(QStringLiteral("out.xlsx"));
        QVERIFY(app.writeFile(QStringLiteral("out.xlsx"), "an earlier file"));
        ScriptedPrompts prompts;

        QVERIFY(WriteSettingsWorkbook(TIndicatorSettings(), target, WorkbookVariant::Full).ok);
        QVERIFY(prompts.messages().isEmpty());
        // B27's title shows that the file now holds the filled template and not the earlier bytes.
        QCOMPARE(ReadSheet(ReadParts(target), kTemplateSheet).cells.value(QStringLiteral("B27")).text,
                 QStringLiteral("setting.txt"));
        // Still the template and out.xlsx, so nothing else is left beside them.
        QCOMPARE(DirEntries(app.path()).size(), 2);
        QCOMPARE(prompts.problems(), QString());
    }

    // A template that cannot be filled: the message for a missing spreadsheet
    // program, the reason in its detail, and no file written.
    void unusableTemplate_data()
    {
        // A non-empty value is written as the template file. An empty one leaves no template in
        // the directory.
        QTest::addColumn<QByteArray>("templateBytes"); // empty: no template at all
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << QByteArray() << "No such file or directory";
        QTest::newRow("not a package") << QByteArray("Thermal indicator settings\r\n") << "not a zip archive";

        using PartList = QList<std::pair<QString, QByteArray>>;
        // Builds the foreign template, applies the change, zips it into a temporary directory and
        // returns the bytes. The bytes are read before the directory is removed at the end of the
        // lambda.
        const auto package = [](const std::function<void(PartList&)>& change) {
            PartList parts = ForeignTemplate(QString(), QStringLiteral("r"), false);
            change(parts);
            QTemporaryDir dir;
            WriteParts(dir.filePath(QStringLiteral("t.xlsx")), parts);
            return ReadAll(dir.filePath(QStringLiteral("t.xlsx")));
        };
        // A change that drops the named part from the list.
        const auto without = [](const char* name) {
            return [name](PartList& parts) {
                parts.removeIf([name](const auto& part) { return part.first == QLatin1String(name); });
            };
        };
        // A change that swaps the named part's bytes for data, wherever that name appears.
        const auto replaced = [](const char* name, const QByteArray& data) {
            return [name, data](PartList& parts) {
                for (auto& part : parts)
                    if (part.first == QLatin1String(name))
                        part.second = data;
            };
        };
        constexpr qsizetype MiB = 1024 * 1024;
        QTest::newRow("package without a workbook")
            << package(without("xl/workbook.xml")) << "holds no workbook";
        QTest::newRow("active sheet missing")
            << package(without("xl/worksheets/sheet2.xml")) << "active sheet is missing";
        // A single 33 MiB entry exceeds the 32 MiB per-part limit in the expected reason.
        QTest::newRow("one part too large") << package([](PartList& parts) {
            parts.append({QStringLiteral("xl/media/image1.png"), QByteArray(33 * MiB, '\0')});
        }) << "xl/media/image1.png is larger than 32 MiB";
        // Three 30 MiB entries each stay under the part limit, but together make 90 MiB, over the
        // 64 MiB total.
        QTest::newRow("parts together too large") << package([](PartList& parts) {
            for (int i = 1; i <= 3; ++i)
                parts.append({QStringLiteral("xl/media/image%1.png").arg(i), QByteArray(30 * MiB, '\0')});
        }) << "together are larger than 64 MiB";
        QTest::newRow("no content types")
            << package(without("[Content_Types].xml")) << "has no content types";
        // Content types cut off in the middle of an attribute, so they cannot be parsed.
        QTest::newRow("content types broken")
            << package(replaced("[Content_Types].xml",
                                "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/"
                                "package/2006/content-types\"><Default Extension="))
            << "content types cannot be read";
        // Well-formed content types that name the workbook but not the sheet the workbook makes
        // active.
        QTest::newRow("content types without the active sheet")
            << package(
                   replaced("[Content_Types].xml",
                            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                            "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
                            "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>"))
            << "do not name the active sheet";
    }

    // The template is written as raw bytes, since copyFromBuild is not used. The worked example is
    // exported with the full variant and must fail before any output appears.
    void unusableTemplate()
    {
        QFETCH(QByteArray, templateBytes);
        QFETCH(QString, reason);
        TestAppDir app;
        if (!templateBytes.isEmpty())
            QVERIFY(app.writeFile(kTemplate, templateBytes));
        ScriptedPrompts prompts;

        const WorkbookResult result = WriteSettingsWorkbook(
            WorkedExampleSettings(), app.filePath(QStringLiteral("out.xlsx")), WorkbookVariant::Full);
        QVERIFY(!result.ok);
        QVERIFY(result.templateUnusable);
        QCOMPARE(result.message, kNoExcel);
        // The reason names the template and why it cannot be used.
        QVERIFY2(result.reason.startsWith(
                     QStringLiteral("The workbook template \"%1\" beside the program cannot be used: ")
                         .arg(app.filePath(kTemplate))) &&
                     result.reason.contains(reason),
                 qPrintable(result.reason));
        QVERIFY(prompts.messages().isEmpty());
        // No target file is created when the template cannot be used.
        QVERIFY(!QFile::exists(app.filePath(QStringLiteral("out.xlsx"))));
        QCOMPARE(prompts.problems(), QString());
    }

    void unwritableTarget_data()
    {
        // Each row gives a target path, whether a directory of that name is created first, and the
        // expected detail with %1 for the directory.
        QTest::addColumn<QString>("target"); // relative to the application directory
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("why"); // the detail, %1 the application directory
        // The folder "gone" is never created, so the target's parent does not exist.
        QTest::newRow("missing directory")
            << QStringLiteral("gone/out.xlsx") << false
            << QStringLiteral(
                   "The folder \"%1/gone\" does not exist or cannot be reached. If it is on a removable "
                   "drive, check that the drive is still connected.");
        // A directory is created under the target's name, so a file cannot take its place.
        QTest::newRow("a directory in the way")
            << QStringLiteral("out.xlsx") << true
            << QStringLiteral("\"%1/out.xlsx\" is a folder; a file cannot be written in its place.");
    }

    // "Save failed!", whatever was there stays, and no temporary file is left.
    void unwritableTarget()
    {
        QFETCH(QString, target);
        QFETCH(bool, exists);
        QFETCH(QString, why);
        TestAppDir app;
        QVERIFY(app.copyFromBuild(kTemplate));
        if (exists)
            QVERIFY(QDir(app.path()).mkdir(target));
        // A snapshot of the directory before writing. An unchanged listing afterwards shows no
        // temporary or partial file was left.
        const QStringList filesBefore = DirEntries(app.path());
        ScriptedPrompts prompts;

        const WorkbookResult result =
            WriteSettingsWorkbook(TIndicatorSettings(), app.filePath(target), WorkbookVariant::Full);
        QVERIFY(!result.ok);
        QCOMPARE(result.message, kSaveFailed);
        QCOMPARE(result.reason, why.arg(app.path()));
        QVERIFY(prompts.messages().isEmpty());
        QCOMPARE(DirEntries(app.path()), filesBefore);
        // The directory in the way is still a directory, and a missing target is still missing.
        QCOMPARE(QFileInfo(app.filePath(target)).isDir(), exists);
        QCOMPARE(prompts.problems(), QString());
    }

    void foreignTemplate_data()
    {
        // Each row gives the element prefix (empty for the default namespace), the relationships
        // prefix used for r:id, and whether the package is typed as a template.
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("relPrefix");
        QTest::addColumn<bool>("templateType");
        QTest::newRow("default namespace") << QString() << QStringLiteral("r") << false;
        QTest::newRow("prefixed elements, template package")
            << QStringLiteral("x") << QStringLiteral("rel") << true;
    }

    // Fills the foreign template and checks how it is treated: only the mapped cells change,
    // existing styles, formulas and parts are kept or updated consistently, and prefixed element
    // names keep their prefix.
    void foreignTemplate()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, relPrefix);
        QFETCH(bool, templateType);
        TestAppDir app;
        const auto parts = ForeignTemplate(prefix, relPrefix, templateType);
        // The foreign package is itself written as the template file.
        QVERIFY(WriteParts(app.filePath(kTemplate), parts));
        const Parts before = ReadParts(app.filePath(kTemplate));
        // The workbook's activeTab selects the second sheet, and the writer is expected to fill
        // that sheet.
        const QString sheetPart = QStringLiteral("xl/worksheets/sheet2.xml");
        const Sheet beforeSheet = ReadSheet(before, sheetPart);
        QVERIFY(beforeSheet.parsed);
        ScriptedPrompts prompts;
        TIndicatorSettings settings;
        settings.TemperatureAlarms[0] = Rule(TAlarmRule::Above, "8", TAlarmRule::Accumulative, "30");
        // The threshold "2.0" stays "2.0" in C8, overriding the "2" in kExampleAlarmCells through
        // the Merge order. The setting line still pads it to "02.0".
        settings.TemperatureAlarms[1] = Rule(TAlarmRule::Below, "2.0", TAlarmRule::Accumulative, "60");
        settings.TemperatureAlarms[2] = Rule(TAlarmRule::Above, "25", TAlarmRule::Instantly, "1");
        const QString target = app.filePath(QStringLiteral("out.xlsx"));

        QVERIFY(WriteSettingsWorkbook(settings, target, WorkbookVariant::Full).ok);
        QVERIFY(prompts.messages().isEmpty());
        const Parts after = ReadParts(target);
        const Sheet sheet = ReadSheet(after, sheetPart);
        QVERIFY(sheet.parsed);

        // The cells of the map, and nothing else, on the active (second) sheet.
        const CellTexts expected =
            Merge(Merge(kExampleAlarmCells, CellTexts{{QStringLiteral("C4"), QStringLiteral("1")},
                                                      {QStringLiteral("C5"), QStringLiteral("1")},
                                                      {QStringLiteral("C8"), QStringLiteral("2.0")}}),
                  Block(kDefaultHead + QStringList{QStringLiteral("output format:PDF.   >>PDF custom:no.")} +
                        kDefaultTail +
                        QStringList{QStringLiteral("Alarm 1:above 08.0(C),Accumulative alarm 00030(min)"),
                                    QStringLiteral("Alarm 2:below 02.0(C),Accumulative alarm 00060(min)"),
                                    QStringLiteral("Alarm 3:above 25.0(C),Instantly 00001(time)")}));
        // Fifteen setting lines fill B28 to B42, so B30's "keep me" is replaced by "probe type:in"
        // while A30 keeps it. The template's cached C10 and C11 values are expected to stay.
        QCOMPARE(sheet.texts(), Merge(beforeSheet.texts(), expected));
        QVERIFY(InDocumentOrder(sheet.order));
        // The used range grows from A4:F30 to row 42, where the last setting line lands.
        QCOMPARE(sheet.dimension, QStringLiteral("A4:F42"));
        if (!prefix.isEmpty()) {
            QCOMPARE(ElementsWithoutPrefix(after.value(sheetPart), prefix), QStringList());
            QCOMPARE(ElementsWithoutPrefix(after.value(QStringLiteral("xl/workbook.xml")), prefix),
                     QStringList());
        }

        // Styles: kept on existing cells; a new cell takes its row's format,
        // else its column's.
        // Numbers take a copy of the cell's format that shows them as typed.
        for (const auto& [ref, style, format] : {std::tuple{"C4", "5", "0"}, std::tuple{"C8", "4", "0.0"}}) {
            const Cell cell = sheet.cells.value(QString::fromLatin1(ref));
            QCOMPARE(cell.type, QString());
            QCOMPARE(cell.format, QString::fromLatin1(format));
            QCOMPARE(cell.look, beforeSheet.cells.value(QString::fromLatin1(ref)).look);
            QVERIFY(cell.style != QLatin1String(style));
        }
        // B28 did not exist, and its row has a custom format, so it takes style 6. B29 has no row,
        // so it takes column B's style 7. D7's row and column carry no format, so its style stays
        // empty.
        QCOMPARE(sheet.cells.value(QStringLiteral("B28")).style, QStringLiteral("6"));
        QCOMPARE(sheet.cells.value(QStringLiteral("B29")).style, QStringLiteral("7"));
        QCOMPARE(sheet.cells.value(QStringLiteral("D7")).style, QString());
        // F7 is not in the map, so it keeps its stored 42 as a number.
        QCOMPARE(sheet.cells.value(QStringLiteral("F7")).text, QStringLiteral("42"));
        QCOMPARE(sheet.cells.value(QStringLiteral("F7")).type, QString());
        QCOMPARE(sheet.cells.value(QStringLiteral("A30")).text, QStringLiteral("keep me"));

        // Formulas in written cells are gone; the shared formula they led now
        // starts at the next cell, moved as the spreadsheet would move it.
        QCOMPARE(sheet.cells.value(QStringLiteral("C8")).formula, QString());
        QCOMPARE(sheet.cells.value(QStringLiteral("C9")).formula, QString());
        QCOMPARE(sheet.cells.value(QStringLiteral("C10")).formula, QStringLiteral("F8+1"));
        QCOMPARE(sheet.cells.value(QStringLiteral("C10")).formulaRef, QStringLiteral("C10:C11"));
        QCOMPARE(sheet.cells.value(QStringLiteral("C11")).formula, QString());

        // The calculation chain goes with its relationship and content type;
        // the workbook asks to be recalculated; the template type becomes a
        // workbook's.
        QVERIFY(!after.contains(QStringLiteral("xl/calcChain.xml")));
        QVERIFY(!after.value(QStringLiteral("xl/_rels/workbook.xml.rels")).contains("calcChain"));
        QVERIFY(after.value(QStringLiteral("xl/_rels/workbook.xml.rels")).contains("sharedStrings.xml"));
        QVERIFY(!after.value(QStringLiteral("[Content_Types].xml")).contains("calcChain"));
        // The template content type is replaced by the ordinary workbook type.
        QVERIFY(!after.value(QStringLiteral("[Content_Types].xml")).contains("template.main"));
        QVERIFY(after.value(QStringLiteral("[Content_Types].xml")).contains("sheet.main+xml"));
        const QByteArray workbook = after.value(QStringLiteral("xl/workbook.xml"));
        // The workbook asks for a full recalculation on load. calcPr must follow definedNames, the
        // order in which the workbook element's children appear.
        QVERIFY(workbook.contains("fullCalcOnLoad=\"1\""));
        QVERIFY(workbook.indexOf("definedNames>") < workbook.indexOf("calcPr"));

        // The shared strings stay byte-identical. Written texts are inline strings, so they cannot
        // have been added there.
        for (const char* untouched : {"_rels/.rels", "xl/sharedStrings.xml", "xl/worksheets/sheet1.xml"})
            QVERIFY2(after.value(QString::fromLatin1(untouched)) ==
                         before.value(QString::fromLatin1(untouched)),
                     untouched);
        // Styles gain new xf entries but must keep the package's prefix on every element.
        if (!prefix.isEmpty())
            QCOMPARE(ElementsWithoutPrefix(after.value(QStringLiteral("xl/styles.xml")), prefix),
                     QStringList());
        QCOMPARE(prompts.problems(), QString());
    }

    // Characters a cell cannot hold as they are survive as escapes; blanks at
    // the ends are kept.
    void cellTextEscapes()
    {
        TestAppDir app;
        QVERIFY(app.copyFromBuild(kTemplate));
        ScriptedPrompts prompts;
        TIndicatorSettings settings;
        settings.RecordingInterval = QStringLiteral("a\x01"
                                                    "b\rc_x0041_d");
        settings.DelayedStart = QStringLiteral("  30 ");
        const Outcome o =
            exportWith(settings, WorkbookVariant::TemperatureOnly, app.filePath(QStringLiteral("o.xlsx")));
        QVERIFY(o.returned.ok);
        QVERIFY(o.after.parsed);
        QCOMPARE(o.after.cells.value(QStringLiteral("C4")).text, settings.RecordingInterval);
        QCOMPARE(o.after.cells.value(QStringLiteral("C5")).text, settings.DelayedStart);
    }

    void shiftFormula_data()
    {
        // Each row gives a formula, the rows and columns to move it by, and the expected text.
        QTest::addColumn<QString>("formula");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QString>("expected");
        QTest::newRow("relative") << "A1*2" << 1 << 0 << "A2*2";
        // $ fixes the part it precedes: B$2 moves its column to C$2, and $C3 moves its row by 2 to
        // $C5.
        QTest::newRow("absolute parts stay") << "$A$1+B$2+$C3" << 2 << 1 << "$A$1+C$2+$C5";
        QTest::newRow("range") << "SUM(A1:B3)" << 1 << 1 << "SUM(B2:C4)";
        // Function names that end in digits, such as LOG10 and ATAN2, must not be read as cell
        // references.
        QTest::newRow("function names with digits")
            << "LOG10(A1)+ATAN2(B1,C1)" << 1 << 0 << "LOG10(A2)+ATAN2(B2,C2)";
        // Quoted text, including doubled quotes, is left alone, while the A1 outside the quotes
        // becomes A2.
        QTest::newRow("texts stay") << "\"A1\"&A1&\"say \"\"B2\"\"\"" << 1 << 0
                                    << "\"A1\"&A2&\"say \"\"B2\"\"\"";
        QTest::newRow("sheet names stay") << "'Sheet 1'!A1+Data2!B2" << 1 << 0 << "'Sheet 1'!A2+Data2!B3";
        // A whole-column range moves by the column offset. In the row range, the fixed $1 stays
        // while 2 becomes 3.
        QTest::newRow("whole columns and rows") << "SUM(A:A)+SUM($1:2)" << 1 << 1 << "SUM(B:B)+SUM($1:3)";
        // 1.5E+3 is a number, not a reference to column E.
        QTest::newRow("numbers") << "A1+1.5E+3+2" << 1 << 0 << "A2+1.5E+3+2";
        // The _xlfn. prefix and structured table references, including a column named [A1], stay
        // as written.
        QTest::newRow("prefixed and structured") << "_xlfn.XLOOKUP(A1,T[[#This Row],[A1]],C1)" << 1 << 0
                                                 << "_xlfn.XLOOKUP(A2,T[[#This Row],[A1]],C2)";
        // Moving A1 up a row leaves the sheet, so the reference becomes #REF!, while B2 becomes
        // B1.
        QTest::newRow("off the sheet") << "A1+B2" << -1 << 0 << "#REF!+B1";
    }

    void shiftFormula()
    {
        QFETCH(QString, formula);
        QFETCH(int, rows);
        QFETCH(int, columns);
        QFETCH(QString, expected);
        // ShiftFormulaReferences is called directly on the row's text, without any workbook.
        QCOMPARE(ShiftFormulaReferences(formula, rows, columns), expected);
    }
};

// Creates a core application, without GUI, and runs every slot of TestWorkbook. The moc include is
// needed because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestWorkbook)
#include "test_workbook.moc"
