#pragma once

// Real bus links for the record stream server tests: a hub that plays the supervisor (it listens
// under the admin name and records actions) and hubs that play peer servers, all in the test
// process, plus the ini a kernel under test reads.

#include "bus/busframe.h"
#include "bus/tconnector.h"
#include "testsupport/testtime.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QMap>
#include <QSettings>
#include <QtTest>

#include <functional>

inline QByteArray stream11(const std::function<void(QDataStream&)>& fill)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    fill(out);
    return bytes;
}

struct RigAction
{
    QByteArray command;
    QByteArray second;
    QByteArray data;
    int id = 0;
};

struct RigData
{
    uchar type = 0;
    QByteArray data;
    QByteArray from;
};

class BusRig : public QObject
{
    Q_OBJECT
public:
    // tag keeps the bus names of one test apart from those of tests running beside it.
    explicit BusRig(const QString& tag, QObject* parent = nullptr)
        : QObject(parent)
        , prefix(QStringLiteral("t%1_%2_").arg(QCoreApplication::applicationPid()).arg(tag))
    {
        admin = new TConnector(this);
        admin->setTickInterval(20);
        admin->setWaitTimeout(2000);
#ifdef TESSIL_BUS_NOGUI
        connect(admin, SIGNAL(NewAction(QByteArray&,QByteArray&,QByteArray&,int,TMyLocalSocket*)), this,
                SLOT(onAction(QByteArray&,QByteArray&,QByteArray&,int,TMyLocalSocket*)));
#else
        connect(admin, SIGNAL(NewAction(QByteArray&,QByteArray&,QByteArray&,QColor&,int,TMyLocalSocket*)), this,
                SLOT(onAction(QByteArray&,QByteArray&,QByteArray&,QColor&,int,TMyLocalSocket*)));
#endif
        admin->SetServerName(name(QStringLiteral("Admin")));
    }

    QString name(const QString& shortName) const { return prefix + shortName; }
    QString adminName() const { return name(QStringLiteral("Admin")); }

    // A hub playing the server shortName, linking out to the given servers. Its data frames are
    // collected in received.
    TConnector* addPeer(const QString& shortName, const QStringList& outTo = {})
    {
        auto* hub = new TConnector(this);
        hub->setTickInterval(20);
        hub->setWaitTimeout(2000);
        for (const QString& n : outTo)
            hub->addOutServerName(n);
        connect(hub, SIGNAL(NewData(uchar,QByteArray&,TMyLocalSocket*)), this,
                SLOT(onData(uchar,QByteArray&,TMyLocalSocket*)));
        hub->SetServerName(name(shortName));
        return hub;
    }

    // The "Base" keys of a kernel named shortName (plus extra "Group/Key" values).
    void writeIni(const QString& path, const QString& shortName, const QString& connections,
                  const QMap<QString, QVariant>& extra = {}, const QString& logDir = QString())
    {
        QSettings s(path, QSettings::IniFormat);
        s.beginGroup(QStringLiteral("Base"));
        s.setValue(QStringLiteral("ServerName"), name(shortName));
        s.setValue(QStringLiteral("AdminServerName"), adminName());
        s.setValue(QStringLiteral("Connections"), connections);
        s.setValue(QStringLiteral("Log"), logDir.isEmpty() ? 0 : 1);
        s.setValue(QStringLiteral("LogName"), logDir);
        s.setValue(QStringLiteral("BusTickInterval"), 20);
        s.setValue(QStringLiteral("BusWaitTimeout"), 2000);
        s.endGroup();
        for (auto it = extra.begin(); it != extra.end(); ++it)
            s.setValue(it.key(), it.value());
        s.sync();
    }

    static bool linkUp(TConnector* hub, const QString& peer)
    {
        const QList<TMyLocalSocket*> l = hub->links(peer);
        for (const TMyLocalSocket* s : l) {
            if (s->state() == QLocalSocket::ConnectedState)
                return true;
        }
        return false;
    }

    static bool waitLinked(TConnector* hub, const QString& peer, int ms = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (!linkUp(hub, peer) && t.elapsed() < TestTime::deadline(ms))
            QTest::qWait(10);
        return linkUp(hub, peer);
    }

    // Lets the links write what they hold (without a blocking wait: a wait that times out counts
    // as a link error and drops the link).
    static void drain(TConnector* hub, int ms = 10000)
    {
        QElapsedTimer t;
        t.start();
        auto pending = [hub] {
            qint64 n = 0;
            for (TMyLocalSocket* s : hub->outConnections) {
                if (s->state() == QLocalSocket::ConnectedState)
                    n += s->bytesToWrite();
            }
            return n;
        };
        while (pending() > 0 && t.elapsed() < TestTime::deadline(ms))
            QTest::qWait(1);
    }

    QList<RigAction> actions;
    QList<RigData> received;
    TConnector* admin = nullptr;

private slots:
#ifdef TESSIL_BUS_NOGUI
    // The hub of programs without the GUI library reads actions without their colour.
    void onAction(QByteArray& command, QByteArray& second, QByteArray& data, int id, TMyLocalSocket*)
    {
        actions.append({command, second, data, id});
    }
#else
    void onAction(QByteArray& command, QByteArray& second, QByteArray& data, QColor&, int id, TMyLocalSocket*)
    {
        actions.append({command, second, data, id});
    }
#endif
    void onData(uchar type, QByteArray& data, TMyLocalSocket* link)
    {
        received.append({type, data, link ? link->peerName : QByteArray()});
    }

private:
    QString prefix;
};
