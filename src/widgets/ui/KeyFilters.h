#pragma once

#include "widgets/KeyRules.h"
// The typing limit goes with the key filters wherever a window sets up its
// edit boxes.
#include "widgets/ui/TypingFilters.h"

class QLineEdit;

// Filters the characters typed into the box by the rule (KeyRules.h); keys
// that type nothing pass untouched.
void InstallKeyFilter(QLineEdit* edit, paramconfig::KeyRule rule);
