#include "HostAddress.h"

#include <QSysInfo>
#include <QUrl>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace paramconfig {

// The system resolver itself rather than QHostInfo: the command line then
// needs no network library, which would be most of its start-up.
QString GetLocalIpAddress(const QString& hostName)
{
    const QString unresolved = QStringLiteral("0.0.0.0");
    const QString name = hostName.isEmpty() ? QSysInfo::machineHostName() : hostName;
    // Not a host name at all: no need to ask the resolver.
    if (name.isEmpty() || name.size() > 253 || name.contains(QLatin1Char(' ')))
        return unresolved;
    // An international name as the resolver knows it (ACE), as QHostInfo asks.
    const QByteArray ace = QUrl::toAce(name);
    if (ace.isEmpty())
        return unresolved;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    if (getaddrinfo(ace.constData(), nullptr, &hints, &found) != 0)
        return unresolved;
    QString result = unresolved;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family != AF_INET || !a->ai_addr)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text))
            result = QString::fromLatin1(text);
    }
    freeaddrinfo(found);
    return result;
}

} // namespace paramconfig
