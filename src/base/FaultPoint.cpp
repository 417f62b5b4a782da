/*
 * Kills the process outright with SIGKILL when PARAMCONFIG_FAULT_POINT names the given point.
 */
#include "FaultPoint.h"

#include <QByteArray>
#include <QtGlobal>

#include <csignal>

namespace paramconfig {

void FaultPoint(const char* name)
{
    // Read only at the first call; later changes to the environment are not seen.
    static const QByteArray chosen = qgetenv("PARAMCONFIG_FAULT_POINT");
    if (!chosen.isEmpty() && chosen == name)
        std::raise(SIGKILL);
}

} // namespace paramconfig
