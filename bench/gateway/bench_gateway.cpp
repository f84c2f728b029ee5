// The supervisor's gateway under load: 200 TLS clients logged in at once, a server raising "NavData"
// for objects all of them may see. Prints the time the 200 logins take (after a supervisor restart
// everyone logs in again), their rate and the longest wait of one client from its connect to its
// "Passwd_true", once as the earlier build did it (hashes of the earlier cost, two check threads)
// and once as now (today's cost, one check thread per core), then the deliveries per second when
// the server sends as fast as it can, and the p50/p99 delay from the server's action to the
// client's receipt at a steady 100,000 deliveries per second. Then 300 clients connect and log in
// all at once, without staggering, as after a restart of the supervisor: how many got in and how
// many failed (and how: closed in the handshake, closed after the login, refused, never ended),
// and the time until the last one ended. Last, 40 clients log in while another address opens 200
// connections a second that never send a byte, then 300 a second that send one byte of a TLS
// record and nothing more: how many got in, the longest login, and the gateway's processor time
// per 1,000 of those connects.
// Then the one-byte flood again, 300 and 1,000 connects a second from 5,000 addresses in turn;
// logins held after failures from 10 addresses beside 100 genuine logins; 4 connections that never
// log in sending "Select_Login" frames of 16,000 bytes beside 40 genuine logins (what reaches the server,
// the gateway's processor time). Each against 40 genuine logins alone.
// Last, strangers from 5,000 addresses through their TLS handshake: 300 a second that send nothing,
// then 64 at a time that send one wrong login each, beside 40 genuine logins: of users new to
// their address, then of users who logged in from there before.
// Then wrong passwords at one user's name from 5,000 addresses beside the 40 logging in from their
// usual address; and one operator streaming requests to a server, reading nothing, beside 10 who
// ask it once every 250 ms (their worst answer, the server's links lost).
// A phase may be run alone: "burst" (the 300 at once), "flood" (the floods of connects), "held",
// "frames", "strangers", "name" or "stream".
//
// Needs the test database of scripts/test (TESSIL_TEST_PGHOST, TESSIL_TEST_PGPORT,
// TESSIL_TEST_PGUSER, TESSIL_TEST_TEMPLATE); bench/gateway/run-with-db.sh starts a throwaway one.
//
//   bench_gateway [clients=200] [burstActions=2000] [pacedSeconds=5] [phase=all|burst|flood|held|frames|strangers|name|stream]

#include "bus/busframe.h"
#include "bus/tconnector.h"
#include "common/password.h"
#include "common/records.h"
#include "common/tlog.h"
#include "common/tlsgroups.h"
#include "supervisor/gatewayframe.h"
#include "supervisor/tkernelkeldrun.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLocalSocket>
#include <QMutex>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Processor time of the calling thread.
double threadCpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

