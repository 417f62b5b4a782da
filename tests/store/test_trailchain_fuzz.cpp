// SeededRandom rows appended to the trail as the program appends them, then
// checked: whatever their texts hold (a leading U+FEFF or U+FFFE, half a
// surrogate pair, NUL, line ends, long texts), honest rows never fail the
// check. Fixed seeds: a failure here is reproducible as it stands.

#include "FixtureDatabase.h"
#include "SeededRandom.h"
#include "TestAppDir.h"
#include "accounts/OperatorStore.h"
#include "store/TrailChain.h"
#include "upload/UploadHistory.h"

#include <QtTest>

using namespace paramconfig;

namespace {

// Builds a text from pieces drawn from the table, so one text can mix plain letters, CJK, a whole
// emoji, a lone high or low surrogate, byte-order marks, NUL, control characters, quotes and SQL
// LIKE wildcards.
QString RandomText(SeededRandom& r)
{
    static const QList<QString> pieces = {
        QStringLiteral("Jane"), QStringLiteral(" "),          QStringLiteral("用户"),
        QStringLiteral("é"),    QStringLiteral("\U0001F600"), QString(QChar(0xD83D)),
        QString(QChar(0xDE00)), QStringLiteral("\uFEFF"),     QStringLiteral("\uFFFE"),
        QString(QChar(0)),      QStringLiteral("\r\n"),       QStringLiteral("'"),
        QStringLiteral("\""),   QStringLiteral("%_\\"),       QStringLiteral("/media/LOGGER"),
        QStringLiteral("\t"),   QString(QChar(0x7f)),         QStringLiteral("\uFFFD"),
    };
    // Some draws give an empty text, so empty fields get checked too.
    if (r.chance(5))
        return QString();
    QString text;
    // below(8) sets how many pieces are appended; a draw of zero also leaves the text empty.
    for (int i = r.below(8); i > 0; --i)
        text += r.pick(pieces);
    if (r.chance(3))
        text = text.repeated(200);
    return text;
}

} // namespace

class TestTrailChainFuzz : public QObject
{
    Q_OBJECT

private slots:
    void honestRowsVerify_data()
    {
        QTest::addColumn<quint32>("seed");
        // Twenty-four data rows, one per seed, each run on its own database.
        for (quint32 seed = 1; seed <= 24; ++seed)
            QTest::addRow("seed %u", seed) << seed;
    }
    void honestRowsVerify()
    {
        QFETCH(quint32, seed);
        SeededRandom r(seed);
        TestAppDir dir;
        // A fresh ParamConfig.db in this run's own folder; FixtureDatabase removes any file
        // already at that path.
        FixtureDatabase db(dir.filePath(QStringLiteral("ParamConfig.db")));
        QVERIFY2(db.ok(), qPrintable(db.error()));
        OperatorStore store(db.connection());
        QString error;
        // Thirty rows, each going either to the operation log through OperatorStore or to the
        // upload history through RecordUpload, so both trails grow in one mixed order.
        for (int i = 0; i < 30; ++i) {
            if (r.chance(60)) {
                LogEntry entry;
                // left(8) counts UTF-16 units, so it can cut the emoji piece in half and leave a
                // lone surrogate in UserId.
                entry.UserId = RandomText(r).left(8);
                entry.UserName = RandomText(r);
                entry.OperTitle = RandomText(r);
                entry.OperType = RandomText(r);
                entry.OperMem = RandomText(r);
                entry.OperTime = QStringLiteral("2026-12-12 09:30:00");
                entry.SubjectId = r.chance(30) ? RandomText(r) : QString();
                QVERIFY2(store.appendLog(entry, &error), qPrintable(error));
            } else {
                UploadRecord upload;
                // The offset is whole hours: a draw of -5 gives -18000 seconds, 09:30 at
                // UTC-05:00, so the same wall time lands on different UTC instants.
                upload.time = QDateTime(QDate(2026, 12, 12), QTime(9, 30), Qt::OffsetFromUTC,
                                        3600 * r.between(-12, 14));
                upload.userId = RandomText(r);
                upload.userName = RandomText(r);
                upload.targetPath = RandomText(r);
                upload.driveLabel = RandomText(r);
                upload.fsId = RandomText(r);
                upload.profilePath = RandomText(r);
                upload.ok = r.chance(50);
                upload.outcome = RandomText(r);
                upload.sha256 = RandomText(r);
                // Some uploads go in without a row key and most without an approval (0), so the
                // empty cases are chained too.
                upload.rowKey = r.chance(80) ? NewUploadRowKey() : QString();
                upload.approvalId = r.chance(20) ? r.between(1, 1000) : 0;
                QVERIFY2(RecordUpload(db.connection(), upload, &error), qPrintable(error));
            }
        }
        // Checked once, after all thirty rows, over the chains just written; the reason from
        // VerifyTrail becomes the failure message.
        const TrailVerification verified = VerifyTrail(db.connection());
        QVERIFY2(verified.ok, qPrintable(verified.reason));
    }
};

QTEST_GUILESS_MAIN(TestTrailChainFuzz)
#include "test_trailchain_fuzz.moc"
