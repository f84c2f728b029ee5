#pragma once

// Helpers of the supervisor tests: TLS material made with openssl, a gateway client speaking the
// frames of the clients, a bus link that plays a server program, and an application folder for a
// supervisor kernel run in the test process.

#include "bus/busframe.h"
#include "common/records.h"
#include "supervisor/gatewayframe.h"
#include "supervisor/tkernelkeldrun.h"
#include "testsupport/freeport.h"
#include "testsupport/processwithini.h"
#include "testsupport/testtime.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace KeldrunTest {

inline bool waitUntil(const std::function<bool()>& condition, int ms = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > TestTime::deadline(ms))
            return condition();
        QTest::qWait(5);
    }
    return true;
}

inline QByteArray stream11(const std::function<void(QDataStream&)>& fill)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    fill(out);
    return bytes;
}

// A live record of one object at a fixed time, in its stream form.
inline QByteArray objectRecord(int objectId)
{
    MobData m;
    m.id = objectId;
    m.time_unix = 1700000000;
    return stream11([&](QDataStream& s) { s << m; });
}

inline quint16 freePort()
{
    return TestPorts::tcp();
}

// A CA, a server certificate for localhost/127.0.0.1, a client certificate from the same CA and a
// client certificate from a CA the gateway does not know. Keys are RSA in PEM without pass phrase.
class TlsFiles
{
public:
    QTemporaryDir dir;
    QString error;

    QString path(const QString& name) const { return dir.filePath(name); }

    bool make()
    {
        QFile ext(path(QStringLiteral("server.ext")));
        if (!ext.open(QIODevice::WriteOnly))
            return false;
        ext.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n");
        ext.close();
        return makeCa("ca", "Keldrun Test CA") && makeLeaf("server", "localhost", "ca", true)
            && makeLeaf("client", "client", "ca", false) && makeCa("rogue", "Rogue CA")
            && makeLeaf("rogueclient", "rogue", "rogue", false);
    }

    // name.pem and name-key.pem, signed by caName; a server one for localhost/127.0.0.1.
    bool makeLeaf(const QString& name, const QString& cn, const QString& caName, bool server)
    {
        QStringList sign{"x509", "-req", "-in", name + ".csr", "-CA", caName + ".pem", "-CAkey", caName + "-key.pem",
                         "-CAcreateserial", "-out", name + ".pem", "-days", "3"};
        if (server)
            sign << "-extfile" << "server.ext";
        return run({"genrsa", "-traditional", "-out", name + "-key.pem", "2048"})
            && run({"req", "-new", "-key", name + "-key.pem", "-out", name + ".csr", "-subj", "/CN=" + cn}) && run(sign);
    }

    // ca.pem, server.pem and server-key.pem into appDir/Certificates.
    bool install(const QString& appDir) const
    {
        const QString target = appDir + QStringLiteral("/Certificates/");
        QDir().mkpath(target);
        for (const QString& name : {QStringLiteral("ca.pem"), QStringLiteral("server.pem"), QStringLiteral("server-key.pem")}) {
            QFile::remove(target + name);
            if (!QFile::copy(path(name), target + name))
                return false;
        }
        return true;
    }

    QList<QSslCertificate> caList() const { return QSslCertificate::fromPath(path(QStringLiteral("ca.pem"))); }
    QSslCertificate cert(const QString& name) const
    {
        const QList<QSslCertificate> l = QSslCertificate::fromPath(path(name + QStringLiteral(".pem")));
        return l.isEmpty() ? QSslCertificate() : l.first();
    }
    QSslKey key(const QString& name) const
    {
        QFile f(path(name + QStringLiteral("-key.pem")));
        f.open(QIODevice::ReadOnly);
        return QSslKey(f.readAll(), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey);
    }

private:
    bool run(const QStringList& args)
    {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("openssl"), args);
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            error = QStringLiteral("openssl %1: %2").arg(args.join(' '), QString::fromLocal8Bit(p.readAll()));
            return false;
        }
        return true;
    }
    bool makeCa(const QString& name, const QString& cn)
    {
        return run({"genrsa", "-traditional", "-out", name + "-key.pem", "2048"})
            && run({"req", "-x509", "-new", "-key", name + "-key.pem", "-out", name + ".pem", "-days", "3", "-subj",
                    "/CN=" + cn});
    }
};

