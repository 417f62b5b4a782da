/*
 * Checks, without any window, the pure helpers behind typed input. TypedText decides from a key's
 * modifiers and text whether it types anything. FieldState models a field's text, cursor and
 * selection and what typing into it gives. FilterTypedText keeps or drops each incoming character
 * by a caller's test, and LimitTypedEdit cuts an edit that would pass a length limit. Each _data
 * method feeds rows to the slot of the same name, which fetches the columns in the order they were
 * added.
 */
#include "widgets/TypedInput.h"

#include <QtTest>

using namespace paramconfig;

// Which keys are typing, and how a typing limit treats an edit, without any
// window: the edit boxes' filters only apply these answers.
class TestTypedInput : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the modifiers and the text a key event carries, and what TypedText must
    // return: empty for editing, navigation and shortcut keys, the text itself for typing.
    void typedText_data()
    {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("typed");
        const auto row = [](const char* name, Qt::KeyboardModifiers modifiers, const QString& text,
                            const QString& typed) { QTest::newRow(name) << modifiers << text << typed; };
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        const QString nothing;
        // The texts X11 gives these keys.
        row("Delete", none, QStringLiteral("\x7f"), nothing);
        row("Backspace", none, QStringLiteral("\b"), nothing);
        row("Escape", none, QStringLiteral("\x1b"), nothing);
        row("Tab", none, QStringLiteral("\t"), nothing);
        row("Shift+Tab", Qt::ShiftModifier, nothing, nothing);
        row("Enter", none, QStringLiteral("\r"), nothing);
        row("arrow", none, nothing, nothing);
        row("Home", none, nothing, nothing);
        row("Page Down", none, nothing, nothing);
        row("Ctrl+A", Qt::ControlModifier, QStringLiteral("\x01"), nothing);
        row("Ctrl+C", Qt::ControlModifier, QStringLiteral("\x03"), nothing);
        row("Ctrl+X", Qt::ControlModifier, QStringLiteral("\x18"), nothing);
        row("Ctrl+V", Qt::ControlModifier, QStringLiteral("\x16"), nothing);
        row("Ctrl+Z", Qt::ControlModifier, QStringLiteral("\x1a"), nothing);
        // A Control modifier rules a key out even when its text is a plain letter, and so does Alt
        // below; Shift and the keypad flag still type.
        row("Ctrl with a letter's text", Qt::ControlModifier, QStringLiteral("a"), nothing);
        row("Alt+F", Qt::AltModifier, QStringLiteral("f"), nothing);
        row("letter", none, QStringLiteral("a"), QStringLiteral("a"));
        row("capital", Qt::ShiftModifier, QStringLiteral("A"), QStringLiteral("A"));
        row("keypad digit", Qt::KeypadModifier, QStringLiteral("5"), QStringLiteral("5"));
        row("apostrophe", none, QStringLiteral("'"), QStringLiteral("'"));
        row("space", none, QStringLiteral(" "), QStringLiteral(" "));
    }
    void typedText()
    {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, text);
        QFETCH(QString, typed);
        QCOMPARE(TypedText(modifiers, text), typed);
    }

    void typingReplacesTheSelection()
    {
        // The values are text, cursor, selection start and selection length: start 1, length 3
        // selects "234", leaving "15" outside, with the cursor at 4.
        FieldState field{QStringLiteral("12345"), 4, 1, 3};
        QCOMPARE(field.textOutsideSelection(), QStringLiteral("15"));
        QVERIFY(!field.wholeTextSelected());
        // Typing removes the selection and inserts at its start, so x lands at index 1, the cursor
        // ends after it at 2, and no selection is left.
        const FieldState next = field.typed(QLatin1Char('x'));
        QCOMPARE(next.text, QStringLiteral("1x5"));
        QCOMPARE(next.cursor, 2);
        QCOMPARE(next.selectionLength, 0);
        FieldState caret{QStringLiteral("15"), 1};
        QCOMPARE(caret.typed(QLatin1Char('x')).text, QStringLiteral("1x5"));
        QVERIFY((FieldState{QStringLiteral("12"), 2, 0, 2}).wholeTextSelected());
    }

    void filterJudgesEachCharacterOnTheTextBeforeIt()
    {
        // At most one point, and nothing but digits and points.
        const CharacterTest onePoint = [](QChar key, const FieldState& field) {
            if (key == QLatin1Char('.'))
                return !field.textOutsideSelection().contains(QLatin1Char('.'));
            return key.isDigit();
        };
        // Traced from an empty field: 1, the point and 5 pass; the second point fails because the
        // kept point is already in the text; 5 passes; x is no digit.
        QCOMPARE(FilterTypedText(QStringLiteral("1.5.5x"), FieldState{}, onePoint), QStringLiteral("1.55"));
        // "2.5" already holds a point outside any selection, so the new point is dropped and only
        // 5 is kept.
        QCOMPARE(FilterTypedText(QStringLiteral(".5"), FieldState{QStringLiteral("2.5"), 3}, onePoint),
                 QStringLiteral("5"));
        // The selected point is replaced, so a new one may come.
        QCOMPARE(FilterTypedText(QStringLiteral(".5"), FieldState{QStringLiteral("2.5"), 3, 0, 3}, onePoint),
                 QStringLiteral(".5"));
    }

    void limitTypedEdit_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursorAfter");
        const QString ten = QStringLiteral("0123456789");
        const QString placeholder = QStringLiteral("Please write your USB Name");
        const auto row = [](const char* name, const QString& before, const QString& after, int cursor,
                            int limit, const QString& text, int cursorAfter) {
            QTest::newRow(name) << before << after << cursor << limit << text << cursorAfter;
        };
        row("within the limit", QStringLiteral("abc"), QStringLiteral("abcd"), 4, 10, QStringLiteral("abcd"),
            4);
        row("up to the limit", QStringLiteral("012345678"), ten, 10, 10, ten, 10);
        // No room is left, so the X is dropped and the cursor steps back over it from 11 to 10.
        row("a key past the limit at the end", ten, ten + u'X', 11, 10, ten, 10);
        row("a key past the limit in the middle", ten, QStringLiteral("01X23456789"), 3, 10, ten, 2);
        // The inserted character is taken as the one just before the cursor, even where equal
        // neighbours make its place ambiguous; dropping it leaves the cursor at 2.
        row("a key like its neighbours", QStringLiteral("xxaab56789"), QStringLiteral("xxaaab56789"), 3, 10,
            QStringLiteral("xxaab56789"), 2);
        // Room left is 5 - 3 = 2, so XY of XYZW is kept and the cursor sits after them at 5.
        row("a paste cut to the room left", QStringLiteral("abc"), QStringLiteral("abcXYZW"), 7, 5,
            QStringLiteral("abcXY"), 5);
        row("a paste in the middle cut", QStringLiteral("abef"), QStringLiteral("abXYZef"), 5, 6,
            QStringLiteral("abXYef"), 4);
        // The 3 was replaced by ABC; the kept 012 and 456789 take 9 of the 10, so only A stays and
        // the cursor ends after it at 4.
        row("a selection replaced by a longer paste", ten, QStringLiteral("012ABC456789"), 6, 10,
            QStringLiteral("012A456789"), 4);
        row("a selection replaced by one key", ten, QStringLiteral("012X6789"), 4, 10,
            QStringLiteral("012X6789"), 4);
        row("deleting", ten, QStringLiteral("012345678"), 9, 10, QStringLiteral("012345678"), 9);
        // Texts the program put in may be longer; the operator adds nothing to them.
        row("a key at the end of a longer text", placeholder, placeholder + u'x', 27, 12, placeholder, 26);
        row("a longer text shortened", placeholder, placeholder.chopped(1), 25, 12, placeholder.chopped(1),
            25);
        // Even at the same length the new letter o is refused: the placeholder comes back with the
        // cursor kept at 24.
        row("a longer text with a letter replaced", placeholder, QStringLiteral("Please write your USB Nome"),
            24, 12, placeholder, 24);
        row("a longer text, a selection replaced by more", placeholder,
            QStringLiteral("Please write your USB Names"), 27, 12, placeholder, 26);
        // All of the new text counts as inserted, so only its first 12 characters stay, with the
        // cursor after them at 12.
        row("a longer text replaced whole", placeholder, QStringLiteral("ABCDEFGHIJKLMNOPQRST"), 20, 12,
            QStringLiteral("ABCDEFGHIJKL"), 12);
        // Not an insertion before the cursor (an undo, say): the part both texts
        // do not share counts as inserted.
        row("an edit away from the cursor", QStringLiteral("ab"), QStringLiteral("abXYZ"), 0, 3,
            QStringLiteral("abX"), 3);
    }
    void limitTypedEdit()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, cursor);
        QFETCH(int, limit);
        QFETCH(QString, text);
        QFETCH(int, cursorAfter);
        const LimitedEdit edit = LimitTypedEdit(before, after, cursor, limit);
        QCOMPARE(edit.text, text);
        QCOMPARE(int(edit.cursor), cursorAfter);
    }
};

// Runs with a core application and no GUI, since no test here shows a window.
QTEST_GUILESS_MAIN(TestTypedInput)
#include "test_typedinput.moc"
