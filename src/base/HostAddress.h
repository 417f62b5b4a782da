#pragma once

// The address this computer is known by, written into every operation log row.

#include <QString>

namespace paramconfig {

// The IPv4 address of a host (the local machine for an empty name) in dotted
// form, through the system resolver: the last IPv4 address it lists.
// "0.0.0.0" when the name does not resolve.
QString GetLocalIpAddress(const QString& hostName);

} // namespace paramconfig