// A client of the gateway: sends command frames, collects event frames.
class GatewayClient
{
public:
    QSslSocket socket;
    QList<EventFrame> events;
    QList<QSslError> errors;

    GatewayClient()
    {
        QObject::connect(&socket, &QSslSocket::readyRead, &socket, [this]() { read(); });
        QObject::connect(&socket, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), &socket,
                         [this](const QList<QSslError>& e) { errors += e; });
    }

    // Connects from another loopback address (127.0.0.2, ...) next time: another machine.
    bool bindTo(const QString& address) { return socket.bind(QHostAddress(address)); }
    // Connects and finishes the handshake, verifying the gateway against ca.
    bool connectTo(quint16 port, const QList<QSslCertificate>& ca, const QSslCertificate& cert = QSslCertificate(),
                   const QSslKey& key = QSslKey(), int ms = 10000)
    {
        startConnect(port, ca, cert, key);
        return waitUntil([this]() { return socket.isEncrypted() || socket.state() == QAbstractSocket::UnconnectedState; }, ms)
            && socket.isEncrypted();
    }

    // Starts connecting and the handshake; the caller waits.
    void startConnect(quint16 port, const QList<QSslCertificate>& ca, const QSslCertificate& cert = QSslCertificate(),
                      const QSslKey& key = QSslKey())
    {
        QSslConfiguration config = socket.sslConfiguration();
        config.setCaCertificates(ca);
        config.setPeerVerifyMode(QSslSocket::VerifyPeer);
        config.setProtocol(QSsl::TlsV1_2OrLater);
        if (!cert.isNull()) {
            config.setLocalCertificate(cert);
            config.setPrivateKey(key);
        }
        socket.setSslConfiguration(config);
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port, QStringLiteral("localhost"));
    }

    void sendRaw(const QByteArray& bytes)
    {
        socket.write(bytes);
        socket.flush();
    }

    void send(const QByteArray& command, const QByteArray& receiver = QByteArray(""), const QByteArray& data = QByteArray(""))
    {
        sendRaw(encodeCommandFrame(command, receiver, data));
    }

    static QByteArray loginData(const QString& login, const QString& password, bool panel, const QString& revision)
    {
        return stream11([&](QDataStream& s) { s << login << password << revision << panel; });
    }

    // Logs in; true on "Passwd_true".
    bool login(const QString& login, const QString& password, bool panel = false, const QString& revision = QString(),
               int ms = 10000)
    {
        const int from = events.size();
        send("Autorization", QByteArray(""), loginData(login, password, panel, revision));
        waitUntil([&]() { return indexOf("Passwd_true", from) >= 0 || indexOf("Passwd_false", from) >= 0; }, ms);
        return indexOf("Passwd_true", from) >= 0;
    }

    int indexOf(const QByteArray& command, int from = 0) const
    {
        for (int i = from; i < events.size(); ++i) {
            if (events.at(i).command == command)
                return i;
        }
        return -1;
    }
    int count(const QByteArray& command) const
    {
        int n = 0;
        for (const EventFrame& e : events)
            n += e.command == command ? 1 : 0;
        return n;
    }
    bool waitFor(const QByteArray& command, int ms = 10000, int from = 0)
    {
        return waitUntil([&]() { return indexOf(command, from) >= 0; }, ms);
    }
    EventFrame last(const QByteArray& command) const
    {
        for (int i = events.size() - 1; i >= 0; --i) {
            if (events.at(i).command == command)
                return events.at(i);
        }
        return EventFrame();
    }
    bool waitClosed(int ms = 10000)
    {
        return waitUntil([this]() { return socket.state() == QAbstractSocket::UnconnectedState; }, ms);
    }
    bool connected() const { return socket.state() == QAbstractSocket::ConnectedState; }

    // A client that does not keep up: while paused it reads nothing, so the gateway's bytes pile
    // up in the kernel's buffers and then in the supervisor.
    void pause(bool on)
    {
        paused = on;
        socket.setReadBufferSize(on ? 4096 : 0);
        if (!on)
            read();
    }

private:
    void read()
    {
        if (paused)
            return;
        cutter.append(socket.readAll());
        QByteArray body;
        while (cutter.nextBody(frameSize, Gateway::MaxFrame, body) == FrameCutter::Ready) {
            EventFrame e;
            decodeEventBody(body, e);
            events.append(e);
        }
    }

    FrameCutter cutter;
    qint32 frameSize = 0;
    bool paused = false;
};

