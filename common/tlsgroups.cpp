/*
 * Limits a TLS configuration to two key exchange groups, skipping one the TLS library lacks and
 * leaving the configuration unchanged when it has neither.
 */
#include "common/tlsgroups.h"

#include <QSslConfiguration>
#include <QSslEllipticCurve>
#include <QVector>

namespace TlsGroups {

void useFastKeyExchange(QSslConfiguration& config)
{
    QVector<QSslEllipticCurve> groups;
    for (const char* name : {"X25519", "prime256v1"}) {
        const QSslEllipticCurve group = QSslEllipticCurve::fromShortName(QLatin1String(name));
        if (group.isValid())
            groups.append(group);
    }
    if (!groups.isEmpty())
        config.setEllipticCurves(groups);
}

} // namespace TlsGroups
