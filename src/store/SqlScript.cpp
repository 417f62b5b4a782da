/*
 * Splits a SQL script into trimmed statements by scanning it one character at a time and cutting
 * at each semicolon met outside a quote. The scan carries one piece of state besides the text so
 * far: the quote character that is open, if any. A line comment is dropped and leaves a newline, a
 * block comment leaves a space, and a dollar-quoted body is copied whole, so none of their
 * semicolons split anything. A statement that is only blank is dropped.
 */
#include "SqlScript.h"

#include <algorithm>

namespace paramconfig {

namespace {

bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

} // namespace

QStringList SplitSqlScript(const QString& script)
{
    QStringList statements;
    QString current;
    QChar quote; // the open quote character, or null
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script.at(i);
        const QChar next = i + 1 < script.size() ? script.at(i + 1) : QChar();
        if (!quote.isNull()) {
            // Inside a quote every character is copied and only the same quote character closes
            // it; a doubled quote such as 'it''s' closes and at once reopens, so the text stays
            // whole.
            current += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            // The scan stops on the newline itself, and the loop's ++i then steps over it; the
            // newline appended below stands in for it.
            while (i < script.size() && script.at(i) != QLatin1Char('\n'))
                ++i;
            current += QLatin1Char('\n');
            continue;
        }
        if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype end = script.indexOf(QLatin1String("*/"), i + 2);
            // An unterminated block comment swallows the rest of the script; otherwise i lands on
            // the closing '/' and the loop's ++i moves past it.
            i = end < 0 ? script.size() : end + 1;
            current += QLatin1Char(' ');
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
            quote = c;
        // PostgreSQL's dollar quotes ($$ ... $$, $body$ ... $body$), which
        // hold a function's body with its own semicolons, kept whole.
        if (c == QLatin1Char('$') && (current.isEmpty() || !IsWordChar(current.back()))) {
            // For "$$ select 1; $$;" the tag is "$$" (nothing between the dollars), the close is
            // found, and stop lies just past it, so "select 1;" stays inside one statement. For
            // "$1, $2" the text between the dollars holds ", ", which is not word characters, so
            // the '$' is kept as a plain character.
            const qsizetype close = script.indexOf(QLatin1Char('$'), i + 1);
            const QStringView tag = close < 0 ? QStringView() : QStringView(script).mid(i, close - i + 1);
            if (!tag.isEmpty() && std::all_of(tag.begin() + 1, tag.end() - 1, IsWordChar)) {
                const qsizetype end = script.indexOf(tag, close + 1);
                const qsizetype stop = end < 0 ? script.size() : end + tag.size();
                current += QStringView(script).mid(i, stop - i);
                i = stop - 1;
                continue;
            }
        }
        if (c == QLatin1Char(';')) {
            if (!current.trimmed().isEmpty())
                statements << current.trimmed();
            current.clear();
            continue;
        }
        current += c;
    }
    // A last statement without a closing semicolon is kept.
    if (!current.trimmed().isEmpty())
        statements << current.trimmed();
    return statements;
}

} // namespace paramconfig
