// Damaged copies of the built workbook template: each either fills or fails
// with its message, never crashes. Fixed seeds: a failure here is
// reproducible as it stands.

#include "FuzzProperties.h"
#include "ScriptedPrompts.h"
#include "SeededRandom.h"
#include "TestAppDir.h"
#include "TestFiles.h"
#include "WorkedExample.h"
#include "settings/Workbook.h"
#include "workbook/ZipParts.h"

#include <QFile>
#include <QtTest>

using namespace paramconfig;

namespace {

// Fragments spliced into parts by MutatePart: out-of-range rows and cells, formulas, sheet,
// relationship and content-type entries, entity and CDATA markup, and raw bytes.
const QList<QByteArray> kTokens = {
    "<row r=\"0\">",
    "<row r=\"1048577\"/>",
    "<row>",
    "</row>",
    "<c r=\"XFD1048576\" t=\"s\"><v>99</v></c>",
    "<c r=\"C4\"><f t=\"shared\" si=\"0\" ref=\"A1:Z99\"/></c>",
    "<c r=\"E7\" t=\"array\"><f t=\"array\" ref=\"C7:E14\">1</f></c>",
    "<c t=\"inlineStr\"><is><t>x</t></is></c>",
    "activeTab=\"9\" ",
    "activeTab=\"-1\" ",
    "<sheet name=\"x\" sheetId=\"9\" r:id=\"rId99\"/>",
    "Target=\"../../x.xml\" ",
    "Target=\"/xl/worksheets/sheet1.xml\" ",
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain\" ",
    "</sheetData>",
    "<sheetData/>",
    "<dimension ref=\"A1:XFD1048576\"/>",
    "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/xml\"/>",
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>",
    "&amp;",
    "&#0;",
    "]]>",
    "<![CDATA[",
    "<!-- -->",
    "<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\">]>",
    "xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" ",
    "\xEF\xBB\xBF",
    "\xFF\xFE",
    "\0",
};

// Applies one random edit to a part's bytes in place; the case drawn picks the kind of edit, and
// inserting a token takes two of the eight draws.
void MutatePart(SeededRandom& r, QByteArray& data)
{
    // The +1 lets the position equal the size, so an insert can append and a truncate can keep the
    // whole part.
    const int at = r.below(int(data.size()) + 1);
    switch (r.below(8)) {
    case 0:
    case 1:
        data.insert(at, r.pick(kTokens));
        break;
    case 2:
        data.remove(at, r.between(1, 64));
        break;
    case 3:
        // Duplicates a slice of the part into itself; mid clips a length that runs past the end.
        data.insert(at, data.mid(r.below(int(data.size()) + 1), r.between(1, 200)));
        break;
    case 4:
        data.truncate(at);
        break;
    case 5: { // a number changed
        // Digits go just after the first double quote at or after the position; if that quote
        // opens s="4", drawing 17 gives s="174".
        const qsizetype digit = data.indexOf('"', at);
        if (digit >= 0)
            data.insert(digit + 1,
                        r.chance(50) ? QByteArray("99999999999") : QByteArray::number(r.below(30)));
        break;
    }
    case 6: // deep nesting
        // Unclosed opening tags, 20000 of them when chance(10) hits and 200 otherwise.
        data.insert(at, QByteArray("<a>").repeated(r.chance(10) ? 20000 : 200));
        break;
    default:
        // An empty part has no byte to flip, so it is left as it is.
        if (!data.isEmpty())
            data[r.below(int(data.size()))] ^= char(1 << r.below(8));
    }
}

// Returns the first part with exactly this name, or nullptr when there is none.
ZipPart* Find(std::vector<ZipPart>& parts, const char* name)
{
    for (ZipPart& part : parts)
        if (part.name == name)
            return &part;
    return nullptr;
}

// The built template with formulas in and beside the cells the export writes
// (a plain one, a shared one led from a written cell with a member below the
// table, an array one) and a calculation chain: the paths that repair formulas.
std::vector<ZipPart> WithFormulas(std::vector<ZipPart> parts)
{
    // Each pair replaces one exact cell in sheet1.xml; C17 becomes a member of the shared formula
    // that C13 leads over C13:C17.
    const QList<std::pair<QByteArray, QByteArray>> cells = {
        {"<c r=\"C8\" s=\"4\"/>", "<c r=\"C8\" s=\"4\"><f>F7*2</f><v>84</v></c>"},
        {"<c r=\"E7\" s=\"4\"/>", "<c r=\"E7\" s=\"4\"><f t=\"array\" ref=\"E7:E8\">$C$4*2</f><v>2</v></c>"},
        {"<c r=\"C13\" s=\"4\"/>",
         "<c r=\"C13\" s=\"4\"><f t=\"shared\" ref=\"C13:C17\" si=\"1\">B13*2+$C$4</f><v>0</v></c>"},
        {"<c r=\"C17\" s=\"2\" t=\"s\"><v>19</v></c>",
         "<c r=\"C17\" s=\"2\"><f t=\"shared\" si=\"1\"/><v>0</v></c>"},
    };
    ZipPart* sheet = Find(parts, "xl/worksheets/sheet1.xml");
    for (const auto& [from, to] : cells)
        sheet->data.replace(from, to);
    // The chain lists C8, C13 and C17, so the chain names formula cells that the export writes
    // over.
    ZipPart chain;
    chain.name = "xl/calcChain.xml";
    chain.data = "<calcChain xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                 "<c r=\"C8\" i=\"1\"/><c r=\"C13\"/><c r=\"C17\"/></calcChain>";
    parts.push_back(chain);
    // The chain needs a workbook relationship and a content-type override, added next, or the
    // package would leave it unreferenced.
    Find(parts, "xl/_rels/workbook.xml.rels")
        ->data.replace(
            "</Relationships>",
            "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
            "relationships/calcChain\" Target=\"calcChain.xml\"/></Relationships>");
    Find(parts, "[Content_Types].xml")
        ->data.replace("</Types>",
                       "<Override PartName=\"/xl/calcChain.xml\" ContentType=\"application/"
                       "vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml\"/></Types>");
    return parts;
}

// Copies the parts, damages one to three of them, and zips the result.
QByteArray Mutated(SeededRandom& r, const std::vector<ZipPart>& original)
{
    std::vector<ZipPart> parts = original;
    for (int m = r.between(1, 3); m > 0; --m) {
        // The same part can be drawn more than once, so edits can stack.
        ZipPart& part = parts[size_t(r.below(int(parts.size())))];
        switch (r.below(10)) {
        case 0:
            // Out of ten draws, one drops the part, one uppercases its name so exact-name lookups
            // miss it, and eight edit its bytes.
            part.removed = true;
            break;
        case 1:
            part.name = QString::fromStdString(part.name).toUpper().toStdString();
            break;
        default:
            MutatePart(r, part.data);
        }
    }
    QString error;
    QByteArray package = WriteZipParts(parts, &error);
    // With chance(10), one bit of the zipped archive is flipped, so the archive itself can be
    // damaged.
    if (r.chance(10) && !package.isEmpty()) // damage to the archive itself
        package[r.below(int(package.size()))] ^= char(1 << r.below(8));
    return package;
}

} // namespace

