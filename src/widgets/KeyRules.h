#pragma once

#include "widgets/TypedInput.h"

#include <QChar>

namespace paramconfig {

// The typing rules of the numeric edit boxes. A refused character is dropped
// silently; pasted text does not pass through them. Only typed characters are
// judged (see TypedText): editing and navigation keys always pass.
enum class KeyRule {
    Digits,               // delayed start and the alarm times
    DigitsAndPoints,      // digits and full stops, any number of each (label height)
    RecordingInterval,    // digits, no leading zero
    RecordingDays,        // digits, no leading zero, nothing beyond 400
    TemperatureThreshold, // digits, minus signs, one decimal point
    TemperatureAnyPoints, // digits, minus signs and decimal points, any number of each (older window)
    HumidityThreshold,    // digits, one decimal point, two digits before it
};

// Whether a typed character passes. The caret position is never looked at.
// The recording rules judge the whole text before the key, selection
// included: a zero is refused over a whole selection, and with 400 selected
// no digit passes. The threshold rules judge the number the key helps to
// build, that is the text the key leaves standing beside it: a selection the
// key replaces is not part of it, so 99.95 can be typed over a selected 10.
// Backspace, tab and enter always pass; the decimal point is always the full
// stop.
bool KeyPasses(KeyRule rule, QChar key, const FieldState& field);

} // namespace paramconfig
