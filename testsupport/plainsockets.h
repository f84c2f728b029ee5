#pragma once

// Plain loopback sockets for load sides with thousands of device connections: a QTcpSocket each
// would cost the load side in proportion to its connections. Blocking connects, each followed by
// its first bytes as a device sends them (silent connections would trip the flood guard), paced
// so that the program under load keeps accepting. Also a bare local socket: a bus peer that reads
// only when its test says.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTest>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace PlainSockets {

inline void raiseFileLimit()
{
    rlimit l{};
    if (getrlimit(RLIMIT_NOFILE, &l) == 0 && l.rlim_cur < l.rlim_max) {
        l.rlim_cur = l.rlim_max;
        setrlimit(RLIMIT_NOFILE, &l);
    }
}

// Writes all of bytes to a non-blocking socket, serving the event loop while it is full; a
// socket that failed (fd < 0) or broke is passed over.
inline void sendAll(int fd, const QByteArray& bytes)
{
    qint64 done = 0;
    while (fd >= 0 && done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return;
        QCoreApplication::processEvents();
    }
}

// Reads and drops whatever the program answered, so its writes never stall.
inline void drain(const std::vector<int>& fds)
{
    char sink[4096];
    for (int fd : fds) {
        while (fd >= 0 && ::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
        }
    }
}

// count connections to the loopback port, each sent first(i) once connected; -1 entries failed,
// the first failure's errno in *firstError when given.
inline std::vector<int> open(quint16 port, int count, const std::function<QByteArray(int)>& first,
                             int* firstError = nullptr)
{
    std::vector<int> fds;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < count; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
            const int error = errno;
            ::close(fd);
            fd = -1;
            errno = error;
        }
        if (fd < 0 && firstError && *firstError == 0)
            *firstError = errno;
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            sendAll(fd, first(i));
        }
        fds.push_back(fd);
        if (i % 50 == 49)
            QTest::qWait(5);
    }
    return fds;
}

// A non-blocking connection to the local (Unix) socket at path, a peer that does only what its
// test makes it do; -1 on failure.
inline int openLocal(const QString& path)
{
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (name.size() >= int(sizeof to.sun_path))
        return -1;
    std::memcpy(to.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// All count connections, or none (those that opened are closed again): a load short of connections
// would give figures for a smaller one. *why then says how many opened and the first failure.
inline std::vector<int> openAll(quint16 port, int count, const std::function<QByteArray(int)>& first, QString* why)
{
    int error = 0;
    std::vector<int> fds = open(port, count, first, &error);
    const auto opened = std::count_if(fds.begin(), fds.end(), [](int fd) { return fd >= 0; });
    if (opened == count)
        return fds;
    *why = QStringLiteral("%1 of %2 connections opened to port %3 (the first failure: %4)")
               .arg(opened)
               .arg(count)
               .arg(port)
               .arg(QString::fromLocal8Bit(std::strerror(error)));
    for (int fd : fds) {
        if (fd >= 0)
            ::close(fd);
    }
    return {};
}

} // namespace PlainSockets
