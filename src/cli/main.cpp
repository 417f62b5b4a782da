#include "base/AppDir.h"
#include "cli/CliArguments.h"
#include "cli/CliCommands.h"
#include "cli/CliSignals.h"
#include "shell/CommandLine.h"
#include "store/DataModule.h"
#include "trail/Witness.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

using namespace paramconfig;

// paramconfig-cli: the program's core without a window. It keeps its files
// where the window keeps them (the same application directory, Config.ini
// and database), so both see the same operators and upload history.
int main(int argc, char* argv[])
{
    // Before anything is written: Ctrl+C then waits for a write to finish.
    CatchStopSignals();
    QCoreApplication app(argc, argv);
    // The window's name, so that the per-user folder is the same one.
    SetApplicationIdentity();
    const CliRequest request = ParseCliArguments(QCoreApplication::arguments());
    if (request.answered) {
        std::fputs(request.output.toUtf8().constData(), stdout);
        std::fputs(request.error.toUtf8().constData(), stderr);
        return request.exitCode;
    }
    const AppDirSetup setup = SetUpAppDirectory();
    if (!setup.ok)
        std::fprintf(stderr, "%s: %s %s\n", kCliProgram,
                     QCoreApplication::translate("Cli", "Your data folder %1 could not be prepared.")
                         .arg(QDir::toNativeSeparators(setup.directory))
                         .toUtf8()
                         .constData(),
                     setup.reason.toUtf8().constData());
    TFDM dataModule;
    // Every write to the trail is witnessed by this desk's key once it is done.
    InstallDeskWitness();
    return RunCliRequest(request);
}
