#include "CliSignIn.h"

#include "accounts/Operator.h"
#include "accounts/OperatorStore.h"
#include "base/Clock.h"
#include "base/HostAddress.h"
#include "base/Text.h"

#include <QCoreApplication>

#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace paramconfig {

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("Cli", text);
}

// The terminal's settings while the echo is off, for the signal handler.
int g_ttyFd = -1;
termios g_savedTty{};

extern "C" void RestoreEchoAndEnd(int signal)
{
    // Only what a signal handler may call: the terminal as it was, then the
    // signal's usual end.
    if (g_ttyFd >= 0)
        tcsetattr(g_ttyFd, TCSAFLUSH, &g_savedTty);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Writes a rule row of the operation log for the sign-in of the ID typed;
// a log that cannot be written does not stop the sign-in (as in the window).
void Log(const QString& title, const QString& remark, const QString& subjectId = QString())
{
    (void)WriteOperationLog(title, kCommandLineLogType, remark, subjectId);
}

} // namespace

bool ReadPasswordLine(std::FILE* stream, QString* password)
{
    QByteArray line;
    int c = 0;
    bool any = false;
    // A password is short; a longer line is read to its end and cut.
    while ((c = std::fgetc(stream)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (line.size() < 1024)
            line += char(c);
    }
    if (line.endsWith('\r'))
        line.chop(1);
    *password = QString::fromUtf8(line);
    return any;
}

// While the password is read, Ctrl+C ends the program at once (the terminal's
// echo back on) instead of waiting for a line that may never come.
class EndOnStopSignal
{
public:
    EndOnStopSignal()
    {
        struct sigaction end = {};
        end.sa_handler = RestoreEchoAndEnd;
        sigemptyset(&end.sa_mask);
        sigaction(SIGINT, &end, &m_oldInt);
        sigaction(SIGTERM, &end, &m_oldTerm);
    }
    ~EndOnStopSignal()
    {
        sigaction(SIGINT, &m_oldInt, nullptr);
        sigaction(SIGTERM, &m_oldTerm, nullptr);
    }
    Q_DISABLE_COPY_MOVE(EndOnStopSignal)

private:
    struct sigaction m_oldInt = {};
    struct sigaction m_oldTerm = {};
};

Result ReadPassword(const QString& operatorId, bool fromStdin, QString* password)
{
    if (fromStdin) {
        const EndOnStopSignal ending;
        if (!ReadPasswordLine(stdin, password))
            return Result::Failure(Tr(QT_TRANSLATE_NOOP("Cli", "No password on standard input.")));
        return {};
    }
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Result::Failure(
            Tr(QT_TRANSLATE_NOOP("Cli", "There is no terminal to ask the password on: give it on standard "
                                        "input with --password-stdin.")));
    std::FILE* tty = ::fdopen(fd, "r+");
    if (!tty) {
        ::close(fd);
        return Result::Failure(Tr(QT_TRANSLATE_NOOP("Cli", "The terminal cannot be read.")));
    }
    const QByteArray prompt =
        Tr(QT_TRANSLATE_NOOP("Cli", "Password for operator %1: ")).arg(operatorId).toUtf8();
    std::fputs(prompt.constData(), tty);
    std::fflush(tty);
    bool read = false;
    {
        const EndOnStopSignal ending;
        const bool echoOff = tcgetattr(fd, &g_savedTty) == 0;
        if (echoOff) {
            termios quiet = g_savedTty;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            quiet.c_lflag |= ECHONL;
            g_ttyFd = fd;
            tcsetattr(fd, TCSAFLUSH, &quiet);
        }
        read = ReadPasswordLine(tty, password);
        if (echoOff) {
            tcsetattr(fd, TCSAFLUSH, &g_savedTty);
            g_ttyFd = -1;
        }
    }
    std::fclose(tty);
    if (!read)
        return Result::Failure(Tr(QT_TRANSLATE_NOOP("Cli", "No password was typed.")));
    return {};
}

Result SignInOperator(const QString& typedId, const QString& typedPassword)
{
    using Outcome = SignInResult::Outcome;
    const QString id = TrimAsciiBlanks(typedId);
    // Refused as the login refuses it, never cut to a password's length.
    const QString password = TrimAsciiBlanks(typedPassword);
    if (PasswordTooLong(password))
        return Result::Failure(PasswordTooLongText());
    const SignInResult attempt = OperatorStore().signIn(id, password, NowUtc());
    switch (attempt.outcome) {
    case Outcome::Failed:
        return Result::Failure(QStringLiteral("Error in getting operator details!"), attempt.reason);
    case Outcome::NotRecorded:
        return Result::Failure(NotRecordedText(attempt), attempt.reason);
    case Outcome::UnknownId:
        Log(kLoginFailedTitle, FailedSignInRemark(id, false));
        return Result::Failure(QStringLiteral("Operator ID does not exist. Please re-enter it!"));
    case Outcome::Locked:
        Log(kLoginFailedTitle, FailedSignInRemark(id, true), id);
        return Result::Failure(LockedOutText(id, attempt.lockedUntil));
    case Outcome::WrongPassword:
        Log(kLoginFailedTitle, FailedSignInRemark(id, true), id);
        if (attempt.lockedNow) {
            Log(kAccountLockedTitle, FailedSignInRemark(id, true), id);
            return Result::Failure(LockedOutText(id, attempt.lockedUntil));
        }
        return Result::Failure(QStringLiteral("Password error, please re-enter!"));
    case Outcome::SignedIn:
        break;
    }
    if (attempt.mustChangePassword)
        return Result::Failure(
            Tr(QT_TRANSLATE_NOOP(
                   "Cli",
                   "Operator %1 still has the password the account was given. Please sign in once in the "
                   "program's window and choose a password of your own first."))
                .arg(id));
    CurrentOperator() = OperatorFromRecord(attempt.record);
    CurrentOperator().LocalIP = GetLocalIpAddress(QString()).left(OperatorLimits::LocalIP);
    Log(kLoginSystemTitle, QString());
    return {};
}

} // namespace paramconfig
