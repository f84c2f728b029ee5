#pragma once

// A loopback stand-in for the supervisor's gateway: TLS with a certificate from a CA made for the
// test, the client's certificate required, every command frame the client writes recorded, and
// event frames (or any raw bytes) sent when the test says so. Also a kernel that hands the plug-in
// the host's objects without a window, and a plug-in that records what it is handed.

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardItemModel>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include "common/interfaces.h"
#include "testsupport/testtime.h"

namespace fake {

inline bool waitFor(const std::function<bool()>& condition, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > TestTime::deadline(ms))
            return condition();
        QTest::qWait(5);
    }
    return true;
}

inline QByteArray v11(const std::function<void(QDataStream&)>& fill)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    fill(s);
    return b;
}

// An event frame as the supervisor writes it, length field included.
inline QByteArray eventFrame(const QByteArray& command, const QByteArray& second, const QByteArray& data,
                             qint16 head = 0)
{
    QByteArray body = v11([&](QDataStream& s) {
        s << head << command << second << data;
        if (command != "BusMessage")
            s << qint8(1) << qint8(2) << qint8(3) << qint8(4);
    });
    return v11([&](QDataStream& s) { s << quint32(body.size()); }) + body;
}

struct Command
{
    QByteArray raw; // the whole frame, length field included
    QByteArray command, receiver, data;
};

// CA, gateway and client certificates (and a gateway certificate from a CA the client does not
// know), made with openssl into a temporary folder.
class Certificates
{
public:
    QTemporaryDir dir;
    QString error;

    QString path(const QString& name) const { return dir.filePath(name); }

    bool make()
    {
        auto run = [this](const QStringList& args) {
            QProcess p;
            p.setWorkingDirectory(dir.path());
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(QStringLiteral("openssl"), args);
            if (!p.waitForFinished(60000) || p.exitCode() != 0) {
                error = args.join(' ') + ": " + QString::fromLocal8Bit(p.readAll());
                return false;
            }
            return true;
        };
        QFile ext(path("san.ext"));
        ext.open(QIODevice::WriteOnly);
        ext.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n");
        ext.close();
        auto ca = [&](const QString& n) {
            return run({"genrsa", "-traditional", "-out", n + "-key.pem", "2048"})
                && run({"req", "-x509", "-new", "-key", n + "-key.pem", "-out", n + ".pem", "-days", "2", "-subj",
                        "/CN=" + n});
        };
        auto leaf = [&](const QString& n, const QString& caName) {
            return run({"genrsa", "-traditional", "-out", n + "-key.pem", "2048"})
                && run({"req", "-new", "-key", n + "-key.pem", "-out", n + ".csr", "-subj", "/CN=" + n})
                && run({"x509", "-req", "-in", n + ".csr", "-CA", caName + ".pem", "-CAkey", caName + "-key.pem",
                        "-CAcreateserial", "-out", n + ".pem", "-days", "2", "-extfile", "san.ext"});
        };
        return ca("ca") && leaf("gateway", "ca") && leaf("client", "ca") && ca("rogue") && leaf("impostor", "rogue");
    }

    // client.crt, client.key and ca.pem into appDir/Certificates, as the client finds them.
    bool installClient(const QString& appDir) const
    {
        const QString t = appDir + "/Certificates/";
        QDir().mkpath(t);
        bool ok = true;
        for (auto pair : {qMakePair(QStringLiteral("client.pem"), QStringLiteral("client.crt")),
                          qMakePair(QStringLiteral("client-key.pem"), QStringLiteral("client.key")),
                          qMakePair(QStringLiteral("ca.pem"), QStringLiteral("ca.pem"))}) {
            QFile::remove(t + pair.second);
            ok = ok && QFile::copy(path(pair.first), t + pair.second);
        }
        return ok;
    }

    QByteArray read(const QString& name) const
    {
        QFile f(path(name));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
};

class Gateway : public QTcpServer
{
public:
    const Certificates& certs;
    QString serverCert = QStringLiteral("gateway");
    QList<QSslSocket*> clients;
    QList<Command> received;
    int encryptedCount = 0;

