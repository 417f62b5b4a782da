#include "HostAddress.h"

#include <QHostAddress>
#include <QHostInfo>

QString GetLocalIpAddress(const QString& hostName)
{
    const QString unresolved = QStringLiteral("0.0.0.0");
    const QString name = hostName.isEmpty() ? QHostInfo::localHostName() : hostName;
    // Not a host name at all: no need to ask the resolver.
    if (name.isEmpty() || name.size() > 253 || name.contains(QLatin1Char(' ')))
        return unresolved;
    const QHostInfo info = QHostInfo::fromName(name);
    if (info.error() != QHostInfo::NoError)
        return unresolved;
    QString result = unresolved;
    for (const QHostAddress& address : info.addresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            result = address.toString();
    }
    return result;
}