class TestWorkbookFuzz : public QObject
{
    Q_OBJECT

private slots:
    // Each damaged package must either fill or fail with a message; CheckTemplateFillsOrFails
    // returns an empty string when that holds.
    void damagedTemplatesFillOrFail()
    {
        const QByteArray built =
            ReadAll(BuiltAppDir() + QLatin1Char('/') + QLatin1String(kWorkbookTemplateName));
        QVERIFY2(!built.isEmpty(), "the built template is missing");
        std::vector<ZipPart> parts;
        QString error;
        QVERIFY2(ReadZipParts(built, &parts, &error), qPrintable(error));
        // The undamaged template and its formula variant must pass first, so that any failure in
        // the loop comes from the damage.
        QCOMPARE(CheckTemplateFillsOrFails(built), QString());
        const std::vector<ZipPart> formulas = WithFormulas(parts);
        const QByteArray withFormulas = WriteZipParts(formulas, &error);
        // Proves the chain part made it into the written archive.
        QVERIFY(withFormulas.contains("calcChain"));
        QCOMPARE(CheckTemplateFillsOrFails(withFormulas), QString());

        SeededRandom r(1839);
        for (int i = 0; i < 1500; ++i) {
            // Even cases damage the plain template and odd cases damage the formula variant, 750
            // of each.
            const QByteArray package = Mutated(r, i % 2 ? formulas : parts);
            const QString broken = CheckTemplateFillsOrFails(package);
            // The case number in the message, together with the fixed seed, lets a failure be
            // replayed.
            QVERIFY2(broken.isEmpty(), qPrintable(QStringLiteral("case %1: %2").arg(i).arg(broken)));
        }
    }

    // Through the export itself: a workbook that loads, or one of the two failures.
    void exportFromDamagedTemplates()
    {
        const QByteArray built =
            ReadAll(BuiltAppDir() + QLatin1Char('/') + QLatin1String(kWorkbookTemplateName));
        std::vector<ZipPart> parts;
        QVERIFY(ReadZipParts(built, &parts, nullptr));
        const QString noExcel =
            QStringLiteral("Unable to connect to Microsoft Excel. Please see if EXCEL is installed.");
        SeededRandom r(2025);
        int saved = 0;
        for (int i = 0; i < 150; ++i) {
            // A fresh app directory per case holds that case's damaged template and its output.
            TestAppDir app;
            QVERIFY(app.writeFile(QLatin1String(kWorkbookTemplateName), Mutated(r, parts)));
            ScriptedPrompts prompts;
            const QString target = app.filePath(QStringLiteral("out.xlsx"));
            const WorkbookResult result =
                WriteSettingsWorkbook(WorkedExampleSettings(), target, WorkbookVariant::Full);
            // The export must not raise a prompt of its own; it reports through its result
            // instead.
            QVERIFY(prompts.messages().isEmpty());
            if (result.ok) {
                ++saved;
                // A saved workbook must itself pass the same check as a template.
                QCOMPARE(CheckTemplateFillsOrFails(ReadAll(target)), QString());
                continue;
            }
            // Only two failures are allowed: an unusable template that carries this message and a
            // reason, or a plain save failure.
            const bool unusable =
                result.templateUnusable && result.message == noExcel && !result.reason.isEmpty();
            const bool notSaved = !result.templateUnusable && result.message == QLatin1String("Save failed!");
            QVERIFY2(unusable || notSaved,
                     qPrintable(QStringLiteral("case %1: %2").arg(i).arg(result.message)));
            // A failed export must leave no output file behind.
            QVERIFY(!QFile::exists(target));
        }
        // Out of 150 cases, more than 10 must save and more than 10 must fail, so the loop covers
        // both paths.
        QVERIFY2(saved > 10 && saved < 140, qPrintable(QString::number(saved)));
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestWorkbookFuzz)
#include "test_workbook_fuzz.moc"