bool spin(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

// As spin, but sleeping in the event loop between looks: the thread's processor time is then
// what its events cost.
bool waitIdle(const std::function<bool()>& done, int ms)
{
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&]() {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    look.start(10);
    if (!done())
        loop.exec();
    return done();
}

bool runOpenssl(const QString& dir, const QStringList& args)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

bool makeCertificates(const QString& dir)
{
    QFile ext(dir + QStringLiteral("/server.ext"));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n");
    ext.close();
    return runOpenssl(dir, {"genrsa", "-traditional", "-out", "ca-key.pem", "2048"})
        && runOpenssl(dir, {"req", "-x509", "-new", "-key", "ca-key.pem", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Bench CA"})
        && runOpenssl(dir, {"genrsa", "-traditional", "-out", "server-key.pem", "2048"})
        && runOpenssl(dir, {"req", "-new", "-key", "server-key.pem", "-out", "server.csr", "-subj", "/CN=localhost"})
        && runOpenssl(dir, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca-key.pem",
                            "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext"});
}

// What all clients saw.
struct Tally
{
    QMutex mutex;
    std::vector<qint64> delaysNs;
    std::atomic<qint64> received{0};
    // Every client ends its login once, in one of these.
    std::atomic<int> loggedIn{0};
    std::atomic<int> refused{0};      // "Passwd_false"
    std::atomic<int> closedEarly{0};  // closed before the handshake was done
    std::atomic<int> closedLogin{0};  // closed after sending its login, unanswered
    std::atomic<int> busy{0};         // answered "Login_busy" and came again
    std::atomic<qint64> worstLoginNs{0};
    std::atomic<int> overTwoSeconds{0}; // logins that took longer, from the first connect
    std::atomic<qint64> worstHandshakeNs{0}; // from a connect to its end of the TLS handshake
    std::atomic<bool> recordDelays{false};

    int ended() const { return loggedIn.load() + refused.load() + closedEarly.load() + closedLogin.load(); }
};

// The clients of one thread.
class ClientGroup : public QObject
{
    struct Client;

public:
    ClientGroup(quint16 port, QList<QSslCertificate> ca, QList<int> users, Tally* tally, int inFlight)
        : port(port), ca(std::move(ca)), users(std::move(users)), tally(tally), inFlight(inFlight)
    {
    }

    // inFlight clients at a time per group, each followed by the next once its login has ended,
    // either way: enough logins in flight to keep every password check thread busy. With inFlight
    // as large as the group, every client connects at once.
    void start()
    {
        for (int i = 0; i < inFlight; ++i)
            startNext();
    }

    void startNext()
    {
        if (next >= users.size())
            return;
        auto* c = new Client;
        c->user = users.at(next++);
        c->startNs = nowNs();
        clients.append(c);
        connectClient(c);
    }

    // As the client does: a login answered busy comes again a moment later, on a new connection.
    void connectClient(Client* c)
    {
        c->socket = new QSslSocket(this);
        c->loginSent = false;
        c->busy = false;
        c->cutter = FrameCutter();
        c->frameSize = 0;
        QSslConfiguration config = c->socket->sslConfiguration();
        config.setCaCertificates(ca);
        config.setPeerVerifyMode(QSslSocket::VerifyPeer);
        config.setProtocol(QSsl::TlsV1_2OrLater);
        TlsGroups::useFastKeyExchange(config);
        c->socket->setSslConfiguration(config);
        const qint64 connectNs = nowNs();
        connect(c->socket, &QSslSocket::encrypted, this, [this, c, connectNs]() {
            const qint64 took = nowNs() - connectNs;
            qint64 worst = tally->worstHandshakeNs.load();
            while (took > worst && !tally->worstHandshakeNs.compare_exchange_weak(worst, took)) {
            }
            c->loginSent = true;
            QByteArray login;
            QDataStream s(&login, QIODevice::WriteOnly);
            s.setVersion(QDataStream::Qt_4_5);
            s << QStringLiteral("u%1").arg(c->user) << QStringLiteral("bench-pw") << QString() << false;
            c->socket->write(encodeCommandFrame("Autorization", QByteArray(""), login));
        });
        connect(c->socket, &QSslSocket::readyRead, this, [this, c]() { read(c); });
        connect(c->socket, &QSslSocket::disconnected, this, [this, c]() {
            if (c->ended)
                return;
            if (c->busy) {
                tally->busy++;
                QSslSocket* old = c->socket;
                c->socket = nullptr;
                old->disconnect(this);
                old->deleteLater();
                QTimer::singleShot(500 + int(QRandomGenerator::global()->bounded(1000)), this, [this, c]() { connectClient(c); });
                return;
            }
            end(c, c->loginSent ? tally->closedLogin : tally->closedEarly);
        });
        c->socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port, QStringLiteral("localhost"));
    }

    void stop()
    {
        for (Client* c : qAsConst(clients)) {
            if (c->socket) {
                c->socket->disconnect(this);
                c->socket->abort();
                delete c->socket;
            }
            delete c;
        }
        clients.clear();
    }

private:
    struct Client
    {
        QSslSocket* socket = nullptr;
        int user = 0;
        qint64 startNs = 0;
        bool loginSent = false;
        bool busy = false; // answered "Login_busy": comes again
        bool ended = false;
        FrameCutter cutter;
        qint32 frameSize = 0;
    };

    // The login of c has ended: counted once, and the next client of the group goes.
    void end(Client* c, std::atomic<int>& outcome)
    {
        c->ended = true;
        outcome++;
        QTimer::singleShot(0, this, [this]() { startNext(); });
    }

    void read(Client* c)
    {
        c->cutter.append(c->socket->readAll());
        QByteArray body;
        std::vector<qint64> local;
        while (c->cutter.nextBody(c->frameSize, Gateway::MaxFrame, body) == FrameCutter::Ready) {
            EventFrame e;
            if (!decodeEventBody(body, e))
                continue;
            if (e.command == "NavData") {
                const qint64 now = nowNs();
                if (tally->recordDelays.load() && e.data.size() >= 8)
                    local.push_back(now - qFromBigEndian<qint64>(e.data.constData() + e.data.size() - 8));
                tally->received++;
            } else if (e.command == "Passwd_true" && !c->ended) {
                const qint64 took = nowNs() - c->startNs;
                if (took > 2000000000LL)
                    tally->overTwoSeconds++;
                qint64 worst = tally->worstLoginNs.load();
                while (took > worst && !tally->worstLoginNs.compare_exchange_weak(worst, took)) {
                }
                end(c, tally->loggedIn);
            } else if (e.command == "Passwd_false" && !c->ended) {
                end(c, tally->refused);
            } else if (e.command == "Login_busy") {
                c->busy = true;
            } else if (e.command == "Ping") {
                c->socket->write(encodeCommandFrame("Pong", QByteArray(""), QByteArray("")));
            }
        }
        if (!local.empty()) {
            QMutexLocker lock(&tally->mutex);
            tally->delaysNs.insert(tally->delaysNs.end(), local.begin(), local.end());
        }
    }

    quint16 port;
    QList<QSslCertificate> ca;
    QList<int> users;
    Tally* tally;
    QList<Client*> clients;
    int inFlight;
    int next = 0;
};

// The server program's side of the bus, in a thread of its own.
class ServerLink : public QObject
{
public:
    QLocalSocket* socket = nullptr;
    std::atomic<bool> connected{false};
    // Commands of clients forwarded to this server, and their bytes.
    std::atomic<int> commandsIn{0};
    std::atomic<qint64> commandBytesIn{0};

    void open(const QString& hub)
    {
        socket = new QLocalSocket(this);
        connect(socket, &QLocalSocket::readyRead, this, [this]() {
            reader.append(socket->readAll());
            BusFrame f;
            while (reader.next(f) == BusFrameReader::Ready) {
                // A connection's end is the supervisor's own notice, no client's command.
                if (f.type == BusFrame::Command && f.command != "ClientDisconnected") {
                    commandsIn++;
                    commandBytesIn += f.data.size();
                }
            }
        });
        for (int i = 0; i < 200 && !connected; ++i) {
            socket->connectToServer(hub);
            if (socket->waitForConnected(500)) {
                socket->write(BusFrame::encodeHello("Watchserver1"));
                socket->flush();
                connected = true;
            } else {
                socket->abort();
                QThread::msleep(50);
            }
        }
    }

    static QByteArray navData(int object)
    {
        MobData m;
        m.id = object;
        m.sens_1 = 300000000;
        m.sens_2 = 550000000;
        m.time_unix = int(QDateTime::currentSecsSinceEpoch());
        m.sensors.append(Sensor(255, 7, 12.5f));
        QByteArray data;
        QDataStream s(&data, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_4_5);
        s << m << qint64(0); // the send time goes into the last 8 bytes
        return data;
    }

    void send(int count, int object, double perSecond)
    {
        QByteArray data = navData(object);
        const qint64 start = nowNs();
        for (int i = 0; i < count; ++i) {
            if (perSecond > 0) {
                const qint64 due = start + qint64(double(i) * 1e9 / perSecond);
                while (nowNs() < due)
                    QThread::usleep(50);
            }
            qToBigEndian<qint64>(nowNs(), data.data() + data.size() - 8);
            socket->write(BusFrame::encodeAction("NavData", QByteArray(""), data, QColor(Qt::darkBlue), -1));
            socket->flush();
            if (socket->bytesToWrite() > (1 << 20))
                socket->waitForBytesWritten(1000);
        }
        socket->waitForBytesWritten(5000);
    }

private:
    BusFrameReader reader;
};

// Connects that never send a byte (or only the first byte of a TLS record), from one address or
// in turn from each of the spread loopback addresses from it on, in a thread of its own.
class SilentFlood : public QObject
{
public:
    std::atomic<int> made{0};

    void start(quint16 port, const QString& from, int perSecond, bool firstByte, int spread = 1)
    {
        timer = new QTimer(this);
        const int everyMs = 5;
        const int each = qMax(1, perSecond * everyMs / 1000);
        const quint32 first = QHostAddress(from).toIPv4Address();
        connect(timer, &QTimer::timeout, this, [this, port, first, each, firstByte, spread]() {
            sockets.erase(std::remove_if(sockets.begin(), sockets.end(), [](QTcpSocket* s) {
                              if (s->state() != QAbstractSocket::UnconnectedState)
                                  return false;
                              delete s;
                              return true;
                          }),
                          sockets.end());
            for (int i = 0; i < each && sockets.size() < 4000; ++i) {
                auto* s = new QTcpSocket;
                s->bind(QHostAddress(first + quint32(made.load() % qMax(1, spread))));
                s->connectToHost(QStringLiteral("127.0.0.1"), port);
                if (firstByte)
                    s->write("\x16", 1);
                sockets.push_back(s);
                made++;
            }
        });
        timer->start(everyMs);
    }

    void stop()
    {
        delete timer;
        timer = nullptr;
        for (QTcpSocket* s : sockets)
            delete s;
        sockets.clear();
    }

private:
    QTimer* timer = nullptr;
    std::vector<QTcpSocket*> sockets;
};

// An attacker's TLS connections, in a thread of their own: no certificate checks, the rest is
// ours; stop() ends them all.
class AttackerGroup : public QObject
{
public:
    void stop()
    {
        stopping = true;
        for (QSslSocket* s : findChildren<QSslSocket*>()) {
            s->disconnect(this);
            s->abort();
            delete s;
        }
    }

protected:
    QSslSocket* newSocket(const QString& from)
    {
        auto* s = new QSslSocket(this);
        s->bind(QHostAddress(from));
        QSslConfiguration config = s->sslConfiguration();
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        config.setProtocol(QSsl::TlsV1_2OrLater);
        s->setSslConfiguration(config);
        return s;
    }

    bool stopping = false;
};

// Wrong passwords for unknown names from many addresses, perName attempts of each name and address
// at a time, each on a connection of its own and again as soon as it is answered: past a name's
// free failures its attempts wait their turn at the gateway. One closed unanswered comes again a
// moment later. In a thread of its own.
class HeldFlood : public AttackerGroup
{
public:
    std::atomic<int> attempts{0};
    std::atomic<int> answered{0};
    std::atomic<int> closedUnanswered{0};

    void start(quint16 port, int addresses, int names, int perName)
    {
        for (int a = 0; a < addresses; ++a)
            for (int n = 0; n < names; ++n)
                for (int k = 0; k < perName; ++k)
                    launch(port, QStringLiteral("127.2.0.%1").arg(1 + a), QStringLiteral("nobody%1").arg(n));
    }

private:
    void launch(quint16 port, const QString& from, const QString& name)
    {
        if (stopping)
            return;
        QSslSocket* s = newSocket(from);
        auto got = std::make_shared<bool>(false);
        connect(s, &QSslSocket::encrypted, this, [s, name]() {
            QByteArray login;
            QDataStream out(&login, QIODevice::WriteOnly);
            out.setVersion(QDataStream::Qt_4_5);
            out << name << QStringLiteral("Winter2026") << QString() << false;
            s->write(encodeCommandFrame("Autorization", QByteArray(""), login));
        });
        connect(s, &QSslSocket::readyRead, this, [s, got]() {
            s->readAll();
            *got = true;
        });
        connect(s, &QSslSocket::disconnected, this, [this, s, got, port, from, name]() {
            (*got ? answered : closedUnanswered)++;
            s->disconnect(this);
            s->deleteLater();
            QTimer::singleShot(*got ? 0 : 200, this, [this, port, from, name]() { launch(port, from, name); });
        });
        attempts++;
        s->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port, QStringLiteral("localhost"));
    }
};

