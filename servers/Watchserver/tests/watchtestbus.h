#pragma once

// Stand-ins around an in-process monitoring server: the supervisor (records every action), peers
// that connect to the server under a bus name (a receiver feeding records, "Routewatch1",
// "Retranslator1", "VuduvAvavero1") and a peer the server itself links to ("Connections").

#include "bus/busframe.h"
#include "bus/tconnector.h"
#include "common/recordmessage.h"
#include "testsupport/testtime.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSettings>
#include <QtTest>

#include <functional>
#include <memory>

inline bool waitUntil(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > TestTime::deadline(ms))
            return false;
        QTest::qWait(2);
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

inline MobData readMob(const QByteArray& bytes)
{
    MobData m;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_5);
    in >> m;
    return m;
}

inline QByteArray recordFrame(const MobData& rec, char kind = 'r', char flag = 0, const QByteArray& packet = QByteArray("raw"))
{
    RecordMessage m;
    m.record = rec;
    m.packet = packet;
    m.kind = qint8(kind);
    m.flag = qint8(flag);
    return m.encode();
}

// Frames read from one local socket.
class FrameTap : public QObject
{
    Q_OBJECT
public:
    explicit FrameTap(QLocalSocket* s, QObject* parent = nullptr)
        : QObject(parent)
        , socket(s)
    {
        connect(socket, &QLocalSocket::readyRead, this, &FrameTap::drain);
    }
    QList<BusFrame> dataFrames(uchar type) const
    {
        QList<BusFrame> r;
        for (const BusFrame& f : frames) {
            if (f.isData() && f.type == type)
                r.append(f);
        }
        return r;
    }
    void send(uchar type, const QByteArray& payload)
    {
        socket->write(BusFrame::encodeData(type, payload));
        socket->flush();
    }

    QLocalSocket* socket;
    BusFrameReader reader;
    QList<BusFrame> frames;

private slots:
    void drain()
    {
        reader.append(socket->readAll());
        BusFrame f;
        while (reader.next(f) == BusFrameReader::Ready)
            frames.append(f);
    }
};

struct SeenAction
{
    QByteArray command;
    QByteArray second;
    QByteArray data;
    QColor colour;
    int id = 0;
};

class StandInBus : public QObject
{
    Q_OBJECT
public:
    explicit StandInBus(const QString& tag, QObject* parent = nullptr)
        : QObject(parent)
        , prefix(QStringLiteral("w%1_%2_").arg(QCoreApplication::applicationPid()).arg(tag))
    {
        adminName = prefix + QStringLiteral("Admin");
        serverName = prefix + QStringLiteral("Watchserver1");
        peerName = prefix + QStringLiteral("Peer");
        hub = new TConnector(this);
        hub->setTickInterval(10);
        hub->setWaitTimeout(1000);
        connect(hub, SIGNAL(NewAction(QByteArray&,QByteArray&,QByteArray&,QColor&,int,TMyLocalSocket*)), this,
                SLOT(onAction(QByteArray&,QByteArray&,QByteArray&,QColor&,int,TMyLocalSocket*)));
        hub->SetServerName(adminName);
        QLocalServer::removeServer(peerName);
        peerServer.listen(peerName);
        connect(&peerServer, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* s = peerServer.nextPendingConnection())
                outPeer = new FrameTap(s, this);
        });
    }

    // The server's ini: bus names of this stand-in, a fast bus tick, the test database.
    void writeIni(const QString& path, const std::function<void(QSettings&)>& more = nullptr, bool withPeer = true)
    {
        QFile::remove(path);
        QSettings s(path, QSettings::IniFormat);
        s.beginGroup(QStringLiteral("Base"));
        s.setValue(QStringLiteral("ServerName"), serverName);
        s.setValue(QStringLiteral("AdminServerName"), adminName);
        s.setValue(QStringLiteral("Connections"), withPeer ? peerName : QString());
        s.setValue(QStringLiteral("Log"), 0);
        s.setValue(QStringLiteral("BusTickInterval"), 10);
        s.setValue(QStringLiteral("BusWaitTimeout"), 1000);
        s.endGroup();
        if (more)
            more(s);
        s.sync();
    }

    // A peer that links to the server under helloName.
    FrameTap* attach(const QString& helloName)
    {
        auto* s = new QLocalSocket(this);
        const bool ok = waitUntil([&] {
            s->abort();
            s->connectToServer(serverName);
            return s->waitForConnected(100);
        });
        if (!ok)
            return nullptr;
        s->write(BusFrame::encodeHello(helloName.toUtf8()));
        s->flush();
        auto* tap = new FrameTap(s, this);
        // The server sends by name only to links whose hello it has read.
        if (server && !waitUntil([&] { return serverKnows(helloName); })) {
            qWarning("the server never read the hello of %s", qPrintable(helloName));
            return nullptr;
        }
        return tap;
    }

    // The server's link from peer is up and named (its hello read).
    bool serverKnows(const QString& peer) const
    {
        for (const TMyLocalSocket* l : server->links(peer)) {
            if (l->state() == QLocalSocket::ConnectedState)
                return true;
        }
        return false;
    }

    // Sends a command as the supervisor does, with a user id; false when the server's link is not
    // known yet (its hello not read).
    bool command(const QByteArray& name, const QByteArray& data, int id)
    {
        waitUntil([&] { return !hub->links(serverName).isEmpty(); });
        return hub->SetCommand(serverName, name, data, id) > 0;
    }

    QList<SeenAction> find(const QByteArray& command, int from = 0) const
    {
        QList<SeenAction> r;
        for (int i = from; i < actions.size(); ++i) {
            if (actions.at(i).command == command)
                r.append(actions.at(i));
        }
        return r;
    }
    // The events (Alarm and Information actions) since from.
    QList<SeenAction> events(int from = 0) const
    {
        QList<SeenAction> r;
        for (int i = from; i < actions.size(); ++i) {
            if (actions.at(i).command == "Alarm" || actions.at(i).command == "Information")
                r.append(actions.at(i));
        }
        return r;
    }
    // Waits for an action named command that arrives after from.
    bool waitAction(const QByteArray& command, int from, SeenAction* out = nullptr, int ms = 5000)
    {
        const bool ok = waitUntil([&] { return !find(command, from).isEmpty(); }, ms);
        if (ok && out)
            *out = find(command, from).first();
        return ok;
    }
    // Lets every frame in flight arrive.
    void settle(int ms = 60) { QTest::qWait(ms); }

    QString prefix;
    QString adminName;
    QString serverName;
    QString peerName;
    TConnector* hub = nullptr;
    // The hub of the server under test (set by the rig that starts it).
    TConnector* server = nullptr;
    QLocalServer peerServer;
    FrameTap* outPeer = nullptr;
    QList<SeenAction> actions;

private slots:
    void onAction(QByteArray& command, QByteArray& second, QByteArray& data, QColor& colour, int id, TMyLocalSocket*)
    {
        SeenAction a;
        a.command = command;
        a.second = second;
        a.data = data;
        a.colour = colour;
        a.id = id;
        actions.append(a);
    }
};
