/*
 * Runs a program as a forked child and measures that one run, and takes the median of a list of
 * figures. RunMeasured builds every byte string and the argv array before fork, so the child only
 * has to chdir, redirect, execv and _exit. The parent times from just before fork until wait4
 * reaps the child. It then takes the exit status and the peak resident set from that child's own
 * rusage.
 */
#include "MeasuredRun.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Opens path on fd in the child; only calls a child of a threaded program may make.
bool Redirect(const char* path, int flags, int fd)
{
    // O_CLOEXEC closes the opened descriptor at exec, so only the duplicate on fd reaches the
    // program.
    const int opened = ::open(path, flags | O_CLOEXEC, 0600);
    if (opened < 0)
        return false;
    return ::dup2(opened, fd) == fd; // dup2's copy does not keep O_CLOEXEC
}

} // namespace

MeasuredRun RunMeasured(const QString& program, const QStringList& arguments, const QString& workDir,
                        const QString& inputFile, const QString& outputFile)
{
    // Everything the child needs is made before the fork.
    const QByteArray path = QFile::encodeName(program);
    const QByteArray dir = QFile::encodeName(workDir);
    const QByteArray input = inputFile.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(inputFile);
    const QByteArray output = outputFile.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(outputFile);
    // With no output file, standard error follows standard output into /dev/null.
    const bool quiet = outputFile.isEmpty();
    // argv[0] is the program path itself, and argv points into words' buffers, so words must stay
    // untouched until execv.
    std::vector<QByteArray> words{path};
    for (const QString& argument : arguments)
        words.push_back(argument.toUtf8());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    MeasuredRun run;
    QElapsedTimer clock;
    clock.start();
    const pid_t child = ::fork();
    if (child < 0)
        return run;
    if (child == 0) {
        // Any failed setup step exits 127, like a failed execv, so status 127 cannot tell which
        // step failed.
        if (::chdir(dir.constData()) != 0 || !Redirect(input.constData(), O_RDONLY, STDIN_FILENO) ||
            !Redirect(output.constData(), O_WRONLY | O_CREAT | O_TRUNC, STDOUT_FILENO) ||
            (quiet && ::dup2(STDOUT_FILENO, STDERR_FILENO) != STDERR_FILENO))
            ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // This is set once fork succeeds, even if the child later exits 127 because exec failed.
    run.started = true;
    int status = 0;
    rusage usage{};
    pid_t ended = -1;
    do {
        ended = ::wait4(child, &status, 0, &usage);
    } while (ended < 0 && errno == EINTR);
    run.seconds = double(clock.nsecsElapsed()) / 1e9;
    // A child ended by a signal leaves status at -1.
    if (ended == child && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    // For example, 204800 KiB gives 200 MiB.
    run.peakMiB = double(usage.ru_maxrss) / 1024.0; // Linux gives KiB
    return run;
}

double Median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    // For example, {3,1,2} sorts to 1,2,3 and middle=1 gives 2; {4,1,3,2} gives middle=2 and
    // (2+3)/2 = 2.5.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}
