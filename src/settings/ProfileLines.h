#pragma once

// The lines, fixed character positions and numbers every profile reader reads from a settings text.

#include <QString>
#include <QStringView>

#include <optional>

class QIODevice;

namespace paramconfig {

// What every profile reader needs from a settings text: its lines, the
// characters at the writer's fixed positions, and its numbers read back in
// the form the windows show them.

// Characters from position `from` to position `to`, counted from 1, as far as
// the line reaches.
QStringView ProfileChars(const QString& line, qsizetype from, qsizetype to);

// A whole number of plain digits within the 32-bit range.
std::optional<int> ReadProfileWholeNumber(QStringView text);

// The threshold of an alarm line in the window's form: the writer's rounding
// (one decimal, at most three significant digits, full stop whatever the
// locale) without its zero padding, so 08.0 becomes 8.0; a value that rounds
// to zero shows no sign.
std::optional<QString> ReadProfileThreshold(QStringView text);

// Why the profile at path could not be opened, as a whole sentence for the
// operator; systemReason is the file's own error text.
QString ProfileOpenFailure(const QString& path, const QString& systemReason);

// The lines of a profile, read on demand. LF ends a line; every CR is
// dropped, so CR LF and the writer's CR CR LF end a line alike. Past the end
// every line is empty.
class ProfileLineSource
{
public:
    explicit ProfileLineSource(QIODevice& device) : m_device(device) {}

    bool atEnd() { return !fill(); }

    // Makes the next line current; false when the device failed, or the line
    // is too long to be a profile line or holds a control character other
    // than the tab (no settings text holds one).
    bool next();
    // Reads the lines not read yet, with the same checks; false at the first
    // that fails them.
    bool checkRest();
    // False for an empty file.
    bool sawBytes() const { return m_sawBytes; }

    const QString& current() const { return m_current; }
    int number() const { return m_number; }
    const QString& error() const { return m_error; }

private:
    bool fill();

    QIODevice& m_device;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_exhausted = false;
    bool m_sawBytes = false;
    QString m_current;
    int m_number = 0;
    QString m_error;
};

} // namespace paramconfig