// Connections that never log in and send "Select_Login" frames of frameBytes to a server, as fast
// as the gateway takes them; one that is closed comes again a moment later. In a thread of its own.
class FrameFlood : public AttackerGroup
{
public:
    std::atomic<qint64> bytesSent{0};
    std::atomic<int> connects{0};

    void start(quint16 port, int connections, int frameBytes, const QByteArray& server)
    {
        frame = encodeCommandFrame("Select_Login", server, QByteArray(frameBytes, 's'));
        for (int i = 0; i < connections; ++i)
            launch(port, QStringLiteral("127.3.0.%1").arg(1 + i));
    }

private:
    void launch(quint16 port, const QString& from)
    {
        if (stopping)
            return;
        QSslSocket* s = newSocket(from);
        auto topUp = [this, s]() {
            while (s->encryptedBytesToWrite() + s->bytesToWrite() < (1 << 20))
                s->write(frame);
        };
        connect(s, &QSslSocket::encrypted, this, topUp);
        connect(s, &QSslSocket::encryptedBytesWritten, this, [this, topUp](qint64 written) {
            bytesSent += written;
            topUp();
        });
        connect(s, &QSslSocket::readyRead, this, [s]() { s->readAll(); });
        connect(s, &QSslSocket::disconnected, this, [this, s, port, from]() {
            s->disconnect(this);
            s->deleteLater();
            QTimer::singleShot(100, this, [this, port, from]() { launch(port, from); });
        });
        connects++;
        s->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port, QStringLiteral("localhost"));
    }

    QByteArray frame;
};

// Strangers' TLS connections, each from the next of spread addresses: through the handshake they
// send nothing (idle), or one login of an unknown name with a wrong password and come again as
// soon as it is answered or closed. perSecond new ones a second, or inFlight at a time when 0. In
// a thread of its own.
class StrangerFlood : public AttackerGroup
{
public:
    std::atomic<int> made{0};
    std::atomic<int> encrypted{0}; // handshakes done
    std::atomic<int> answered{0}; // a login answered (refused or busy)
    std::atomic<int> busy{0};
    std::atomic<int> refused{0};

    // name: every login under that one name (empty: a name of its own each).
    void start(quint16 port, int perSecond, int inFlight, int spread, bool sendLogin, const QString& name = QString())
    {
        this->name = name;
        this->port = port;
        this->spread = spread;
        this->sendLogin = sendLogin;
        paced = perSecond > 0;
        if (paced) {
            auto* timer = new QTimer(this);
            auto* clock = new QElapsedTimer;
            clock->start();
            connect(timer, &QTimer::timeout, this, [this, clock, perSecond]() {
                while (!stopping && made.load() < clock->elapsed() * perSecond / 1000 && open < 6000)
                    launch();
            });
            connect(this, &QObject::destroyed, [clock]() { delete clock; });
            timer->start(5);
        } else {
            for (int i = 0; i < inFlight; ++i)
                launch();
        }
    }

private:
    void launch()
    {
        if (stopping)
            return;
        const quint32 first = QHostAddress(QStringLiteral("127.4.0.1")).toIPv4Address();
        const int n = made++;
        QSslSocket* s = newSocket(QHostAddress(first + quint32(n % spread)).toString());
        ++open;
        connect(s, &QSslSocket::encrypted, this, [this, s, n]() {
            encrypted++;
            if (!sendLogin)
                return;
            QByteArray login;
            QDataStream out(&login, QIODevice::WriteOnly);
            out.setVersion(QDataStream::Qt_4_5);
            out << (name.isEmpty() ? QStringLiteral("nobody%1").arg(n) : name) << QStringLiteral("Winter2026") << QString()
                << false;
            s->write(encodeCommandFrame("Autorization", QByteArray(""), login));
        });
        connect(s, &QSslSocket::readyRead, this, [this, s]() {
            const QByteArray got = s->readAll();
            answered++;
            if (got.contains("Login_busy"))
                busy++;
            if (got.contains("Passwd_false"))
                refused++;
        });
        connect(s, &QSslSocket::disconnected, this, [this, s]() {
            --open;
            s->disconnect(this);
            s->deleteLater();
            if (!paced)
                QTimer::singleShot(0, this, [this]() { launch(); });
        });
        s->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port, QStringLiteral("localhost"));
    }
    quint16 port = 0;
    int spread = 1;
    bool sendLogin = false;
    bool paced = false;
    int open = 0;
    QString name;
};

// A server program on the bus hub every server has: answers each command at once with 2 KiB for
// the user who sent it. Counts the times its link to the supervisor went.
class AnsweringServer : public QObject
{
public:
    std::atomic<bool> up{false};
    std::atomic<int> linksLost{0};
    std::atomic<qint64> answered{0};
    TConnector* hub = nullptr;

