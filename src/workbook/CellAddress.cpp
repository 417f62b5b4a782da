/*
 * Converts column numbers to letters, parses cell references and areas within the sheet limits,
 * and shifts the references in a formula by row and column offsets. ShiftFormulaReferences runs a
 * FormulaShifter that walks the formula once from the left. Quoted texts and sheet names,
 * bracketed parts, exponent numbers, and function and sheet names are copied unchanged.
 * Whole-column or whole-row ranges and cell tokens are parsed into RefPart values, moved unless
 * marked absolute with '$', and written back, or replaced by #REF! when they leave the sheet.
 */
#include "CellAddress.h"

#include <QStringView>

#include <algorithm>
#include <cctype>

namespace paramconfig {

std::string ColumnLetters(int column)
{
    std::string letters;
    // Letters count from 1 with no zero digit: for 28, (28-1)%26 gives 'B' and column becomes 1,
    // then 0 gives 'A', so "AB". A column of zero or less gives an empty string.
    for (; column > 0; column = (column - 1) / 26)
        letters.insert(letters.begin(), char('A' + (column - 1) % 26));
    return letters;
}

std::string CellRef(int row, int column)
{
    return ColumnLetters(column) + std::to_string(row);
}

bool ParseCellRef(std::string_view ref, int* row, int* column)
{
    size_t i = 0;
    long col = 0;
    // At most three letters are read; a fourth letter then fails the digit check below. "AB12"
    // gives col 1*26+2 = 28.
    while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i])) && i < 3)
        col = col * 26 + (std::toupper(static_cast<unsigned char>(ref[i++])) - 'A' + 1);
    // Fails when no letters were read or no digits follow them.
    if (i == 0 || i == ref.size())
        return false;
    long r = 0;
    for (; i < ref.size(); ++i) {
        // Stopping once r passes the row limit keeps it from growing without bound on a long run
        // of digits.
        if (!std::isdigit(static_cast<unsigned char>(ref[i])) || r > kSheetMaxRows)
            return false;
        r = r * 10 + (ref[i] - '0');
    }
    // The output pointers are written only when the whole reference is valid.
    if (col < 1 || col > kSheetMaxColumns || r < 1 || r > kSheetMaxRows)
        return false;
    *row = int(r);
    *column = int(col);
    return true;
}

CellArea ParseCellArea(std::string_view ref)
{
    CellArea area;
    const auto colon = ref.find(':');
    int r1, c1, r2, c2;
    if (!ParseCellRef(ref.substr(0, colon), &r1, &c1))
        return {};
    // Without a colon the area is the single cell; substr(0, npos) above was the whole text.
    if (colon == std::string_view::npos) {
        r2 = r1;
        c2 = c1;
    } else if (!ParseCellRef(ref.substr(colon + 1), &r2, &c2)) {
        return {};
    }
    area.include(r1, c1);
    area.include(r2, c2);
    return area;
}

namespace {

bool IsNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'\\' || c == u'$';
}

struct RefPart
{
    bool absolute = false;
    int value = 0; // column or row number
};

// "$A", "AB" (columns) or "$1", "12" (rows) as used in whole-column and
// whole-row ranges; false when the token is not one.
bool ParseColumnPart(QStringView token, RefPart* part)
{
    part->absolute = token.startsWith(u'$');
    // "$AB" gives an absolute column 28; the value is stored even when it is past the limit and
    // false is returned.
    token = token.mid(part->absolute ? 1 : 0);
    if (token.isEmpty() || token.size() > 3)
        return false;
    int col = 0;
    for (QChar c : token) {
        if (c.unicode() >= 128 || !std::isalpha(c.unicode()))
            return false;
        col = col * 26 + (std::toupper(c.unicode()) - 'A' + 1);
    }
    part->value = col;
    return col <= kSheetMaxColumns;
}

bool ParseRowPart(QStringView token, RefPart* part)
{
    part->absolute = token.startsWith(u'$');
    token = token.mid(part->absolute ? 1 : 0);
    // Seven digits at most keeps toInt within int range before the row limit is checked.
    if (token.isEmpty() || token.size() > 7)
        return false;
    for (QChar c : token)
        if (!c.isDigit() || c.unicode() >= 128)
            return false;
    part->value = token.toInt();
    return part->value >= 1 && part->value <= kSheetMaxRows;
}

// "A1", "$B$2": splits at the first digit (or '$' before it).
bool ParseCellPart(QStringView token, RefPart* column, RefPart* row)
{
    qsizetype split = 0;
    while (split < token.size() && !token[split].isDigit())
        ++split;
    // For "$B$2" the first digit is at 3; stepping back over its '$' gives split 2, so "$B" and
    // "$2" are parsed.
    if (split > 0 && token[split - 1] == u'$' && split - 1 > 0)
        --split;
    return split > 0 && ParseColumnPart(token.left(split), column) && ParseRowPart(token.mid(split), row);
}

bool Move(RefPart* part, int by, int limit)
{
    // An absolute part keeps its value but is still checked: column C moved by -3 becomes 0 and
    // fails.
    if (!part->absolute)
        part->value += by;
    return part->value >= 1 && part->value <= limit;
}

QString ColumnText(const RefPart& p)
{
    return (p.absolute ? QStringLiteral("$") : QString()) + QString::fromStdString(ColumnLetters(p.value));
}

