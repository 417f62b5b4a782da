/*
 * Tests KeyPasses, which gives the verdict of one KeyRule on one typed character for a FieldState
 * that holds the text and its selection. keyPasses checks single verdicts from a data table, one
 * row per case and rule. typedOneAfterTheOther feeds a string key by key, applies
 * FieldState::typed only when KeyPasses lets the key through, and compares the final text, so it
 * also covers how each accepted key changes what the next key is judged against.
 */
#include "widgets/KeyRules.h"

#include <QtTest>

using namespace paramconfig;

// Registering KeyRule as a metatype lets it serve as a QTest data column, read back by QFETCH.
Q_DECLARE_METATYPE(KeyRule)

// The typing rules of the number fields, one table over every rule. The
// windows' filters apply these answers to typed characters only.
class TestKeyRules : public QObject
{
    Q_OBJECT

private slots:
    // Each row holds a rule, the field text, a selection as start and length (length 0 for none),
    // a key and the expected verdict.
    void keyPasses_data()
    {
        QTest::addColumn<KeyRule>("rule");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("selectionStart");
        QTest::addColumn<int>("selectionLength");
        QTest::addColumn<QChar>("key");
        QTest::addColumn<bool>("passes");
        // Rows go through this lambda so that every row gets the same six values in the column
        // order above.
        const auto row = [](const char* name, KeyRule rule, const QString& text, int start, int length,
                            char key, bool passes) {
            // The char is widened to QChar because QFETCH reads the key column as a QChar, the
            // type the column was declared with.
            QTest::newRow(name) << rule << text << start << length << QChar(QLatin1Char(key)) << passes;
        };
        const KeyRule digits = KeyRule::Digits;
        const KeyRule digitsAndPoints = KeyRule::DigitsAndPoints;
        const KeyRule interval = KeyRule::RecordingInterval;
        const KeyRule days = KeyRule::RecordingDays;
        const KeyRule temperature = KeyRule::TemperatureThreshold;
        const KeyRule humidity = KeyRule::HumidityThreshold;
        // A null QString stands for an empty field.
        const QString none;
        // Backspace, tab and enter pass every rule.
        row("digits: backspace", digits, none, 0, 0, '\b', true);
        row("days: tab over 400", days, QStringLiteral("400"), 0, 0, '\t', true);
        row("humidity: enter over 99", humidity, QStringLiteral("99"), 0, 0, '\r', true);
        // A leading zero is allowed under Digits, unlike under the interval and days rules below.
        row("digits: zero first", digits, none, 0, 0, '0', true);
        row("digits: letter", digits, QStringLiteral("1"), 0, 0, 'a', false);
        row("digits: minus", digits, QStringLiteral("5"), 0, 0, '-', false);
        row("digits: point", digits, QStringLiteral("5"), 0, 0, '.', false);
        row("digits and points: digit", digitsAndPoints, QStringLiteral("1"), 0, 0, '5', true);
        // DigitsAndPoints checks only the characters, not how many points there are, so a second
        // point still passes.
        row("digits and points: a second point", digitsAndPoints, QStringLiteral("1.5"), 0, 0, '.', true);
        row("digits and points: minus", digitsAndPoints, QStringLiteral("1"), 0, 0, '-', false);
        // Under the interval rule a zero may not be the first or only digit: an empty field, one
        // holding only blanks, or a selection that replaces all of "5" each leave a lone zero.
        row("interval: zero in an empty field", interval, none, 0, 0, '0', false);
        row("interval: zero after blanks", interval, QStringLiteral("  "), 0, 0, '0', false);
        row("interval: zero over the whole text", interval, QStringLiteral("5"), 0, 1, '0', false);
        // Replacing the 5 of "15" gives "10", so this zero follows a digit and passes.
        row("interval: zero over part of the text", interval, QStringLiteral("15"), 1, 1, '0', true);
        row("interval: zero after a digit", interval, QStringLiteral("1"), 0, 0, '0', true);
        row("days: zero in an empty field", days, none, 0, 0, '0', false);
        row("days: first digit", days, none, 0, 0, '4', true);
        // Typed at the end, these rows expect "400" to be reached and "401" and "410" to be
        // refused.
        row("days: 40 takes 0", days, QStringLiteral("40"), 0, 0, '0', true);
        row("days: 40 refuses 1", days, QStringLiteral("40"), 0, 0, '1', false);
        row("days: nothing after 41", days, QStringLiteral("41"), 0, 0, '0', false);
        row("days: 4 takes 1", days, QStringLiteral("4"), 0, 0, '1', true);
        // The recording rules judge the text the key leaves: a selection it
        // replaces is gone, a key before other digits comes first.
        row("days: 400 selected takes 5", days, QStringLiteral("400"), 0, 3, '5', true);
        row("days: 120 selected takes 3", days, QStringLiteral("120"), 0, 3, '3', true);
        row("days: zero after 12", days, QStringLiteral("12"), 0, 0, '0', true); // the caret at the end
        row("days: 5 over the 0 of 40", days, QStringLiteral("40"), 1, 1, '5', true);
        row("days: 9 over the 0 of 401", days, QStringLiteral("401"), 2, 1, '9', false);
        row("days: letter", days, QStringLiteral("1"), 0, 0, 'a', false);
        // The temperature rule accepts a minus whatever the text already holds.
        row("temperature: minus", temperature, none, 0, 0, '-', true);
        row("temperature: minus anywhere", temperature, QStringLiteral("5"), 0, 0, '-', true);
        row("temperature: first point", temperature, QStringLiteral("-12"), 0, 0, '.', true);
        // A second point is refused, but when the selection covers the existing point the new
        // point replaces it and passes.
        row("temperature: second point", temperature, QStringLiteral("-12.5"), 0, 0, '.', false);
        row("temperature: point over the selected point", temperature, QStringLiteral("-12.5"), 3, 2, '.',
            true);
        row("temperature: letter", temperature, QStringLiteral("1"), 0, 0, 'e', false);
        row("humidity: no minus", humidity, none, 0, 0, '-', false);
        row("humidity: second digit", humidity, QStringLiteral("9"), 0, 0, '9', true);
        // Humidity allows at most two digits before the point: "99" refuses a third digit and "10"
        // refuses the zero that would make "100", while a point or digits after it still pass.
        row("humidity: no third digit", humidity, QStringLiteral("99"), 0, 0, '9', false);
        row("humidity: 100 cannot be typed", humidity, QStringLiteral("10"), 0, 0, '0', false);
        row("humidity: point after two digits", humidity, QStringLiteral("10"), 0, 0, '.', true);
        row("humidity: digits after the point", humidity, QStringLiteral("99.9"), 0, 0, '5', true);
        row("humidity: second point", humidity, QStringLiteral("9.5"), 0, 0, '.', false);
        // The threshold rules judge the number the key helps to build: the
        // selection it replaces is not part of it.
        row("humidity: digit over the whole 10", humidity, QStringLiteral("10"), 0, 2, '9', true);
        row("humidity: digit over part of 15", humidity, QStringLiteral("15"), 1, 1, '7', true);
        row("humidity: point over the selected point", humidity, QStringLiteral("9.5"), 1, 2, '.', true);
    }
    void keyPasses()
    {
        // Each QFETCH names a column declared in keyPasses_data, with the same type.
        QFETCH(KeyRule, rule);
        QFETCH(QString, text);
        QFETCH(int, selectionStart);
        QFETCH(int, selectionLength);
        QFETCH(QChar, key);
        QFETCH(bool, passes);
        // The caret stands at the end; the rules never look at it.
        const FieldState field{text, text.size(), selectionStart, selectionLength};
        QCOMPARE(KeyPasses(rule, key, field), passes);
    }