// A TCP connect to the gateway from a loopback address that sends no byte, or only the first
// byte of a TLS record (its handshake then begins and never ends).
inline std::unique_ptr<QTcpSocket> rawConnect(quint16 port, bool firstByte, const QString& from = QStringLiteral("127.0.0.1"))
{
    std::unique_ptr<QTcpSocket> s(new QTcpSocket);
    s->bind(QHostAddress(from));
    s->connectToHost(QStringLiteral("127.0.0.1"), port);
    if (firstByte)
        s->write("\x16", 1);
    return s;
}

// The database parameters of the "Connection" answer to "Get_connection" (a GUI client's login of
// its own); empty when no answer comes.
inline QStringList askConnection(GatewayClient& c)
{
    const int from = c.events.size();
    c.send("Get_connection");
    if (!c.waitFor("Connection", 10000, from))
        return {};
    QStringList params;
    QDataStream in(c.events.at(c.indexOf("Connection", from)).data);
    in.setVersion(QDataStream::Qt_4_5);
    in >> params;
    return params;
}

// A QPSQL connection of that name opened with such parameters, as a client's plug-in opens it;
// false with the reason.
inline bool openWithConnection(const QString& name, const QStringList& params, QString* error)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setDatabaseName(params.value(0));
    db.setHostName(params.value(1));
    db.setUserName(params.value(2));
    db.setPassword(params.value(3));
    db.setPort(params.value(4).toInt());
    if (db.open())
        return true;
    *error = db.lastError().text();
    return false;
}

// Connects that never send a byte (or only the first byte of a TLS record), perSecond for at most
// seconds, from a thread of its own: from one address, or in turn from each of the spread
// loopback addresses that follow it (127.x.y.z, no setup needed).
class SilentFlood : public QThread
{
public:
    SilentFlood(quint16 port, const QString& from, int perSecond, int seconds, bool firstByte = false, int spread = 1)
        : port(port), from(from), perSecond(perSecond), seconds(seconds), firstByte(firstByte), spread(qMax(1, spread))
    {
    }
    ~SilentFlood() override
    {
        requestInterruption();
        wait();
    }

    std::atomic<int> made{0};
    std::atomic<bool> flooding{false};

protected:
    void run() override
    {
        std::vector<std::unique_ptr<QTcpSocket>> open;
        QElapsedTimer clock;
        clock.start();
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&]() {
            if (isInterruptionRequested() || clock.elapsed() > qint64(seconds) * 1000) {
                flooding = false;
                exit();
                return;
            }
            open.erase(std::remove_if(open.begin(), open.end(),
                                      [](const std::unique_ptr<QTcpSocket>& s) { return s->state() == QAbstractSocket::UnconnectedState; }),
                       open.end());
            // Catches up after a late timer: the rate holds however this thread is scheduled.
            const qint64 due = clock.elapsed() * perSecond / 1000;
            const quint32 first = QHostAddress(from).toIPv4Address();
            while (made.load() < due && open.size() < 3000) {
                open.push_back(rawConnect(port, firstByte, QHostAddress(first + quint32(made.load() % spread)).toString()));
                ++made;
            }
        });
        timer.start(5);
        flooding = true;
        exec();
        flooding = false;
    }

private:
    quint16 port;
    QString from;
    int perSecond;
    int seconds;
    bool firstByte;
    int spread;
};

// An operator's machine: connects and logs in from a thread of its own. A client on the
// gateway's own thread sends its hello only when that thread gets to it, which on a loaded
// machine under a flood can be past the gateway's bounds for a hello; a remote one sends at once.
class RemoteLogin : public QThread
{
public:
    RemoteLogin(quint16 port, const QList<QSslCertificate>& ca, const QString& from, const QString& user,
                const SilentFlood& flood, int attempts = 1)
        : port(port), ca(ca), from(from), user(user), flood(flood), attempts(attempts)
    {
    }
    ~RemoteLogin() override { wait(); }

