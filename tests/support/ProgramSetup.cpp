/*
 * Builds the shared state a program-level test runs against, and undoes it afterwards. The
 * constructor sets the witness folder variable, connects the program's database and fixes the
 * clock. The destructor undoes each of these, and also signs the operator out. Two helpers add the
 * signing operators together with a profile file, and replace the signed-in operator.
 */
#include "ProgramSetup.h"

#include "TestFiles.h"
#include "accounts/Operator.h"
#include "base/Clock.h"
#include "store/DataModule.h"

using namespace paramconfig;

ProgramSetup::ProgramSetup(const QDateTime& clock)
{
    // When the test's folder could not be made, construction stops here with the error. No
    // database is connected and the clock is left running.
    if (!m_files.isValid()) {
        m_error = m_files.errorString();
        return;
    }
    // The desk's key and witness journal with the test's files, never in
    // the home folder of whoever runs the tests.
    qputenv("PARAM_WITNESS_DIR", m_files.filePath(QStringLiteral("witness")).toUtf8());
    // ConnectProgramDatabase fills m_error when it fails, which makes ok() false. On that path,
    // database() must not be used.
    m_database.reset(ConnectProgramDatabase(&m_error));
    SetFixedClock(clock);
}

ProgramSetup::~ProgramSetup()
{
    CloseDatabase();
    m_database.reset();
    // Leaves no signed-in operator behind for the next test.
    CurrentOperator() = SignedInOperator{};
    SetFixedClock(QDateTime());
    qunsetenv("PARAM_WITNESS_DIR");
}

QString AddProfileToSign(ProgramSetup& setup, const QByteArray& bytes)
{
    FixtureDatabase& db = setup.database();
    const QString profile = setup.files().filePath(QStringLiteral("setting13122026.txt"));
    // The || stops at the first failed step. An empty path then comes back without the later steps
    // having run.
    if (!db.addOperator(QStringLiteral("002"), QStringLiteral("Jane"), QStringLiteral("jane1"), 2) ||
        !db.addOperator(QStringLiteral("003"), QStringLiteral("Quinn"), kApproverPassword, 1) ||
        !WriteBytes(profile, bytes))
        return {};
    return profile;
}

void SignInAs(const QString& id, const QString& name, int role)
{
    // Resetting first clears every field of an earlier operator that the three assignments below
    // do not set.
    CurrentOperator() = SignedInOperator{};
    CurrentOperator().UserId = id;
    CurrentOperator().UserName = name;
    CurrentOperator().RoleType = role;
}
