// Links from or to a process of another user are refused.

#include "bus/busframe.h"
#include "bus/tconnector.h"

#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const uid_t kNobody = 65534;

// A folder that another user may create sockets in.
QString openFolder()
{
    char pattern[] = "/tmp/tst_busuid-XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    if (!dir)
        return QString();
    ::chmod(dir, 0777);
    return QString::fromLocal8Bit(dir);
}

bool fillAddress(sockaddr_un* addr, const QByteArray& path)
{
    std::memset(addr, 0, sizeof(*addr));
    addr->sun_family = AF_UNIX;
    if (path.size() >= int(sizeof(addr->sun_path)))
        return false;
    std::memcpy(addr->sun_path, path.constData(), size_t(path.size()));
    return true;
}

// Runs body in a child process as nobody; the child writes two ints to the pipe and exits.
// Only async-signal-safe calls are made in the child.
pid_t forkAsNobody(int pipeWrite, void (*body)(int, const char*), const char* arg)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(3);
        body(pipeWrite, arg);
        ::_exit(0);
    }
    return pid;
}

// Listens on path; for about 1.5 s accepts every connection and counts the bytes received.
void listenAndCount(int out, const char* path)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr;
    if (fd < 0 || !fillAddress(&addr, QByteArray::fromRawData(path, int(std::strlen(path)))))
        ::_exit(4);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 16) != 0)
        ::_exit(5);
    int ready = 1;
    (void)::write(out, &ready, sizeof(ready));
    int connections = 0;
    int bytes = 0;
    int clients[64];
    int nclients = 0;
    for (int round = 0; round < 150; ++round) {
        pollfd p = {fd, POLLIN, 0};
        if (::poll(&p, 1, 10) > 0) {
            const int c = ::accept(fd, nullptr, nullptr);
            if (c >= 0) {
                ++connections;
                if (nclients < 64)
                    clients[nclients++] = c;
                else
                    ::close(c);
            }
        }
        for (int i = 0; i < nclients; ++i) {
            pollfd q = {clients[i], POLLIN, 0};
            if (::poll(&q, 1, 0) > 0) {
                char buf[256];
                const ssize_t n = ::read(clients[i], buf, sizeof(buf));
                if (n > 0)
                    bytes += int(n);
            }
        }
    }
    int result[2] = {connections, bytes};
    (void)::write(out, result, sizeof(result));
}

// Connects to path, sends a hello and a command; reports whether the server closed the link
// (1) and how many bytes came back.
void connectAndSend(int out, const char* path)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr;
    if (fd < 0 || !fillAddress(&addr, QByteArray::fromRawData(path, int(std::strlen(path)))))
        ::_exit(4);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        int result[2] = {-errno, 0};
        (void)::write(out, result, sizeof(result));
        return;
    }
    // Hello "intruder" and command "Echo".
    static const unsigned char frames[] = {0, 0, 0, 13, 200, 0, 0, 0, 8, 'i', 'n', 't', 'r', 'u', 'd', 'e', 'r',
                                           0, 0, 0, 17, 203, 0, 0, 0, 4, 'E', 'c', 'h', 'o', 0, 0, 0, 0, 0, 0, 0, 1};
    // The hub may close before the frames go out: that must count as closed, not kill us by SIGPIPE.
    int closed = ::send(fd, frames, sizeof(frames), MSG_NOSIGNAL) < 0 ? 1 : 0;
    int bytes = 0;
    for (int round = 0; round < 200 && !closed; ++round) {
        pollfd p = {fd, POLLIN, 0};
        if (::poll(&p, 1, 10) > 0) {
            char buf[256];
            const ssize_t n = ::read(fd, buf, sizeof(buf));
            if (n <= 0)
                closed = 1;
            else
                bytes += int(n);
        }
    }
    int result[2] = {closed, bytes};
    (void)::write(out, result, sizeof(result));
}

bool readInts(int fd, int* values, int count, int timeoutMs)
{
    const int want = int(sizeof(int)) * count;
    int got = 0;
    char* p = reinterpret_cast<char*>(values);
    QElapsedTimer t;
    t.start();
    while (got < want && t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        pollfd q = {fd, POLLIN, 0};
        if (::poll(&q, 1, 10) > 0) {
            const ssize_t n = ::read(fd, p + got, size_t(want - got));
            if (n <= 0)
                return false;
            got += int(n);
        }
    }
    return got == want;
}

} // namespace

class TestBusUid : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void socketPairIsSameUser();
    void badDescriptors();
    void outgoingLinkToOtherUserRefused();
    void incomingLinkFromOtherUserRefused();

