// The operator store and its password hashing, against real database files
// and without windows.
#include "FixtureDatabase.h"
#include "TestAppDir.h"
#include "TestFiles.h"
#include "accounts/Operator.h"
#include "accounts/OperatorListModel.h"
#include "accounts/OperatorStore.h"
#include "accounts/PasswordHash.h"
#include "base/Clock.h"
#include "base/IniFile.h"
#include "store/Schema.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <unistd.h>

#include <memory>

using namespace paramconfig;

using Outcome = SignInResult::Outcome;

// Registers Outcome with the meta-type system, so a data table can carry it as a column, as
// unknownIdAndDefaults_data does.
Q_DECLARE_METATYPE(Outcome)

namespace {

// A fixed instant in UTC, so every attempt is an exact offset from it and lock ends compare to the
// second.
const QDateTime kStart(QDate(2025, 6, 2), QTime(9, 0), Qt::UTC);

// Turns an outcome into the one letter the data tables compare, so that a whole run of attempts is
// checked as one string such as "WWWWXL"; '?' is returned only for a value outside the switch.
char OutcomeLetter(Outcome outcome)
{
    switch (outcome) {
    case Outcome::SignedIn:
        return 'S';
    case Outcome::UnknownId:
        return 'U';
    case Outcome::Locked:
        return 'L';
    case Outcome::WrongPassword:
        return 'W';
    case Outcome::NotRecorded:
        return 'N';
    case Outcome::Failed:
        return 'F';
    }
    return '?';
}

} // namespace

class TestOperatorStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Before any fixture lowers it: the program hashes with Argon2id at
        // libsodium's interactive limits (2 passes over 64 MiB).
        const QString stored = PasswordHash::Hash(QStringLiteral("472"));
        // On a mismatch the message prints the stored string, so the cost actually used can be
        // read in the test log.
        QVERIFY2(stored.startsWith(QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$")), qPrintable(stored));
        QVERIFY(PasswordHash::Verify(QStringLiteral("472"), stored));
        QVERIFY(!PasswordHash::Verify(QStringLiteral("473"), stored));
        QVERIFY(!PasswordHash::NeedsRehash(stored));
    }
    // Each test gets its own application directory and a fresh database file in it, with ID 002
    // (role 2) added next to the fixture's own rows, among them ID 001.
    void init()
    {
        m_dir = std::make_unique<TestAppDir>();
        m_db = std::make_unique<FixtureDatabase>(dbPath());
        QVERIFY2(m_db->ok(), qPrintable(m_db->error()));
        QVERIFY(m_db->addOperator(QStringLiteral("002"), QStringLiteral("Bob"), QStringLiteral("bob1"), 2));
    }
    void cleanup()
    {
        // The database goes first, so its connection is closed before its directory and file are
        // removed.
        m_db.reset();
        m_dir.reset();
    }

    // --- the stored form

    // The form of a new hash, as a copied database shows it: the standard
    // Argon2id string, with a salt of its own for every hash.
    void hashRoundTrips()
    {
        // Splitting on '$' gives an empty first field, so a form "$argon2id$v=19$m=..$salt$hash"
        // has six parts: the salt at index 4 and the hash at index 5.
        const QString stored = PasswordHash::Hash(QStringLiteral("Secret1"));
        const QStringList parts = stored.split(QLatin1Char('$'));
        QCOMPARE(parts.size(), 6);
        QCOMPARE(parts[1], QStringLiteral("argon2id"));
        QCOMPARE(parts[2], QStringLiteral("v=19"));
        // Base64 of a 16-byte salt and a 32-byte hash.
        QCOMPARE(QByteArray::fromBase64(parts[4].toLatin1()).size(), 16);
        QCOMPARE(QByteArray::fromBase64(parts[5].toLatin1()).size(), 32);
        QVERIFY(stored.size() <= 100);
        QCOMPARE(PasswordHash::KindOf(stored), PasswordHash::Kind::Hashed);
        QVERIFY(PasswordHash::Verify(QStringLiteral("Secret1"), stored));
        // Both a change of case and a trailing blank must fail: the comparison is exact.
        QVERIFY(!PasswordHash::Verify(QStringLiteral("secret1"), stored));
        QVERIFY(!PasswordHash::Verify(QStringLiteral("Secret1 "), stored));
        QVERIFY(!PasswordHash::NeedsRehash(stored));
        // Hashing the same password again gives a different salt.
        QVERIFY(PasswordHash::Hash(QStringLiteral("Secret1")).split(QLatin1Char('$'))[4] != parts[4]);
    }

    // A form written elsewhere with standard PBKDF2-HMAC-SHA-256 (the test
    // vectors of RFC 7914, section 11: "passwd", salt "salt", one iteration;
    // "Password", salt "NaCl", 80,000 iterations) verifies: the form is the
    // standard one.
    void standardVectorVerifies()
    {
        // The digest is turned into base64, which is how the key is stored after the last '$'.
        const QString hash = QString::fromLatin1(
            QByteArray::fromHex("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc")
                .toBase64());
        // The fields are tag, iteration count, base64 salt and base64 key. Changing only the
        // count, or only one character of the salt, must fail, which shows that every field takes
        // part in the check.
        QVERIFY(PasswordHash::Verify(QStringLiteral("passwd"),
                                     QStringLiteral("pbkdf2-sha256$1$c2FsdA==$") + hash));
        QVERIFY(!PasswordHash::Verify(QStringLiteral("passwd"),
                                      QStringLiteral("pbkdf2-sha256$2$c2FsdA==$") + hash));
        QVERIFY(!PasswordHash::Verify(QStringLiteral("passwd"),
                                      QStringLiteral("pbkdf2-sha256$1$c2FsdQ==$") + hash));
        const QString iterated = QString::fromLatin1(
            QByteArray::fromHex("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56")
                .toBase64());
        // The same with a large iteration count, where one iteration less must fail.
        QVERIFY(PasswordHash::Verify(QStringLiteral("Password"),
                                     QStringLiteral("pbkdf2-sha256$80000$TmFDbA==$") + iterated));
        QVERIFY(!PasswordHash::Verify(QStringLiteral("Password"),
                                      QStringLiteral("pbkdf2-sha256$79999$TmFDbA==$") + iterated));
    }

    // Each row gives a stored value, its kind as an int, and a password that verifies it. Only
    // plain values verify anything; a value with a known tag and a bad field is unreadable and
    // verifies nothing, not even the empty password.
    void kindsOfStoredValue_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("matching"); // a password that verifies, if any
        const int plain = int(PasswordHash::Kind::Plain);
        const int unreadable = int(PasswordHash::Kind::Unreadable);
        // Well-formed salt and hash, so each pbkdf2 row below differs from a readable form in one
        // field only.
        const QString salt = QString::fromLatin1(QByteArray(16, 's').toBase64());
        const QString hash = QString::fromLatin1(QByteArray(32, 'h').toBase64());
        QTest::newRow("plain") << "472" << plain << "472";
        // Dollar signs alone do not make a value a hash; without a known tag it stays plain.
        QTest::newRow("plain with a dollar") << "a$b$c$d" << plain << "a$b$c$d";
        QTest::newRow("plain, empty") << "" << plain << "";
        QTest::newRow("tag alone") << "pbkdf2-sha256$" << unreadable << "";
        QTest::newRow("no iterations") << "pbkdf2-sha256$$" + salt + "$" + hash << unreadable << "";
        QTest::newRow("zero iterations") << "pbkdf2-sha256$0$" + salt + "$" + hash << unreadable << "";
        // An iteration count far beyond the accepted range makes the form unreadable, so it is
        // never computed.
        QTest::newRow("absurd iterations")
            << "pbkdf2-sha256$999999999999$" + salt + "$" + hash << unreadable << "";
        QTest::newRow("salt not base64") << "pbkdf2-sha256$10$***$" + hash << unreadable << "";
        QTest::newRow("short hash") << "pbkdf2-sha256$10$" + salt + "$aGFzaA==" << unreadable << "";
        QTest::newRow("extra part") << "pbkdf2-sha256$10$" + salt + "$" + hash + "$x" << unreadable << "";
        const QString argonSalt = QStringLiteral("c2FsdHNhbHRzYWx0c2FsdA");
        const QString argonHash = QStringLiteral("aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaGhhc2g");
        QTest::newRow("argon2id tag alone") << "$argon2id$" << unreadable << "";
        // Memory above the accepted bound; the next rows cover zero passes, too many passes, a
        // version other than 19, and a missing hash.
        QTest::newRow("argon2id, absurd memory")
            << "$argon2id$v=19$m=99999999,t=2,p=1$" + argonSalt + "$" + argonHash << unreadable << "";
        QTest::newRow("argon2id, no passes")
            << "$argon2id$v=19$m=65536,t=0,p=1$" + argonSalt + "$" + argonHash << unreadable << "";
        QTest::newRow("argon2id, endless passes")
            << "$argon2id$v=19$m=65536,t=100000,p=1$" + argonSalt + "$" + argonHash << unreadable << "";
        QTest::newRow("argon2id, other version")
            << "$argon2id$v=16$m=65536,t=2,p=1$" + argonSalt + "$" + argonHash << unreadable << "";
        QTest::newRow("argon2id, no hash")
            << "$argon2id$v=19$m=65536,t=2,p=1$" + argonSalt << unreadable << "";
    }
    // Verify must match exactly what KindOf says, and NeedsRehash is true for plain values only,
    // so unreadable values are never rewritten.
    void kindsOfStoredValue()
    {
        QFETCH(QString, stored);
        QFETCH(int, kind);
        QFETCH(QString, matching);
        QCOMPARE(int(PasswordHash::KindOf(stored)), kind);
        const bool plain = kind == int(PasswordHash::Kind::Plain);
        QCOMPARE(PasswordHash::Verify(matching, stored), plain);
        // For unreadable rows matching is empty, so this tries "x", which must fail as well.
        QVERIFY(!PasswordHash::Verify(matching + QLatin1Char('x'), stored));
        QCOMPARE(PasswordHash::NeedsRehash(stored), plain);
    }

    // What a server keeps of a stored form is the key its password stretches
    // to under the form's parameters: a desk that is handed the parameters
    // and stretches the typed password gets that key exactly, and only for
    // the right password.
    void keysAreWhatTheStoredFormsHold_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("password");
        // One stored form of each kind the program reads, each built here so that its password is
        // known.
        QTest::newRow("argon2id") << PasswordHash::Hash(QStringLiteral("Secret1")) << "Secret1";
        QTest::newRow("pbkdf2") << PasswordHash::HashPbkdf2(QStringLiteral("Secret1"), 8) << "Secret1";
        QTest::newRow("pbkdf2, standard vector")
            << QStringLiteral("pbkdf2-sha256$1$c2FsdA==$") +
                   QString::fromLatin1(
                       QByteArray::fromHex("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc")
                           .toBase64())
            << "passwd";
        // Plain values also split into parameters and a key, and the empty password stretches to
        // an empty key.
        QTest::newRow("plain") << "472"
                               << "472";
        QTest::newRow("plain, empty") << ""
                                      << "";
        QTest::newRow("plain, not ASCII") << QStringLiteral("p\u00e4ss") << QStringLiteral("p\u00e4ss");
    }
    void keysAreWhatTheStoredFormsHold()
    {
        QFETCH(QString, stored);
        QFETCH(QString, password);
        // KeyOf splits a stored form into parameters and key. The parameters are never empty, even
        // for a plain value.
        const PasswordHash::Key held = PasswordHash::KeyOf(stored);
        QVERIFY(!held.params.isEmpty());
        // The key is empty only for the empty password.
        QVERIFY(!held.key.isEmpty() || password.isEmpty());
        QCOMPARE(PasswordHash::KeyFor(password, held.params), held.key);
        QVERIFY(PasswordHash::KeyFor(password + QLatin1Char('x'), held.params) != held.key);
        // Renewal is judged on the parameters alone, and it must agree with NeedsRehash on the
        // whole stored form.
        QCOMPARE(PasswordHash::KeyNeedsRenewal(held.params), PasswordHash::NeedsRehash(stored));
        // A new key is one of the form in force, with a salt of its own.
        const PasswordHash::Key fresh = PasswordHash::NewKey(password);
        QCOMPARE(PasswordHash::KeyFor(password, fresh.params), fresh.key);
        QVERIFY(!PasswordHash::KeyNeedsRenewal(fresh.params));
        // Two new keys for the same password differ in their parameters, that is, in their salt.
        QVERIFY(PasswordHash::NewKey(password).params != fresh.params);
    }

    // Parameters that cannot be read stretch to nothing, which no key matches.
    void unreadableParametersGiveNoKey()
    {
        for (const QString& params :
             {QStringLiteral("unreadable"),
              QStringLiteral("$argon2id$v=19$m=99999999,t=2,p=1$c2FsdHNhbHRzYWx0c2FsdA"),
              QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$c2FsdA"),
              QStringLiteral("pbkdf2-sha256$0$c2FsdA=="), QStringLiteral("")}) {
            // qPrintable names the parameters that gave a key, so a failing row can be told apart
            // from the others.
            QVERIFY2(PasswordHash::KeyFor(QStringLiteral("x"), params).isEmpty(), qPrintable(params));
        }
    }

    // Older forms are written anew at the next sign-in; an Argon2id hash only
    // when it is cheaper than the cost in force, never to make it cheaper.
    void olderFormsNeedRehash()
    {
        // The name TemperatureOnlyHash is used as the API gives it; KindOf returns it for a PBKDF2
        // form.
        const QString pbkdf2 = PasswordHash::HashPbkdf2(QStringLiteral("x"), 8);
        QCOMPARE(PasswordHash::KindOf(pbkdf2), PasswordHash::Kind::TemperatureOnlyHash);
        QVERIFY(PasswordHash::Verify(QStringLiteral("x"), pbkdf2));
        QVERIFY(PasswordHash::NeedsRehash(pbkdf2));

        // SetCost changes a process-wide cost, so the cost in force is saved here and restored at
        // the end, and later tests still hash at it.
        const PasswordHash::Cost fixture = PasswordHash::CurrentCost();
        // Twice the memory gives a hash that is stronger than the cost in force, and it must not
        // be rewritten.
        PasswordHash::SetCost({fixture.passes, fixture.memoryBytes * 2});
        const QString stronger = PasswordHash::Hash(QStringLiteral("x"));
        PasswordHash::SetCost(fixture);
        const QString current = PasswordHash::Hash(QStringLiteral("x"));
        QVERIFY(!PasswordHash::NeedsRehash(current));
        QVERIFY(!PasswordHash::NeedsRehash(stronger));
        PasswordHash::SetCost({fixture.passes + 1, fixture.memoryBytes});
        QVERIFY(PasswordHash::NeedsRehash(current));
        PasswordHash::SetCost(fixture);
    }

    // --- signing in

    // A password stored as typed by an earlier version, or hashed with the
    // previous version's PBKDF2: accepted once, then stored as Argon2id, the
    // old value gone from the file's bytes.
    void legacyRowIsUpgradedAtSignIn_data()
    {
        QTest::addColumn<bool>("plain");
        QTest::newRow("password as typed") << true;
        QTest::newRow("PBKDF2 hash") << false;
    }
    void legacyRowIsUpgradedAtSignIn()
    {
        QFETCH(bool, plain);
        const QString secret = QStringLiteral("Zq7#Lg9!");
        // The old value is written as it stands, either the password itself or its PBKDF2 form.
        const QString old = plain ? secret : PasswordHash::HashPbkdf2(secret, 1000);
        QVERIFY(m_db->addPlainOperator(QStringLiteral("003"), QStringLiteral("Carol"), old, 2));
        // The old value is shown in the file's bytes first, so its absence later proves that it
        // was overwritten.
        QVERIFY(ReadAll(dbPath()).contains(old.toLatin1()));

        OperatorStore store(m_db->connection());
        // The password without its last character is refused, and the stored value is unchanged:
        // an upgrade happens only after a successful check.
        QCOMPARE(store.signIn(QStringLiteral("003"), QStringLiteral("Zq7#Lg9"), kStart).outcome,
                 Outcome::WrongPassword);
        QCOMPARE(m_db->storedPassword(QStringLiteral("003")), old);

        const SignInResult result = store.signIn(QStringLiteral("003"), secret, kStart);
        QCOMPARE(result.outcome, Outcome::SignedIn);
        QVERIFY2(result.reason.isEmpty(), qPrintable(result.reason));
        QCOMPARE(result.record.UserName, QStringLiteral("Carol"));
        const QString stored = m_db->storedPassword(QStringLiteral("003"));
        QCOMPARE(PasswordHash::KindOf(stored), PasswordHash::Kind::Hashed);
        QVERIFY(PasswordHash::Verify(secret, stored));
        // The old value is gone from all of the file's bytes, free pages included, not just from
        // the row.
        QVERIFY(!ReadAll(dbPath()).contains(old.toLatin1()));

        // And it still signs in, now against the hash.
        QCOMPARE(store.signIn(QStringLiteral("003"), secret, kStart).outcome, Outcome::SignedIn);
        // A second sign-in does not hash again: the stored form is already in force.
        QCOMPARE(m_db->storedPassword(QStringLiteral("003")), stored);
    }

    // A stored plain value with a trailing blank does not match the password without it, so stored
    // values are never trimmed before comparing.
    void legacyTrailingBlankNeverMatches()
    {
        QVERIFY(
            m_db->addPlainOperator(QStringLiteral("004"), QStringLiteral("Dan"), QStringLiteral("abc "), 2));
        OperatorStore store(m_db->connection());
        const SignInResult wrong = store.signIn(QStringLiteral("004"), QStringLiteral("abc"), kStart);
        QCOMPARE(wrong.outcome, Outcome::WrongPassword);
        QVERIFY(!wrong.ok);
    }

    // Attempts for ID 002 (password "bob1") as minutes after the start and
    // whether the right password was given; the outcome of each, one letter:
    // S signed in, W wrong password, L locked (X: wrong and locking).
    void guessingIsLimited_data()
    {
        // Traces under the default policy of 5 failures in 15 minutes and a 15-minute lock: a lock
        // set at minute 0 still refuses at minute 14 and has ended at minute 15. Attempts made
        // while locked are not counted, so at minute 20 four wrong ones give W, not X. Failures
        // older than the window drop out: at minutes 16 and 20 only four remain counted. A sign-in
        // at minute 1 clears the count.
        QTest::addColumn<QList<int>>("minutes");
        QTest::addColumn<QString>("right"); // 'r' right, 'w' wrong, per attempt
        QTest::addColumn<QString>("outcomes");
        QTest::newRow("five wrong lock, the right one is refused") << QList<int>{0, 1, 2, 3, 4, 5} << "wwwwwr"
                                                                   << "WWWWXL";
        QTest::newRow("lock ends after 15 minutes") << QList<int>{0, 0, 0, 0, 0, 14, 15} << "wwwwwrr"
                                                    << "WWWWXLS";
        QTest::newRow("no counting while locked, afresh afterwards")
            << QList<int>{0, 0, 0, 0, 0, 1, 2, 20, 20, 20, 20} << "wwwwwwwwwww"
            << "WWWWXLLWWWW";
        QTest::newRow("spread over more than 15 minutes") << QList<int>{0, 4, 8, 12, 16, 20} << "wwwwww"
                                                          << "WWWWWW";
        QTest::newRow("the fifth within 15 minutes of the first") << QList<int>{0, 4, 8, 12, 14} << "wwwww"
                                                                  << "WWWWX";
        QTest::newRow("a sign-in clears the count") << QList<int>{0, 0, 0, 0, 1, 2, 2, 2, 2} << "wwwwrwwww"
                                                    << "WWWWSWWWW";
    }
    void guessingIsLimited()
    {
        QFETCH(QList<int>, minutes);
        QFETCH(QString, right);
        QFETCH(QString, outcomes);
        OperatorStore store(m_db->connection());
        QString seen;
        for (int i = 0; i < minutes.size(); ++i) {
            const QString password = right.at(i) == u'r' ? QStringLiteral("bob1") : QStringLiteral("guess");
            // 60LL keeps the product in 64 bits for addSecs.
            const QDateTime now = kStart.addSecs(minutes.at(i) * 60LL);
            const SignInResult result = store.signIn(QStringLiteral("002"), password, now);
            QVERIFY2(result.reason.isEmpty(), qPrintable(result.reason));
            // The attempt that sets the lock reports WrongPassword; X marks it, so the table shows
            // where the lock began.
            seen += result.lockedNow ? QLatin1Char('X') : QLatin1Char(OutcomeLetter(result.outcome));
            if (result.lockedNow)
                QCOMPARE(result.lockedUntil, now.addSecs(15 * 60));
        }
        QCOMPARE(seen, outcomes);
    }

    // The lock is kept in the database: a program started again still refuses.
    void lockSurvivesAReopenedStore()
    {
        {
            // The scope ends this store before the fixture's connection is dropped.
            OperatorStore store(m_db->connection());
            for (int i = 0; i < 5; ++i)
                store.signIn(QStringLiteral("002"), QStringLiteral("guess"), kStart);
        }
        // Closing the fixture connection means the lock can only be read again from the file,
        // through a new connection.
        m_db.reset();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reopened"));
        db.setDatabaseName(dbPath());
        QVERIFY(db.open());
        {
            OperatorStore store(db);
            const SignInResult locked =
                store.signIn(QStringLiteral("002"), QStringLiteral("bob1"), kStart.addSecs(600));
            QCOMPARE(locked.outcome, Outcome::Locked);
            QVERIFY(!locked.ok);
            QCOMPARE(locked.lockedUntil, kStart.addSecs(900));
            std::optional<QDateTime> until;
            // lockedUntil reports the end while the lock runs and nothing once it is reached: at
            // 899 s the end is set, and at 900 s it is not, the same edge at which signIn
            // succeeds.
            QVERIFY(store.lockedUntil(QStringLiteral("002"), kStart.addSecs(899), &until, nullptr));
            QCOMPARE(until, std::optional<QDateTime>(kStart.addSecs(900)));
            QVERIFY(store.lockedUntil(QStringLiteral("002"), kStart.addSecs(900), &until, nullptr));
            QVERIFY(!until);
            QCOMPARE(store.signIn(QStringLiteral("002"), QStringLiteral("bob1"), kStart.addSecs(900)).outcome,
                     Outcome::SignedIn);
        }
        // The handle is dropped before removeDatabase, so that Qt no longer finds the connection
        // in use.
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("reopened"));
    }

    // An administrator ends a lock early: the lock and the failures counted go
    // in one transaction with the log row, and the operator signs in at once.
    // A lock that ran out, an ID never locked, and one who is no
    // administrator or the administrator's own ID, leave everything as it was.
    void unlockEndsALockEarly_data()
    {
        QTest::addColumn<int>("lockedWith"); // wrong passwords at the start: 5 lock
        QTest::addColumn<int>("minutesLater");
        QTest::addColumn<QString>("signedInId");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        const QString unlocked = QStringLiteral("Operator ID 002 is unlocked.");
        const QString nothing =
            QStringLiteral("Operator ID 002 is no longer locked: there is nothing to unlock.");
        const QString why = QStringLiteral("called the help desk");
        // Minutes 1 and 14 fall inside the lock and unlock it; at minute 15 it has run out and the
        // call reports that there is nothing to unlock, with ok still true. Three failures never
        // locked. An empty or blank reason, a role-2 operator, or the administrator's own ID 002
        // is refused.
        QTest::newRow("locked") << 5 << 1 << "001" << 1 << why << true << unlocked;
        QTest::newRow("a minute before it runs out") << 5 << 14 << "001" << 1 << why << true << unlocked;
        QTest::newRow("the lock ran out meanwhile") << 5 << 15 << "001" << 1 << why << true << nothing;
        QTest::newRow("failures counted, never locked") << 3 << 1 << "001" << 1 << why << true << nothing;
        QTest::newRow("no reason") << 5 << 1 << "001" << 1 << QString() << false
                                   << "Please enter the reason for this change!";
        QTest::newRow("blanks for a reason")
            << 5 << 1 << "001" << 1 << "  \t " << false << "Please enter the reason for this change!";
        QTest::newRow("by an operator")
            << 5 << 1 << "003" << 2 << why << false << "Only an administrator can unlock an operator ID.";
        QTest::newRow("the administrator's own ID")
            << 5 << 1 << "002" << 1 << why << false
            << "You cannot unlock your own operator ID. Another administrator can unlock it, or it unlocks "
               "itself when the lock runs out.";
    }
    void unlockEndsALockEarly()
    {
        QFETCH(int, lockedWith);
        QFETCH(int, minutesLater);
        QFETCH(QString, signedInId);
        QFETCH(int, role);
        QFETCH(QString, reason);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        OperatorStore store(m_db->connection());
        for (int i = 0; i < lockedWith; ++i)
            store.signIn(QStringLiteral("002"), QStringLiteral("guess"), kStart);
        // Another ID's count is none of the unlock's business.
        store.signIn(QStringLiteral("001"), QStringLiteral("guess"), kStart);
        // Lists the IDs in both guard tables, so one comparison covers counts and locks.
        const auto guardRows = [this] {
            return m_db->rows(QStringLiteral("select UserId from LoginFailures union all "
                                             "select UserId from LoginLocks order by 1"));
        };
        const QList<QVariantList> guardBefore = guardRows();
        const int logBefore = int(m_db->rows(QStringLiteral("select * from LogOper")).size());

        // UnlockOperator reads the signed-in operator from the global CurrentOperator; it is
        // cleared right after, so no later step runs as signed in.
        CurrentOperator() = SignedInOperator{role, signedInId, QStringLiteral("Ann"), {}, {}, {}};
        const QDateTime now = kStart.addSecs(minutesLater * 60LL);
        const Result result = UnlockOperator(QStringLiteral("002"), reason, now, store);
        CurrentOperator() = SignedInOperator{};
        QCOMPARE(result.ok, ok);
        QCOMPARE(result.message, message);
        QVERIFY2(result.reason.isEmpty(), qPrintable(result.reason));

        // Only an actual unlock writes anything; every other row, including the ok ones with
        // nothing to unlock, leaves the guard tables and the log as they were.
        const bool unlockedNow = message.endsWith(QLatin1String("unlocked."));
        if (!unlockedNow) {
            QCOMPARE(guardRows(), guardBefore);
            QCOMPARE(m_db->rows(QStringLiteral("select * from LogOper")).size(), logBefore);
            return;
        }
        // Only 001's failure is left: both 002's failure rows and its lock went.
        QCOMPARE(guardRows(), (QList<QVariantList>{{QStringLiteral("001")}}));
        // The log row names the acting administrator, the title in two columns, the target ID with
        // the reason quoted in the remark, and the time in local time.
        QCOMPARE(m_db->rows(QStringLiteral("select UserId, UserName, OperTitle, OperType, OperMem, OperTime "
                                           "from LogOper")),
                 (QList<QVariantList>{{QStringLiteral("001"), QStringLiteral("Ann"),
                                       QStringLiteral("Account unlocked"), QStringLiteral("Account unlocked"),
                                       QStringLiteral(R"(002; reason: "called the help desk")"),
                                       now.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}}));
        // Counted afresh: the right password at once, and five more wrong ones to lock again.
        QCOMPARE(store.signIn(QStringLiteral("002"), QStringLiteral("bob1"), now).outcome, Outcome::SignedIn);
        // Only outcome letters are recorded, so the fifth, locking attempt also shows as W; the
        // check is that none is L, which shows that nothing of the old lock was left.
        QString seen;
        for (int i = 0; i < 5; ++i)
            seen += QLatin1Char(
                OutcomeLetter(store.signIn(QStringLiteral("002"), QStringLiteral("guess"), now).outcome));
        QCOMPARE(seen, QStringLiteral("WWWWW"));
    }

    // An unlock the database cannot take leaves the lock in place and says why.
    void unlockThatCannotBeWrittenKeepsTheLock()
    {
        OperatorStore store(m_db->connection());
        for (int i = 0; i < 5; ++i)
            store.signIn(QStringLiteral("002"), QStringLiteral("guess"), kStart);
        const QString name = QStringLiteral("busy");
        {
            // A second connection with a 50 ms busy timeout, so that it gives up quickly on a
            // write lock another connection holds.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(dbPath());
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=50"));
            QVERIFY(db.open());
            // The fixture connection takes the write lock, so the unlock cannot write at all.
            QVERIFY(m_db->exec(QStringLiteral("begin immediate")));
            CurrentOperator() = SignedInOperator{1, QStringLiteral("001"), QStringLiteral("Ann"), {}, {}, {}};
            const Result result = UnlockOperator(QStringLiteral("002"), QStringLiteral("forgot"),
                                                 kStart.addSecs(60), OperatorStore(db));
            CurrentOperator() = SignedInOperator{};
            QVERIFY(!result.ok);
            QCOMPARE(result.message, QStringLiteral("Failed to unlock the operator ID!"));
            // The reason carries the database's own message, which here mentions the lock.
            QVERIFY2(result.reason.contains(QLatin1String("locked")), qPrintable(result.reason));
            // The write lock is released before the checks, so the lock can be read back through
            // the first store.
            QVERIFY(m_db->exec(QStringLiteral("rollback")));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        std::optional<QDateTime> until;
        QVERIFY(store.lockedUntil(QStringLiteral("002"), kStart.addSecs(60), &until, nullptr));
        QCOMPARE(until, std::optional<QDateTime>(kStart.addSecs(900)));
        // No log row either: the failed unlock wrote neither part.
        QVERIFY(m_db->rows(QStringLiteral("select * from LogOper")).isEmpty());
    }

    void policyLimitsApply()
    {
        OperatorStore store(m_db->connection());
        // MaxFailures 2, WindowMinutes 1, LockMinutes 60. A failure at 0 s; at 61 s the first
        // failure is outside the one-minute window, so the count is 1 and nothing locks; at 62 s
        // two failures fall within 60 s, and the lock runs to 62 + 3600 s.
        const LoginPolicy strict{2, 1, 60};
        QString error;
        QVERIFY2(store.setLoginPolicy(strict, &error), qPrintable(error));
        QCOMPARE(store.signIn(QStringLiteral("002"), QStringLiteral("x"), kStart).outcome,
                 Outcome::WrongPassword);
        // Outside the one-minute window: counted afresh.
        QVERIFY(!store.signIn(QStringLiteral("002"), QStringLiteral("x"), kStart.addSecs(61)).lockedNow);
        const SignInResult second =
            store.signIn(QStringLiteral("002"), QStringLiteral("x"), kStart.addSecs(62));
        QVERIFY(second.lockedNow);
        QCOMPARE(second.lockedUntil, kStart.addSecs(62 + 3600));
    }

    // The limits live in the database: a user's own Config.ini only seeds a
    // database that has none, and changes nothing once they are there.
    void policyLivesInTheDatabase()
    {
        // The first prepareGuard seeds the empty policy row from Config.ini: 3 from the file, and
        // the defaults for the rest.
        QVERIFY(m_dir->writeFile(QStringLiteral("Config.ini"), "[Security]\r\nMaxFailedLogins=3\r\n"));
        OperatorStore store(m_db->connection());
        QString error;
        QVERIFY2(store.prepareGuard(&error), qPrintable(error));
        QCOMPARE(m_db->rows(QStringLiteral("select MaxFailedLogins, FailureWindowMinutes, LockMinutes "
                                           "from LoginPolicy")),
                 (QList<QVariantList>{{3, 15, 15}}));

        QVERIFY(m_dir->writeFile(QStringLiteral("Config.ini"),
                                 "[Security]\r\nMaxFailedLogins=10000\r\nLockMinutes=1\r\n"));
        // Once the row exists, a changed Config.ini does not touch it: three failures still lock,
        // giving W W X, and then L while locked.
        QVERIFY2(store.prepareGuard(&error), qPrintable(error));
        QString seen;
        for (int i = 0; i < 4; ++i) {
            const SignInResult result = store.signIn(QStringLiteral("002"), QStringLiteral("x"), kStart);
            seen += result.lockedNow ? QLatin1Char('X') : QLatin1Char(OutcomeLetter(result.outcome));
        }
        QCOMPARE(seen, QStringLiteral("WWXL"));
        LoginPolicy policy;
        QVERIFY(store.loginPolicy(&policy, &error));
        QCOMPARE((QList<int>{policy.MaxFailures, policy.WindowMinutes, policy.LockMinutes}),
                 (QList<int>{3, 15, 15}));
    }

    // What an administrator may store, and what a row edited by hand comes to.
    void policyValuesAreChecked()
    {
        OperatorStore store(m_db->connection());
        QString error;
        // Each of the first three values must be from 1 to 10000, and the fourth (IdleMinutes)
        // must not be 0; the fifth is checked against 1 to 8, as the loop shows.
        QVERIFY(!store.setLoginPolicy(LoginPolicy{0, 15, 15}, &error));
        QCOMPARE(error, QStringLiteral("Each lock-out value must be a whole number from 1 to 10000."));
        QVERIFY(!store.setLoginPolicy(LoginPolicy{5, 10001, 15}, &error));
        QVERIFY(!store.setLoginPolicy(LoginPolicy{5, 15, 15, 0}, &error));
        for (const int shortest : {0, 9}) {
            QVERIFY(!store.setLoginPolicy(LoginPolicy{5, 15, 15, 15, shortest}, &error));
            QCOMPARE(error, QStringLiteral("The shortest password must have from 1 to 8 characters."));
        }
        // The extremes of each range are stored and read back as given.
        QVERIFY2(store.setLoginPolicy(LoginPolicy{10000, 1, 10000, 7, 8}, &error), qPrintable(error));
        LoginPolicy policy;
        QVERIFY(store.loginPolicy(&policy, &error));
        const auto values = [&policy] {
            return QList<int>{policy.MaxFailures, policy.WindowMinutes, policy.LockMinutes,
                              policy.IdleMinutes, policy.MinPasswordLength};
        };
        QCOMPARE(values(), (QList<int>{10000, 1, 10000, 7, 8}));
        // Values edited by hand that are out of range or not numbers read back as their defaults:
        // -1 as 5, 'x' as 15, and IdleMinutes 0 as 15. The valid window of 1 stays.
        QVERIFY(m_db->exec(QStringLiteral(
            "update LoginPolicy set MaxFailedLogins = -1, LockMinutes = 'x', IdleMinutes = 0")));
        // The shortest password length lives in SiteSettings; 9 is out of range and reads as 6.
        QVERIFY(m_db->exec(
            QStringLiteral("update SiteSettings set Value = '9' where Name = 'MinPasswordLength'")));
        QVERIFY(store.loginPolicy(&policy, &error));
        QCOMPARE(values(), (QList<int>{5, 1, 15, 15, 6}));
    }

    // A database that cannot be written: no password is checked, right or
    // wrong, and nothing is counted as a free try. Once it can be written
    // again, nothing of the refused attempts is left over.
    void unwritableDatabaseRefusesEveryCheck_data()
    {
        QTest::addColumn<bool>("readOnlyFile");
        QTest::newRow("read-only file") << true;
        QTest::newRow("write lock held by another connection") << false;
    }
    void unwritableDatabaseRefusesEveryCheck()
    {
        QFETCH(bool, readOnlyFile);
        const QString name = QStringLiteral("unwritable");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(dbPath());
            QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=50");
            if (readOnlyFile) {
                // Takes away every write bit, so SQLite can only read the file.
                QVERIFY(
                    QFile::setPermissions(dbPath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
                // Root writes whatever the mode says; opened read-only it
                // meets the same refusal as anyone else.
                if (geteuid() == 0)
                    options += QStringLiteral(";QSQLITE_OPEN_READONLY");
            } else {
                // begin immediate plus an insert holds the write lock on the fixture connection
                // for the whole run.
                QVERIFY(m_db->exec(QStringLiteral("begin immediate")));
                QVERIFY(m_db->exec(QStringLiteral("insert into LogOper (OperMem) values ('holding')")));
            }
            db.setConnectOptions(options);
            QVERIFY(db.open());
            OperatorStore store(db);
            QString seen;
            // Eight wrong passwords, more than the five that lock: each is NotRecorded, and busy
            // is set only when another connection held the lock.
            for (int i = 0; i < 8; ++i) {
                const SignInResult result =
                    store.signIn(QStringLiteral("002"), QStringLiteral("guess"), kStart);
                seen += QLatin1Char(OutcomeLetter(result.outcome));
                QVERIFY(!result.reason.isEmpty());
                QCOMPARE(result.busy, !readOnlyFile);
            }
            // Even the right password is refused: no password is checked when its attempt cannot
            // be written.
            const SignInResult right = store.signIn(QStringLiteral("002"), QStringLiteral("bob1"), kStart);
            seen += QLatin1Char(OutcomeLetter(right.outcome));
            QCOMPARE(seen, QStringLiteral("NNNNNNNNN"));
            QVERIFY2(
                right.reason.contains(readOnlyFile ? QLatin1String("readonly") : QLatin1String("locked")),
                qPrintable(right.reason));
            // checkPassword refuses in the same way.
            QCOMPARE(store.checkPassword(QStringLiteral("002"), QStringLiteral("bob1"), kStart).outcome,
                     Outcome::NotRecorded);
            // An unknown ID needs no count and is told as before.
            QCOMPARE(store.signIn(QStringLiteral("009"), QStringLiteral("x"), kStart).outcome,
                     Outcome::UnknownId);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        if (readOnlyFile)
            QVERIFY(QFile::setPermissions(dbPath(), QFile::ReadOwner | QFile::WriteOwner));
        else
            QVERIFY(m_db->exec(QStringLiteral("rollback")));
        // After write access returns, LoginFailures is empty, and the right password signs in at
        // once.
        QCOMPARE(m_db->rows(QStringLiteral("select * from LoginFailures")).size(), 0);
        OperatorStore store(m_db->connection());
        QCOMPARE(store.signIn(QStringLiteral("002"), QStringLiteral("bob1"), kStart).outcome,
                 Outcome::SignedIn);
    }

    void policyFromConfig_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QList<int>>("expected");
        // In the order MaxFailures, WindowMinutes, LockMinutes, IdleMinutes, MinPasswordLength,
        // the defaults are 5, 15, 15, 15 and 6. Section and key names match in any case, and
        // blanks around a value are trimmed (" 30 "). Each unusable value (0, "ten", -5, 10001, 9)
        // falls back to its own default only.
        QTest::newRow("no file") << QByteArray() << QList<int>{5, 15, 15, 15, 6};
        QTest::newRow("no section") << QByteArray("[Server]\r\nDBMod=2\r\n") << QList<int>{5, 15, 15, 15, 6};
        QTest::newRow("all five")
            << QByteArray("[Security]\r\nMaxFailedLogins=3\r\nFailureWindowMinutes=10\r\nLockMinutes= 30 "
                          "\r\nIdleMinutes=5\r\nMinPasswordLength=8\r\n")
            << QList<int>{3, 10, 30, 5, 8};
        QTest::newRow("unusable values take the defaults")
            << QByteArray("[security]\r\nmaxfailedlogins=0\r\nFailureWindowMinutes=ten\r\nLockMinutes=-5\r\n"
                          "IdleMinutes=10001\r\nMinPasswordLength=9\r\n")
            << QList<int>{5, 15, 15, 15, 6};
    }
    void policyFromConfig()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QList<int>, expected);
        if (!ini.isEmpty())
            QVERIFY(m_dir->writeFile(QStringLiteral("Config.ini"), ini));
        // LoginPolicySeed reads the Config.ini written into the test's directory, or finds none.
        const LoginPolicy policy = LoginPolicySeed();
        QCOMPARE((QList<int>{policy.MaxFailures, policy.WindowMinutes, policy.LockMinutes, policy.IdleMinutes,
                             policy.MinPasswordLength}),
                 expected);
    }

    void unknownIdAndDefaults_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("password");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<bool>("mustChange");
        // 001 signs in with the delivered password and must change it; 002 with its own password
        // need not. An unknown or empty ID gives UnknownId, and no case leaves a row in
        // LoginFailures.
        QTest::newRow("delivered administrator") << "001"
                                                 << "472" << Outcome::SignedIn << true;
        QTest::newRow("own password") << "002"
                                      << "bob1" << Outcome::SignedIn << false;
        QTest::newRow("unknown ID") << "009"
                                    << "bob1" << Outcome::UnknownId << false;
        QTest::newRow("empty ID") << ""
                                  << "" << Outcome::UnknownId << false;
    }
    void unknownIdAndDefaults()
    {
        QFETCH(QString, id);
        QFETCH(QString, password);
        QFETCH(Outcome, outcome);
        QFETCH(bool, mustChange);
        OperatorStore store(m_db->connection());
        const SignInResult result = store.signIn(id, password, kStart);
        QCOMPARE(result.outcome, outcome);
        QCOMPARE(result.ok, outcome == Outcome::SignedIn);
        QCOMPARE(result.mustChangePassword, mustChange);
        QCOMPARE(m_db->rows(QStringLiteral("select * from LoginFailures")).size(), 0);
    }

    // An account an earlier version left without a password still signs in
    // with none, and must then choose one.
    void emptyPasswordMustBeChanged()
    {
        // A row whose password is NULL.
        QVERIFY(m_db->exec(QStringLiteral("insert into Operators (UserId, UserName, RoleType, PassWord) "
                                          "values ('008', 'Nobody Set', 2, NULL)")));
        OperatorStore store(m_db->connection());
        // Any typed password fails against NULL; only the empty one signs in, and the operator
        // must then choose a password.
        QCOMPARE(store.signIn(QStringLiteral("008"), QStringLiteral("x"), kStart).outcome,
                 Outcome::WrongPassword);
        const SignInResult result = store.signIn(QStringLiteral("008"), QString(), kStart);
        QCOMPARE(result.outcome, Outcome::SignedIn);
        QVERIFY(result.mustChangePassword);
    }

    void newOperatorWithTheDefaultMustChangeIt()
    {
        OperatorStore store(m_db->connection());
        OperatorRecord carol{QStringLiteral("003"), QStringLiteral("Carol"), {}, {}, {}, 2};
        QString error;
        // Adding an account with DefaultOperatorPassword makes its next sign-in demand a change;
        // setPassword with another password ends that demand.
        QVERIFY2(store.addOperator(carol, DefaultOperatorPassword, &error), qPrintable(error));
        QVERIFY(store.signIn(QStringLiteral("003"), DefaultOperatorPassword, kStart).mustChangePassword);
        QVERIFY2(store.setPassword(QStringLiteral("003"), QStringLiteral("mine"), &error), qPrintable(error));
        const SignInResult after = store.signIn(QStringLiteral("003"), QStringLiteral("mine"), kStart);
        QCOMPARE(after.outcome, Outcome::SignedIn);
        QVERIFY(!after.mustChangePassword);
    }

    // --- accounts

    // Hostile texts are values, never SQL: stored, found and listed verbatim.
    void hostileTextsStayValues_data()
    {
        QTest::addColumn<QString>("text");
        // SQL quotes, comments, boolean tricks, LIKE wildcards, and characters beyond Latin-1.
        QTest::newRow("quote and statement") << QStringLiteral("x'); drop table Operators; --");
        QTest::newRow("or 1=1") << QStringLiteral("' or '1'='1");
        QTest::newRow("double quotes and backslash") << QStringLiteral("\"a\\\" --");
        QTest::newRow("percent and underscore") << QStringLiteral("%_%");
        QTest::newRow("beyond Latin-1") << QStringLiteral("王小明'");
    }
    void hostileTextsStayValues()
    {
        QFETCH(QString, text);
        OperatorStore store(m_db->connection());
        OperatorRecord account{QStringLiteral("007"), text, text, text, text, 2};
        QString error;
        // The hostile text also serves as the password.
        QVERIFY2(store.addOperator(account, text, &error), qPrintable(error));

        QString id;
        QVERIFY(store.findIdByName(text, &id, &error));
        QCOMPARE(id, QStringLiteral("007"));
        bool taken = false;
        // With an excluded ID, nameTaken does not count the account's own row, so an account keeps
        // its name when saved.
        QVERIFY(store.nameTaken(text, QString(), &taken, &error));
        QVERIFY(taken);
        QVERIFY(store.nameTaken(text, QStringLiteral("007"), &taken, &error));
        QVERIFY(!taken);
        std::optional<OperatorRecord> found;
        QVERIFY(store.findOperator(QStringLiteral("007"), &found, &error));
        QVERIFY(found);
        QCOMPARE(found->UserName, text);
        QCOMPARE(found->DepName, text);
        QCOMPARE(found->Mobile, text);
        QCOMPARE(store.signIn(QStringLiteral("007"), text, kStart).outcome, Outcome::SignedIn);
        // The text used as an ID finds nothing and signs no one in, so it is never read as part of
        // a query.
        QVERIFY(store.findOperator(text, &found, &error));
        QVERIFY(!found);
        QCOMPARE(store.signIn(text, text, kStart).outcome, Outcome::UnknownId);

        LogEntry entry{text,        text, text, text, text, QStringLiteral("2025-06-02 09:00:00"),
                       QDateTime(), text};
        QVERIFY2(store.appendLog(entry, &error), qPrintable(error));
        QCOMPARE(m_db->rows(QStringLiteral("select OperMem from LogOper"))[0][0].toString(), text);
        QStringList names;
        QVERIFY(store.operatorNames(&names, &error));
        // Names come back trimmed.
        QCOMPARE(names,
                 (QStringList{QStringLiteral("Administrator"), QStringLiteral("Bob"), text.trimmed()}));
        // Still three accounts: none of the texts dropped or added rows.
        QCOMPARE(m_db->rows(QStringLiteral("select count(*) from Operators"))[0][0].toInt(), 3);
    }

    void accountChangesAndErrors()
    {
        OperatorStore store(m_db->connection());
        QString error;
        // setPassword on an unknown ID fails with a message that names the ID.
        QVERIFY(!store.setPassword(QStringLiteral("009"), QStringLiteral("x"), &error));
        QCOMPARE(error, QStringLiteral("Operator ID 009 does not exist."));

        bool found = true;
        OperatorRecord ghost{QStringLiteral("009"), QStringLiteral("Ghost"), {}, {}, {}, 2};
        // An update of a missing ID is no error: it returns true and reports found as false.
        QVERIFY(store.updateOperator(ghost, &found, &error));
        QVERIFY(!found);

        // Modify keeps the stored password.
        const QString before = m_db->storedPassword(QStringLiteral("002"));
        OperatorRecord robert{
            QStringLiteral("002"), QStringLiteral("Robert"), {}, {}, QStringLiteral("555"), 1};
        QVERIFY(store.updateOperator(robert, &found, &error));
        QVERIFY(found);
        // The stored password is the same after the update.
        QCOMPARE(m_db->storedPassword(QStringLiteral("002")), before);
        std::optional<OperatorRecord> read;
        QVERIFY(store.findOperator(QStringLiteral("002"), &read, &error));
        QCOMPARE(read->UserName, QStringLiteral("Robert"));
        QCOMPARE(read->RoleType, 1);

        int row = 0;
        // rowOfOperator gives the account's row in the grid: 002 is row 1, after 001 at row 0. An
        // ID that does not exist gives -1 and still true.
        QVERIFY(store.rowOfOperator(QStringLiteral("002"), &row, &error));
        QCOMPARE(row, 1);
        QVERIFY(store.rowOfOperator(QStringLiteral("0015"), &row, &error));
        QCOMPARE(row, -1);
    }

    // Modify and Delete with their log row: both or neither. The row names
    // the ID, the reason and, for Modify, each field changed with its old and
    // new value (read from the database, not from what the window showed).
    void accountChangesAreLoggedWithThem_data()
    {
        QTest::addColumn<QString>("change");   // modify, modify stale, modify ghost, delete, delete ghost
        QTest::addColumn<bool>("logWritable"); // false: LogOper refuses the row
        QTest::addColumn<bool>("found");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QString>("remark"); // of the row written; empty: none, nothing changed
        // Each changed field is named with its old and new value in quotes, inner quotes doubled,
        // and the reason trimmed from "  new phone ". A stale RowVersion reports changed (saved
        // elsewhere since it was read) and writes nothing; when the log refuses, the call fails
        // and nothing is written.
        const QString modified = QStringLiteral(
            R"(002; reason: "new phone"; UserName: "Bob" -> "Robert ""Bob""", Mobile: "" -> "555", )"
            R"(RoleType: "2" -> "1")");
        QTest::newRow("modify") << "modify" << true << true << false << modified;
        QTest::newRow("modify, saved elsewhere meanwhile") << "modify stale" << true << true << true << "";
        QTest::newRow("modify, deleted meanwhile") << "modify ghost" << true << false << false << "";
        QTest::newRow("modify, log refuses") << "modify" << false << false << false << "";
        QTest::newRow("delete") << "delete" << true << true << false << R"(002; reason: "new phone")";
        QTest::newRow("delete, deleted meanwhile") << "delete ghost" << true << false << false << "";
        QTest::newRow("delete, log refuses") << "delete" << false << false << false << "";
    }
    void accountChangesAreLoggedWithThem()
    {
        QFETCH(QString, change);
        QFETCH(bool, logWritable);
        QFETCH(bool, found);
        QFETCH(bool, changed);
        QFETCH(QString, remark);
        OperatorStore store(m_db->connection());
        const QString id =
            change.endsWith(QLatin1String("ghost")) ? QStringLiteral("009") : QStringLiteral("002");
        std::optional<OperatorRecord> before;
        QString error;
        QVERIFY(store.findOperator(QStringLiteral("002"), &before, &error));
        const QList<QVariantList> operatorsBefore = m_db->rows(QStringLiteral("select * from Operators"));
        // The trigger aborts every insert into LogOper, so the account change must roll back
        // together with the log row.
        if (!logWritable)
            QVERIFY(m_db->exec(QStringLiteral("create trigger refuse before insert on LogOper begin "
                                              "select raise(abort, 'log refused'); end")));

        CurrentOperator() = SignedInOperator{1, QStringLiteral("001"), QStringLiteral("Ann"), {}, {}, {}};
        // The flags start opposite to what is expected, so the checks show that the call set them.
        bool wasFound = !found;
        bool wasChanged = !changed;
        bool ok = false;
        const QString reason = QStringLiteral("  new phone ");
        if (change.startsWith(QLatin1String("modify"))) {
            OperatorRecord edited = *before;
            edited.UserId = id;
            edited.UserName = QStringLiteral(R"(Robert "Bob")");
            edited.Mobile = QStringLiteral("555");
            edited.RoleType = 1;
            // One less than the stored RowVersion makes the edit look as if it was read before a
            // later save.
            if (change.endsWith(QLatin1String("stale")))
                edited.RowVersion -= 1;
            // AccountChangeLog builds the log entry from title, reason and edited record; the old
            // values in the remark are the stored ones, since the edited copy already holds the
            // new ones.
            ok = store.updateOperator(edited, AccountChangeLog(kOperatorModifiedTitle, reason, edited),
                                      &wasFound, &wasChanged, &error);
        } else {
            wasChanged = false;
            ok = store.deleteOperator(id, AccountChangeLog(kOperatorDeletedTitle, reason), &wasFound, &error);
        }
        CurrentOperator() = SignedInOperator{};
        QCOMPARE(ok, logWritable);
        if (!logWritable)
            QVERIFY2(error.contains(QLatin1String("log refused")), qPrintable(error));
        QCOMPARE(wasFound, found);
        QCOMPARE(wasChanged, changed);

        const QList<QVariantList> log =
            m_db->rows(QStringLiteral("select UserId, UserName, OperTitle, OperType, OperMem from LogOper"));
        // With no remark, there is no log row and Operators equals its earlier rows exactly.
        if (remark.isEmpty()) {
            QVERIFY(log.isEmpty());
            QCOMPARE(m_db->rows(QStringLiteral("select * from Operators")), operatorsBefore);
            return;
        }
        const QString title =
            change == QLatin1String("delete") ? kOperatorDeletedTitle : kOperatorModifiedTitle;
        QCOMPARE(log,
                 (QList<QVariantList>{{QStringLiteral("001"), QStringLiteral("Ann"), title, title, remark}}));
        QVERIFY(m_db->rows(QStringLiteral("select * from Operators")) != operatorsBefore);
    }

    // An add that fails on an ID already taken leaves that account's lock alone.
    void failedAddKeepsTheLock()
    {
        OperatorStore store(m_db->connection());
        for (int i = 0; i < 5; ++i)
            store.signIn(QStringLiteral("002"), QStringLiteral("guess"), kStart);
        OperatorRecord intruder{QStringLiteral("002"), QStringLiteral("Intruder"), {}, {}, {}, 2};
        QString error;
        // An add with an ID that is taken fails on the UNIQUE constraint, and 002's lock still
        // refuses a minute later.
        QVERIFY(!store.addOperator(intruder, QStringLiteral("new1"), &error));
        QVERIFY2(error.contains(QLatin1String("UNIQUE")), qPrintable(error));
        QCOMPARE(store.signIn(QStringLiteral("002"), QStringLiteral("bob1"), kStart.addSecs(60)).outcome,
                 Outcome::Locked);
        QCOMPARE(m_db->rows(QStringLiteral("select count(*) from Operators where UserName = 'Intruder'")),
                 (QList<QVariantList>{{0}}));
    }

    // An ID given again after its account was deleted starts with a clean guard.
    void deletedAccountTakesItsGuardAlong()
    {
        OperatorStore store(m_db->connection());
        for (int i = 0; i < 5; ++i)
            store.signIn(QStringLiteral("002"), QStringLiteral("guess"), kStart);
        QString error;
        // deleteOperator without a log entry also removes 002's failures and lock.
        QVERIFY2(store.deleteOperator(QStringLiteral("002"), &error), qPrintable(error));
        QString next;
        QVERIFY(store.nextOperatorId(&next, &error));
        QCOMPARE(next, QStringLiteral("002"));
        OperatorRecord newcomer{next, QStringLiteral("Newcomer"), {}, {}, {}, 2};
        QVERIFY(store.addOperator(newcomer, QStringLiteral("new1"), &error));
        // The new account under the old ID signs in at once, with no trace of the five failures.
        QCOMPARE(store.signIn(next, QStringLiteral("new1"), kStart).outcome, Outcome::SignedIn);
    }

    // An ID once given is never proposed again, whether the database counted
    // it or only a row still naming it shows it.
    void idsAreNeverGivenTwice_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("next");
        // Steps: add or delete an ID, a log row or upload row naming an ID, clear the log, or
        // empty Counters ("no counter"). The rows show the proposal is one above the highest ID
        // the counter, Operators, LogOper or UploadHistory knows: 005 then 004 gives 006, IDs grow
        // past 999 to 1001, and log rows with an empty or non-numeric ID are ignored, leaving 003.
        QTest::newRow("added and deleted") << QStringList{"add 003", "delete 003"} << "004";
        QTest::newRow("added and deleted, log cleared")
            << QStringList{"add 003", "log 003", "delete 003", "clear log"} << "004";
        QTest::newRow("deleted before the counter, in the log")
            << QStringList{"no counter", "log 007"} << "008";
        QTest::newRow("deleted before the counter, in the upload history")
            << QStringList{"no counter", "upload 011"} << "012";
        QTest::newRow("database without the counter, then added")
            << QStringList{"no counter", "add 003", "delete 003"} << "004";
        QTest::newRow("an older, lower ID added by hand") << QStringList{"add 005", "add 004"} << "006";
        QTest::newRow("beyond 999") << QStringList{"add 999", "add 1000", "delete 1000"} << "1001";
        QTest::newRow("log rows of no operator") << QStringList{"log ", "log abc"} << "003";
    }
    void idsAreNeverGivenTwice()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, next);
        OperatorStore store(m_db->connection());
        QString error;
        for (const QString& step : steps) {
            // The first word chooses the step: "no counter" gives "no" and "clear log" gives
            // "clear", while "log " gives an empty ID.
            const QString verb = step.section(u' ', 0, 0);
            const QString id = step.section(u' ', 1);
            if (verb == QLatin1String("add")) {
                const OperatorRecord account{id, QStringLiteral("Op ") + id, {}, {}, {}, 2};
                QVERIFY2(store.addOperator(account, QStringLiteral("pw"), &error), qPrintable(error));
            } else if (verb == QLatin1String("delete")) {
                QVERIFY2(store.deleteOperator(id, &error), qPrintable(error));
            } else if (verb == QLatin1String("log")) {
                QVERIFY(m_db->exec(QStringLiteral("insert into LogOper (UserId, OperTitle) values (?, 'x')"),
                                   {id}));
            } else if (verb == QLatin1String("clear")) {
                QVERIFY(m_db->exec(QStringLiteral("delete from LogOper")));
            } else if (verb == QLatin1String("upload")) {
                QVERIFY(m_db->exec(QStringLiteral("insert into UploadHistory (UploadTime, UserId, Ok) "
                                                  "values ('2025-01-02 03:04:05', ?, 1)"),
                                   {id}));
            } else if (verb == QLatin1String("no")) {
                QVERIFY(m_db->exec(QStringLiteral("delete from Counters")));
            }
        }
        QString proposed;
        QVERIFY2(store.nextOperatorId(&proposed, &error), qPrintable(error));
        QCOMPARE(proposed, next);
    }

    // A failed insert counts no ID: the operator and the counter are written together.
    void refusedAddCountsNoId()
    {
        // The trigger makes the counter write fail, so the add must fail and leave no operator row
        // behind.
        QVERIFY(m_db->exec(QStringLiteral("create trigger refuse before insert on Counters begin "
                                          "select raise(abort, 'disk full'); end")));
        OperatorStore store(m_db->connection());
        QString error;
        QVERIFY(!store.addOperator({QStringLiteral("003"), QStringLiteral("Carol"), {}, {}, {}, 2},
                                   QStringLiteral("pw"), &error));
        QVERIFY2(error.contains(QLatin1String("disk full")), qPrintable(error));
        std::optional<OperatorRecord> found;
        QVERIFY(store.findOperator(QStringLiteral("003"), &found, &error));
        QVERIFY(!found);
    }

    // A database without a table of the guard (one made before it that
    // could not be brought up to date) refuses the right password: the guard
    // adds no table of its own. Once the database has its tables again, the
    // guard counts and locks.
    void guardWithoutItsTablesRefuses_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("no LoginFailures") << "LoginFailures";
        QTest::newRow("no LoginLocks") << "LoginLocks";
        QTest::newRow("no LoginPolicy") << "LoginPolicy";
    }
    void guardWithoutItsTablesRefuses()
    {
        QFETCH(QString, table);
        QVERIFY(m_db->exec(QStringLiteral("drop table ") + table));
        OperatorStore store(m_db->connection());
        const SignInResult refused = store.signIn(QStringLiteral("002"), QStringLiteral("bob1"), kStart);
        QCOMPARE(refused.outcome, Outcome::NotRecorded);
        QVERIFY(!refused.ok);
        // The reason names the missing table, and the table is not recreated by signIn.
        QVERIFY2(refused.reason.contains(table), qPrintable(refused.reason));
        QCOMPARE(m_db->rows(QStringLiteral("select name from sqlite_master where name = ?"), {table}).size(),
                 0);

        // With SchemaVersion emptied, UpdateSchema treats the database as out of date and brings
        // it up to date; the sign-in that follows shows the table is back, and the default five
        // failures lock again.
        QVERIFY(m_db->exec(QStringLiteral("delete from SchemaVersion")));
        QSqlDatabase db = m_db->connection();
        QCOMPARE(UpdateSchema(db).outcome, SchemaUpdate::Outcome::Updated);
        QCOMPARE(store.signIn(QStringLiteral("002"), QStringLiteral("bob1"), kStart).outcome,
                 Outcome::SignedIn);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(store.signIn(QStringLiteral("002"), QStringLiteral("x"), kStart).outcome,
                     Outcome::WrongPassword);
        QVERIFY(store.signIn(QStringLiteral("002"), QStringLiteral("x"), kStart).lockedNow);
    }

    // A file without the operator table (or an empty file) says so.
    void missingTableIsNamed_data()
    {
        QTest::addColumn<bool>("emptyFile");
        QTest::newRow("table dropped") << false;
        QTest::newRow("empty file") << true;
    }
    void missingTableIsNamed()
    {
        QFETCH(bool, emptyFile);
        QString path = dbPath();
        if (emptyFile) {
            path = m_dir->filePath(QStringLiteral("empty.db"));
            // An empty file opens as a database with no tables at all.
            QVERIFY(m_dir->writeFile(QStringLiteral("empty.db"), QByteArray()));
        } else {
            QVERIFY(m_db->exec(QStringLiteral("drop table Operators")));
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bare"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        {
            const QString expected = QStringLiteral("the database has no table Operators");
            OperatorStore store(db);
            QStringList names;
            QString error;
            // The name list, signIn and the list model each report the same message; signIn gives
            // Failed, not UnknownId.
            QVERIFY(!store.operatorNames(&names, &error));
            QCOMPARE(error, expected);
            const SignInResult result = store.signIn(QStringLiteral("001"), QStringLiteral("472"), kStart);
            QCOMPARE(result.outcome, Outcome::Failed);
            QCOMPARE(result.reason, expected);
            // Created without a parent, so the unique_ptr owns the model.
            std::unique_ptr<OperatorListModel> model(store.createListModel(nullptr));
            QVERIFY(!model->reload(&error));
            QCOMPARE(error, expected);
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("bare"));
    }

    void listModelShowsNoPassword()
    {
        OperatorStore store(m_db->connection());
        std::unique_ptr<OperatorListModel> model(store.createListModel(nullptr));
        QString error;
        QVERIFY2(model->reload(&error), qPrintable(error));
        // Two rows, 001 and 002, and no password column among the headers. operatorAt past the
        // last row gives an empty record.
        QCOMPARE(model->rowCount(), 2);
        QStringList columns;
        for (int i = 0; i < model->columnCount(); ++i)
            columns << model->headerData(i, Qt::Horizontal).toString();
        QCOMPARE(columns, (QStringList{"UserId", "UserName", "DepId", "DepName", "Mobile", "RoleType",
                                       "RowVersion", "LockedUntil"}));
        QCOMPARE(model->operatorAt(1).UserName, QStringLiteral("Bob"));
        QCOMPARE(model->operatorAt(2).UserId, QString());
    }

    // The grid marks the IDs locked when it was read, with the end of the lock
    // in local time; a lock that has run out is no mark.
    void listModelMarksLockedIds()
    {
        // A third account, whose lock is set ten minutes before the start.
        QVERIFY(m_db->addOperator(QStringLiteral("003"), QStringLiteral("Cy"), QStringLiteral("cy1"), 2));
        OperatorStore store(m_db->connection());
        for (int i = 0; i < 5; ++i) {
            store.signIn(QStringLiteral("002"), QStringLiteral("guess"), kStart);
            store.signIn(QStringLiteral("003"), QStringLiteral("guess"), kStart.addSecs(-600));
        }
        // At start plus 6 minutes, 002 is locked until start plus 15, while 003's lock ended at
        // start plus 5. So only row 1 is marked, and an index past the last row gives a null time.
        SetFixedClock(kStart.addSecs(360));
        std::unique_ptr<OperatorListModel> model(store.createListModel(nullptr));
        QString error;
        const bool read = model->reload(&error);
        // The clock is freed before QVERIFY, which returns on failure and would leave a fixed
        // clock for later tests.
        SetFixedClock(QDateTime());
        QVERIFY2(read, qPrintable(error));
        const int column = model->record().indexOf(QStringLiteral("LockedUntil"));
        const QDateTime end = kStart.addSecs(900);
        QCOMPARE((QList<QDateTime>{model->lockedUntilAt(0), model->lockedUntilAt(1), model->lockedUntilAt(2),
                                   model->lockedUntilAt(3)}),
                 (QList<QDateTime>{QDateTime(), end, QDateTime(), QDateTime()}));
        // The grid shows the end of the lock in local time, to the minute.
        QCOMPARE(model->index(1, column).data().toString(),
                 end.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        QCOMPARE(model->index(2, column).data().toString(), QString());
        QCOMPARE(model->index(1, 1).data().toString(), QStringLiteral("Bob"));
    }

    void passwordsTheLoginCanTake_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("typable");
        // PasswordCanBeTyped accepts digits, signs, inner blanks and Chinese. It refuses an empty
        // password, an apostrophe (also full-width), full-width letters, a trailing blank and a
        // tab.
        QTest::newRow("digits") << "580264" << true;
        QTest::newRow("letters and signs") << "a\"b-c!" << true;
        QTest::newRow("inner blank") << "a b" << true;
        QTest::newRow("Chinese") << "密码" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("apostrophe") << "it's" << false;
        QTest::newRow("full-width letter") << "\uFF41bc" << false;
        QTest::newRow("full-width apostrophe") << "a\uFF07" << false;
        QTest::newRow("trailing blank") << "abc " << false;
        QTest::newRow("tab inside") << "a\tb" << false;
    }
    void passwordsTheLoginCanTake()
    {
        QFETCH(QString, password);
        QFETCH(bool, typable);
        QCOMPARE(PasswordCanBeTyped(password), typable);
    }

    // --- the database the build lays out

    void deliveredDatabaseHoldsNoPassword()
    {
        // BuiltAppDir is where the build lays out the program's files, this database among them.
        const QString path = BuiltAppDir() + QStringLiteral("/ParamConfig.db");
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        // Apart from the user bits, the file must have exactly owner read and write: no group or
        // other access and no execute.
        QCOMPARE(QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("delivered"));
        db.setDatabaseName(path);
        // Opened read-only, so the test cannot change the file it checks.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QVERIFY(db.open());
        QString stored;
        {
            QSqlQuery query(db);
            QVERIFY(query.exec(QStringLiteral("select PassWord from Operators where UserId = '001'")));
            QVERIFY(query.next());
            stored = query.value(0).toString();
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("delivered"));
        QCOMPARE(PasswordHash::KindOf(stored), PasswordHash::Kind::Hashed);
        QVERIFY(stored.startsWith(QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$")));
        QVERIFY(PasswordHash::Verify(QStringLiteral("472"), stored));
        // The row's bytes hold the hash right after the name; the password
        // itself is nowhere, not even in the file's free space.
        const QByteArray bytes = ReadAll(path);
        QVERIFY(bytes.contains("Administrator$argon2id$"));
        QVERIFY(!bytes.contains("Administrator472"));
    }

private:
    // Each test's database lies in that test's own directory, so tests never share a file.
    QString dbPath() const { return m_dir->filePath(QStringLiteral("ParamConfig.db")); }

    // The directory is declared before the database; cleanup resets them in the reverse order.
    std::unique_ptr<TestAppDir> m_dir;
    std::unique_ptr<FixtureDatabase> m_db;
};

QTEST_GUILESS_MAIN(TestOperatorStore)
#include "test_operatorstore.moc"
