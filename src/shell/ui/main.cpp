#include "base/AppDir.h"
#include "base/Prompt.h"
#include "base/SingleInstance.h"
#include "base/ui/QtPrompts.h"
#include "shell/CommandLine.h"
#include "shell/Translations.h"
#include "shell/ui/MainWindow.h"
#include "trail/Witness.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QScreen>
#include <QStyleFactory>

#include <cstdio>

using namespace paramconfig;

namespace {

// Prints the command line's answer; true when the program ends with it.
bool Answered(const CommandLineAnswer& answer)
{
    std::fputs(qPrintable(answer.output), stdout);
    std::fputs(qPrintable(answer.error), stderr);
    return answer.exit;
}

// The application icon in the sizes built into the program.
QIcon ApplicationIcon()
{
    QIcon icon;
    const QDir sizes(QStringLiteral(":/appicon"));
    for (const QString& name : sizes.entryList(QDir::Files))
        icon.addFile(sizes.filePath(name));
    return icon;
}

} // namespace

int main(int argc, char* argv[])
{
    {
        // --help and --version answer also where no display is available.
        QCoreApplication cli(argc, argv);
        SetApplicationIdentity();
        CommandLineAnswer answer = ReadCommandLine(QCoreApplication::arguments(), CommandLineStep::BeforeGui);
        if (answer.command != ServerCommand::None) {
            if (const AppDirSetup setup = SetUpAppDirectory(); !setup.ok)
                answer.error +=
                    QStringLiteral("%1: %2\n").arg(QCoreApplication::applicationName(), setup.reason);
            RunServerCommand(&answer);
        }
        if (Answered(answer))
            return answer.exitCode;
    }
    QApplication app(argc, argv);
    SetApplicationIdentity();
    // A translation for the system's language when a site has installed one.
    InstallTranslations(QLocale::system(), TranslationFolders());
    const CommandLineAnswer answer = ReadCommandLine(QApplication::arguments(), CommandLineStep::AfterGui);
    if (Answered(answer))
        return answer.exitCode;
    // No display name: the platform would append it to every caption, and
    // the windows' captions are their own ("Upload To Device", a blank login).
    QApplication::setDesktopFileName(QStringLiteral(PARAM_APP_ID));
    // Every window, message box and file dialog shows it.
    QApplication::setWindowIcon(ApplicationIcon());
    // One consistent look for every window.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    QtPromptHandler prompts;
    SetPromptHandler(&prompts);
    QtFileDialogs dialogs;
    SetFileDialogs(&dialogs);

    const AppDirSetup setup = SetUpAppDirectory();
    if (!setup.ok)
        ShowNotice(QCoreApplication::translate("main", "Your data folder %1 could not be prepared.")
                       .arg(QDir::toNativeSeparators(setup.directory)),
                   MsgWarning, QCoreApplication::translate("main", "Prompt"), setup.reason);

    // One copy per application directory: a second start brings the running
    // copy's window to the front and ends.
    SingleInstance instance(setup.directory);
    if (!instance.claim()) {
        const QString folder = QDir::toNativeSeparators(setup.directory);
        if (instance.activateRunning()) {
            std::fputs(qPrintable(QCoreApplication::translate(
                                      "main", "%1 is already running for %2; its window has been brought "
                                              "to the front.\n")
                                      .arg(QApplication::applicationName(), folder)),
                       stderr);
        } else {
            ShowNotice(
                QCoreApplication::translate("main", "The program is already running for the folder %1.")
                    .arg(folder),
                MsgInformation, QCoreApplication::translate("main", "Prompt"));
        }
        return 0;
    }

    // Every write to the trail is witnessed by this desk's key once it is done.
    InstallDeskWitness();
    TFrmMain mainWindow;
    QObject::connect(&instance, &SingleInstance::activationRequested, &mainWindow, [&mainWindow] {
        // The login or another modal window while one is open, else the main window.
        QWidget* front = QApplication::activeModalWidget();
        if (!front)
            front = &mainWindow;
        if (front->isMinimized())
            front->showNormal();
        front->raise();
        front->activateWindow();
    });
    if (!mainWindow.FormCreate())
        return 0;
    // Fill the screen even where no window manager honours the maximised state.
    mainWindow.setGeometry(mainWindow.screen()->availableGeometry());
    mainWindow.showMaximized();
    const int result = QApplication::exec();
    SetFileDialogs(nullptr);
    SetPromptHandler(nullptr);
    return result;
}
