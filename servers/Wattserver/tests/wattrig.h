/*
 * Starts a Wattserver from a freshly written settings file and lets tests wait for what it sends
 * over the bus. A start overload supplies the keys of its database, and startWith writes the file,
 * builds the kernel and returns once the supervisor and the peer are linked or a wait runs out.
 * Results are then read from what the bus rig has recorded, which keeps growing as long as the rig
 * lives.
 */
#pragma once

// A Wattserver kernel in the test process on its own test database, with the bus rig playing the
// supervisor and a peer ("Reckon") that collects the arrival lists.

#include "servers/Archive/tests/busrig.h"
#include "servers/Wattserver/wattserver.h"
#include "servers/metering/meterbody.h"

#include "servers/metering/testing/meterbackend.h"
#include "testsupport/testdb.h"
#include "testsupport/testtime.h"

#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

inline QByteArray readingsBody(const QList<MeterReading>& rs)
{
    QByteArray b = "tempdb";
    for (const MeterReading& r : rs)
        b += encodeReading(r);
    return b;
}

// The text must be laid out as "yyyy-MM-dd hh:mm:ss", since it is cut by position: "2024-05-01
// 12:30:00" gives "2024-05-01" and "12:30:00", with character 10 skipped. A pwr of 8 fills the
// registers with 8, 4, 2, 0 and 1.
inline MeterReading reading(quint32 id, const QString& when, float pwr, quint16 status = 0)
{
    MeterReading r;
    r.objectId = id;
    r.registers[0] = pwr;
    r.registers[1] = pwr / 2;
    r.registers[2] = pwr / 4;
    r.registers[3] = 0;
    r.registers[4] = 1;
    r.date = when.left(10);
    r.time = when.mid(11, 8);
    r.status = status;
    return r;
}

class WattRig
{
public:
    explicit WattRig(const QString& tag)
        : bus(tag)
    {
    }
    // The kernel goes first, while the bus and the temporary directory still exist.
    ~WattRig() { kernel.reset(); }

    QString serverName() const { return bus.name(QStringLiteral("Wattserver1")); }

    bool start(const TestDatabase& tdb, const QMap<QString, QVariant>& extra = {})
    {
        return startWith([&tdb](QSettings& s) { tdb.writeBaseKeys(s); }, extra);
    }
    // On either back end.
    bool start(const MeterTestDb& mdb, const QMap<QString, QVariant>& extra = {})
    {
        return startWith([&mdb](QSettings& s) { mdb.writeBaseKeys(s); }, extra);
    }

    bool startWith(const std::function<void(QSettings&)>& baseKeys, const QMap<QString, QVariant>& extra)
    {
        const QString ini = dir.filePath(QStringLiteral("Wattserver.ini"));
        QFile::remove(ini);
        // A second start on the same rig reuses the peer and what was recorded so far.
        if (!reckon)
            reckon = bus.addPeer(QStringLiteral("Reckon"));
        QMap<QString, QVariant> keys = {
            {QStringLiteral("Main/TCP_Port"), 0},
            {QStringLiteral("Main/UDP_Port"), 0},
            {QStringLiteral("Main/ReceiveDir"), dir.filePath(QStringLiteral("mail/tmp"))},
            {QStringLiteral("Main/SpoolDir"), dir.filePath(QStringLiteral("spool"))},
        };
        // An extra key with the same name replaces the default above.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            keys.insert(it.key(), it.value());
        bus.writeIni(ini, QStringLiteral("Wattserver1"), bus.name(QStringLiteral("Reckon")), keys);
        {
            // The scope matters: QSettings writes its pending keys when it is destroyed, and the
            // kernel reads the file right after.
            QSettings s(ini, QSettings::IniFormat);
            baseKeys(s);
        }
        kernel = std::make_unique<Wattserver>();
        kernel->LoadSettings(ini);
        kernel->Start();
        return waitAdmin(kernel->connector) && BusRig::waitLinked(kernel->connector, bus.name(QStringLiteral("Reckon")));
    }

    // Until the hub's link to the supervisor is up.
    static bool waitAdmin(TConnector* hub, int ms = 10000)
    {
        QElapsedTimer t;
        t.start();
        // The connection may not exist yet, so the pointer is tested before its state. qWait runs
        // the event loop, without which the socket would not progress.
        auto up = [hub] { return hub->adminConnection && hub->adminConnection->state() == QLocalSocket::ConnectedState; };
        while (!up() && t.elapsed() < TestTime::deadline(ms))
            QTest::qWait(10);
        return up();
    }

    // Arrival lists received so far, decoded.
    QList<QList<QPair<qint32, qint32>>> arrivals() const
    {
        QList<QList<QPair<qint32, qint32>>> out;
        for (const RigData& d : bus.received) {
            if (d.type == 0)
                out.append(decodeArrivals(d.data));
        }
        return out;
    }

    // Here n is the total since the rig was built, not the number of new lists; a test that sends
    // twice waits for 1 and then for 2.
    bool waitArrivals(int n, int ms = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (arrivals().size() < n && t.elapsed() < TestTime::deadline(ms))
            QTest::qWait(5);
        return arrivals().size() >= n;
    }

    QList<RigAction> actionsNamed(const QByteArray& name) const
    {
        QList<RigAction> out;
        for (const RigAction& a : bus.actions) {
            if (a.command == name)
                out.append(a);
        }
        return out;
    }

    bool waitAction(const QByteArray& name, int n = 1, int ms = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (actionsNamed(name).size() < n && t.elapsed() < TestTime::deadline(ms))
            QTest::qWait(5);
        return actionsNamed(name).size() >= n;
    }

    BusRig bus;
    QTemporaryDir dir;
    std::unique_ptr<Wattserver> kernel;
    TConnector* reckon = nullptr;
};
