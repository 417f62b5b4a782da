#pragma once

#include "store/DataModule.h"

#include <QScopeGuard>

#include <chrono>

using namespace paramconfig;

// For a test that meets a database another connection holds locked: the
// connections ConnectDatabase opens from now on wait kShortBusyTimeout for the
// lock instead of the program's two seconds, until the returned guard goes.
inline constexpr std::chrono::milliseconds kShortBusyTimeout{100};

[[nodiscard]] inline auto ShortBusyTimeout()
{
    SetDatabaseBusyTimeout(kShortBusyTimeout);
    return qScopeGuard([] { SetDatabaseBusyTimeout(std::chrono::milliseconds(kDatabaseBusyTimeoutMs)); });
}