    // Empty once the login went through while the flood still went on, within attempts tries
    // (as an operator tries again when the first one fails).
    QString failure = QStringLiteral("not done");

protected:
    void run() override
    {
        for (int i = 0; i < attempts; ++i) {
            GatewayClient c;
            if (!c.bindTo(from))
                failure = QStringLiteral("cannot bind ") + from;
            else if (!c.connectTo(port, ca, QSslCertificate(), QSslKey(), 30000))
                failure = QStringLiteral("no TLS handshake");
            else if (!c.login(user, "pw-" + user, false, QString(), 30000))
                failure = QStringLiteral("no login");
            else if (!flood.flooding.load())
                failure = QStringLiteral("got in only after the flood");
            else
                failure.clear();
            if (failure.isEmpty())
                return;
        }
    }

private:
    quint16 port;
    QList<QSslCertificate> ca;
    QString from;
    QString user;
    const SilentFlood& flood;
    int attempts;
};

// The first flight of a real TLS client, its whole hello, for a connection that then goes no
// further: caught by a listener of its own.
inline QByteArray clientHello()
{
    QTcpServer catcher;
    if (!catcher.listen(QHostAddress::LocalHost))
        return QByteArray();
    QSslSocket client;
    client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), catcher.serverPort(), QStringLiteral("localhost"));
    if (!waitUntil([&]() { return catcher.hasPendingConnections(); }, 10000))
        return QByteArray();
    std::unique_ptr<QTcpSocket> in(catcher.nextPendingConnection());
    QByteArray bytes;
    // A TLS record: type, version (2 bytes), length (2 bytes), then its body.
    waitUntil([&]() {
        bytes += in->readAll();
        return bytes.size() >= 5 && bytes.size() >= 5 + ((uchar(bytes.at(3)) << 8) | uchar(bytes.at(4)));
    }, 10000);
    return bytes.size() >= 5 && bytes.size() >= 5 + ((uchar(bytes.at(3)) << 8) | uchar(bytes.at(4))) ? bytes : QByteArray();
}

// Keeps one thread of the kernel's password-check pool busy, from a task of that priority in its
// queue, until released or destroyed.
class CheckThreadBlocker
{
public:
    explicit CheckThreadBlocker(TKernelKeldrun& kernel, int priority = 0)
    {
        pool = kernel.findChild<QThreadPool*>();
        if (pool) {
            const std::shared_ptr<std::atomic<bool>> flag = released;
            pool->start([flag]() {
                while (!flag->load())
                    QThread::msleep(5);
            }, priority);
        }
    }
    ~CheckThreadBlocker() { release(); }
    bool valid() const { return pool != nullptr; }
    void release() { *released = true; }

private:
    QThreadPool* pool = nullptr;
    std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>>(false);
};

