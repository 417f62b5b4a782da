/*
 * Fuzzes the command line in two ways, each from a fixed seed so that any failing case comes back
 * with the same input. The first slot feeds random word lists straight to ParseCliArguments and
 * checks the request it builds: an answered request carries a status and text for one stream only,
 * and an unanswered one names a command and, for the operator commands, an operator. The second
 * writes damaged copies of the worked example into an application directory and runs the real
 * program on them through CliAppDir. It then checks the status, the message, any leftover files,
 * and that a written text reads back unchanged.
 */
#include "CliProcess.h"
#include "SeededRandom.h"
#include "WorkedExample.h"
#include "cli/CliArguments.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace paramconfig;

namespace {

// Words the command line is made of, and some it is not.
const QStringList kWords = {
    QStringLiteral("check"),
    QStringLiteral("show"),
    QStringLiteral("text"),
    QStringLiteral("workbook"),
    QStringLiteral("upload"),
    QStringLiteral("watch"),
    QStringLiteral("history"),
    // server's own words, not migrate nor copy: random lines never reach a server.
    QStringLiteral("server"),
    QStringLiteral("--server-user"),
    QStringLiteral("help"),
    QStringLiteral("--help"),
    QStringLiteral("-h"),
    QStringLiteral("--version"),
    QStringLiteral("--json"),
    QStringLiteral("--at"),
    QStringLiteral("-o"),
    QStringLiteral("--output=x.xlsx"),
    QStringLiteral("--older"),
    QStringLiteral("--any-folder"),
    QStringLiteral("--operator"),
    QStringLiteral("--operator="),
    QStringLiteral("--password-stdin"),
    QStringLiteral("--since"),
    QStringLiteral("--csv"),
    QStringLiteral("--"),
    QStringLiteral("-"),
    QStringLiteral("a.txt"),
    QStringLiteral("2026-12-13"),
    QStringLiteral("2026-12-13T08:30:00Z"),
    QStringLiteral(""),
    QStringLiteral("--bogus"),
    QStringLiteral("-xyz"),
};

QString RandomWord(SeededRandom& random)
{
    // Now and then a word is made-up text rather than one from the list, so the parser also meets
    // arguments it has never seen.
    if (!random.chance(15))
        return random.pick(kWords);
    QString word;
    const int length = random.between(0, 12);
    for (int i = 0; i < length; ++i)
        word += QChar(char16_t(random.between(1, 0x7ff)));
    return word;
}

// A profile as a stranger's drive may hold it: the worked example damaged
// here and there, or bytes of no settings text at all.
QByteArray RandomProfile(SeededRandom& random)
{
    QByteArray bytes = WorkedExampleBytes();
    // There are five outcomes, and two of them land in default, so changed bytes are the most
    // common kind of damage.
    switch (random.below(5)) {
    case 0: { // random bytes
        bytes.resize(random.between(0, 2000));
        for (char& c : bytes)
            c = char(random.below(256));
        return bytes;
    }
    case 1: // cut short
        // below(size) stays under the length, so at least the last byte is always cut.
        return bytes.left(random.below(int(bytes.size())));
    case 2: { // lines repeated and dropped
        QList<QByteArray> lines = bytes.split('\n');
        // Each of the four edits either copies a random line to a random place or drops the line
        // at that place.
        for (int i = 0; i < 4; ++i) {
            const int at = random.below(int(lines.size()));
            if (random.chance(50))
                lines.insert(at, lines[random.below(int(lines.size()))]);
            else
                lines.removeAt(at);
        }
        return lines.join('\n');
    }
    default: { // a few bytes changed
        const int changes = random.between(1, 6);
        for (int i = 0; i < changes; ++i)
            bytes[random.below(int(bytes.size()))] = char(random.below(256));
        return bytes;
    }
    }
}

} // namespace

