/*
 * Decides for each KeyRule whether one typed character may enter an edit box, given the box's
 * FieldState. Backspace, tab, enter and newline pass before any rule is consulted. Digits and the
 * two any-points rules test the character alone. The recording rules test the text that
 * FieldState::typed leaves, and the threshold rules test the text outside the selection.
 */
#include "KeyRules.h"

namespace paramconfig {

namespace {

bool IsDigit(QChar key)
{
    return key >= QLatin1Char('0') && key <= QLatin1Char('9');
}

constexpr QChar kPoint = QLatin1Char('.');

bool RecordingKeyPasses(KeyRule rule, QChar key, const FieldState& field)
{
    if (!IsDigit(key))
        return false;
    // Judged on the text the key leaves: it replaces the selection, or goes
    // in at the caret.
    const QString after = field.typed(key).text.trimmed();
    // No leading zero.
    if (after.startsWith(QLatin1Char('0')))
        return false;
    if (rule == KeyRule::RecordingInterval)
        return true;
    // No more than 400 days.
    bool ok = false;
    const int days = after.toInt(&ok);
    // A text that does not parse as an int, such as one too long for it, lets the key through.
    // With 40 and the caret at the end, a 1 makes 401 and is refused.
    return !ok || days <= 400;
}

bool HumidityKeyPasses(QChar key, const QString& number)
{
    if (key == kPoint)
        return !number.contains(kPoint);
    if (!IsDigit(key))
        return false;
    // At most two digits before the decimal point.
    bool ok = false;
    const double value = number.toDouble(&ok);
    // The key's position is not used: with 9 a digit passes (9 < 10), with 99 none does, even at
    // the front; once a point is there, any digit passes.
    return number.isEmpty() || number.contains(kPoint) || !ok || value < 10;
}

} // namespace

bool KeyPasses(KeyRule rule, QChar key, const FieldState& field)
{
    if (key == QLatin1Char('\b') || key == QLatin1Char('\t') || key == QLatin1Char('\r') ||
        key == QLatin1Char('\n'))
        return true;
    switch (rule) {
    case KeyRule::Digits:
        return IsDigit(key);
    case KeyRule::DigitsAndPoints:
        return IsDigit(key) || key == kPoint;
    case KeyRule::RecordingInterval:
    case KeyRule::RecordingDays:
        return RecordingKeyPasses(rule, key, field);
    case KeyRule::TemperatureThreshold:
        if (key == kPoint)
            return !field.textOutsideSelection().contains(kPoint);
        return IsDigit(key) || key == QLatin1Char('-');
    case KeyRule::TemperatureAnyPoints:
        return IsDigit(key) || key == QLatin1Char('-') || key == kPoint;
    case KeyRule::HumidityThreshold:
        return HumidityKeyPasses(key, field.textOutsideSelection());
    }
    return false;
}

} // namespace paramconfig