    void open(const QString& supervisor, const QString& name)
    {
        hub = new TConnector(this);
        hub->setTickInterval(100);
        hub->setWaitTimeout(2000);
        hub->adminConnection->peerName = supervisor.toUtf8();
        // Its loss would end this process, as it ends a server: counted instead.
        hub->adminConnection->disconnect(hub, SLOT(DisconnectAdminConnection()));
        connect(hub->adminConnection, &QLocalSocket::disconnected, this, [this]() { linksLost++; });
        connect(hub->adminConnection, &QLocalSocket::connected, this, [this]() { up = true; });
        connect(hub, &TConnector::NewCommand, this, [this](QByteArray& command, QByteArray&, int id, TMyLocalSocket*) {
            hub->writeAction(command, command, QByteArray(2048, 'a'), QColor(Qt::black), id);
            answered++;
        });
        hub->SetServerName(name);
    }
    void stop() { delete hub; hub = nullptr; }
};

// A logged-in operator: streams one request fifty frames at a time and reads nothing, or asks once
// every 250 ms and notes how long each answer took.
class Operator : public QObject
{
public:
    std::atomic<bool> loggedIn{false};
    std::atomic<qint64> streamed{0};
    std::atomic<int> asked{0};
    std::atomic<int> answers{0};
    std::atomic<qint64> worstNs{0};

    void start(quint16 port, const QString& user, const QByteArray& server, bool streaming)
    {
        socket = new QSslSocket(this);
        QSslConfiguration config = socket->sslConfiguration();
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        config.setProtocol(QSsl::TlsV1_2OrLater);
        socket->setSslConfiguration(config);
        connect(socket, &QSslSocket::encrypted, this, [this, user]() {
            QByteArray login;
            QDataStream out(&login, QIODevice::WriteOnly);
            out.setVersion(QDataStream::Qt_4_5);
            out << user << QStringLiteral("bench-pw") << QString() << false;
            socket->write(encodeCommandFrame("Autorization", QByteArray(""), login));
        });
        connect(socket, &QSslSocket::readyRead, this, [this, server, streaming]() {
            if (loggedIn && streaming)
                return; // reads nothing more
            cutter.append(socket->readAll());
            QByteArray body;
            while (cutter.nextBody(frameSize, Gateway::MaxFrame, body) == FrameCutter::Ready) {
                EventFrame e;
                decodeEventBody(body, e);
                if (e.command == "Passwd_true" && !loggedIn) {
                    loggedIn = true;
                    begin(server, streaming);
                } else if (e.command == "Ask" && askedNs > 0) {
                    const qint64 took = nowNs() - askedNs;
                    askedNs = 0;
                    answers++;
                    if (took > worstNs)
                        worstNs = took;
                }
            }
        });
        socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port, QStringLiteral("localhost"));
    }
    void stop()
    {
        delete socket;
        socket = nullptr;
    }

private:
    void begin(const QByteArray& server, bool streaming)
    {
        // Goes with the socket.
        auto* timer = new QTimer(socket);
        if (streaming) {
            socket->setReadBufferSize(4096);
            QByteArray fifty;
            for (int i = 0; i < 50; ++i)
                fifty += encodeCommandFrame("Ask", server, QByteArray(""));
            connect(timer, &QTimer::timeout, this, [this, fifty]() {
                while (socket->bytesToWrite() + socket->encryptedBytesToWrite() < 256 * 1024) {
                    socket->write(fifty);
                    streamed += 50;
                }
            });
            timer->start(1);
        } else {
            connect(timer, &QTimer::timeout, this, [this, server]() {
                // An answer not come yet counts as late as it is.
                if (askedNs > 0) {
                    const qint64 waited = nowNs() - askedNs;
                    if (waited > worstNs)
                        worstNs = waited;
                    return;
                }
                askedNs = nowNs();
                asked++;
                socket->write(encodeCommandFrame("Ask", server, QByteArray("")));
            });
            timer->start(250);
        }
    }

    QSslSocket* socket = nullptr;
    FrameCutter cutter;
    qint32 frameSize = 0;
    qint64 askedNs = 0;
};

// An attacker (SilentFlood, HeldFlood, FrameFlood) in a thread of its own for a scope, stopped
// at its end.
template <typename Attacker>
struct InThread
{
    QThread thread;
    Attacker attacker;