// Random command lines and random profiles: the program never crashes or
// hangs, its status is 0, 1 or 2 as documented with a message for every
// refusal, and a refused write leaves nothing behind.
class TestCliFuzz : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCoreApplication::setApplicationVersion(QStringLiteral("1.0")); }

    void argumentsAreAnsweredOrUnderstood()
    {
        SeededRandom random(20261213);
        for (int n = 0; n < 2000; ++n) {
            QStringList arguments = {QStringLiteral("paramconfig-cli")};
            const int count = random.between(0, 7);
            for (int i = 0; i < count; ++i)
                arguments << RandomWord(random);
            const QByteArray name = arguments.join(QLatin1Char(' ')).toUtf8();
            const CliRequest r = ParseCliArguments(arguments);
            // Answered means the parser settled the line itself, with help, a version or a usage
            // error, and nothing more is run.
            if (r.answered) {
                QVERIFY2(r.exitCode == kCliOk || r.exitCode == kCliUsage, name.constData());
                if (r.exitCode == kCliUsage) {
                    QVERIFY2(r.output.isEmpty(), name.constData());
                    // Every usage error ends by pointing at --help, with no text on standard
                    // output.
                    QVERIFY2(r.error.endsWith(QStringLiteral(" --help'.\n")), name.constData());
                } else {
                    QVERIFY2(!r.output.isEmpty() && r.error.isEmpty(), name.constData());
                }
                continue;
            }
            QVERIFY2(r.command != CliCommand::None, name.constData());
            // History is the one command that may have no positional argument.
            QVERIFY2(!r.arguments.isEmpty() || r.command == CliCommand::History, name.constData());
            const bool operatorCommand = r.command == CliCommand::Upload || r.command == CliCommand::Watch ||
                                         r.command == CliCommand::History;
            // An operator ID is present exactly when the command is upload, watch or history.
            QVERIFY2(operatorCommand == !r.operatorId.isEmpty(), name.constData());
        }
    }

    void profilesAreReadOrRefused()
    {
        CliAppDir dir(true);
        QVERIFY(dir.ok());
        // Hidden files are listed too, so that a temporary file left by an unfinished write
        // differs from this listing.
        const QStringList laidOut = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        const QString at = kWorkedExampleUtc.toString(Qt::ISODate);
        SeededRandom random(1312);
        int accepted = 0;
        for (int n = 0; n < 150; ++n) {
            const QString profile = dir.writeFile(QStringLiteral("p.txt"), RandomProfile(random));
            const QString out =
                dir.filePath(random.chance(50) ? QStringLiteral("out.txt") : QStringLiteral("out.xlsx"));
            QStringList arguments;
            switch (random.below(4)) {
            case 0:
                arguments = {QStringLiteral("check"), profile};
                break;
            case 1:
                arguments = {QStringLiteral("show"), profile};
                if (random.chance(50))
                    arguments << QStringLiteral("--json");
                break;
            case 2:
                arguments = {QStringLiteral("text"), profile, QStringLiteral("--at"), at,
                             QStringLiteral("-o"),   out};
                break;
            default:
                arguments = {QStringLiteral("workbook"), profile, QStringLiteral("-o"), out};
                break;
            }
            const QByteArray name =
                QStringLiteral("case %1: %2").arg(n).arg(arguments.join(QLatin1Char(' '))).toUtf8();
            const CliRun run = dir.run(arguments);
            QVERIFY2(run.finished, name.constData());
            QVERIFY2(run.status == kCliOk || run.status == kCliFailed, name.constData());
            if (run.status == kCliFailed) {
                QVERIFY2(!run.err.isEmpty(), name.constData());
                // A refused run must not have created the output file.
                QVERIFY2(!QFileInfo::exists(out), name.constData());
            } else {
                ++accepted;
                // An accepted run either printed its result or wrote the output file.
                QVERIFY2(!run.out.isEmpty() || QFileInfo::exists(out), name.constData());
            }
            // What a text that was written reads back as: the same text.
            if (run.status == kCliOk && arguments[0] == QLatin1String("text")) {
                // The written text replaces the profile and is converted again at the same time,
                // and the printed result must equal the file byte for byte.
                QFile::remove(profile);
                QVERIFY(QFile::rename(out, profile));
                const CliRun again = dir.run({QStringLiteral("text"), profile, QStringLiteral("--at"), at});
                QCOMPARE(again.status, kCliOk);
                QFile written(profile);
                QVERIFY(written.open(QIODevice::ReadOnly));
                QVERIFY2(again.out == written.readAll(), name.constData());
            }
            QFile::remove(out);
            QFile::remove(profile);
            // Nothing left behind: no temporary file of a write.
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), laidOut);
        }
        // The damage is mild often enough that both ways are walked.
        QVERIFY(accepted > 10);
        // Below 140 of 150 accepted, so refusals are also exercised.
        QVERIFY(accepted < 140);
    }
};

QTEST_GUILESS_MAIN(TestCliFuzz)
#include "test_cli_fuzz.moc"
