/*
 * Opens a spreadsheet package held as zip parts and follows the package and workbook relationships
 * to the active worksheet, whose XML it then edits in place with pugixml. Writes add rows and
 * cells in address order and store text as inline strings. Numbers are stored as values with a
 * cell style that shows them as typed, and every written address is recorded. At save, the code
 * rebuilds shared formulas whose first cell was overwritten, dissolves array formulas that were
 * hit and widens the dimension. It also drops the calculation chain when formulas were removed,
 * asks for recalculation and turns a template content type into a workbook one before zipping the
 * parts again. Writes take effect only after load or loadFile succeeded.
 */
#include "OoxmlWorkbook.h"

#include "workbook/CellAddress.h"
#include "workbook/CellNumber.h"
#include "workbook/ZipParts.h"

#include <QCoreApplication>
#include <QFile>

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace paramconfig {

namespace {

// Gives this file's messages a tr() that translates them in the OoxmlWorkbook context.
struct Words
{
    Q_DECLARE_TR_FUNCTIONS(OoxmlWorkbook)
};

} // namespace

namespace {

// Both the transitional and the strict spelling of the relationships namespace are accepted when
// looking for a sheet's r:id.
const char* const kRelationshipNamespaces[] = {
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
    "http://purl.oclc.org/ooxml/officeDocument/relationships",
};
// The content type of a template's main part; fixTemplateContentType swaps it for kSheetMainType.
const char* const kTemplateMainType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml";
const char* const kSheetMainType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";

// Number format ids we add stay well inside what readers take.
constexpr int kMaxNumberFormatId = 0xFFFF;

// Keep what we re-serialise as it was stored: blanks in cell texts, line ends
// and attribute values, comments and processing instructions.
constexpr unsigned kParseFlags =
    (pugi::parse_full | pugi::parse_ws_pcdata) & ~pugi::parse_eol & ~pugi::parse_wconv_attribute;

// Elements are matched by local name: the spreadsheet namespaces come with
// any prefix (or none), and in a transitional and a strict flavour.
std::string_view LocalName(const char* qualified)
{
    // Takes everything after the first colon, so "x:row" and "row" both give "row".
    const char* colon = std::strchr(qualified, ':');
    return colon ? std::string_view(colon + 1) : std::string_view(qualified);
}

// Returns the element's prefix with its colon ("x:"), or nothing, so new children are written in
// the same namespace spelling as their parent.
std::string PrefixOf(pugi::xml_node element)
{
    const std::string_view name = element.name();
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(name.substr(0, colon + 1));
}

bool Is(pugi::xml_node node, std::string_view local)
{
    return node.type() == pugi::node_element && LocalName(node.name()) == local;
}

// Returns a null node when nothing matches; chains such as Child(Child(root, "sheets"), "sheet")
// rely on a null parent having no children.
pugi::xml_node Child(pugi::xml_node parent, std::string_view local)
{
    for (pugi::xml_node child : parent.children())
        if (Is(child, local))
            return child;
    return {};
}

// Returns the following sibling with this local name; together with Child it walks only the
// matching elements and skips text and other elements.
pugi::xml_node Next(pugi::xml_node node, std::string_view local)
{
    for (node = node.next_sibling(); node; node = node.next_sibling())
        if (Is(node, local))
            return node;
    return {};
}

// Finds the namespace URI bound to a prefix by looking for its xmlns declaration on the node and
// then on each ancestor. The result is empty when no declaration is in scope.
std::string_view NamespaceOf(pugi::xml_node node, std::string_view prefix)
{
    const std::string declaration = prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
    for (; node; node = node.parent())
        if (pugi::xml_attribute a = node.attribute(declaration.c_str()))
            return a.value();
    return {};
}

// The r:id of a <sheet>, whatever prefix the relationships namespace has.
std::string RelationshipIdOf(pugi::xml_node sheet)
{
    // An attribute named prefix:id counts only when its prefix is bound to one of the
    // relationships namespaces, so an id from any other namespace is skipped.
    for (pugi::xml_attribute a : sheet.attributes()) {
        const std::string_view name = a.name();
        const auto colon = name.find(':');
        if (colon == std::string_view::npos || name.substr(colon + 1) != "id")
            continue;
        const std::string_view ns = NamespaceOf(sheet, name.substr(0, colon));
        for (const char* known : kRelationshipNamespaces)
            if (ns == known)
                return a.value();
    }
    return {};
}

// Spreadsheet parts write booleans as 1 or true; anything else, a missing attribute included, is
// false.
bool IsTrue(pugi::xml_attribute a)
{
    const std::string_view v = a.value();
    return v == "1" || v == "true";
}

bool EndsWith(std::string_view text, std::string_view suffix)
{
    // The size check comes first so substr never starts before the text.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// --- package paths ---------------------------------------------------------

std::string DirectoryOf(const std::string& part)
{
    // Keeps the trailing slash, so "xl/workbook.xml" gives "xl/", and a part at the package root
    // gives an empty string.
    const auto slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// For example, "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels".
std::string RelationshipsPartOf(const std::string& part)
{
    const std::string dir = DirectoryOf(part);
    return dir + "_rels/" + part.substr(dir.size()) + ".rels";
}

// A relationship target, relative to the source part's directory unless it
// starts at the package root, with "." and ".." resolved.
std::string ResolveTarget(const std::string& baseDirectory, const std::string& target)
{
    // A leading slash means the package root, and zip names carry no leading slash, so it is cut
    // off.
    const std::string joined =
        !target.empty() && target[0] == '/' ? target.substr(1) : baseDirectory + target;
    std::vector<std::string> segments;
    size_t start = 0;
    // The loop runs while start <= size so the text after the last slash is taken as a segment
    // too. For example, "xl/" + "../docProps/app.xml" gives the segments xl, .., docProps and
    // app.xml, which resolve to "docProps/app.xml".
    while (start <= joined.size()) {
        size_t end = joined.find('/', start);
        if (end == std::string::npos)
            end = joined.size();
        const std::string segment = joined.substr(start, end - start);
        // A ".." above the root is dropped instead of failing.
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    // Segments are joined with single slashes, so empty segments and trailing slashes disappear.
    std::string path;
    for (const std::string& s : segments)
        path += (path.empty() ? "" : "/") + s;
    return path;
}

// Holds one <Relationship> entry; the node is kept so the entry can later be removed from its
// document.
struct Relationship
{
    pugi::xml_node node;
    std::string id, type, target;
};

// Lists the entries in document order; a missing attribute gives an empty string.
std::vector<Relationship> RelationshipsIn(pugi::xml_document& doc)
{
    std::vector<Relationship> result;
    for (pugi::xml_node rel = Child(doc.document_element(), "Relationship"); rel;
         rel = Next(rel, "Relationship"))
        result.push_back({rel, rel.attribute("Id").value(), rel.attribute("Type").value(),
                          rel.attribute("Target").value()});
    return result;
}

// --- XML ---------------------------------------------------------------------

struct ByteWriter final : pugi::xml_writer
{
    // Collects everything pugixml writes, so a part's new bytes are built in memory.
    QByteArray bytes;
    void write(const void* data, size_t size) override
    {
        bytes.append(static_cast<const char*>(data), qsizetype(size));
    }
};

// Saved raw, without indentation, so whitespace comes out as it was parsed; the declaration's
// encoding is set to match the UTF-8 output.
QByteArray Serialize(pugi::xml_document& doc)
{
    // We always write UTF-8, whatever the part was stored in.
    for (pugi::xml_node node : doc.children())
        if (node.type() == pugi::node_declaration)
            if (pugi::xml_attribute encoding = node.attribute("encoding"))
                encoding.set_value("UTF-8");
    ByteWriter writer;
    doc.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return writer.bytes;
}

bool Parse(pugi::xml_document& doc, const QByteArray& bytes)
{
    // Also fails for a well-formed document without a root element, so callers can use
    // document_element() right away.
    return doc.load_buffer(bytes.constData(), size_t(bytes.size()), kParseFlags, pugi::encoding_auto) &&
           doc.document_element();
}

// True when the text at i reads _xHHHH_ with four ASCII hex digits, such as "_x1234_"; seven
// characters must be left from i.
bool LooksLikeEscape(const QString& text, qsizetype i)
{
    if (i + 7 > text.size() || text[i] != u'_' || text[i + 1] != u'x' || text[i + 6] != u'_')
        return false;
    for (qsizetype k = i + 2; k < i + 6; ++k)
        if (!isxdigit(text[k].unicode() < 128 ? text[k].unicode() : 0))
            return false;
    return true;
}

// Cell text as stored: characters XML cannot carry (and the carriage return,
// which a reader would fold into a line feed) as _xHHHH_, and a literal
// "_xHHHH_" protected by escaping its underscore, as spreadsheet programs do.
std::string CellTextXml(const QString& text)
{
    QString out;
    // Reserving the input size avoids regrowth in the usual case, where nothing is escaped.
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // Control characters other than tab and line feed, and U+FFFE and U+FFFF, become _x plus
        // four upper-case hex digits; code 1, for example, becomes "_x0001_".
        const bool unsafe = (u < 0x20 && u != u'\t' && u != u'\n') || u == 0xFFFE || u == 0xFFFF;
        // Only the underscore of a look-alike escape is replaced; the rest is copied on the
        // following passes, so "_x0041_" is stored as "_x005F_x0041_".
        if (unsafe)
            out += QStringLiteral("_x") + QString::number(u, 16).toUpper().rightJustified(4, u'0') + u'_';
        else if (LooksLikeEscape(text, i))
            out += QStringLiteral("_x005F_");
        else
            out += text[i];
    }
    return out.toStdString();
}

bool NeedsPreserve(const std::string& text)
{
    // A value that starts or ends with a space, tab or line feed gets xml:space="preserve" so
    // those blanks are kept when read.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    return !text.empty() && (blank(text.front()) || blank(text.back()));
}

// True when the part holds an <f> element under any prefix: formulas whose
// cached results may now be out of date.
bool MentionsFormula(const QByteArray& xml)
{
    // Scans the raw bytes instead of parsing. After each '<' it skips an optional prefix of
    // letters, digits, '_' or '-' ending in ':' and then needs 'f' followed by a blank, '/' or
    // '>'. So "<x:f>" and "<f/>" match, while "<font" and "<xf " do not.
    const qsizetype n = xml.size();
    for (qsizetype i = xml.indexOf('<'); i >= 0 && i + 2 < n; i = xml.indexOf('<', i + 1)) {
        qsizetype j = i + 1;
        qsizetype k = j;
        while (k < n && (std::isalnum(static_cast<unsigned char>(xml[k])) || xml[k] == '_' || xml[k] == '-'))
            ++k;
        if (k < n && xml[k] == ':')
            j = k + 1;
        if (j + 1 < n && xml[j] == 'f' && std::strchr(" \t\r\n/>", xml[j + 1]))
            return true;
    }
    return false;
}

} // namespace

// --- the package -------------------------------------------------------------

struct OoxmlWorkbook::Private
{
    // Describes a shared formula's first cell that clearValue overwrote: group is its si, formula
    // its text, and row and column are where that text applied.
    struct SharedFormula
    {
        std::string group;
        std::string formula;
        int row, column;
    };

    // Holds all zip entries of the package; parts are rewritten in place, and removed ones are
    // only flagged.
    std::vector<ZipPart> entries;
    QString error;
    // These are the zip names as stored, set by findActiveSheet after lookup, so later finds match
    // on the exact-name path.
    std::string workbookPart;
    std::string workbookRelsPart;
    std::string sheetPart;

    // The active sheet stays parsed between writes and is serialised only in save when
    // sheetChanged is set.
    pugi::xml_document sheet;
    pugi::xml_node sheetRoot;
    pugi::xml_node sheetData;
    bool sheetChanged = false;
    // Every address passed to cellToWrite, including empty writes; repairFormulas checks array
    // formula ranges against it.
    std::set<std::pair<int, int>> written;
    // Covers only cells that got a value; updateDimension widens the sheet's dimension by it.
    CellArea writtenArea;
    std::vector<SharedFormula> orphanedShared;
    // Set when a formula was removed; save then drops the calculation chain and asks for
    // recalculation.
    bool formulaReplaced = false;

    std::string stylesPart; // empty: the workbook has none
    pugi::xml_document styles;
    // readStyles parses the styles part only once, and a failed read stays failed for this
    // workbook.
    bool stylesRead = false;
    bool stylesChanged = false;
    // Styles made for numbers: (the cell's style, number format) to the new one.
    std::map<std::pair<std::string, std::string>, std::string> numberStyles;

    // Records the message and returns false, so callers can write return fail(...).
    bool fail(const QString& message)
    {
        error = message;
        return false;
    }

    // The exact name is tried first and the decoded, case-insensitive comparison only after it.
    // For example, "xl/Sheet%20One.xml" finds a stored "xl/sheet one.xml". Removed entries are
    // never found, so a dropped calculation chain stays gone.
    ZipPart* find(const std::string& name)
    {
        for (ZipPart& e : entries)
            if (!e.directory && !e.removed && e.name == name)
                return &e;
        // Part names compare case-insensitively, and may be stored percent-encoded.
        const QString wanted =
            QString::fromUtf8(QByteArray::fromPercentEncoding(QByteArray::fromStdString(name)));
        for (ZipPart& e : entries)
            if (!e.directory && !e.removed &&
                QString::fromStdString(e.name).compare(wanted, Qt::CaseInsensitive) == 0)
                return &e;
        return nullptr;
    }

    bool findActiveSheet();
    void makeAddressesExplicit();
    // Whether a row or cell that is not there is added.
    enum class Missing { Left, Added };
    pugi::xml_node findRow(int row, Missing missing);
    pugi::xml_node findCell(pugi::xml_node rowNode, int row, int column, Missing missing);
    std::string defaultStyle(pugi::xml_node rowNode, int column) const;
    pugi::xml_node cellToWrite(int row, int column, Missing missing);
    void clearValue(pugi::xml_node cell, int row, int column);
    void replaceValue(pugi::xml_node cell, int row, int column, const QString& text);
    bool readStyles();
    std::string numberFormatId(const std::string& format);
    std::string numberStyle(const std::string& style, const std::string& format);
    void repairFormulas();
    void updateDimension();
    bool dropCalcChain();
    bool requestRecalculation();
    bool fixTemplateContentType();
    bool checkContentTypes();
};

// Follows _rels/.rels to the officeDocument part, the workbook's activeTab to a <sheet>, and that
// sheet's r:id through the workbook relationships to its worksheet part. It also finds the styles
// part and parses the sheet. A missing or unreadable step sets the error and returns false.
bool OoxmlWorkbook::Private::findActiveSheet()
{
    ZipPart* packageRels = find("_rels/.rels");
    pugi::xml_document rootRels;
    if (!packageRels || !Parse(rootRels, packageRels->data))
        return fail(Words::tr("The package has no relationships"));
    for (const Relationship& rel : RelationshipsIn(rootRels))
        if (EndsWith(rel.type, "/officeDocument")) {
            // Targets in the package relationships are relative to the root, hence the empty base
            // directory.
            workbookPart = ResolveTarget(std::string(), rel.target);
            break;
        }
    ZipPart* workbookEntry = workbookPart.empty() ? nullptr : find(workbookPart);
    if (!workbookEntry)
        return fail(Words::tr("The package holds no workbook"));
    // The name is kept as stored so later lookups match exactly.
    workbookPart = workbookEntry->name;

    pugi::xml_document workbook;
    if (!Parse(workbook, workbookEntry->data) || !Is(workbook.document_element(), "workbook"))
        return fail(Words::tr("The workbook part cannot be read"));
    const pugi::xml_node root = workbook.document_element();
    const pugi::xml_node view = Child(Child(root, "bookViews"), "workbookView");
    std::vector<pugi::xml_node> sheets;
    for (pugi::xml_node s = Child(Child(root, "sheets"), "sheet"); s; s = Next(s, "sheet"))
        sheets.push_back(s);
    if (sheets.empty())
        return fail(Words::tr("The workbook has no sheets"));
    // A missing or out-of-range activeTab falls back to the first sheet; activeTab 5 with three
    // sheets, for example, picks sheet 0.
    int active = view.attribute("activeTab").as_int(0);
    if (active < 0 || active >= int(sheets.size()))
        active = 0;
    const std::string relationshipId = RelationshipIdOf(sheets[size_t(active)]);

    workbookRelsPart = RelationshipsPartOf(workbookPart);
    ZipPart* relsEntry = find(workbookRelsPart);
    pugi::xml_document rels;
    if (!relsEntry || !Parse(rels, relsEntry->data))
        return fail(Words::tr("The workbook has no relationships"));
    workbookRelsPart = relsEntry->name;
    // An r:id with no matching relationship leaves sheetPart empty, which is reported below as a
    // missing sheet.
    for (const Relationship& rel : RelationshipsIn(rels)) {
        if (rel.id != relationshipId)
            continue;
        if (!EndsWith(rel.type, "/worksheet"))
            return fail(Words::tr("The active sheet is not a worksheet"));
        sheetPart = ResolveTarget(DirectoryOf(workbookPart), rel.target);
        break;
    }
    // Only the first styles relationship counts. A target that is not in the package leaves
    // stylesPart empty, and numbers are then written as text.
    for (const Relationship& rel : RelationshipsIn(rels))
        if (EndsWith(rel.type, "/styles")) {
            const ZipPart* stylesEntry = find(ResolveTarget(DirectoryOf(workbookPart), rel.target));
            stylesPart = stylesEntry ? stylesEntry->name : std::string();
            break;
        }
    ZipPart* sheetEntry = sheetPart.empty() ? nullptr : find(sheetPart);
    if (!sheetEntry)
        return fail(Words::tr("The active sheet is missing"));
    sheetPart = sheetEntry->name;

    if (!Parse(sheet, sheetEntry->data) || !Is(sheet.document_element(), "worksheet"))
        return fail(Words::tr("The active sheet cannot be read"));
    sheetRoot = sheet.document_element();
    sheetData = Child(sheetRoot, "sheetData");
    if (!sheetData)
        return fail(Words::tr("The active sheet has no cell data"));
    // Must run before any findRow or findCell, which compare the r attributes.
    makeAddressesExplicit();
    return true;
}

// Rows and cells may leave out their address and follow on from the one
// before. We insert rows and cells, so each gets its address written down
// first; stored files normally carry them all and stay as they are.
void OoxmlWorkbook::Private::makeAddressesExplicit()
{
    // For example, rows with r 3, none and none get 3, 4 and 5, and a cell without r that follows
    // C5 in row 5 becomes D5.
    int lastRow = 0;
    for (pugi::xml_node row = Child(sheetData, "row"); row; row = Next(row, "row")) {
        int number = row.attribute("r").as_int(0);
        // A missing, zero, negative or too large row number is replaced by the number after the
        // previous row.
        if (number < 1 || number > kSheetMaxRows) {
            number = lastRow + 1;
            (row.attribute("r") ? row.attribute("r") : row.prepend_attribute("r")).set_value(number);
            sheetChanged = true;
        }
        lastRow = number;
        int lastColumn = 0;
        for (pugi::xml_node cell = Child(row, "c"); cell; cell = Next(cell, "c")) {
            int r, c;
            if (!ParseCellRef(cell.attribute("r").value(), &r, &c)) {
                c = lastColumn + 1;
                const std::string ref = CellRef(number, c);
                (cell.attribute("r") ? cell.attribute("r") : cell.prepend_attribute("r"))
                    .set_value(ref.c_str());
                sheetChanged = true;
            }
            lastColumn = c;
        }
    }
}

// Rows are kept in ascending r order. The walk stops at the first higher row, and a missing row is
// inserted before it or appended at the end. With Left, nothing is added and a null node comes
// back. Asking for row 4 among rows 2 and 7 inserts <row r="4"> before row 7.
pugi::xml_node OoxmlWorkbook::Private::findRow(int row, Missing missing)
{
    pugi::xml_node before;
    for (pugi::xml_node node = Child(sheetData, "row"); node; node = Next(node, "row")) {
        const int number = node.attribute("r").as_int();
        if (number == row)
            return node;
        if (number > row) {
            before = node;
            break;
        }
    }
    if (missing == Missing::Left)
        return {};
    // Uses the same prefix as sheetData so the new row is in the sheet's namespace.
    const std::string name = PrefixOf(sheetData) + "row";
    pugi::xml_node added =
        before ? sheetData.insert_child_before(name.c_str(), before) : sheetData.append_child(name.c_str());
    added.append_attribute("r").set_value(row);
    return added;
}

// Does the same ordered search by column within the row. A new cell gets its address and, through
// defaultStyle, the style the empty cell showed; a style of "0" is left out.
pugi::xml_node OoxmlWorkbook::Private::findCell(pugi::xml_node rowNode, int row, int column, Missing missing)
{
    pugi::xml_node before;
    for (pugi::xml_node node = Child(rowNode, "c"); node; node = Next(node, "c")) {
        int r, c;
        ParseCellRef(node.attribute("r").value(), &r, &c);
        if (c == column)
            return node;
        if (c > column) {
            before = node;
            break;
        }
    }
    if (missing == Missing::Left)
        return {};
    const std::string name = PrefixOf(rowNode) + "c";
    pugi::xml_node added =
        before ? rowNode.insert_child_before(name.c_str(), before) : rowNode.append_child(name.c_str());
    // The address is always written, as makeAddressesExplicit left every other cell with one.
    added.append_attribute("r").set_value(CellRef(row, column).c_str());
    const std::string style = defaultStyle(rowNode, column);
    if (!style.empty() && style != "0")
        added.append_attribute("s").set_value(style.c_str());

    // The row's span hint must cover the new cell; a stale one is dropped.
    if (pugi::xml_attribute spans = rowNode.attribute("spans")) {
        bool covered = false;
        std::string_view list = spans.value();
        // spans holds blank-separated from:to column ranges. "1:5 8:9", for example, covers column
        // 8, while for column 6 the attribute is removed.
        while (!list.empty() && !covered) {
            const auto blank = list.find(' ');
            const std::string_view item = list.substr(0, blank);
            const auto colon = item.find(':');
            if (colon != std::string_view::npos) {
                const int from = std::atoi(std::string(item.substr(0, colon)).c_str());
                const int to = std::atoi(std::string(item.substr(colon + 1)).c_str());
                covered = column >= from && column <= to;
            }
            list = blank == std::string_view::npos ? std::string_view() : list.substr(blank + 1);
        }
        if (!covered)
            rowNode.remove_attribute(spans);
    }
    return added;
}

// A new cell looks as the empty cell looked before: the row's format when the
// row carries one, otherwise its column's.
std::string OoxmlWorkbook::Private::defaultStyle(pugi::xml_node rowNode, int column) const
{
    // A row style counts only when customFormat is set. Otherwise the first <col> range holding
    // the column gives its style, which may be empty.
    if (IsTrue(rowNode.attribute("customFormat")) && rowNode.attribute("s"))
        return rowNode.attribute("s").value();
    for (pugi::xml_node cols = Child(sheetRoot, "cols"); cols; cols = Next(cols, "cols"))
        for (pugi::xml_node col = Child(cols, "col"); col; col = Next(col, "col"))
            if (column >= col.attribute("min").as_int() && column <= col.attribute("max").as_int())
                return col.attribute("style").value();
    return {};
}

// Removes the f, v and is children and the attributes tied to the old value, but keeps others such
// as extLst. The next sibling is taken before each removal so the walk goes on past it.
void OoxmlWorkbook::Private::clearValue(pugi::xml_node cell, int row, int column)
{
    for (pugi::xml_node child = cell.first_child(); child;) {
        const pugi::xml_node next = child.next_sibling();
        if (Is(child, "f")) {
            formulaReplaced = true;
            // The first cell of a shared formula carries its text for the
            // others; they need a new first cell once this one is text.
            if (std::string_view(child.attribute("t").value()) == "shared" && child.attribute("ref"))
                orphanedShared.push_back({child.attribute("si").value(), child.text().get(), row, column});
        }
        if (Is(child, "f") || Is(child, "v") || Is(child, "is"))
            cell.remove_child(child);
        child = next;
    }
    // The old type must not apply to whatever value is written next.
    cell.remove_attribute("t");
    cell.remove_attribute("vm"); // value and cell metadata belong to the old value
    cell.remove_attribute("cm");
}

// An empty text leaves the cell in place without a value. Other text goes in as an inline string,
// so the shared strings part is never touched.
void OoxmlWorkbook::Private::replaceValue(pugi::xml_node cell, int row, int column, const QString& text)
{
    clearValue(cell, row, column);
    if (text.isEmpty())
        return;

    cell.append_attribute("t").set_value("inlineStr");
    const std::string prefix = PrefixOf(cell);
    // is goes before extLst so the extension stays last in the cell.
    const pugi::xml_node extension = Child(cell, "extLst");
    pugi::xml_node inlineString = extension ? cell.insert_child_before((prefix + "is").c_str(), extension)
                                            : cell.append_child((prefix + "is").c_str());
    // The t child uses the cell's prefix too, keeping the whole value in one namespace spelling.
    pugi::xml_node t = inlineString.append_child((prefix + "t").c_str());
    const std::string value = CellTextXml(text);
    if (NeedsPreserve(value))
        t.append_attribute("xml:space").set_value("preserve");
    t.append_child(pugi::node_pcdata).set_value(value.c_str());
}

bool OoxmlWorkbook::Private::readStyles()
{
    if (!stylesRead) {
        stylesRead = true;
        const ZipPart* entry = stylesPart.empty() ? nullptr : find(stylesPart);
        if (!entry || !Parse(styles, entry->data) || !Is(styles.document_element(), "styleSheet"))
            styles.reset();
    }
    // True only when a styleSheet root was parsed; a reset document has none.
    return bool(styles.document_element());
}

// The id of a number format with this code: the built-in "0", one the
// workbook has, or one added after the highest id in use; empty when no id
// is left.
std::string OoxmlWorkbook::Private::numberFormatId(const std::string& format)
{
    // Built-in format 1 is "0", so no custom entry is needed for whole numbers without leading
    // zeros.
    if (format == "0")
        return "1";
    pugi::xml_node root = styles.document_element();
    pugi::xml_node formats = Child(root, "numFmts");
    int highest = 163; // custom formats start at 164
    // An existing format with exactly this code is reused. Otherwise the new id follows the
    // highest in use: ids 164 and 170 give 171, and none gives 164.
    for (pugi::xml_node f = Child(formats, "numFmt"); f; f = Next(f, "numFmt")) {
        if (format == f.attribute("formatCode").value())
            return f.attribute("numFmtId").value();
        highest = std::max(highest, f.attribute("numFmtId").as_int());
    }
    if (highest >= kMaxNumberFormatId)
        return {};
    const std::string prefix = PrefixOf(root);
    if (!formats) {
        // numFmts comes first in the style sheet.
        pugi::xml_node first;
        for (pugi::xml_node child : root.children())
            if (child.type() == pugi::node_element) {
                first = child;
                break;
            }
        const std::string name = prefix + "numFmts";
        formats = first ? root.insert_child_before(name.c_str(), first) : root.append_child(name.c_str());
    }
    stylesChanged = true;
    // Appended last, so existing ids and their order do not change.
    pugi::xml_node added = formats.append_child((prefix + "numFmt").c_str());
    const std::string id = std::to_string(highest + 1);
    added.append_attribute("numFmtId").set_value(id.c_str());
    added.append_attribute("formatCode").set_value(format.c_str());
    // count is recounted from the elements, not incremented, so a stale count ends up right as
    // well.
    int count = 0;
    for (pugi::xml_node f = Child(formats, "numFmt"); f; f = Next(f, "numFmt"))
        ++count;
    (formats.attribute("count") ? formats.attribute("count") : formats.append_attribute("count"))
        .set_value(count);
    return id;
}

// The index of a cell format that looks as the given one (font, fill,
// border, alignment, protection) and shows numbers with the given format;
// empty when the workbook's styles cannot be read or do not hold that style.
std::string OoxmlWorkbook::Private::numberStyle(const std::string& style, const std::string& format)
{
    // Results are cached per (style, format), so many cells with the same look share one new xf
    // instead of adding one each.
    const auto key = std::make_pair(style, format);
    if (const auto known = numberStyles.find(key); known != numberStyles.end())
        return known->second;
    if (!readStyles())
        return {};
    pugi::xml_node cellFormats = Child(styles.document_element(), "cellXfs");
    std::vector<pugi::xml_node> xfs;
    for (pugi::xml_node xf = Child(cellFormats, "xf"); xf; xf = Next(xf, "xf"))
        xfs.push_back(xf);
    // A missing s means cell format 0.
    size_t index = 0;
    if (!style.empty()) {
        const std::string_view digits = style;
        // At most nine digits, so stoul cannot overflow; a non-numeric style gives no result, and
        // the caller writes text.
        if (digits.size() > 9 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return {};
        index = size_t(std::stoul(style));
    }
    if (index >= xfs.size())
        return {};

    const std::string formatId = numberFormatId(format);
    if (formatId.empty())
        return {};
    std::string result;
    // When the cell's format already uses this number format, it is reused as it is. Otherwise a
    // copy is appended after the last xf, so its index is the old count: with 12 xfs the copy is
    // 12 and count becomes 13.
    if (formatId == xfs[index].attribute("numFmtId").value()) {
        result = style.empty() ? std::string("0") : style;
    } else {
        pugi::xml_node copy = cellFormats.insert_copy_after(xfs[index], xfs.back());
        (copy.attribute("numFmtId") ? copy.attribute("numFmtId") : copy.append_attribute("numFmtId"))
            .set_value(formatId.c_str());
        (copy.attribute("applyNumberFormat") ? copy.attribute("applyNumberFormat")
                                             : copy.append_attribute("applyNumberFormat"))
            .set_value("1");
        // The copy must show a number, so the text marker goes.
        copy.remove_attribute("quotePrefix"); // marks a number typed as text
        (cellFormats.attribute("count") ? cellFormats.attribute("count")
                                        : cellFormats.append_attribute("count"))
            .set_value(xfs.size() + 1);
        result = std::to_string(xfs.size());
        stylesChanged = true;
    }
    // Identical requests get the same index, even after the copy changed the list.
    numberStyles.emplace(key, result);
    return result;
}

// For each orphaned shared group, the remaining members are found by si. The first in document
// order gets the formula shifted to its position, and ref becomes the box around all members. For
// example, with "A2*2" from B2 gone and the next member at B3, B3 gets "A3*2".
void OoxmlWorkbook::Private::repairFormulas()
{
    struct Member
    {
        pugi::xml_node formula;
        int row, column;
    };
    for (const SharedFormula& orphan : orphanedShared) {
        std::vector<Member> group;
        for (pugi::xml_node row = Child(sheetData, "row"); row; row = Next(row, "row"))
            for (pugi::xml_node cell = Child(row, "c"); cell; cell = Next(cell, "c")) {
                pugi::xml_node f = Child(cell, "f");
                if (f && std::string_view(f.attribute("t").value()) == "shared" &&
                    orphan.group == f.attribute("si").value()) {
                    int r, c;
                    if (ParseCellRef(cell.attribute("r").value(), &r, &c))
                        group.push_back({f, r, c});
                }
            }
        // A group with no members left needs nothing.
        if (group.empty())
            continue;
        CellArea area;
        for (const Member& m : group)
            area.include(m.row, m.column);
        Member first = group.front();
        const QString shifted = ShiftFormulaReferences(QString::fromStdString(orphan.formula),
                                                       first.row - orphan.row, first.column - orphan.column);
        // The shift is the distance from the old first cell to the new one, so relative references
        // point where they did for this member.
        first.formula.text().set(shifted.toStdString().c_str());
        (first.formula.attribute("ref") ? first.formula.attribute("ref")
                                        : first.formula.append_attribute("ref"))
            .set_value(area.ref().c_str());
    }
    // Cleared so a second save does not repair the same groups again.
    orphanedShared.clear();

    // An array formula cannot have a member overwritten; where one was, the
    // formula is dissolved and its cells keep their last values.
    for (pugi::xml_node row = Child(sheetData, "row"); row; row = Next(row, "row"))
        for (pugi::xml_node cell = Child(row, "c"); cell; cell = Next(cell, "c")) {
            pugi::xml_node f = Child(cell, "f");
            if (!f || std::string_view(f.attribute("t").value()) != "array")
                continue;
            // An unreadable ref gives an invalid area, which no write hits.
            const CellArea area = ParseCellArea(f.attribute("ref").value());
            const bool hit = std::any_of(written.begin(), written.end(), [&](const auto& rc) {
                return area.valid() && area.contains(rc.first, rc.second);
            });
            if (hit) {
                // Only the f element goes; the stored v values stay, so the cells keep showing
                // their last results.
                cell.remove_child(f);
                formulaReplaced = true;
            }
        }
}

// Grows the stored ref to include the written box and never shrinks it; "A1:E40" with a write to
// G45 becomes "A1:G45". Without a dimension element or a written value nothing changes, and an
// unreadable ref is replaced by the written area.
void OoxmlWorkbook::Private::updateDimension()
{
    pugi::xml_node dimension = Child(sheetRoot, "dimension");
    if (!dimension || !writtenArea.valid())
        return;
    CellArea area = ParseCellArea(dimension.attribute("ref").value());
    if (!area.valid())
        area = writtenArea;
    area.include(writtenArea.top, writtenArea.left);
    // Including both corners of the written box is enough to cover all of it.
    area.include(writtenArea.bottom, writtenArea.right);
    (dimension.attribute("ref") ? dimension.attribute("ref") : dimension.append_attribute("ref"))
        .set_value(area.ref().c_str());
}

// The calculation chain lists formula cells; one that names a cell holding
// text makes the spreadsheet program repair the file, so it goes. It is
// rebuilt when the workbook is next saved.
bool OoxmlWorkbook::Private::dropCalcChain()
{
    ZipPart* relsEntry = find(workbookRelsPart);
    pugi::xml_document rels;
    if (!relsEntry || !Parse(rels, relsEntry->data))
        return fail(Words::tr("The workbook relationships cannot be read"));
    std::vector<std::string> dropped;
    // Every calcChain relationship is removed and its target noted. When there is none, neither
    // part is rewritten.
    for (const Relationship& rel : RelationshipsIn(rels))
        if (EndsWith(rel.type, "/calcChain")) {
            dropped.push_back(ResolveTarget(DirectoryOf(workbookPart), rel.target));
            rels.document_element().remove_child(rel.node);
        }
    if (dropped.empty())
        return true;
    relsEntry->data = Serialize(rels);

    ZipPart* typesEntry = find("[Content_Types].xml");
    pugi::xml_document types;
    if (!typesEntry || !Parse(types, typesEntry->data))
        return fail(Words::tr("The content types cannot be read"));
    for (const std::string& part : dropped) {
        if (ZipPart* e = find(part))
            e->removed = true;
        // Override names start with a slash, while zip names do not.
        const QString partName = QLatin1Char('/') + QString::fromStdString(part);
        for (pugi::xml_node o = Child(types.document_element(), "Override"); o;) {
            const pugi::xml_node next = Next(o, "Override");
            if (QString::fromUtf8(o.attribute("PartName").value()).compare(partName, Qt::CaseInsensitive) ==
                0)
                types.document_element().remove_child(o);
            o = next;
        }
    }
    typesEntry->data = Serialize(types);
    return true;
}

// Formulas elsewhere may read the cells we wrote; their stored results are
// from the template, so the workbook asks to be recalculated when opened.
bool OoxmlWorkbook::Private::requestRecalculation()
{
    // Recalculation is needed when a formula was replaced or any worksheet part holds an f
    // element. The loop stops at the first hit, and the active sheet's bytes are already the
    // edited ones, as save serialises it first.
    bool formulas = formulaReplaced;
    ZipPart* relsEntry = find(workbookRelsPart);
    pugi::xml_document rels;
    if (relsEntry && Parse(rels, relsEntry->data))
        for (const Relationship& rel : RelationshipsIn(rels)) {
            if (formulas)
                break;
            const ZipPart* part = EndsWith(rel.type, "/worksheet")
                                      ? find(ResolveTarget(DirectoryOf(workbookPart), rel.target))
                                      : nullptr;
            formulas = part && MentionsFormula(part->data);
        }
    if (!formulas)
        return true;

    ZipPart* workbookEntry = find(workbookPart);
    pugi::xml_document workbook;
    if (!workbookEntry || !Parse(workbook, workbookEntry->data))
        return fail(Words::tr("The workbook part cannot be read"));
    pugi::xml_node root = workbook.document_element();
    pugi::xml_node calc = Child(root, "calcPr");
    // Of these elements, the last one present is the anchor and calcPr goes right after it; when
    // none is present, calcPr becomes the first child.
    if (!calc) {
        // calcPr has its place in the workbook's sequence of elements.
        static const char* const earlier[] = {"fileVersion",        "fileSharing",        "workbookPr",
                                              "workbookProtection", "bookViews",          "sheets",
                                              "functionGroups",     "externalReferences", "definedNames"};
        pugi::xml_node anchor;
        for (pugi::xml_node child : root.children())
            for (const char* name : earlier)
                if (Is(child, name))
                    anchor = child;
        const std::string name = PrefixOf(root) + "calcPr";
        calc = anchor ? root.insert_child_after(name.c_str(), anchor) : root.prepend_child(name.c_str());
    }
    (calc.attribute("fullCalcOnLoad") ? calc.attribute("fullCalcOnLoad")
                                      : calc.append_attribute("fullCalcOnLoad"))
        .set_value("1");
    // Only reached when formulas exist, so other workbooks are not rewritten.
    workbookEntry->data = Serialize(workbook);
    return true;
}

// A template package (.xltx) saved under a workbook's name would be refused
// by the spreadsheet program; what we write is a workbook.
bool OoxmlWorkbook::Private::fixTemplateContentType()
{
    // A byte search comes first, so a plain workbook's content types are neither parsed nor
    // rewritten.
    ZipPart* typesEntry = find("[Content_Types].xml");
    if (!typesEntry || !typesEntry->data.contains(kTemplateMainType))
        return true;
    pugi::xml_document types;
    if (!Parse(types, typesEntry->data))
        return fail(Words::tr("The content types cannot be read"));
    // Only Overrides with exactly the template type are changed.
    for (pugi::xml_node o = Child(types.document_element(), "Override"); o; o = Next(o, "Override"))
        if (std::string_view(o.attribute("ContentType").value()) == kTemplateMainType)
            o.attribute("ContentType").set_value(kSheetMainType);
    typesEntry->data = Serialize(types);
    return true;
}

// A spreadsheet program opens a package only when its content types name
// the workbook and its sheets; a template without them would give a file
// that cannot be opened.
bool OoxmlWorkbook::Private::checkContentTypes()
{
    ZipPart* typesEntry = find("[Content_Types].xml");
    if (!typesEntry)
        return fail(Words::tr("The package has no content types"));
    pugi::xml_document types;
    if (!Parse(types, typesEntry->data) || !Is(types.document_element(), "Types"))
        return fail(Words::tr("The content types cannot be read"));
    // Looks up a part's type the way the package defines it. An Override whose decoded PartName
    // matches case-insensitively wins; otherwise the Default for the part's extension applies, so
    // "xl/workbook.xml" without an Override falls to the "xml" Default.
    const auto typeOf = [&types](const std::string& part) {
        const QString partName = QLatin1Char('/') + QString::fromStdString(part);
        const pugi::xml_node root = types.document_element();
        for (pugi::xml_node o = Child(root, "Override"); o; o = Next(o, "Override"))
            if (QString::fromUtf8(QByteArray::fromPercentEncoding(o.attribute("PartName").value()))
                    .compare(partName, Qt::CaseInsensitive) == 0)
                return std::string(o.attribute("ContentType").value());
        const auto dot = part.rfind('.');
        const QString extension =
            QString::fromStdString(dot == std::string::npos ? std::string() : part.substr(dot + 1));
        for (pugi::xml_node e = Child(root, "Default"); e; e = Next(e, "Default"))
            if (QString::fromUtf8(e.attribute("Extension").value()).compare(extension, Qt::CaseInsensitive) ==
                0)
                return std::string(e.attribute("ContentType").value());
        return std::string();
    };
    // The workbook and template main types both end in .main+xml, so a template passes here and is
    // turned into a workbook at save.
    if (!EndsWith(typeOf(workbookPart), ".main+xml"))
        return fail(Words::tr("The content types do not name the workbook"));
    if (!EndsWith(typeOf(sheetPart), "worksheet+xml"))
        return fail(Words::tr("The content types do not name the active sheet"));
    return true;
}

// --- public interface --------------------------------------------------------

OoxmlWorkbook::OoxmlWorkbook() : d(std::make_unique<Private>()) {}

// Defined here, where Private is complete, as the unique_ptr's deleter needs.
OoxmlWorkbook::~OoxmlWorkbook() = default;

// Starts from a fresh Private, so nothing of an earlier workbook survives.
bool OoxmlWorkbook::load(const QByteArray& package)
{
    d = std::make_unique<Private>();
    if (ReadZipParts(package, &d->entries, &d->error) && d->findActiveSheet() && d->checkContentTypes())
        return true;
    // On failure the state is reset again, keeping only the message: sheetData is null, so writes
    // are refused and save reports no workbook.
    const QString reason = d->error;
    d = std::make_unique<Private>();
    d->error = reason;
    return false;
}

bool OoxmlWorkbook::loadFile(const QString& path)
{
    QFile file(path);
    // Failing here also drops any workbook loaded before, just as load does.
    const auto fail = [this](const QString& reason) {
        d = std::make_unique<Private>();
        d->error = reason;
        return false;
    };
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    // The archive is never much larger than what it holds. Asked for no more
    // than the file holds (and one byte to see it end), as a buffer of the
    // limit's size would be laid out for every small template.
    const QByteArray package = file.read(std::min<qint64>(file.size(), kMaxZipTotalSize) + 1);
    if (file.error() != QFileDevice::NoError)
        return fail(file.errorString());
    if (package.size() > kMaxZipTotalSize)
        return fail(Words::tr("The file is larger than %1 MiB").arg(kMaxZipTotalSize / (1024 * 1024)));
    return load(package);
}

pugi::xml_node OoxmlWorkbook::Private::cellToWrite(int row, int column, Missing missing)
{
    pugi::xml_node rowNode = findRow(row, missing);
    // A missing row gives no cell, which happens only with Left.
    pugi::xml_node cell = rowNode ? findCell(rowNode, row, column, missing) : pugi::xml_node();
    written.insert({row, column});
    return cell;
}

bool OoxmlWorkbook::setCellText(int row, int column, const QString& text)
{
    // Writes before a successful load, or outside rows 1 to 1048576 and columns 1 to 16384, are
    // refused.
    if (!d->sheetData || row < 1 || row > kSheetMaxRows || column < 1 || column > kSheetMaxColumns)
        return false;
    // An empty text adds nothing: a cell that is not there is empty already.
    pugi::xml_node cell =
        d->cellToWrite(row, column, text.isEmpty() ? Private::Missing::Left : Private::Missing::Added);
    if (!cell)
        return true; // blank stays blank
    // An existing cell given an empty text keeps its style but loses its value and formula.
    d->replaceValue(cell, row, column, text);
    if (!text.isEmpty())
        d->writtenArea.include(row, column);
    d->sheetChanged = true;
    return true;
}

bool OoxmlWorkbook::setCellNumber(int row, int column, const QString& text)
{
    // Falls back to setCellText when the text is not a plain decimal, when the address would be
    // refused, and when no matching style can be had, so the text is always written in some form.
    const std::optional<CellNumber> number = ReadCellNumber(text);
    if (!number || !d->sheetData || row < 1 || row > kSheetMaxRows || column < 1 || column > kSheetMaxColumns)
        return setCellText(row, column, text);
    pugi::xml_node cell = d->cellToWrite(row, column, Private::Missing::Added);
    // The style keeps the cell's look (its s, or 0) and swaps only the number format; "007" in a
    // cell with style 3, for example, gets a copy of xf 3 with format "000".
    const std::string style =
        cell ? d->numberStyle(cell.attribute("s").value(), number->format) : std::string();
    if (style.empty())
        return setCellText(row, column, text);

    d->clearValue(cell, row, column);
    // Style 0 is the default and is shown by leaving s out.
    if (style == "0")
        cell.remove_attribute("s");
    else
        (cell.attribute("s") ? cell.attribute("s") : cell.append_attribute("s")).set_value(style.c_str());
    const std::string prefix = PrefixOf(cell);
    const pugi::xml_node extension = Child(cell, "extLst");
    pugi::xml_node v = extension ? cell.insert_child_before((prefix + "v").c_str(), extension)
                                 : cell.append_child((prefix + "v").c_str());
    // clearValue removed t, so the cell is a number, and v holds the normalised value, such as "7"
    // for "007".
    v.append_child(pugi::node_pcdata).set_value(number->value.c_str());
    d->writtenArea.include(row, column);
    d->sheetChanged = true;
    return true;
}

// Order matters here. Formulas are repaired and the dimension set before the sheet is serialised,
// and sheet and styles are serialised before requestRecalculation scans worksheet bytes. A failing
// step leaves its message in error and returns an empty array.
QByteArray OoxmlWorkbook::save()
{
    if (!d->sheetData) {
        d->error = Words::tr("No workbook loaded");
        return {};
    }
    if (d->sheetChanged) {
        d->repairFormulas();
        d->updateDimension();
        if (ZipPart* entry = d->find(d->sheetPart))
            entry->data = Serialize(d->sheet);
    }
    // The styles part is written only when a number format or cell format was added.
    if (d->stylesChanged)
        if (ZipPart* entry = d->find(d->stylesPart))
            entry->data = Serialize(d->styles);
    // The calculation chain goes only when a formula was removed, as only then can it name a cell
    // that now holds a value.
    if ((d->formulaReplaced && !d->dropCalcChain()) || !d->requestRecalculation() ||
        !d->fixTemplateContentType())
        return {};
    return WriteZipParts(d->entries, &d->error);
}

QString OoxmlWorkbook::errorString() const
{
    return d->error;
}

} // namespace paramconfig
