/*
 * Tests profile approval: an administrator signs the exact bytes of a profile file after typing
 * the password again, and uploads are checked against those signatures when the "only approved
 * profiles" site setting is on. init builds a fresh ProgramSetup around the fixed time kNow and
 * adds one profile file to sign, and cleanup destroys it, so every test starts with empty tables
 * and logs. Tests switch between administrator "003" (role 1) and operator "002" (role 2) with
 * SignInAs before each call. They then check the returned Result or UploadApproval, the
 * ProfileApprovals, LoginFailures and LoginLocks rows, and the LogOper entries written.
 */
#include "accounts/ProfileApproval.h"

#include "ProgramSetup.h"
#include "TestFiles.h"
#include "accounts/Operator.h"
#include "store/DataModule.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

using namespace paramconfig;

namespace {

// One fixed UTC instant is passed both to ProgramSetup and to SignProfile, so the stored signing
// times can be compared exactly: SignedUtc as its ISO form with a Z suffix, and SignedAt after
// conversion to the machine's local zone.
const QDateTime kNow(QDate(2026, 12, 13), QTime(9, 30), Qt::UTC);

// The hash covers the raw bytes, so the odd "\r\r\n" line ends are kept as they are; the data rows
// append a line or change one value to produce bytes with a different hash.
const QByteArray kProfile = "Monitor a maximum of:90 days\r\r\nrecording interval:10 min\r\r\n";

QString Sha256(const QByteArray& bytes)
{
    // Lower-case hex from toHex is the form compared with the Sha256 column and the log remark,
    // and it is passed as the "loaded" hash to SignProfile and ApproveUpload.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

// QTest runs each private slot as a test between init and cleanup; a slot ending in _data supplies
// the rows its namesake is run once per.
class TestProfileApproval : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProgramSetup> m_setup;
    // Path of the profile created in init with the bytes of kProfile; tests rewrite or remove this
    // file to make it differ from what was signed.
    QString m_profile;

    // The LogOper rows written, each "title|remark".
    QStringList log()
    {
        return m_setup->database().joinedRows(QStringLiteral("select OperTitle, OperMem from LogOper"));
    }
    qint64 count(const QString& table)
    {
        // The table name is formatted straight into the SQL, so only the fixed table names used in
        // these tests are passed.
        return m_setup->database()
            .rows(QStringLiteral("select count(*) from %1").arg(table))
            .first()
            .first()
            .toLongLong();
    }
    void turnOn()
    {
        // Only an administrator may change the setting, so turnOn signs in as "003" first and
        // leaves that operator signed in. A failed QVERIFY2 here returns only from this helper,
        // but QTest still records the failure.
        SignInAs(QStringLiteral("003"), QStringLiteral("Quinn"), 1);
        const Result set = SetOnlyApprovedProfiles(ZConnection(), true);
        QVERIFY2(set.ok, qPrintable(set.message + set.reason));
    }
    // sign returns a value, so it cannot use QVERIFY, which needs a void function. It warns
    // instead, and callers treat made.id > 0 as success.
    ProfileApproval sign()
    {
        SignInAs(QStringLiteral("003"), QStringLiteral("Quinn"), 1);
        ProfileApproval made;
        const Result signedNow = SignProfile(ZConnection(), m_profile, kApproverPassword, kNow, &made);
        if (!signedNow.ok)
            qWarning("%s %s", qPrintable(signedNow.message), qPrintable(signedNow.reason));
        return made;
    }

private slots:
    void init()
    {
        // A new setup for each test keeps counts and the log at zero when each test begins.
        m_setup = std::make_unique<ProgramSetup>(kNow);
        QVERIFY2(m_setup->ok(), qPrintable(m_setup->error()));
        // An empty path means the profile could not be added, and every test depends on it.
        m_profile = AddProfileToSign(*m_setup, kProfile);
        QVERIFY(!m_profile.isEmpty());
    }
    void cleanup() { m_setup.reset(); }

    // A signature holds the signer, the time, the meaning and the hash of the
    // bytes, is logged with them, and is what an upload of those bytes relies on.
    void anAdministratorSignsTheBytesAsTheyAre()
    {
        const ProfileApproval made = sign();
        QVERIFY(made.id > 0);
        const QList<QVariantList> rows = m_setup->database().rows(
            QStringLiteral("select SignerId, SignerName, SignedAt, SignedUtc, Meaning, ProfilePath, Sha256 "
                           "from ProfileApprovals"));
        QCOMPARE(rows.size(), 1);
        // The stored row keeps the signer, both time forms, the meaning "approved", the path and
        // the hash of the bytes as written.
        QCOMPARE(rows.first(),
                 (QVariantList{QStringLiteral("003"), QStringLiteral("Quinn"),
                               kNow.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                               QStringLiteral("2026-12-13T09:30:00Z"), QStringLiteral("approved"), m_profile,
                               Sha256(kProfile)}));
        QCOMPARE(log().size(), 1);
        // The remark starts with the new approval's id and the signer, and also carries the hash,
        // checked on the next line.
        QVERIFY2(log().first().startsWith(
                     QStringLiteral("Profile approved|#%1 approved by 003 Quinn").arg(made.id)),
                 qPrintable(log().first()));
        QVERIFY(log().first().contains(Sha256(kProfile)));

        turnOn();
        SignInAs(QStringLiteral("002"), QStringLiteral("Jane"), 2);
        // Operator "002" uploads with the hash of kProfile given as the loaded bytes, which
        // matches the file, so the approval made above is returned.
        const UploadApproval approved = ApproveUpload(ZConnection(), m_profile, false, Sha256(kProfile));
        QVERIFY2(approved.ok, qPrintable(approved.message));
        QVERIFY(approved.approval);
        QCOMPARE(approved.approval->id, made.id);
        // The same bytes under another name are the approved profile too.
        const QString copy = m_setup->files().filePath(QStringLiteral("copy.txt"));
        QVERIFY(QFile::copy(m_profile, copy));
        // The copy has identical bytes but another path, and the same approval id comes back, so a
        // signature is found by its hash rather than its path.
        QCOMPARE(ApproveUpload(ZConnection(), copy, false).approval->id, made.id);
    }

    // A window names the bytes it showed: a file changed since is not signed,
    // and no password is checked for it.
    void aFileChangedSinceItWasShownIsNotSigned()
    {
        SignInAs(QStringLiteral("003"), QStringLiteral("Quinn"), 1);
        const QString shown = Sha256(kProfile);
        QVERIFY(WriteBytes(m_profile, kProfile + "Delayed start:000min\r\r\n"));
        // "shown" is the hash of the bytes as first displayed. The file now has an extra line, so
        // its current hash differs and the signing is refused with no row written.
        const Result attempt = SignProfile(ZConnection(), m_profile, kApproverPassword, kNow, nullptr, shown);
        QVERIFY(!attempt.ok);
        QVERIFY2(attempt.reason.contains(QLatin1String("changed after it was loaded")),
                 qPrintable(attempt.reason));
        QCOMPARE(count(QStringLiteral("ProfileApprovals")), 0);
        QVERIFY(WriteBytes(m_profile, kProfile));
        // With the original bytes restored, the same call succeeds, which shows the refusal above
        // came only from the hash mismatch.
        QVERIFY(SignProfile(ZConnection(), m_profile, kApproverPassword, kNow, nullptr, shown).ok);
    }

    // With "only approved profiles" on, every way a profile can differ from
    // the one signed is refused, saying so, and the refusal is logged.
    void anUnapprovedOrChangedProfileIsRefused_data()
    {
        QTest::addColumn<bool>("signFirst");
        QTest::addColumn<QByteArray>("bytesNow"); // empty: the file is removed
        QTest::addColumn<bool>("editedInWindow");
        QTest::addColumn<bool>("changedSinceLoaded");
        QTest::addColumn<QString>("says");
        QTest::newRow("never signed")
            << false << kProfile << false << false << QStringLiteral("this profile is not approved");
        QTest::newRow("a byte added after signing")
            << true << kProfile + "\r\r\n"
            << false << false
            << QStringLiteral("changed after it was approved, so its approval no longer holds");
        QTest::newRow("a value changed after signing")
            << true << QByteArray(kProfile).replace("90 days", "91 days") << false << false
            << QStringLiteral("changed after it was approved");
        QTest::newRow("edited in the window")
            << true << kProfile << true << false << QStringLiteral("changed after the profile was loaded");
        QTest::newRow("file changed after loading")
            << true << kProfile << false << true
            << QStringLiteral("profile file was changed after it was loaded");
        QTest::newRow("file gone") << true << QByteArray() << false << false
                                   << QStringLiteral("profile cannot be read");
    }
    void anUnapprovedOrChangedProfileIsRefused()
    {
        QFETCH(bool, signFirst);
        QFETCH(QByteArray, bytesNow);
        QFETCH(bool, editedInWindow);
        QFETCH(bool, changedSinceLoaded);
        QFETCH(QString, says);
        if (signFirst)
            QVERIFY(sign().id > 0);
        turnOn();
        if (bytesNow.isEmpty())
            QVERIFY(QFile::remove(m_profile));
        else
            QVERIFY(WriteBytes(m_profile, bytesNow));
        // A hash of unrelated bytes stands for what was on disk at load time, so it cannot match
        // the file. An empty string passes no loaded hash at all.
        const QString loaded = changedSinceLoaded ? Sha256("what was there when it was loaded") : QString();
        // The log size is taken before the upload, so only the entries the upload adds are checked
        // below.
        const int logged = int(log().size());

        SignInAs(QStringLiteral("002"), QStringLiteral("Jane"), 2);
        const UploadApproval refused = ApproveUpload(ZConnection(), m_profile, editedInWindow, loaded);
        QVERIFY(!refused.ok);
        QVERIFY(!refused.approval);
        QVERIFY2(refused.message.startsWith(QLatin1String("Only approved profiles may be uploaded: ")),
                 qPrintable(refused.message));
        QVERIFY2(refused.message.contains(says), qPrintable(refused.message));
        const QStringList added = log().mid(logged);
        QCOMPARE(added.size(), 1);
        // A refusal is logged with the profile path followed by the full message shown to the
        // user.
        QCOMPARE(added.first(), QStringLiteral("Upload refused|%1: %2").arg(m_profile, refused.message));
        // The refusal entry carries the ID of the operator who tried to upload, not the
        // administrator who signed.
        QCOMPARE(m_setup->database()
                     .rows(QStringLiteral("select UserId from LogOper order by rowid"))
                     .last()
                     .first()
                     .toString(),
                 QStringLiteral("002"));

        // With the setting off the same upload goes ahead, relying on no approval.
        SignInAs(QStringLiteral("003"), QStringLiteral("Quinn"), 1);
        QVERIFY(SetOnlyApprovedProfiles(ZConnection(), false).ok);
        const UploadApproval allowed = ApproveUpload(ZConnection(), m_profile, editedInWindow, loaded);
        QVERIFY(allowed.ok);
        // The upload is allowed but reports no approval, because nothing was checked against a
        // signature.
        QVERIFY(!allowed.approval);
    }

    void noProfileIsRefusedOnlyWithTheSettingOn()
    {
        // No one has been signed in and the setting is off, so an upload with no profile loaded
        // goes ahead.
        QVERIFY(ApproveUpload(ZConnection(), QString(), false).ok);
        turnOn();
        const UploadApproval refused = ApproveUpload(ZConnection(), QString(), false);
        QVERIFY(!refused.ok);
        QVERIFY(refused.message.contains(QLatin1String("please load an approved profile")));
    }

    // The password typed again goes through the sign-in guard: a wrong one is
    // counted and locks the ID as at sign-in, and nothing is signed.
    void aWrongPasswordIsCountedAndSignsNothing()
    {
        // The policy row is upserted on Id 1: two wrong passwords within 15 minutes lock the ID
        // for 15 minutes. Here guess1 makes one failure, and guess2 makes the second, which
        // reaches MaxFailedLogins and adds the lock.
        QVERIFY(m_setup->database().exec(
            QStringLiteral("insert into LoginPolicy (Id, MaxFailedLogins, FailureWindowMinutes, "
                           "LockMinutes) values (1, 2, 15, 15) on conflict (Id) do update set "
                           "MaxFailedLogins = 2")));
        SignInAs(QStringLiteral("003"), QStringLiteral("Quinn"), 1);
        Result attempt = SignProfile(ZConnection(), m_profile, QStringLiteral("guess1"), kNow);
        QVERIFY(!attempt.ok);
        QCOMPARE(attempt.message, QStringLiteral("Wrong password: the profile was not signed."));
        QCOMPARE(count(QStringLiteral("LoginFailures")), 1);
        attempt = SignProfile(ZConnection(), m_profile, QStringLiteral("guess2"), kNow);
        QVERIFY(!attempt.ok);
        QVERIFY2(attempt.message.contains(QLatin1String("is locked")), qPrintable(attempt.message));
        QCOMPARE(count(QStringLiteral("LoginLocks")), 1);
        // Each wrong password logged as at the login, and the lock.
        QCOMPARE(log(), (QStringList{QStringLiteral("Login failed|003"), QStringLiteral("Login failed|003"),
                                     QStringLiteral("Account locked|003")}));
        // Locked: even the right password signs nothing until the lock ends.
        attempt = SignProfile(ZConnection(), m_profile, kApproverPassword, kNow);
        QVERIFY(!attempt.ok);
        QVERIFY(attempt.message.contains(QLatin1String("is locked")));
        QCOMPARE(count(QStringLiteral("ProfileApprovals")), 0);
    }

    // Only an administrator signs, or sets the site setting; an operator's
    // attempt checks no password and counts nothing.
    void anOperatorCanNeitherSignNorSetTheSetting()
    {
        SignInAs(QStringLiteral("002"), QStringLiteral("Jane"), 2);
        // The operator gives a password, yet no LoginFailures row appears, so the role check comes
        // before any password check.
        const Result attempt = SignProfile(ZConnection(), m_profile, QStringLiteral("jane1"), kNow);
        QVERIFY(!attempt.ok);
        QCOMPARE(attempt.message, QStringLiteral("Only an administrator can approve a profile."));
        QCOMPARE(count(QStringLiteral("ProfileApprovals")), 0);
        QCOMPARE(count(QStringLiteral("LoginFailures")), 0);
        QVERIFY(!SetOnlyApprovedProfiles(ZConnection(), true).ok);
        bool on = true;
        QString error;
        // on is preset to true so the check below shows the call overwrote it with the stored
        // value.
        QVERIFY(OnlyApprovedProfiles(ZConnection(), &on, &error));
        QVERIFY(!on);
        // The refused change of the setting writes nothing to the log.
        QVERIFY(log().isEmpty());

        turnOn();
        QVERIFY(OnlyApprovedProfiles(ZConnection(), &on, &error));
        QVERIFY(on);
        // Turning the setting on writes one log entry. Signing in through SignInAs writes none.
        QCOMPARE(log(), QStringList{QStringLiteral("Site setting changed|Only approved profiles: on")});
    }

    // What is not a profile is not read, let alone signed.
    void onlyARegularFileOfAProfilesSizeIsSigned_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("why");
        QTest::newRow("a folder") << QStringLiteral("folder") << QStringLiteral("is not a file");
        QTest::newRow("too large") << QStringLiteral("large.txt") << QStringLiteral("too large");
        QTest::newRow("missing") << QStringLiteral("missing.txt") << QStringLiteral("does not exist");
    }
    void onlyARegularFileOfAProfilesSizeIsSigned()
    {
        QFETCH(QString, name);
        QFETCH(QString, why);
        const QString path = m_setup->files().filePath(name);
        // Of the three paths, only the folder and the oversized file are created. "missing" is
        // left absent.
        if (name == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(path));
        if (name == QLatin1String("large.txt"))
            QVERIFY(WriteBytes(path, QByteArray(kMaxApprovedProfileBytes + 1, 'a')));
        SignInAs(QStringLiteral("003"), QStringLiteral("Quinn"), 1);
        const Result attempt = SignProfile(ZConnection(), path, kApproverPassword, kNow);
        QVERIFY(!attempt.ok);
        QVERIFY2(attempt.reason.contains(why), qPrintable(attempt.reason));
        QCOMPARE(count(QStringLiteral("ProfileApprovals")), 0);
        // No password was checked for it either.
        QCOMPARE(count(QStringLiteral("LoginFailures")), 0);
    }
};

// The test runs with a QCoreApplication and no GUI. The .moc include is needed because a Q_OBJECT
// class is declared in this source file.
QTEST_GUILESS_MAIN(TestProfileApproval)
#include "test_profileapproval.moc"