    InThread()
    {
        attacker.moveToThread(&thread);
        thread.start();
    }
    ~InThread() { stop(); }
    void run(const std::function<void(Attacker&)>& start)
    {
        QMetaObject::invokeMethod(&attacker, [this, start]() { start(attacker); }, Qt::QueuedConnection);
    }
    void stop()
    {
        if (!thread.isRunning())
            return;
        QMetaObject::invokeMethod(&attacker, [this]() { attacker.stop(); }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
};

QString percentile(std::vector<qint64>& v, double p)
{
    if (v.empty())
        return QStringLiteral("nan");
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return QString::number(double(v[i]) / 1e6, 'f', 2);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const int clientCount = args.value(1, QStringLiteral("200")).toInt();
    const int burstActions = args.value(2, QStringLiteral("2000")).toInt();
    const int pacedSeconds = args.value(3, QStringLiteral("5")).toInt();
    const QString phase = args.value(4, QStringLiteral("all"));
    if (!QStringList{"all", "burst", "flood", "held", "frames", "strangers", "name", "stream"}.contains(phase)) {
        std::fprintf(stderr, "bench_gateway: phase is all, burst, flood, held, frames, strangers, name or stream, not %s\n",
                     qPrintable(phase));
        return 2;
    }
    const int objects = 10;
    const int burstClients = 300;

    if (!TestDatabase::available()) {
        std::fprintf(stderr, "bench_gateway: needs the test database (TESSIL_TEST_PGPORT, TESSIL_TEST_TEMPLATE); "
                             "run bench/gateway/run-with-db.sh\n");
        return 2;
    }
    TestDatabase tdb(QStringLiteral("bench"));
    if (!tdb.isOpen()) {
        std::fprintf(stderr, "bench_gateway: %s\n", qPrintable(tdb.error()));
        return 2;
    }
    // One hash for all users: every login still verifies it, as a real one does.
    QList<int> objectIds;
    for (int i = 0; i < objects; ++i)
        objectIds.append(TestBuild::addObject(tdb.db(), QStringLiteral("Car %1").arg(i)));
    QList<int> users;
    for (int i = 0; i < qMax(clientCount, burstClients); ++i) {
        const int id = TestBuild::addUserStored(tdb.db(), QStringLiteral("u%1").arg(i), QStringLiteral("x"));
        users.append(id);
        for (int object : qAsConst(objectIds))
            TestBuild::addRight(tdb.db(), id, object, 201, 1);
    }
    auto storeHashes = [&](const PasswordCost& cost) {
        setPasswordCost(cost);
        return tdb.exec(QStringLiteral("UPDATE \"Connections\" SET \"Password\" = ? WHERE \"Login\" LIKE 'u%'"),
                        {hashPassword(QStringLiteral("bench-pw"), cost)});
    };

    QTemporaryDir tmp;
    const QString appDir = tmp.path() + QStringLiteral("/app");
    QDir().mkpath(appDir + QStringLiteral("/Settings"));
    QDir().mkpath(appDir + QStringLiteral("/Certificates"));
    if (!makeCertificates(appDir + QStringLiteral("/Certificates"))) {
        std::fprintf(stderr, "bench_gateway: openssl failed\n");
        return 2;
    }
    const QList<QSslCertificate> ca = QSslCertificate::fromPath(appDir + QStringLiteral("/Certificates/ca.pem"));
    const int threads = qBound(1, QThread::idealThreadCount() - 2, 4);

    // One supervisor with its server link and its logged-in clients.
    struct Session
    {
        std::unique_ptr<TKernelKeldrun> kernel;
        QThread serverThread;
        ServerLink link;
        Tally tally;
        QList<QThread*> clientThreads;
        QList<ClientGroup*> groups;
        double loginSeconds = 0;
        int checkThreads = 0;

        ~Session() { stop(); }
        void stop()
        {
            for (int t = 0; t < groups.size(); ++t) {
                ClientGroup* group = groups.at(t);
                QMetaObject::invokeMethod(group, [group]() { group->stop(); }, Qt::BlockingQueuedConnection);
                clientThreads.at(t)->quit();
                clientThreads.at(t)->wait();
                delete group;
                delete clientThreads.at(t);
            }
            groups.clear();
            clientThreads.clear();
            if (serverThread.isRunning()) {
                QMetaObject::invokeMethod(&link, [this]() {
                    delete link.socket;
                    link.socket = nullptr;
                }, Qt::BlockingQueuedConnection);
                serverThread.quit();
                serverThread.wait();
            }
            kernel.reset();
        }
    };
    // Starts a supervisor and logs count clients in, inFlight at a time per client thread; false
    // when the gateway did not come up, or when not every client got in and requireAll is set.
    auto open = [&](Session& session, int loginThreads, int count, int inFlight, bool requireAll,
                    const std::function<void(quint16)>& beforeClients = nullptr) -> bool {
        quint16 port = 0;
        {
            QTcpServer probe;
            probe.listen(QHostAddress::AnyIPv4, 0);
            port = probe.serverPort();
        }
        static int serial = 0;
        const QString hub = QStringLiteral("BenchAdm%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
        {
            QSettings ini(appDir + QStringLiteral("/Settings/keldrun.ini"), QSettings::IniFormat);
            tdb.writeBaseKeys(ini);
            ini.setValue(QStringLiteral("Base/AdminServerName"), hub);
            ini.setValue(QStringLiteral("Base/AdminPort"), port);
            ini.setValue(QStringLiteral("Base/RequestCertificates"), 0);
            ini.setValue(QStringLiteral("Base/SendConnectionListInterval"), 3600);
            ini.setValue(QStringLiteral("Base/CheckSslConnectionsPeriod"), 3600);
        }
        TKernelKeldrun::Options options;
        options.appDir = appDir;
        options.programName = QStringLiteral("Keldrun");
        options.tickMs = 1000;
        options.loginThreads = loginThreads;
        session.kernel.reset(new TKernelKeldrun(options));
        session.checkThreads = session.kernel->loginThreadCount();
        // The log would measure the terminal, not the gateway.
        if (pLog)
            pLog->Enabled(false);
        TKernelKeldrun& kernel = *session.kernel;
        if (!spin([&]() { return kernel.adminServer->isListening(); }, 20000)) {
            std::fprintf(stderr, "bench_gateway: the gateway did not open\n");
            return false;
        }
        session.link.moveToThread(&session.serverThread);
        session.serverThread.start();
        QMetaObject::invokeMethod(&session.link, [&]() { session.link.open(kernel.connector->GetServerName()); },
                                  Qt::QueuedConnection);
        if (!spin([&]() { return session.link.connected.load() && !kernel.connector->inConnections.isEmpty(); }, 20000)) {
            std::fprintf(stderr, "bench_gateway: the server link did not come up\n");
            return false;
        }
        if (beforeClients)
            beforeClients(port);
        QElapsedTimer loginTime;
        loginTime.start();
        for (int t = 0; t < threads; ++t) {
            QList<int> mine; // login numbers: "u<n>"
            for (int i = t; i < count; i += threads)
                mine.append(i);
            auto* thread = new QThread;
            auto* group = new ClientGroup(port, ca, mine, &session.tally, inFlight);
            group->moveToThread(thread);
            thread->start();
            QMetaObject::invokeMethod(group, [group]() { group->start(); }, Qt::QueuedConnection);
            session.clientThreads.append(thread);
            session.groups.append(group);
        }
        // Every login ends in an answer or a closed connection; two minutes without any ending
        // means one hangs.
        Tally& tally = session.tally;
        int ended = 0;
        QElapsedTimer progress;
        progress.start();
        while (tally.ended() < count && progress.elapsed() < 120000) {
            spin([&]() { return tally.ended() != ended || tally.ended() >= count; }, 1000);
            if (tally.ended() != ended) {
                ended = tally.ended();
                progress.restart();
            }
        }
        session.loginSeconds = loginTime.elapsed() / 1000.0;
        if (tally.loggedIn.load() != count) {
            std::fprintf(stderr,
                         "bench_gateway: %d of %d clients logged in; refused %d, closed in the handshake %d, "
                         "closed after the login %d, no end after 120 s %d\n",
                         tally.loggedIn.load(), count, tally.refused.load(), tally.closedEarly.load(),
                         tally.closedLogin.load(), count - tally.ended());
            return !requireAll;
        }
        return true;
    };

    if (phase == QLatin1String("all")) {
        // The earlier build: hashes of its cost (checked at that cost, nothing to renew), two threads.
        double beforeSeconds = 0;
        double beforeWorstMs = 0;
        int beforeThreads = 0;
        {
            if (!storeHashes(PasswordCost::previous()))
                return 2;
            Session before;
            if (!open(before, 2, clientCount, 16, true))
                return 2;
            beforeSeconds = before.loginSeconds;
            beforeWorstMs = double(before.tally.worstLoginNs.load()) / 1e6;
            beforeThreads = before.checkThreads;
        }
        // Now: today's cost, a thread per core; this session goes on to the delivery measurements.
        if (!storeHashes(PasswordCost::current()))
            return 2;
        Session session;
        if (!open(session, 0, clientCount, 16, true))
            return 2;
        const double loginSeconds = session.loginSeconds;
        const double worstMs = double(session.tally.worstLoginNs.load()) / 1e6;
        TKernelKeldrun& kernel = *session.kernel;
        ServerLink& link = session.link;
        Tally& tally = session.tally;
        (void)kernel;
        auto stopClients = [&]() { session.stop(); };
        spin([]() { return false; }, 300);

        // Throughput: the server sends as fast as it can.
        tally.received = 0;
        const qint64 expected = qint64(burstActions) * clientCount;
        QElapsedTimer burst;
        burst.start();
        QMetaObject::invokeMethod(&link, [&]() { link.send(burstActions, objectIds.first(), 0); }, Qt::QueuedConnection);
        const bool all = spin([&]() { return tally.received.load() >= expected; }, 300000);
        const double burstSeconds = burst.nsecsElapsed() / 1e9;
        const double rate = double(tally.received.load()) / burstSeconds;

        // Delay at a steady 100,000 deliveries per second.
        spin([]() { return false; }, 500);
        tally.received = 0;
        {
            QMutexLocker lock(&tally.mutex);
            tally.delaysNs.clear();
        }
        tally.recordDelays = true;
        const double actionsPerSecond = 100000.0 / clientCount;
        const int pacedActions = int(actionsPerSecond * pacedSeconds);
        std::atomic<bool> sent{false};
        QMetaObject::invokeMethod(&link, [&]() {
            link.send(pacedActions, objectIds.last(), actionsPerSecond);
            sent = true;
        }, Qt::QueuedConnection);
        spin([&]() { return sent.load() && tally.received.load() >= qint64(pacedActions) * clientCount; }, pacedSeconds * 1000 + 60000);
        tally.recordDelays = false;
        std::vector<qint64> delays;
        {
            QMutexLocker lock(&tally.mutex);
            delays = tally.delaysNs;
        }

        std::printf("gateway clients: %d\n", clientCount);
        std::printf("gateway check threads before: %d\n", beforeThreads);
        std::printf("gateway check threads: %d\n", session.checkThreads);
        std::printf("gateway login of %d clients before: %.2f s\n", clientCount, beforeSeconds);
        std::printf("gateway login of %d clients: %.2f s\n", clientCount, loginSeconds);
        std::printf("gateway login ratio: %.2f\n", beforeSeconds > 0 ? loginSeconds / beforeSeconds : 0.0);
        std::printf("gateway logins before: %.2f /s\n", clientCount / beforeSeconds);
        std::printf("gateway logins: %.2f /s\n", clientCount / loginSeconds);
        std::printf("gateway worst login latency before: %.0f ms\n", beforeWorstMs);
        std::printf("gateway worst login latency: %.0f ms\n", worstMs);
        std::printf("gateway worst login latency ratio: %.2f\n", beforeWorstMs > 0 ? worstMs / beforeWorstMs : 0.0);
        std::printf("gateway deliveries: %.0f /s%s\n", rate, all ? "" : " (not all delivered)");
        std::printf("gateway paced rate: %.0f deliveries/s\n", actionsPerSecond * clientCount);
        std::printf("gateway p50 delay: %s ms\n", qPrintable(percentile(delays, 0.50)));
        std::printf("gateway p99 delay: %s ms\n", qPrintable(percentile(delays, 0.99)));
        std::printf("gateway delivered while paced: %lld of %lld\n", static_cast<long long>(delays.size()),
                    static_cast<long long>(qint64(pacedActions) * clientCount));
        std::fflush(stdout);
        stopClients();

    } else if (!storeHashes(PasswordCost::current())) {
        return 2;
    }

    if (phase == QLatin1String("all") || phase == QLatin1String("burst")) {
        // A restart's burst: every client connects at once.
        Session burstSession;
        if (!open(burstSession, 0, burstClients, burstClients, false))
            return 2;
        const Tally& burstTally = burstSession.tally;
        const int completed = burstTally.loggedIn.load();
        std::printf("gateway %d at once (completed / failed): %d / %d\n", burstClients, completed, burstClients - completed);
        std::printf("gateway %d at once failed (closed in the handshake / closed after the login / refused / no end): "
                    "%d / %d / %d / %d\n",
                    burstClients, burstTally.closedEarly.load(), burstTally.closedLogin.load(), burstTally.refused.load(),
                    burstClients - burstTally.ended());
        std::printf("gateway %d at once answered busy and came again: %d\n", burstClients, burstTally.busy.load());
        std::printf("gateway %d at once check threads: %d\n", burstClients, burstSession.checkThreads);
        std::printf("gateway %d at once: %.2f s\n", burstClients, burstSession.loginSeconds);
        std::fflush(stdout);
        burstSession.stop();

    }
    if (phase == QLatin1String("burst"))
        return 0;

    // Genuine logins beside a flood of connects from another address, once the flood has run long
    // enough to have filled every place of a gateway that kept them: connects that send nothing,
    // then connects that send the first byte of a TLS record and nothing more; then the same from
    // 5,000 addresses in turn.
    const int floodLogins = 40;
    const QString floodFrom = QStringLiteral("127.0.0.2");
    double aloneWorstMs = 0;
    {
        Session alone;
        if (!open(alone, 0, floodLogins, 1, false))
            return 2;
        aloneWorstMs = double(alone.tally.worstLoginNs.load()) / 1e6;
        std::printf("gateway worst login of %d alone: %.0f ms\n", floodLogins, aloneWorstMs);
        std::fflush(stdout);
    }
    auto ratio = [aloneWorstMs](qint64 worstNs) { return aloneWorstMs > 0 ? double(worstNs) / 1e6 / aloneWorstMs : 0.0; };
    auto floodPhase = [&](const char* kind, int perSecond, bool firstByte, int spread) {
        InThread<SilentFlood> attack;
        SilentFlood& flood = attack.attacker;
        Session floodSession;
        // The gateway's own cost of the flood: its thread (this one) before any login comes.
        double floodCpuMs = 0;
        int floodTimed = 0;
        const int fill = spread > 1 ? perSecond * 5 : 1500;
        const bool floodOpen = open(floodSession, 0, floodLogins, 1, false, [&](quint16 port) {
            const double cpuBefore = threadCpuMs();
            attack.run([=](SilentFlood& f) {
                f.start(port, spread > 1 ? QStringLiteral("127.1.0.1") : floodFrom, perSecond, firstByte, spread);
            });
            waitIdle([&]() { return flood.made.load() >= fill; }, 60000);
            floodCpuMs = threadCpuMs() - cpuBefore;
            floodTimed = flood.made.load();
        });
        const int floodMade = flood.made.load();
        attack.stop();
        if (!floodOpen)
            return false;
        const Tally& t = floodSession.tally;
        const int floodCompleted = t.loggedIn.load();
        if (spread > 1) {
            const QString what = QStringLiteral("%1 flood of %2/s from %3 addresses").arg(QLatin1String(kind)).arg(perSecond).arg(spread);
            std::printf("gateway logins during a %s (completed / failed): %d / %d\n", qPrintable(what), floodCompleted,
                        floodLogins - floodCompleted);
            std::printf("gateway logins over 2 s during a %s: %d\n", qPrintable(what), t.overTwoSeconds.load());
            std::printf("gateway worst login during a %s: %.0f ms\n", qPrintable(what), double(t.worstLoginNs.load()) / 1e6);
            std::printf("gateway worst login during a %s ratio: %.2f\n", qPrintable(what), ratio(t.worstLoginNs.load()));
            std::printf("gateway connects during a %s: %d\n", qPrintable(what), floodMade);
            if (floodTimed > 0)
                std::printf("gateway processor time per 1000 connects of a %s: %.0f ms\n", qPrintable(what),
                            floodCpuMs * 1000 / floodTimed);
        } else {
            std::printf("gateway logins during a %s flood of %d/s (completed / failed): %d / %d\n", kind, perSecond,
                        floodCompleted, floodLogins - floodCompleted);
            std::printf("gateway worst login during a %s flood: %.0f ms\n", kind, double(t.worstLoginNs.load()) / 1e6);
            std::printf("gateway %s connects during the flood: %d\n", kind, floodMade);
            if (floodTimed > 0)
                std::printf("gateway processor time per 1000 %s connects: %.0f ms\n", kind, floodCpuMs * 1000 / floodTimed);
        }
        std::fflush(stdout);
        return true;
    };
    if (phase == QLatin1String("all") || phase == QLatin1String("flood")) {
        if (!floodPhase("silent", 200, false, 1) || !floodPhase("one-byte", 300, true, 1)
            || !floodPhase("one-byte", 300, true, 5000) || !floodPhase("one-byte", 1000, true, 5000))
            return 2;
    }

    // Genuine logins beside wrong passwords from 10 addresses, 8 unknown names each, 4 attempts of
    // each name and address at a time, each again as soon as answered: past the free failures of
    // a name its attempts wait their turn.
    if (phase == QLatin1String("all") || phase == QLatin1String("held")) {
        const int heldLogins = 100;
        InThread<HeldFlood> attack;
        HeldFlood& held = attack.attacker;
        Session heldSession;
        int heldBefore = 0;
        const bool heldOpen = open(heldSession, 0, heldLogins, 1, false, [&](quint16 port) {
            attack.run([port](HeldFlood& h) { h.start(port, 10, 8, 4); });
            // Until the attempts wait their turn: the names' free failures are used up.
            TKernelKeldrun& kernel = *heldSession.kernel;
            waitIdle([&]() { return kernel.loginsHeld() >= 100; }, 30000);
            heldBefore = kernel.loginsHeld();
        });
        const int heldAtEnd = heldSession.kernel ? heldSession.kernel->loginsHeld() : 0;
        attack.stop();
        if (!heldOpen)
            return 2;
        const Tally& t = heldSession.tally;
        std::printf("gateway logins beside held logins from 10 addresses (completed / failed): %d / %d\n",
                    t.loggedIn.load(), heldLogins - t.loggedIn.load());
        std::printf("gateway logins beside held logins answered busy and came again: %d\n", t.busy.load());
        std::printf("gateway logins over 2 s beside held logins: %d\n", t.overTwoSeconds.load());
        std::printf("gateway worst login beside held logins: %.0f ms\n", double(t.worstLoginNs.load()) / 1e6);
        std::printf("gateway worst login beside held logins ratio: %.2f\n", ratio(t.worstLoginNs.load()));
        std::printf("gateway worst handshake beside held logins: %.0f ms\n", double(t.worstHandshakeNs.load()) / 1e6);
        std::printf("gateway held logins when the logins began / ended: %d / %d\n", heldBefore, heldAtEnd);
        std::printf("gateway held-login attempts (answered / closed unanswered): %d / %d\n", held.answered.load(),
                    held.closedUnanswered.load());
        std::fflush(stdout);
    }

    // Genuine logins beside 4 connections that never log in and send "Select_Login" frames of
    // 16,000 bytes to the server (under the bound that held before), each coming again a moment after it is closed.
    if (phase == QLatin1String("all") || phase == QLatin1String("frames")) {
        InThread<FrameFlood> attack;
        FrameFlood& frames = attack.attacker;
        Session framesSession;
        double cpuMs = 0;
        const int seconds = 10;
        int forwarded = 0;
        qint64 forwardedBytes = 0;
        const bool framesOpen = open(framesSession, 0, floodLogins, 1, false, [&](quint16 port) {
            const int before = framesSession.link.commandsIn.load();
            const qint64 bytesBefore = framesSession.link.commandBytesIn.load();
            const double cpuBefore = threadCpuMs();
            attack.run([port](FrameFlood& f) { f.start(port, 4, 16000, "Watchserver1"); });
            waitIdle([]() { return false; }, seconds * 1000);
            cpuMs = threadCpuMs() - cpuBefore;
            forwarded = framesSession.link.commandsIn.load() - before;
            forwardedBytes = framesSession.link.commandBytesIn.load() - bytesBefore;
        });
        attack.stop();
        if (!framesOpen)
            return 2;
        const Tally& t = framesSession.tally;
        std::printf("gateway frames before a login sent: %.1f MB in %d s\n", double(frames.bytesSent.load()) / 1e6, seconds);
        std::printf("gateway frames before a login forwarded: %d (%lld bytes of data)\n", forwarded,
                    static_cast<long long>(forwardedBytes));
        std::printf("gateway connections sending frames before a login: %d\n", frames.connects.load());
        std::printf("gateway processor time during frames before a login: %.0f ms/s\n", cpuMs / seconds);
        std::printf("gateway logins beside frames before a login (completed / failed): %d / %d\n", t.loggedIn.load(),
                    floodLogins - t.loggedIn.load());
        std::printf("gateway logins over 2 s beside frames before a login: %d\n", t.overTwoSeconds.load());
        std::printf("gateway worst login beside frames before a login: %.0f ms\n", double(t.worstLoginNs.load()) / 1e6);
        std::printf("gateway worst login beside frames before a login ratio: %.2f\n", ratio(t.worstLoginNs.load()));
        std::fflush(stdout);
    }

    // Genuine logins beside strangers from 5,000 addresses through their TLS handshake: 300 a second
    // that then send nothing, or 64 at a time that send one wrong login each and come again.
    if (phase == QLatin1String("all") || phase == QLatin1String("strangers")) {
        // The genuine users log in once and go before the flood (operators who worked from here
        // before): their logins during it are then those of names known at their address.
        auto warmUp = [&](quint16 port) {
            Tally warm;
            QThread thread;
            QList<int> users;
            for (int i = 0; i < floodLogins; ++i)
                users.append(i);
            auto* group = new ClientGroup(port, ca, users, &warm, 8);
            group->moveToThread(&thread);
            thread.start();
            QMetaObject::invokeMethod(group, [group]() { group->start(); }, Qt::QueuedConnection);
            const bool done = spin([&]() { return warm.ended() >= floodLogins; }, 60000);
            QMetaObject::invokeMethod(group, [group]() {
                group->stop();
                delete group;
            }, Qt::BlockingQueuedConnection);
            thread.quit();
            thread.wait();
            if (!done || warm.loggedIn.load() != floodLogins)
                std::fprintf(stderr, "bench_gateway: %d of %d users logged in before the flood\n", warm.loggedIn.load(),
                             floodLogins);
        };
        auto strangers = [&](const char* what, int perSecond, int inFlight, bool sendLogin, bool returning) {
            InThread<StrangerFlood> attack;
            StrangerFlood& flood = attack.attacker;
            Session session;
            double cpuMs = 0;
            int handshakes = 0;
            const bool opened = open(session, 0, floodLogins, 1, false, [&](quint16 port) {
                if (returning)
                    warmUp(port);
                const double cpuBefore = threadCpuMs();
                const int encryptedBefore = flood.encrypted.load();
                attack.run([=](StrangerFlood& f) { f.start(port, perSecond, inFlight, 5000, sendLogin); });
                waitIdle([&]() { return flood.made.load() >= (perSecond > 0 ? perSecond * 5 : 500); }, 60000);
                cpuMs = threadCpuMs() - cpuBefore;
                handshakes = flood.encrypted.load() - encryptedBefore;
            });
            const int made = flood.made.load();
            attack.stop();
            if (!opened)
                return false;
            const Tally& t = session.tally;
            std::printf("gateway logins beside %s (completed / failed): %d / %d\n", what, t.loggedIn.load(),
                        floodLogins - t.loggedIn.load());
            std::printf("gateway logins beside %s answered busy and came again: %d\n", what, t.busy.load());
            std::printf("gateway logins over 2 s beside %s: %d\n", what, t.overTwoSeconds.load());
            std::printf("gateway worst login beside %s: %.0f ms\n", what, double(t.worstLoginNs.load()) / 1e6);
            std::printf("gateway worst login beside %s ratio: %.2f\n", what, ratio(t.worstLoginNs.load()));
            std::printf("gateway connections of %s: %d (handshakes done %d, logins answered %d, busy %d)\n", what, made,
                        flood.encrypted.load(), flood.answered.load(), flood.busy.load());
            if (handshakes > 0)
                std::printf("gateway processor time per handshake of %s: %.2f ms\n", what, cpuMs / handshakes);
            std::fflush(stdout);
            return true;
        };
        if (!strangers("idle handshakes from 5000 addresses at 300/s", 300, 0, false, false)
            || !strangers("idle handshakes from 5000 addresses at 1000/s", 1000, 0, false, false)
            || !strangers("wrong logins from 5000 addresses, 64 at a time", 0, 64, true, false)
            || !strangers("wrong logins from 5000 addresses, 64 at a time, users back where they logged in before", 0,
                          64, true, true))
            return 2;
    }

    // Wrong passwords at one user's name from 5,000 addresses, 64 at a time, each again as soon as
    // it is answered or closed, for 20 s; the 40 users (that one among them) logged in from their
    // usual address before and log in again from there during it.
    if (phase == QLatin1String("all") || phase == QLatin1String("name")) {
        InThread<StrangerFlood> attack;
        StrangerFlood& flood = attack.attacker;
        Session session;
        int refusedBefore = 0;
        QElapsedTimer clock;
        const bool opened = open(session, 0, floodLogins, 1, false, [&](quint16 port) {
            Tally warm;
            QThread thread;
            QList<int> all;
            for (int i = 0; i < floodLogins; ++i)
                all.append(i);
            auto* group = new ClientGroup(port, ca, all, &warm, 8);
            group->moveToThread(&thread);
            thread.start();
            QMetaObject::invokeMethod(group, [group]() { group->start(); }, Qt::QueuedConnection);
            spin([&]() { return warm.ended() >= floodLogins; }, 60000);
            QMetaObject::invokeMethod(group, [group]() {
                group->stop();
                delete group;
            }, Qt::BlockingQueuedConnection);
            thread.quit();
            thread.wait();
            attack.run([=](StrangerFlood& f) { f.start(port, 0, 64, 5000, true, QStringLiteral("u0")); });
            // Past the name's free checks before the users come again.
            waitIdle([]() { return false; }, 5000);
            refusedBefore = flood.refused.load();
            clock.start();
        });
        waitIdle([&]() { return clock.isValid() && clock.elapsed() >= 20000; }, 30000);
        const double seconds = clock.isValid() ? double(clock.elapsed()) / 1000 : 0;
        const int refused = flood.refused.load() - refusedBefore;
        const int made = flood.made.load();
        attack.stop();
        if (!opened)
            return 2;
        const Tally& t = session.tally;
        std::printf("gateway wrong logins at one name from 5000 addresses answered: %.2f /s (%d in %.0f s; aim at most 1)\n",
                    seconds > 0 ? refused / seconds : 0.0, refused, seconds);
        std::printf("gateway wrong logins at one name from 5000 addresses made: %d\n", made);
        std::printf("gateway logins from their usual address beside them (completed / failed): %d / %d\n",
                    t.loggedIn.load(), floodLogins - t.loggedIn.load());
        std::printf("gateway worst login from the usual address beside them: %.0f ms (aim at most 2000)\n",
                    double(t.worstLoginNs.load()) / 1e6);
        std::printf("gateway worst login from the usual address beside them ratio: %.2f\n", ratio(t.worstLoginNs.load()));
        std::fflush(stdout);
    }

    // One operator streams requests to a server fifty frames at a time and reads nothing, for 20 s,
    // beside 10 operators asking the same server once every 250 ms; against the 10 alone for 5 s.
    if (phase == QLatin1String("all") || phase == QLatin1String("stream")) {
        auto run = [&](bool streaming, int ms, qint64* worstNs, int* asked, int* answers, qint64* streamed, int* lost,
                       qint64* served) {
            Session session;
            if (!open(session, 0, 0, 1, false))
                return false;
            QThread serverThread;
            AnsweringServer server;
            server.moveToThread(&serverThread);
            serverThread.start();
            const QString hub = session.kernel->connector->GetServerName();
            QMetaObject::invokeMethod(&server, [&]() { server.open(hub, QStringLiteral("BenchSrv1")); }, Qt::QueuedConnection);
            const bool linked = spin([&]() {
                for (const TMyLocalSocket* l : qAsConst(session.kernel->connector->inConnections))
                    if (l->peerName == "BenchSrv1")
                        return true;
                return false;
            }, 30000);
            std::vector<std::unique_ptr<InThread<Operator>>> ops;
            const quint16 port = session.kernel->adminServer->serverPort();
            for (int i = 0; i < (streaming ? 11 : 10); ++i) {
                ops.emplace_back(new InThread<Operator>);
                const bool streams = streaming && i == 10;
                ops.back()->run([=](Operator& o) { o.start(port, QStringLiteral("u%1").arg(i), "BenchSrv1", streams); });
            }
            spin([&]() {
                for (const auto& o : ops)
                    if (!o->attacker.loggedIn)
                        return false;
                return true;
            }, 60000);
            waitIdle([]() { return false; }, ms);
            *worstNs = 0;
            *asked = *answers = 0;
            for (int i = 0; i < 10; ++i) {
                *worstNs = qMax<qint64>(*worstNs, ops[size_t(i)]->attacker.worstNs.load());
                *asked += ops[size_t(i)]->attacker.asked.load();
                *answers += ops[size_t(i)]->attacker.answers.load();
            }
            *streamed = streaming ? ops.back()->attacker.streamed.load() : 0;
            ops.clear();
            *lost = server.linksLost.load();
            *served = server.answered.load();
            QMetaObject::invokeMethod(&server, [&]() { server.stop(); }, Qt::BlockingQueuedConnection);
            serverThread.quit();
            serverThread.wait();
            return linked;
        };
        qint64 aloneNs = 0, worstNs = 0, streamed = 0, served = 0;
        int asked = 0, answers = 0, lost = 0;
        if (!run(false, 5000, &aloneNs, &asked, &answers, &streamed, &lost, &served))
            return 2;
        std::printf("gateway worst answer to 10 operators alone: %.0f ms\n", double(aloneNs) / 1e6);
        if (!run(true, 20000, &worstNs, &asked, &answers, &streamed, &lost, &served))
            return 2;
        std::printf("gateway requests streamed by one operator reading nothing: %lld in 20 s (%lld answered by the server)\n",
                    static_cast<long long>(streamed), static_cast<long long>(served));
        std::printf("gateway answers to 10 operators beside him (answered / asked): %d / %d\n", answers, asked);
        std::printf("gateway worst answer to 10 operators beside him: %.0f ms (aim at most 1000)\n", double(worstNs) / 1e6);
        std::printf("gateway worst answer to 10 operators beside him ratio: %.2f\n",
                    aloneNs > 0 ? double(worstNs) / double(aloneNs) : 0.0);
        std::printf("gateway server links to the supervisor lost beside him: %d\n", lost);
        std::fflush(stdout);
    }
    return 0;
}