private:
    QTemporaryDir tmp;
};

void TestBusUid::initTestCase()
{
    QVERIFY(tmp.isValid());
    qputenv("TMPDIR", tmp.path().toUtf8());
}

void TestBusUid::socketPairIsSameUser()
{
    int sv[2];
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    uint uid = 12345;
    QVERIFY(TMyLocalSocket::peerUid(sv[0], &uid));
    QCOMPARE(uid, uint(::geteuid()));
    QString why;
    QVERIFY(TMyLocalSocket::peerIsSameUser(sv[1], &why));
    QVERIFY(why.isEmpty());
    ::close(sv[0]);
    ::close(sv[1]);
}

void TestBusUid::badDescriptors()
{
    QString why;
    QVERIFY(!TMyLocalSocket::peerIsSameUser(-1, &why));
    QVERIFY(!why.isEmpty());
    QFile f(tmp.filePath(QStringLiteral("plain")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    why.clear();
    QVERIFY(!TMyLocalSocket::peerIsSameUser(f.handle(), &why));
    QVERIFY(!why.isEmpty());
}

void TestBusUid::outgoingLinkToOtherUserRefused()
{
    if (::geteuid() != 0)
        QSKIP("needs root to run a peer as another user");
    const QString dir = openFolder();
    QVERIFY(!dir.isEmpty());
    const QByteArray path = (dir + QStringLiteral("/peer")).toLocal8Bit();
    int fds[2];
    QCOMPARE(::pipe(fds), 0);
    const pid_t child = forkAsNobody(fds[1], listenAndCount, path.constData());
    QVERIFY(child > 0);
    ::close(fds[1]);
    int ready = 0;
    QVERIFY(readInts(fds[0], &ready, 1, 5000));

    // A server that names that socket as a peer connects, sees the other uid and sends nothing.
    TConnector hub;
    hub.setTickInterval(20);
    hub.setWaitTimeout(500);
    hub.addOutServerName(QString::fromLocal8Bit(path));
    hub.SetServerName(QStringLiteral("uidtest%1").arg(QCoreApplication::applicationPid()));
    hub.SetDataAll(1, "must not leave");

    int result[2] = {0, 0};
    QVERIFY(readInts(fds[0], result, 2, 10000));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    QVERIFY(result[0] > 0);   // it did try, every tick
    QCOMPARE(result[1], 0);   // and never wrote a byte: no hello, no queued data
    QVERIFY(hub.firstRun);    // the peer never counts as connected
    QCOMPARE(hub.outConnections.first()->state(), QLocalSocket::UnconnectedState);
    QCOMPARE(hub.queuedFrames(QString::fromLocal8Bit(path)), 1);
    QDir(dir).removeRecursively();
}

void TestBusUid::incomingLinkFromOtherUserRefused()
{
    if (::geteuid() != 0)
        QSKIP("needs root to run a client as another user");
    const QString dir = openFolder();
    QVERIFY(!dir.isEmpty());
    const QString name = dir + QStringLiteral("/hub");

    // The file permissions alone would keep the other user out; open them to reach the uid check.
    TConnector hub;
    hub.setTickInterval(20);
    hub.localServer->setSocketOptions(QLocalServer::WorldAccessOption);
    int commands = 0;
    connect(&hub, &TConnector::NewCommand, this, [&](QByteArray&, QByteArray&, int, TMyLocalSocket*) { ++commands; });
    hub.SetServerName(name);
    QTRY_VERIFY(hub.localServer->isListening());

    const QByteArray path = name.toLocal8Bit();
    int fds[2];
    QCOMPARE(::pipe(fds), 0);
    const pid_t child = forkAsNobody(fds[1], connectAndSend, path.constData());
    QVERIFY(child > 0);
    ::close(fds[1]);
    int result[2] = {0, 0};
    QVERIFY(readInts(fds[0], result, 2, 10000));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    QCOMPARE(result[0], 1); // closed by the hub
    QCOMPARE(commands, 0);
    QVERIFY(hub.inConnections.isEmpty());

    // A link from our own user is taken.
    QLocalSocket own;
    own.connectToServer(name);
    QVERIFY(own.waitForConnected(1000));
    own.write(BusFrame::encodeHello("friend") + BusFrame::encodeCommand("Echo", "", 2));
    own.flush();
    QTRY_COMPARE(commands, 1);
    QCOMPARE(hub.inConnections.size(), 1);
    QCOMPARE(hub.inConnections.first()->peerName, QByteArray("friend"));
    QDir(dir).removeRecursively();
}

QTEST_GUILESS_MAIN(TestBusUid)
#include "tst_busuid.moc"
