#pragma once

#include <QString>

namespace paramconfig {

// What a core operation did, in words a person reads. The core never shows a
// box and never prints: it returns this, and each front end words it for its
// own medium (a window shows the message with the reason as the box's detail,
// a command line prints both).
struct [[nodiscard]] Result
{
    bool ok = true;
    // The program's own text for what happened ("Save failed!"); empty when
    // there is nothing to tell.
    QString message;
    // Why, in plain words; empty when the message says it all.
    QString reason;

    static Result Success(const QString& message = QString()) { return {true, message, QString()}; }
    static Result Failure(const QString& message, const QString& reason = QString())
    {
        return {false, message, reason};
    }
};

} // namespace paramconfig
