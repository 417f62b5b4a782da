#pragma once

// Signing in an operator on the command line: the password read without echo, the same sign-in guard as
// the login window, and the operation log rows it writes, marked as the command line's.

#include "base/Result.h"

#include <QString>

#include <cstdio>

namespace paramconfig {

// The type of every LogOper row the command line writes; the window writes
// the title there.
inline const QString kCommandLineLogType = QStringLiteral("Command line");

// Reads one line as the password: from the terminal (/dev/tty) with echo
// off, or, with fromStdin, the first line of standard input. The terminal's
// echo comes back also when the read is interrupted (Ctrl+C). Fails with the
// reason when there is no terminal to ask.
Result ReadPassword(const QString& operatorId, bool fromStdin, QString* password);
// The line from a stream, without its line end; false at its end with nothing read.
bool ReadPasswordLine(std::FILE* stream, QString* password);

// Signs the operator in on the program's database (connected already),
// through the guard the login window uses: failures counted, locks honoured,
// the log rows the window writes ("Login system", "Login failed", "Account
// locked") with the type kCommandLineLogType. On success CurrentOperator()
// is the operator, so that uploads name them. A default password (one an
// account is given) is refused: the operator chooses their own in the
// window first. A refusal's message is the login window's own.
Result SignInOperator(const QString& id, const QString& password);

} // namespace paramconfig
