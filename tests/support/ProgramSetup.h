#pragma once

#include "FixtureDatabase.h"
#include "TestAppDir.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTemporaryDir>

#include <memory>

using namespace paramconfig;

// What the windows and operations that keep a history start from in a test:
// a test application folder, the program's ParamConfig.db in it connected as
// the program connects it with operator 002 "Jane" signed in
// (ConnectProgramDatabase), a folder of the test's own for the files it
// writes, and the clock fixed at the given instant. When it goes, the
// program's connection is closed, the operator signed out and the clock let
// run again, then both folders are removed.
class ProgramSetup
{
public:
    explicit ProgramSetup(const QDateTime& clock);
    ~ProgramSetup();
    Q_DISABLE_COPY_MOVE(ProgramSetup)

    // False, with error(), when a folder or the database could not be made.
    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }

    TestAppDir& appDir() { return m_appDir; }
    // The side connection to the program's database (only when ok()).
    FixtureDatabase& database() { return *m_database; }
    QTemporaryDir& files() { return m_files; }

private:
    TestAppDir m_appDir;
    QTemporaryDir m_files;
    std::unique_ptr<FixtureDatabase> m_database;
    QString m_error;
};

// The administrator's password in the tests that sign profiles.
inline const QString kApproverPassword = QStringLiteral("quinn1");

// What a signature is made of: operator 002 "Jane" (password "jane1") and
// administrator 003 "Quinn" (kApproverPassword) in the setup's database,
// and a profile setting13122026.txt of these bytes among the test's files.
// The profile's path, or empty when a step failed.
QString AddProfileToSign(ProgramSetup& setup, const QByteArray& bytes);

// Makes this operator the signed-in one, with nothing else of an earlier one.
void SignInAs(const QString& id, const QString& name, int role);
