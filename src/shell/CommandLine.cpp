#include "CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>

void SetApplicationIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral(PARAM_PROGRAM));
    QCoreApplication::setApplicationVersion(QStringLiteral(PARAM_VERSION));
}

CommandLineAnswer ReadCommandLine(const QStringList& arguments, CommandLineStep step)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Parameter configuration software: prepares USB temperature and humidity data loggers."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();

    CommandLineAnswer answer;
    const bool parsed = parser.parse(arguments);
    // --help-all (Qt's options too) gets the same answer: they are Qt's to explain.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        answer.exit = true;
        answer.output = parser.helpText();
    } else if (parser.isSet(version)) {
        answer.exit = true;
        answer.output = QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                                      QCoreApplication::applicationVersion());
    } else if (step == CommandLineStep::AfterGui && (!parsed || !parser.positionalArguments().isEmpty())) {
        answer.exit = true;
        answer.exitCode = 1;
        const QString reason = parsed ? QStringLiteral("Unexpected argument: %1")
                                            .arg(parser.positionalArguments().join(QLatin1Char(' ')))
                                      : parser.errorText();
        answer.error =
            QStringLiteral("%1: %2\nTry '%1 --help'.\n").arg(QCoreApplication::applicationName(), reason);
    }
    return answer;
}
