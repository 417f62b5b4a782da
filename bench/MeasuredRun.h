#pragma once

// A program run as a whole process for the benchmarks that compare whole
// runs: its wall time and its own peak memory (wait4's resident set, which
// counts this one child alone, not the largest child so far), standard input
// read from a file and standard output written to one, so that neither a
// pipe nor this process holds what the program prints.

#include <QList>
#include <QString>
#include <QStringList>

struct MeasuredRun
{
    bool started = false;
    int status = -1; // the exit status; -1 when it did not end by itself
    double seconds = 0;
    double peakMiB = 0;
};

// Runs program with arguments in workDir; an empty inputFile reads
// /dev/null, an empty outputFile writes to /dev/null (standard error too).
MeasuredRun RunMeasured(const QString& program, const QStringList& arguments, const QString& workDir,
                        const QString& inputFile = QString(), const QString& outputFile = QString());

// The median of the figures (the mean of the middle two for an even count); 0 for none.
double Median(QList<double> values);
