/*
 * Checks how configuration values are scrambled and how Config.ini is loaded into the shared
 * AppConfig. The scramble tests hand EncodeConfigField and DecodeConfigField one character, padded
 * with blanks out to a chosen position, so each row fixes the alphabet index expected there;
 * further tests check the round trip over long texts. The load tests write an INI file into a
 * TestAppDir, call LoadAppConfig and read the fields back by name through Field. Each test gets a
 * fresh ScriptedPrompts, which must end with no problems, and loading must never raise a prompt.
 */
#include "ScriptedPrompts.h"
#include "TestAppDir.h"
#include "store/AppConfig.h"

#include <QSet>
#include <QtTest>

using namespace paramconfig;

namespace {

// A text whose only scrambled character is c at the given position (from 1):
// blanks before it pass unchanged.
QString AtPosition(QChar c, int position)
{
    // A position of 1 adds no blanks. For example, AtPosition('A', 3) gives two blanks followed by
    // 'A', so the scrambler meets 'A' as the third character.
    return QString(position - 1, QLatin1Char(' ')) + c;
}

// Returns the current value of the named AppConfig field as text, so data rows can list their
// expectations as "Field=value" strings. ConnectTimeout is an integer, so it is turned into its
// decimal text here.
QString Field(const TAppConfig& c, const QString& name)
{
    const QHash<QString, QString> fields = {
        {QStringLiteral("DBMod"), c.DBMod},
        {QStringLiteral("DBSource"), c.DBSource},
        {QStringLiteral("DBName"), c.DBName},
        {QStringLiteral("SQLPassWord"), c.SQLPassWord},
        {QStringLiteral("SQLUser"), c.SQLUser},
        {QStringLiteral("CId"), c.CId},
        {QStringLiteral("SMS"), c.SMS},
        {QStringLiteral("AutoS"), c.AutoS},
        {QStringLiteral("Sound"), c.Sound},
        {QStringLiteral("SPWS"), c.SPWS},
        {QStringLiteral("ComPort"), c.ComPort},
        {QStringLiteral("BaudRate"), c.BaudRate},
        {QStringLiteral("Center"), c.Center},
        {QStringLiteral("PgHost"), c.PgHost},
        {QStringLiteral("PgPort"), c.PgPort},
        {QStringLiteral("PgDatabase"), c.PgDatabase},
        {QStringLiteral("PgUser"), c.PgUser},
        {QStringLiteral("PgPassword"), c.PgPassword},
        {QStringLiteral("PgSslMode"), c.PgSslMode},
        {QStringLiteral("PgSslCert"), c.PgSslCert},
        {QStringLiteral("PgSslKey"), c.PgSslKey},
        {QStringLiteral("PgSslRootCert"), c.PgSslRootCert},
        {QStringLiteral("ConnectTimeout"), QString::number(c.ConnectTimeout)},
    };
    // An unknown name returns a marker that no expected value equals. A mistyped field name in a
    // data row therefore fails the comparison instead of passing silently.
    return fields.value(name, QStringLiteral("<no such field>"));
}

} // namespace

// Every test starts with a fresh ScriptedPrompts. Cleanup checks that the prompts recorded no
// problems before it deletes them.
class TestAppConfig : public QObject
{
    Q_OBJECT

private slots:
    // A new ScriptedPrompts is created for each test function, so messages from one test never
    // carry into the next.
    void init() { m_prompts = new ScriptedPrompts; }
    void cleanup()
    {
        // The check runs before the delete, because problems() must be read while the object still
        // exists.
        QVERIFY2(m_prompts->problems().isEmpty(), qPrintable(m_prompts->problems()));
        delete m_prompts;
    }

