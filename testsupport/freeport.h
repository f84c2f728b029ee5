#pragma once

// Ports for the programs a test starts, chosen at random below the system's range of ephemeral
// ports. A port the system hands out for "any port" comes from that range, so between the probe
// and the program's listen it may be given to another test's outgoing connection (a storm test
// opens thousands), and a connect retried on it can even meet itself. Below the range only a
// listener can take it, and the random choice keeps parallel tests apart.

#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QUdpSocket>

namespace TestPorts {

// First port of the ephemeral range (32768 when it cannot be read).
inline int ephemeralStart()
{
    QFile f(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (!f.open(QIODevice::ReadOnly))
        return 32768;
    bool ok = false;
    const int first = QString::fromLatin1(f.readAll()).simplified().section(QLatin1Char(' '), 0, 0).toInt(&ok);
    return ok && first > 2048 ? first : 32768;
}

template <typename Free>
quint16 pick(Free free)
{
    const int high = ephemeralStart() - 1;
    const int low = qMax(1024, qMin(10000, high - 1000));
    for (int i = 0; i < 500; ++i) {
        const auto port = quint16(QRandomGenerator::global()->bounded(low, high + 1));
        if (free(port))
            return port;
    }
    return 0;
}

// A TCP port nobody listens on, on any IPv4 address; 0 when none was found.
inline quint16 tcp()
{
    return pick([](quint16 port) {
        QTcpServer s;
        return s.listen(QHostAddress::AnyIPv4, port);
    });
}

// A UDP port nobody has bound on the loopback address; 0 when none was found.
inline quint16 udp()
{
    return pick([](quint16 port) {
        QUdpSocket s;
        return s.bind(QHostAddress(QHostAddress::LocalHost), port, QAbstractSocket::DontShareAddress);
    });
}

} // namespace TestPorts