    explicit Gateway(const Certificates& c) : certs(c) {}

    QSslSocket* client() const { return clients.isEmpty() ? nullptr : clients.last(); }

    void send(const QByteArray& bytes)
    {
        if (QSslSocket* c = client()) {
            c->write(bytes);
            c->flush();
        }
    }

    QList<Command> commands(const QByteArray& name) const
    {
        QList<Command> out;
        for (const Command& c : received)
            if (c.command == name)
                out << c;
        return out;
    }

    void dropAll()
    {
        for (QSslSocket* c : qAsConst(clients))
            c->abort();
    }

protected:
    void incomingConnection(qintptr fd) override
    {
        auto* s = new QSslSocket(this);
        if (!s->setSocketDescriptor(fd)) {
            delete s;
            return;
        }
        s->setLocalCertificate(QSslCertificate(certs.read(serverCert + ".pem"), QSsl::Pem));
        s->setPrivateKey(QSslKey(certs.read(serverCert + "-key.pem"), QSsl::Rsa, QSsl::Pem));
        QSslConfiguration config = s->sslConfiguration();
        config.setCaCertificates(QSslCertificate::fromData(certs.read("ca.pem"), QSsl::Pem));
        config.setPeerVerifyMode(QSslSocket::VerifyPeer);
        s->setSslConfiguration(config);
        auto* buffer = new QByteArray;
        connect(s, &QSslSocket::encrypted, this, [this] { ++encryptedCount; });
        connect(s, &QSslSocket::readyRead, this, [this, s, buffer] {
            buffer->append(s->readAll());
            for (;;) {
                if (buffer->size() < 4)
                    return;
                QDataStream len(*buffer);
                quint32 n = 0;
                len >> n;
                if (quint32(buffer->size()) < n + 4)
                    return;
                Command c;
                c.raw = buffer->left(int(n) + 4);
                QDataStream in(c.raw.mid(4));
                in.setVersion(QDataStream::Qt_4_5);
                in >> c.command >> c.receiver >> c.data;
                received << c;
                buffer->remove(0, int(n) + 4);
            }
        });
        connect(s, &QObject::destroyed, [buffer] { delete buffer; });
        clients << s;
        s->startServerEncryption();
    }
};

// A plug-in that records what the connection hands it.
class Recorder : public QObject, public PluginInterface
{
public:
    struct Action
    {
        int kind;
        QByteArray text;
        MobData record;
    };
    QList<Action> actions;
    QList<QPair<QByteArray, QByteArray>> answers;
    QList<QPair<QByteArray, QByteArray>> messages;
    QList<QByteArray> listen;
    std::function<void(QByteArray&)> onAnswer;

    QString Name() override { return QStringLiteral("Recorder"); }
    QString Hint() override { return Name(); }
    void SessionEnded(SessionEnd) override {}
    void ActionFromServer(Kalmo::ActionMessages kind, QByteArray& text, MobData& record) override
    {
        actions << Action{int(kind), text, record};
    }
    void AnswerFromServer(QByteArray& command, QByteArray& data) override
    {
        answers << qMakePair(command, data);
        if (onAnswer)
            onAnswer(command);
    }
    void MessageFromServer(QByteArray& channel, QByteArray& data) override { messages << qMakePair(channel, data); }
    QList<QByteArray>* GetListenInterfaces() override { return listen.isEmpty() ? nullptr : &listen; }

    int countText(const QByteArray& part) const
    {
        int n = 0;
        for (const Action& a : actions)
            if (a.text.contains(part))
                ++n;
        return n;
    }
};

// The host's objects without a window. The map interface, when given, is the test's.
class Kernel : public KernelInterface
{
public:
    MapInterface* map = nullptr;
    ConnectionInterface* connection = nullptr;
    QList<VeltPlugin*> plugins;
    QStandardItemModel model;
    QMultiHash<uint, QStandardItem*> items;
    QMap<int, QHash<short, SensorInfo>> sensors;
    QMap<QString, QByteArray> profile;
    QMap<QString, QString> versions;
    KernelNotifyer notifyer;
    UserInfo* user = nullptr;
    int quitCalls = 0;

