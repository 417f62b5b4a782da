/*
 * Keeps a typed character only when FilterQuoteKey returns a non-null character for it.
 */
#include "QuoteKeyFilter.h"

#include "widgets/TypedInput.h"
#include "widgets/ui/TypingFilters.h"

using namespace paramconfig;

void InstallQuoteKeyFilter(QWidget* edit)
{
    InstallCharacterFilter(edit, [](QChar key, const FieldState&) { return !FilterQuoteKey(key).isNull(); });
}