    // The alphabet must have 93 entries, all different, each a printable ASCII character (codes 33
    // to 126), and none of them a double quote.
    void alphabetIsPrintableDistinctAndQuoteFree()
    {
        const QString& alphabet = ConfigScrambleAlphabet();
        QCOMPARE(alphabet.size(), 93);
        // Building a set from the characters removes duplicates, so a size of 93 proves that no
        // character appears twice.
        QCOMPARE(QSet<QChar>(alphabet.begin(), alphabet.end()).size(), 93);
        for (QChar c : alphabet)
            QVERIFY2(c.unicode() > 32 && c.unicode() < 127 && c != QLatin1Char('"'), qPrintable(QString(c)));
    }

    // Expected alphabet indices worked out by hand: 'A' is code 65, index 31
    // before the shift; '!' is one below the offset; '}' the last that shifts.
    void encodePositions_data()
    {
        QTest::addColumn<QChar>("plain");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("index");
        const QChar a = QLatin1Char('A');
        // 'A' starts at index 31. Here it lands at 30, one step down.
        QTest::newRow("pos 1, d=-1") << a << 1 << 30;
        // Still inside the downward stretch, but the expected index is 32, not 30. The row name
        // marks this as the point where the index wraps.
        QTest::newRow("pos 91, d=-1, wraps up") << a << 91 << 32;
        // At position 92 the index stays 31. The pattern repeats every 184 positions: 184 also
        // gives 31, 185 gives 30 again, and 277 (that is, 93 + 184) gives 32.
        QTest::newRow("pos 92, no shift") << a << 92 << 31;
        QTest::newRow("pos 93, d=+1") << a << 93 << 32;
        QTest::newRow("pos 183, d=+1, wraps down") << a << 183 << 30;
        QTest::newRow("pos 184, no shift") << a << 184 << 31;
        QTest::newRow("pos 185, d=-1 again") << a << 185 << 30;
        QTest::newRow("pos 277, d=+1 again") << a << 277 << 32;
        // '!' is not at index 31 like 'A'. At position 1 it maps near the top of the alphabet, and
        // at position 92 it maps one place higher still.
        QTest::newRow("! at 1") << QChar(u'!') << 1 << 90;
        QTest::newRow("! at 92") << QChar(u'!') << 92 << 91;
        // '}' is the last character that shifts. At position 93 it reaches index 92, the final
        // alphabet entry. One position later it comes round to index 1.
        QTest::newRow("} at 93 hits the last entry") << QChar(u'}') << 93 << 92;
        QTest::newRow("} at 94 reduces modulo 92") << QChar(u'}') << 94 << 1;
    }
    void encodePositions()
    {
        QFETCH(QChar, plain);
        QFETCH(int, position);
        QFETCH(int, index);
        // Encoding must keep the length, change only the scrambled character and leave the leading
        // blanks untouched.
        const QString encoded = EncodeConfigField(AtPosition(plain, position));
        QCOMPARE(encoded.size(), position);
        QCOMPARE(encoded.at(position - 1), ConfigScrambleAlphabet().at(index));
        QCOMPARE(encoded.left(position - 1), QString(position - 1, QLatin1Char(' ')));
    }

