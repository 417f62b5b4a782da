/*
 * Prepares a throwaway application directory holding a copy of the built command-line program and
 * its Config.ini, and runs that copy there. The constructor sets ok() only when every copy and the
 * permission change succeed. start() launches with the directory as working directory and a
 * witness directory inside it; run() builds on start() to feed standard input, wait, and collect
 * both outputs and the exit status.
 */
#include "CliProcess.h"

#include "TestAppDir.h"

#include <QFile>
#include <QProcessEnvironment>

CliAppDir::CliAppDir(bool withTemplate)
{
    const QString built = BuiltAppDir();
    QStringList files = {QStringLiteral("paramconfig-cli"), QStringLiteral("Config.ini")};
    if (withTemplate)
        files << QStringLiteral("Thermal indicator settings, USER.xlsx");
    m_ok = m_dir.isValid();
    // The && stops at the first failed copy, and m_ok stays false from then on.
    for (const QString& name : files)
        m_ok = m_ok && QFile::copy(built + QLatin1Char('/') + name, m_dir.filePath(name));
    // The copy of the program must stay executable; the others owner-only as laid out.
    m_ok = m_ok && QFile::setPermissions(program(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString CliAppDir::writeFile(const QString& name, const QByteArray& bytes) const
{
    const QString path = m_dir.filePath(name);
    QFile f(path);
    // An empty path is returned when the file cannot be opened or is written short.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

void CliAppDir::start(QProcess& process, const QStringList& arguments) const
{
    process.setWorkingDirectory(m_dir.path());
    // The desk's key and witness journal stay in this directory too, never
    // in the home folder of whoever runs the tests.
    QProcessEnvironment environment = process.processEnvironment();
    // A caller that set no environment gets the system one, so variables a test put with qputenv
    // reach the child; a PARAM_WITNESS_DIR already present is kept.
    if (environment.isEmpty())
        environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("PARAM_WITNESS_DIR")))
        environment.insert(QStringLiteral("PARAM_WITNESS_DIR"), filePath(QStringLiteral("witness")));
    process.setProcessEnvironment(environment);
    process.start(program(), arguments);
}

CliRun CliAppDir::run(const QStringList& arguments, const QByteArray& input, int timeoutMs) const
{
    QProcess process;
    start(process, arguments);
    CliRun run;
    // A program that never started returns the defaults: not finished, status -1, no output.
    if (!process.waitForStarted())
        return run;
    process.write(input);
    process.closeWriteChannel();
    const bool ended = process.waitForFinished(timeoutMs);
    // On time-out the process is killed and reaped, and finished stays false.
    if (!ended) {
        process.kill();
        process.waitForFinished();
    }
    run.finished = ended && process.exitStatus() == QProcess::NormalExit;
    run.status = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}