    // Typed one key after the other, as a person types.
    void typedOneAfterTheOther_data()
    {
        QTest::addColumn<KeyRule>("rule");
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("selectAll");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        // Under selectAll the first key that passes replaces the whole text, and each later key
        // goes on at the end.
        QTest::newRow("humidity 99.95 over a selected 10")
            << KeyRule::HumidityThreshold << QStringLiteral("10") << true << QStringLiteral("99.95")
            << QStringLiteral("99.95");
        // The last zero is refused because "100" is over the two-digit limit, leaving "10".
        QTest::newRow("humidity 100 into an empty field") << KeyRule::HumidityThreshold << QString() << false
                                                          << QStringLiteral("100") << QStringLiteral("10");
        // The second point is dropped, but the 3 that follows it is still kept.
        QTest::newRow("temperature -12.5.3") << KeyRule::TemperatureThreshold << QString() << false
                                             << QStringLiteral("-12.5.3") << QStringLiteral("-12.53");
        // TemperatureAnyPoints drops the letter but keeps both points and the trailing minus.
        QTest::newRow("older temperature -12.5.3 keeps both points")
            << KeyRule::TemperatureAnyPoints << QString() << false << QStringLiteral("-1a2.5.3-")
            << QStringLiteral("-12.5.3-");
        // The leading zero is refused in the empty field and the last zero would make "4000", so
        // only "400" is left.
        QTest::newRow("days 4000 into an empty field") << KeyRule::RecordingDays << QString() << false
                                                       << QStringLiteral("04000") << QStringLiteral("400");
        QTest::newRow("days over a selected 400") << KeyRule::RecordingDays << QStringLiteral("400") << true
                                                  << QStringLiteral("12") << QStringLiteral("12");
        QTest::newRow("30 over a selected 120") << KeyRule::RecordingDays << QStringLiteral("120") << true
                                                << QStringLiteral("30") << QStringLiteral("30");
    }
    void typedOneAfterTheOther()
    {
        QFETCH(KeyRule, rule);
        QFETCH(QString, before);
        QFETCH(bool, selectAll);
        QFETCH(QString, typed);
        QFETCH(QString, after);
        // The caret goes at the end of the text, and when selectAll is set the selection covers
        // the whole text.
        FieldState field{before, before.size(), 0, selectAll ? before.size() : 0};
        for (QChar key : typed) {
            // A refused key leaves the field as it was, as a dropped keystroke would.
            if (KeyPasses(rule, key, field))
                field = field.typed(key);
        }
        QCOMPARE(field.text, after);
    }
};

// Runs without a GUI, because KeyPasses works on plain FieldState values and needs no widgets.
QTEST_GUILESS_MAIN(TestKeyRules)
#include "test_keyrules.moc"