    ~Kernel() override { qDeleteAll(plugins); }

    void add(QObject* object, PluginInterface* plugin)
    {
        auto* p = new VeltPlugin;
        p->object = object;
        p->plugin = plugin;
        plugins << p;
    }

    MapInterface* GetMapInterface() override { return map; }
    ConnectionInterface* GetConnectionInterface() override { return connection; }
    QList<VeltPlugin*>* GetPlugins() override { return &plugins; }
    QStandardItemModel* GetObjectsModel() override { return &model; }
    double GetDistance(int, int, int, int) override { return 0; }
    QMap<int, QHash<short, SensorInfo>>* GetSensorsCatalog() override { return &sensors; }
    DialogObjsFromTo* GetDialogObjsFromTo() override { return nullptr; }
    KernelNotifyer* GetKernelNotifyer() override { return &notifyer; }
    QString GetMapDirectory() override { return QString(); }
    FindInterface* GetFindInterface() override { return nullptr; }
    PlayerInterface* GetPlayerInterface() override { return nullptr; }
    UserInfo* GetUserInfo() override { return user; }
    QSqlQueryModel* GetQueryModel() override { return nullptr; }
    QMap<QString, QString>* GetPluginsVersions() override { return &versions; }
    QString GetKernelVersion() override { return QStringLiteral("5.4.0"); }
    QMap<QString, QByteArray>* GetProfile() override { return &profile; }
    QMultiHash<uint, QStandardItem*>* GetObjectItems() override { return &items; }
    void QuitClient() override { ++quitCalls; }
};

// A client speaking the gateway's frames directly (another operator, a protocol baseline).
class RawClient
{
public:
    QSslSocket socket;
    QList<QPair<QByteArray, QByteArray>> events; // command, data

    bool login(quint16 port, const fake::Certificates& certs, const QString& user, const QString& password)
    {
        QSslConfiguration c = socket.sslConfiguration();
        c.setCaCertificates(QSslCertificate::fromPath(certs.path("ca.pem")));
        c.setLocalCertificate(QSslCertificate::fromPath(certs.path("client.pem")).value(0));
        QFile key(certs.path("client-key.pem"));
        if (!key.open(QIODevice::ReadOnly))
            return false;
        c.setPrivateKey(QSslKey(&key, QSsl::Rsa));
        c.setPeerVerifyMode(QSslSocket::VerifyPeer);
        socket.setSslConfiguration(c);
        QObject::connect(&socket, &QSslSocket::readyRead, &socket, [this] { read(); });
        socket.connectToHostEncrypted("127.0.0.1", port, "localhost");
        if (!waitFor([&] { return socket.isEncrypted(); }, 10000))
            return false;
        send("Autorization", "", v11([&](QDataStream& s) { s << user << password << QString() << false; }));
        return waitFor([&] { return has("Passwd_true"); }, 10000);
    }
    void send(const QByteArray& command, const QByteArray& receiver, const QByteArray& data)
    {
        const QByteArray body = v11([&](QDataStream& s) { s << command << receiver << data; });
        socket.write(v11([&](QDataStream& s) { s << quint32(body.size()); }) + body);
        socket.flush();
    }
    bool has(const QByteArray& command) const
    {
        for (const auto& e : events)
            if (e.first == command)
                return true;
        return false;
    }
    QByteArray last(const QByteArray& command) const
    {
        for (int i = events.size() - 1; i >= 0; --i)
            if (events.at(i).first == command)
                return events.at(i).second;
        return QByteArray();
    }

private:
    void read()
    {
        buffer += socket.readAll();
        while (buffer.size() >= 4) {
            QDataStream len(buffer);
            quint32 n = 0;
            len >> n;
            if (quint32(buffer.size()) < 4 + n)
                return;
            QDataStream in(buffer.mid(4, int(n)));
            in.setVersion(QDataStream::Qt_4_5);
            qint16 head = 0;
            QByteArray command, second, data;
            in >> head >> command >> second >> data;
            events.append({command, data});
            buffer.remove(0, int(4 + n));
        }
    }
    QByteArray buffer;
};

} // namespace fake