// The log of today of the supervisor in that application folder.
inline QByteArray keldrunLog(const QString& appDir)
{
    QFile f(appDir + QStringLiteral("/Logs/Log_Keldrun/") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
            + QStringLiteral(".txt"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Plays a server program on the supervisor's bus: a local-socket link to the hub.
class FakeServer
{
public:
    QLocalSocket socket;
    QList<BusFrame> received;

    FakeServer()
    {
        QObject::connect(&socket, &QLocalSocket::readyRead, &socket, [this]() { read(); });
    }

    // The update store reads commands up to an archive's size.
    void takeArchives() { reader = BusFrameReader(BusFrame::MaxArchiveFrameSize); }

    // A server that does not keep up: while paused it reads nothing.
    void pause(bool on)
    {
        paused = on;
        socket.setReadBufferSize(on ? 4096 : 0);
        if (!on)
            read();
    }

    void read()
    {
        if (paused)
            return;
        reader.append(socket.readAll());
        BusFrame f;
        // What the supervisor says it took of ours is no frame for the server, which ignores it.
        while (reader.next(f) == BusFrameReader::Ready)
            if (f.type != BusFrame::Taken)
                received.append(f);
    }

    bool connectTo(const QString& hub, const QByteArray& name, int ms = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < TestTime::deadline(ms)) {
            socket.connectToServer(hub);
            if (socket.waitForConnected(500)) {
                if (!name.isNull())
                    write(BusFrame::encodeHello(name));
                return true;
            }
            socket.abort();
            QTest::qWait(50);
        }
        return false;
    }

    void write(const QByteArray& frame)
    {
        socket.write(frame);
        socket.flush();
    }
    void action(const QByteArray& command, const QByteArray& second, const QByteArray& data, int id,
                const QColor& colour = QColor(Qt::black))
    {
        write(BusFrame::encodeAction(command, second, data, colour, id));
    }

    int indexOf(const QByteArray& command, int from = 0) const
    {
        for (int i = from; i < received.size(); ++i) {
            if (received.at(i).type == BusFrame::Command && received.at(i).command == command)
                return i;
        }
        return -1;
    }
    int count(const QByteArray& command) const
    {
        int n = 0;
        for (const BusFrame& f : received)
            n += (f.type == BusFrame::Command && f.command == command) ? 1 : 0;
        return n;
    }
    bool waitFor(const QByteArray& command, int ms = 10000, int from = 0)
    {
        return waitUntil([&]() { return indexOf(command, from) >= 0; }, ms);
    }

private:
    BusFrameReader reader;
    bool paused = false;
};

// An application folder with a supervisor ini on the test database, the TLS files, and a kernel
// running in the test process.
class KernelHarness
{
public:
    QTemporaryDir tmp;
    QString appDir;
    QString hub;
    quint16 port = 0;
    std::unique_ptr<TKernelKeldrun> kernel;

    KernelHarness(const TlsFiles& tls, const std::function<void(QSettings&)>& writeBase)
    {
        static int serial = 0;
        appDir = tmp.path() + QStringLiteral("/app");
        QDir().mkpath(appDir + QStringLiteral("/Settings"));
        hub = QStringLiteral("KAdm%1_%2").arg(QCoreApplication::applicationPid()).arg(++serial);
        port = freePort();
        tls.install(appDir);
        QSettings ini(appDir + QStringLiteral("/Settings/keldrun.ini"), QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("Base"));
        ini.setValue(QStringLiteral("AdminServerName"), hub);
        ini.setValue(QStringLiteral("AdminPort"), port);
        ini.setValue(QStringLiteral("DelayedStartTimeout"), 5);
        ini.setValue(QStringLiteral("RequestCertificates"), 1);
        ini.endGroup();
        writeBase(ini);
        ini.sync();
    }

    QString iniPath(const QString& name) const { return appDir + QStringLiteral("/Settings/") + name + QStringLiteral(".ini"); }

    // The kernel's log of today.
    QByteArray logText() const { return keldrunLog(appDir); }

    void writeScheme(const QByteArray& text) const
    {
        QFile f(appDir + QStringLiteral("/Settings/shema.conf"));
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }

    // A TLS handshake must end within 20 ticks: 4 s here, room enough on a loaded machine, while
    // the watchdog's counts stay short.
    static constexpr int defaultTickMs = 200;

    bool start(int tickMs = defaultTickMs, const std::function<void(TKernelKeldrun::Options&)>& tweak = nullptr)
    {
        TKernelKeldrun::Options o;
        o.appDir = appDir;
        o.programName = QStringLiteral("Keldrun");
        o.tickMs = tickMs;
        if (tweak)
            tweak(o);
        kernel.reset(new TKernelKeldrun(o));
        if (!waitUntil([this]() { return kernel->adminServer->isListening(); }, 10000))
            return false;
        // The hub listens from the connector's first tick, five watchdog ticks away: run now,
        // as the timer would, for the servers of the test to link in at once.
        kernel->connector->tick();
        return true;
    }

    ~KernelHarness() { stop(); }

    // A kernel stopped with bus links left signals their servers to quit and gives them a
    // second for it: the links of the servers the test closed are seen gone first, which takes
    // a pass of the event loop (a server still linked costs that bound more).
    void stop()
    {
        if (kernel)
            linksGone(100);
        kernel.reset();
    }

    // Until the kernel has seen the bus links of the servers the test closed go.
    bool linksGone(int ms)
    {
        return waitUntil([this]() { return kernel->connector->inConnections.isEmpty(); }, ms);
    }

    // Until the kernel has read the hello of count links named name: it routes by that name only.
    bool knows(const QByteArray& name, int count = 1, int ms = 10000)
    {
        return waitUntil([&]() {
            int named = 0;
            for (const TMyLocalSocket* link : qAsConst(kernel->connector->inConnections))
                named += link->peerName == name && link->state() == QLocalSocket::ConnectedState ? 1 : 0;
            return named >= count;
        }, ms);
    }

    // Under TLS 1.3 a client is done with the handshake before the gateway has read its last
    // message; waits until the gateway sees every connection encrypted.
    bool settled(int ms = 5000)
    {
        return waitUntil([this]() {
            for (const MySSlSocket* s : qAsConst(kernel->adminSockets)) {
                if (!s->isEncrypted())
                    return false;
            }
            return true;
        }, ms);
    }
};

} // namespace KeldrunTest
