#pragma once

// Ports for the programs a test starts, chosen at random outside the system's range of
// ephemeral ports. A port the system hands out for "any port" comes from that range, so between
// the probe and the program's listen it may be given to another test's outgoing connection (a
// storm test opens thousands), and a connect retried on a port in it meets itself sooner or later
// (a readiness probe then "connects" with nobody listening). Outside the range only a listener can
// take it, and the random choice keeps parallel tests apart. Where the range leaves no room, the
// probes below still tell a connection to oneself from a listener. A port handed out is noted for
// the process that took it, so that parallel tests never hand out the same one.

#include <QAbstractSocket>
#include <QFile>
#include <QHostAddress>
#include <QPair>
#include <QRandomGenerator>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TestPorts {

// The range of ephemeral ports (32768-60999 when it cannot be read).
inline QPair<int, int> ephemeralRange()
{
    QFile f(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (!f.open(QIODevice::ReadOnly))
        return {32768, 60999};
    const QStringList parts = QString::fromLatin1(f.readAll()).simplified().split(QLatin1Char(' '));
    bool okFirst = false;
    bool okLast = false;
    const int first = parts.value(0).toInt(&okFirst);
    const int last = parts.value(1).toInt(&okLast);
    if (!okFirst || !okLast || first < 1 || last < first || last > 65535)
        return {32768, 60999};
    return {first, last};
}

// The ports to choose from: below the ephemeral range (at most the 22,000 or so under it), else
// above it, else (a range over nearly every port) all of them above 10000.
inline QPair<int, int> choiceRange(QPair<int, int> ephemeral)
{
    const int room = 1000;
    if (ephemeral.first - 1 - 1024 >= room)
        return {qMax(1024, qMin(10000, ephemeral.first - 1 - room)), ephemeral.first - 1};
    if (65535 - ephemeral.second >= room)
        return {ephemeral.second + 1, 65535};
    return {10000, 65535};
}

// Where the test processes of this machine note the ports they hand out.
inline QByteArray reservationDir()
{
    return QByteArrayLiteral("/tmp/tessil-test-ports");
}

// Takes port for this process until it ends (a lock on a file of the port's number, which the
// system drops when the process ends, however it ends); false when another live test process
// holds it. Between the choice and a program's listen, and while a program restarts on its port,
// the port is free to the eye of other tests: they now pass it over. Where no lock can be taken
// the port counts as free, as before.
inline bool reserve(quint16 port)
{
    const QByteArray dir = reservationDir();
    if (::mkdir(dir.constData(), 01777) == 0)
        ::chmod(dir.constData(), 01777);
    const QByteArray path = dir + '/' + QByteArray::number(port);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    return true; // the descriptor stays open: the lock lives as long as the process
}

template <typename Free>
quint16 pick(Free free)
{
    const QPair<int, int> range = choiceRange(ephemeralRange());
    for (int i = 0; i < 500; ++i) {
        const auto port = quint16(QRandomGenerator::global()->bounded(range.first, range.second + 1));
        if (free(port) && reserve(port))
            return port;
    }
    return 0;
}

// True when a connected socket has met itself (simultaneous open to its own port).
inline bool selfConnected(const QAbstractSocket& socket)
{
    return socket.state() == QAbstractSocket::ConnectedState && socket.localPort() == socket.peerPort()
        && socket.localAddress() == socket.peerAddress();
}

// Closes a socket that has met itself with a reset and says so. Closed the usual way it would
// hold the port in TIME_WAIT for a minute, and the program meant to listen there could not.
inline bool dropSelfConnection(QAbstractSocket& socket)
{
    if (!selfConnected(socket))
        return false;
    const linger reset{1, 0};
    ::setsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    socket.abort();
    return true;
}

// True when something listens on address:port: a connection within ms that is not to itself.
inline bool answers(quint16 port, int ms = 200, const QHostAddress& address = QHostAddress(QHostAddress::LocalHost))
{
    QTcpSocket probe;
    probe.connectToHost(address, port);
    const bool ok = probe.waitForConnected(ms) && !dropSelfConnection(probe);
    probe.abort();
    return ok;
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
