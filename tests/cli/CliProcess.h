#pragma once

// paramconfig-cli run as a script runs it: a copy of the built program in a
// temporary application directory of its own (Config.ini beside it, so it
// keeps everything there), standard input given, both outputs and the exit
// status collected.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

struct CliRun
{
    bool finished = false; // ended by itself, not by a crash or the time limit
    int status = -1;
    QByteArray out;
    QByteArray err;
};

class CliAppDir
{
public:
    // Lays out the program and Config.ini; with the template, the workbook template too.
    explicit CliAppDir(bool withTemplate = false);
    Q_DISABLE_COPY_MOVE(CliAppDir)

    bool ok() const { return m_ok; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    QString program() const { return filePath(QStringLiteral("paramconfig-cli")); }
    // Writes a file (bytes as given) into the directory; its path.
    QString writeFile(const QString& name, const QByteArray& bytes) const;

    // Runs the program with the arguments (its name is added) in this directory.
    CliRun run(const QStringList& arguments, const QByteArray& input = QByteArray(),
               int timeoutMs = 30000) const;
    // Starts it without waiting (the process is the caller's).
    void start(QProcess& process, const QStringList& arguments) const;

private:
    QTemporaryDir m_dir;
    bool m_ok = false;
};
