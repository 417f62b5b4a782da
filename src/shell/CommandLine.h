#pragma once

#include <QString>
#include <QStringList>

// The program's name and version on the application object. The name,
// "paramconfig", also names the per-user folders QStandardPaths gives; the
// title "Parameter configuration software" is the GUI's display name.
void SetApplicationIdentity();

// --help and --version; no other option changes what the program does.
// The answer comes in two steps, because the GUI must not be started to
// answer on a terminal without a display:
// - BeforeGui: answers --help and --version and refuses every option or
//   argument that neither the program nor Qt's GUI (-platform, -style ...)
//   takes, so that a mistyped option is reported where no display is;
// - AfterGui: refuses whatever the GUI did not take after all.
enum class CommandLineStep { BeforeGui, AfterGui };

struct CommandLineAnswer
{
    bool exit = false; // the program ends with exitCode after printing
    int exitCode = 0;
    QString output; // for standard output
    QString error;  // for standard error
};

CommandLineAnswer ReadCommandLine(const QStringList& arguments, CommandLineStep step);
