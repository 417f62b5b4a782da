/*
 * Adapts FilterQuoteKey to the character filter: a key passes when it maps to a non-null
 * character.
 */
#include "QuoteKeyFilter.h"

#include "data/Shared.h"
#include "data/ui/TypingFilters.h"

void InstallQuoteKeyFilter(QWidget* edit)
{
    InstallCharacterFilter(edit, [](QChar key, const FieldState&) { return !FilterQuoteKey(key).isNull(); });
}
