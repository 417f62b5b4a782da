#pragma once

#include <QString>
#include <QStringList>

// The program's name and version on the application object. The name,
// "paramconfig", also names the per-user folders QStandardPaths gives; the
// title "Parameter configuration software" is the GUI's display name.
void SetApplicationIdentity();

// --help and --version; no other option changes what the program does.
// The answer comes in two steps, because the GUI must not be started to
// answer --help on a terminal without a display, and because Qt's own GUI
// options (-platform, -style ...) are known only once it has started:
// - BeforeGui: answers --help and --version, passes anything else on;
// - AfterGui: refuses whatever option or argument is left.
enum class CommandLineStep { BeforeGui, AfterGui };

struct CommandLineAnswer
{
    bool exit = false; // the program ends with exitCode after printing
    int exitCode = 0;
    QString output; // for standard output
    QString error;  // for standard error
};

CommandLineAnswer ReadCommandLine(const QStringList& arguments, CommandLineStep step);
