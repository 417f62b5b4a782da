/*
 * Turns a key rule into a character test judging each typed character with the box's state.
 */
#include "KeyFilters.h"

#include "widgets/ui/TypingFilters.h"

#include <QLineEdit>

using namespace paramconfig;

void InstallKeyFilter(QLineEdit* edit, KeyRule rule)
{
    InstallCharacterFilter(
        edit, [rule](QChar key, const FieldState& field) { return KeyPasses(rule, key, field); });
}