    void decodePositions_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("position");
        QTest::addColumn<QChar>("plain");
        const QChar a = QLatin1Char('A');
        // These are the reverse of the encode rows: the same index and position must decode back
        // to 'A'.
        QTest::newRow("pos 1, d=-1") << 30 << 1 << a;
        QTest::newRow("pos 91, wraps down") << 32 << 91 << a;
        QTest::newRow("pos 92, no shift") << 31 << 92 << a;
        QTest::newRow("pos 93, d=+1") << 32 << 93 << a;
        QTest::newRow("pos 183, wraps up") << 30 << 183 << a;
        // Here the last alphabet entry at position 1 decodes to '#', and the first entry at
        // position 93 decodes to '}'. These are the two edges of the range of characters that
        // round-trip.
        QTest::newRow("last entry at 1 reduces modulo 92") << 92 << 1 << QChar(u'#');
        QTest::newRow("first entry at 93 adds 92") << 0 << 93 << QChar(u'}');
    }
    void decodePositions()
    {
        QFETCH(int, index);
        QFETCH(int, position);
        QFETCH(QChar, plain);
        const QString decoded = DecodeConfigField(AtPosition(ConfigScrambleAlphabet().at(index), position));
        QCOMPARE(decoded.at(position - 1), plain);
    }

    void unchangedCharacters_data()
    {
        QTest::addColumn<QString>("text");
        // Each string listed here must pass through encoding unchanged: a blank, a tab, a tilde
        // and characters with codes of 128 or more.
        QTest::newRow("blank") << QStringLiteral(" ");
        QTest::newRow("control") << QStringLiteral("\t");
        QTest::newRow("tilde") << QStringLiteral("~");
        QTest::newRow("code 128 and above") << QStringLiteral("\u0080\u00e9\u00ff\u4e2d");
    }
    void unchangedCharacters()
    {
        QFETCH(QString, text);
        // Positions 1, 92 and 93 cover a downward shift, no shift and an upward shift. Even so,
        // these characters never change at any of them.
        for (int position : {1, 92, 93}) {
            const QString padded = QString(position - 1, QLatin1Char(' ')) + text;
            QCOMPARE(EncodeConfigField(padded), padded);
        }
    }

    void decodeLeavesForeignCharacters()
    {
        // Decoding also leaves characters alone when they are not in the alphabet (blank, double
        // quote, tab and non-ASCII text).
        const QString foreign = QStringLiteral(" \"\u00e9\u4e2d\t");
        QCOMPARE(DecodeConfigField(foreign), foreign);
    }

    void exclamationMarkDoesNotComeBack()
    {
        // A '!' does not survive the round trip: encoding and then decoding gives back '}'.
        // SurvivesConfigScramble must reject such a value, and it must also reject '~', while it
        // accepts ordinary punctuation, blanks and non-ASCII letters.
        QCOMPARE(DecodeConfigField(EncodeConfigField(QStringLiteral("!"))), QStringLiteral("}"));
        QCOMPARE(DecodeConfigField(EncodeConfigField(QStringLiteral("pass!"))), QStringLiteral("pass}"));
        // So a server password with one is refused where it is typed.
        QVERIFY(!SurvivesConfigScramble(QStringLiteral("pass!")));
        QVERIFY(!SurvivesConfigScramble(QStringLiteral("pass~")));
        QVERIFY(SurvivesConfigScramble(QStringLiteral("se;cr=et# \u00e9")));
    }

    void ordinaryValuesComeBackAtEveryPosition()
    {
        // '#' to '}' at every position up to 300: the wraps cancel out.
        QString text;
        // The characters run through codes 35 to 125 ('#' to '}') over and over, so every
        // character in that range appears at many different positions.
        for (int i = 0; i < 300; ++i)
            text += QChar(35 + i % 91);
        const QString encoded = EncodeConfigField(text);
        QCOMPARE(encoded.size(), text.size());
        QCOMPARE(DecodeConfigField(encoded), text);
        // Every encoded character must come from the scramble alphabet. None of them may fall
        // outside it.
        for (QChar c : encoded)
            QVERIFY(ConfigScrambleAlphabet().contains(c));
    }

    void loadAppConfig_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QStringList>("expected"); // "Field=value"
        // The default SMS center comes from ConfigDefaults, so this row follows any change to that
        // constant.
        const QString center = QStringLiteral("Center=") + ConfigDefaults::SmsCenter;
        // When only DBMod is given and it is 2, the server values load empty. The station and SMS
        // fields take their defaults, whatever the line endings are.
        QTest::newRow("only DBMod 2")
            << QByteArray("[Server]\r\nDBMod=2\r\n")
            << QStringList{
                   "DBMod=2", "DBSource=", "DBName=", "SQLPassWord=", "SQLUser=",      "CId=01", "SPWS=0",
                   "AutoS=0", "Sound=0",   "SMS=00",  "ComPort=COM1", "BaudRate=9600", center};
        // With DBMod 0 and no server keys, the server fields take their defaults, including the
        // SQL login from ConfigDefaults.
        QTest::newRow("DBMod 0 alone") << QByteArray("[Server]\nDBMod=0\n")
                                       << QStringList{"DBMod=0", "DBSource=127.0.0.1", "DBName=QCont",
                                                      "SQLPassWord=" + ConfigDefaults::SQLPassWord,
                                                      "SQLUser=" + ConfigDefaults::SQLUser};
        // DBMod keeps only its first character, so "25" is read as mode 2 and DBSource gets no
        // server default.
        QTest::newRow("DBMod 25 keeps one character")
            << QByteArray("[Server]\nDBMod=25\n") << QStringList{"DBMod=2", "DBSource="};
        // Section names and key names are matched regardless of upper or lower case.
        QTest::newRow("names without regard to case")
            << QByteArray("[SERVER]\ndbmod=2\n[station]\nSPWS=1\n") << QStringList{"DBMod=2", "SPWS=1"};
        // A key that is present but empty stays empty and does not take the default. A key that is
        // absent altogether, such as DBSource here, still gets its default.
        QTest::newRow("present but empty key") << QByteArray("[Server]\nDBMod=0\nDBName=\n[Station]\nCId=\n")
                                               << QStringList{"DBName=", "CId=", "DBSource=127.0.0.1"};
        // Long values are cut to fixed lengths: CId and AutoS to 2 characters, SPWS to 1, ComPort
        // to 5, BaudRate to 4, SMS to 5, and Center from 24 characters down to 20.
        QTest::newRow("kept lengths")
            << QByteArray("[Station]\nCId=12345\nAutoS=123\nSPWS=10\n[SMSSet]\nComPort=COM100\n"
                          "BaudRate=115200\nSMS=1234567\nCenter=+86138007555001234567890\n")
            << QStringList{"CId=12",
                           "AutoS=12",
                           "SPWS=1",
                           "ComPort=COM10",
                           "BaudRate=1152",
                           "SMS=12345",
                           "Center=+8613800755500123456"};
        const QString longSource = QStringLiteral("server-").repeated(8).left(60);
        // The stored value is scrambled. It is decoded in full first, and only then cut to its
        // first 50 characters.
        QTest::newRow("60 characters decoded in full, kept 50")
            << ("[Server]\nDBMod=0\nDBSource=" + EncodeConfigField(longSource).toLatin1() + "\n")
            << QStringList{"DBSource=" + longSource.left(50)};
        // Scrambled values are decoded on loading. The file's key PassWord fills the field
        // SQLPassWord, and the characters ';', '=' and '#' in it come through intact.
        QTest::newRow("scrambled values decoded")
            << ("[Server]\nDBMod=0\nDBName=" + EncodeConfigField(QStringLiteral("Loggers")).toLatin1() +
                "\nSQLUser=" + EncodeConfigField(QStringLiteral("operator")).toLatin1() +
                "\nPassWord=" + EncodeConfigField(QStringLiteral("se;cr=et#")).toLatin1() + "\n")
            << QStringList{"DBName=Loggers", "SQLUser=operator", "SQLPassWord=se;cr=et#"};
        // DBMod 3 brings in the Pg* defaults with an empty password and a ConnectTimeout of 5,
        // while DBSource stays empty.
        QTest::newRow("server of mode 3, defaults")
            << QByteArray("[Server]\nDBMod=3\n")
            << QStringList{
                   "DBMod=3",          "PgHost=localhost", "PgPort=5432",      "PgDatabase=paramconfig",
                   "PgUser=paramdesk", "PgPassword=",      "PgSslMode=prefer", "ConnectTimeout=5",
                   "DBSource="};
        // In mode 3, host, database, user and password are stored scrambled and are decoded on
        // loading. The port is trimmed of its blanks, and the SSL mode and timeout are stored as
        // plain text.
        QTest::newRow("server of mode 3, scrambled values decoded")
            << ("[Server]\nDBMod=3\nPgHost=" +
                EncodeConfigField(QStringLiteral("db.site.example")).toLatin1() +
                "\nPgDatabase=" + EncodeConfigField(QStringLiteral("loggers")).toLatin1() +
                "\nPgUser=" + EncodeConfigField(QStringLiteral("desk7")).toLatin1() +
                "\nPgPassword=" + EncodeConfigField(QStringLiteral("se;cr=et#")).toLatin1() +
                "\nPgPort= 6543 \nPgSslMode=require\nConnectTimeout=12\n")
            << QStringList{"PgHost=db.site.example", "PgDatabase=loggers", "PgUser=desk7",
                           "PgPassword=se;cr=et#",   "PgPort=6543",        "PgSslMode=require",
                           "ConnectTimeout=12"};
        // Certificate and key paths are stored as plain text, not scrambled. Loading trims blanks
        // at their ends but keeps a blank inside a path.
        QTest::newRow("certificates of mode 3, plain paths trimmed")
            << QByteArray("[Server]\nDBMod=3\nPgSslMode=verify-full\nPgSslCert= tls/desk 7.crt \n"
                          "PgSslKey=/etc/paramconfig/desk7.key\nPgSslRootCert=tls/site-ca.crt\n")
            << QStringList{"PgSslMode=verify-full", "PgSslCert=tls/desk 7.crt",
                           "PgSslKey=/etc/paramconfig/desk7.key", "PgSslRootCert=tls/site-ca.crt",
                           "PgPassword="};
        // A timeout of 0 is out of range, and text that is not a number cannot be read; in both
        // cases the default of 5 is used.
        QTest::newRow("timeout out of range takes the default")
            << QByteArray("[Server]\nDBMod=3\nConnectTimeout=0\n") << QStringList{"ConnectTimeout=5"};
        QTest::newRow("timeout not a number")
            << QByteArray("[Server]\nConnectTimeout=soon\n") << QStringList{"ConnectTimeout=5"};
    }
    void loadAppConfig()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QStringList, expected);
        TestAppDir dir;
        // Every row writes its own Config.ini into a new TestAppDir, so no row sees the file of
        // another.
        QVERIFY(dir.writeFile(QStringLiteral("Config.ini"), ini));
        QVERIFY(LoadAppConfig().ok);
        for (const QString& pair : expected) {
            // The part before the first '=' is the field name. Everything after it is the expected
            // value, so values that contain '=' still compare correctly.
            const QString name = pair.section(QLatin1Char('='), 0, 0);
            QCOMPARE(Field(AppConfig(), name), pair.section(QLatin1Char('='), 1));
        }
        // Loading reports through its Result only. It never opens a prompt, not even when it falls
        // back to defaults.
        QVERIFY(m_prompts->messages().isEmpty());
    }

    // A file that is there but cannot be read has its own message (test_inifile).
    void missingFileWarnsAndTakesDefaults()
    {
        TestAppDir dir;
        // DBMod is set to "2" first, so the test can show that loading without a file resets it to
        // the default "0".
        AppConfig().DBMod = QStringLiteral("2");
        const Result result = LoadAppConfig();
        QVERIFY(!result.ok);
        QCOMPARE(result.message,
                 QStringLiteral(
                     "The configuration file does not exist. Please contact your system administrator"));
        // A missing file returns a message but no reason, and it does not prompt the operator.
        QVERIFY(result.reason.isEmpty());
        QVERIFY(m_prompts->messages().isEmpty());
        QCOMPARE(AppConfig().DBMod, QStringLiteral("0"));
        QCOMPARE(AppConfig().DBSource, QStringLiteral("127.0.0.1"));
        QCOMPARE(AppConfig().CId, QStringLiteral("01"));
    }

private:
    // The ScriptedPrompts created in init, deleted in cleanup.
    ScriptedPrompts* m_prompts = nullptr;
};

QTEST_GUILESS_MAIN(TestAppConfig)
#include "test_appconfig.moc"