QString RowText(const RefPart& p)
{
    return (p.absolute ? QStringLiteral("$") : QString()) + QString::number(p.value);
}

const QString kRefError = QStringLiteral("#REF!");

// Walks a formula once from the left, copying texts, quoted sheet names,
// bracketed parts, numbers, functions and sheet names as they are and moving
// every relative reference.
class FormulaShifter
{
public:
    // Holds a reference to the formula, which must outlive the shifter.
    FormulaShifter(const QString& formula, int rows, int columns)
        : m_formula(formula), m_rows(rows), m_columns(columns)
    {
    }

    QString run()
    {
        while (m_at < size())
            step();
        return m_out;
    }

private:
    qsizetype size() const { return m_formula.size(); }
    // Past the end this gives a null QChar, so lookahead needs no bound check.
    QChar at(qsizetype i) const { return i < size() ? m_formula[i] : QChar(); }

    qsizetype tokenEnd(qsizetype from) const
    {
        while (from < size() && IsNameChar(m_formula[from]))
            ++from;
        return from;
    }

    // After the closing quote; a doubled quote stands for itself.
    qsizetype quotedEnd(qsizetype from) const
    {
        const QChar quote = m_formula[from];
        qsizetype j = from + 1;
        while (j < size()) {
            if (m_formula[j] != quote) {
                ++j;
            } else if (at(j + 1) == quote) {
                j += 2;
            } else {
                return j + 1;
            }
        }
        return j;
    }

    // After the bracket that closes the one at `from`.
    qsizetype bracketEnd(qsizetype from) const
    {
        // Counts nested brackets so "[a[b]c]" ends after the last ']'; an unbalanced bracket runs
        // to the end.
        qsizetype j = from;
        int depth = 0;
        do {
            if (m_formula[j] == u'[')
                ++depth;
            else if (m_formula[j] == u']')
                --depth;
            ++j;
        } while (j < size() && depth > 0);
        return j;
    }

    void copyTo(qsizetype end)
    {
        m_out += QStringView(m_formula).mid(m_at, end - m_at);
        m_at = end;
    }

    void step()
    {
        const QChar c = m_formula[m_at];
        if (c == u'"' || c == u'\'') // a text or a quoted sheet name
            return copyTo(quotedEnd(m_at));
        if (c == u'[') // structured references and external workbook numbers
            return copyTo(bracketEnd(m_at));
        if (!IsNameChar(c))
            return copyTo(m_at + 1);

        const qsizetype end = tokenEnd(m_at);
        const QStringView token = QStringView(m_formula).mid(m_at, end - m_at);
        const QChar next = at(end);
        // A number with an exponent: 1.5E+3.
        if (token[0].isDigit() && (token.endsWith(u'E') || token.endsWith(u'e')) &&
            (next == u'+' || next == u'-'))
            return copyTo(tokenEnd(end + 1));
        // "SUM" and "Sheet1" are copied; the '!' is copied alone next step and the reference after
        // it is shifted.
        if (next == u'(' || next == u'!') // a function or a sheet name
            return copyTo(end);
        // For "A1:B2" neither end is a bare column or row, so "A1" is shifted here, ':' copied,
        // then "B2".
        if (next == u':' && shiftWholeRange(token, end))
            return;
        shiftCell(token);
        m_at = end;
    }

    // Whole columns (A:C) and whole rows (1:3); false when the token starts
    // no such range.
    bool shiftWholeRange(QStringView token, qsizetype colon)
    {
        const qsizetype end = tokenEnd(colon + 1);
        const QStringView other = QStringView(m_formula).mid(colon + 1, end - colon - 1);
        RefPart first, second;
        const bool columnsRange = ParseColumnPart(token, &first) && ParseColumnPart(other, &second);
        const bool rowsRange = !columnsRange && ParseRowPart(token, &first) && ParseRowPart(other, &second);
        if (!columnsRange && !rowsRange)
            return false;
        // "A:C" with columns 2 gives "C:E"; "1:3" with rows -1 gives one "#REF!" for the whole
        // range.
        const int by = columnsRange ? m_columns : m_rows;
        const int limit = columnsRange ? kSheetMaxColumns : kSheetMaxRows;
        if (!Move(&first, by, limit) || !Move(&second, by, limit))
            m_out += kRefError;
        else if (columnsRange)
            m_out += ColumnText(first) + u':' + ColumnText(second);
        else
            m_out += RowText(first) + u':' + RowText(second);
        m_at = end;
        return true;
    }

    void shiftCell(QStringView token)
    {
        RefPart column, row;
        // Tokens that are not cells, such as "12" (no letters) or "TRUE" (no digits), are copied
        // unchanged.
        if (!ParseCellPart(token, &column, &row))
            m_out += token;
        else if (Move(&column, m_columns, kSheetMaxColumns) && Move(&row, m_rows, kSheetMaxRows))
            m_out += ColumnText(column) + RowText(row);
        else
            m_out += kRefError;
    }

    const QString& m_formula;
    const int m_rows;
    const int m_columns;
    qsizetype m_at = 0;
    QString m_out;
};

} // namespace

// "=A1+$B$2" with rows 1 and columns 1 gives "=B2+$B$2": only the relative reference moves.
QString ShiftFormulaReferences(const QString& formula, int rows, int columns)
{
    return FormulaShifter(formula, rows, columns).run();
}

} // namespace paramconfig
