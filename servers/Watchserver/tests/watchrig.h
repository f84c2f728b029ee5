#pragma once

// One monitoring server in process on a fresh test database, with the stand-in bus around it and
// a clock the test moves.

#include "servers/Watchserver/tests/watchtestbus.h"
#include "servers/Watchserver/tkernelwatchserver.h"

#include "common/settings.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>

struct ObjectDef
{
    QString name = QStringLiteral("Объект");
    QList<TestBuild::SensorRow> sensors;
    QList<TestBuild::Property> properties;
};

inline TestBuild::SensorRow sensorRow(int type, const QString& name = QString(), const QString& enumTexts = QString())
{
    TestBuild::SensorRow r;
    r.type = type;
    r.name = name;
    r.enumTexts = enumTexts;
    return r;
}

inline TestBuild::Property prop(const QString& name, const QByteArray& value, const QString& visible = QStringLiteral("t"))
{
    TestBuild::Property p;
    p.name = name;
    p.value = value;
    p.visible = visible;
    return p;
}

inline Sensor sens(qint16 type, float value, qint8 status = 0)
{
    return Sensor(255, type, value, status);
}

class WatchRig
{
public:
    explicit WatchRig(const QString& tag)
        : bus(tag)
    {
    }

    bool dbReady() const { return TestDatabase::available() && tdb.isOpen(); }
    QSqlDatabase db() const { return tdb.db(); }

    // Writes the ini and loads the server; returns once the server listens and its peer link is up.
    // With defaultIni the ini is written to the program's default path and loaded without a path.
    bool start(const std::function<void(QSettings&)>& more = nullptr, bool withPeer = true, bool defaultIni = false)
    {
        iniPath = defaultIni ? getIniNameDefault(false) : dir.filePath(QStringLiteral("Watchserver.ini"));
        bus.writeIni(
            iniPath,
            [&](QSettings& s) {
                tdb.writeBaseKeys(s);
                if (more)
                    more(s);
            },
            withPeer);
        k.reset(new TKernelWatchserver);
        k->setExitOnStop(false);
        // Reports and the watch come when a test asks for them, not by the wall clock.
        k->setStatisticsInterval(3600 * 1000);
        k->setWatchInterval(3600 * 1000);
        k->setClock([this] { return clock; });
        dbOpened = k->LoadSettings(defaultIni ? QString() : iniPath);
        bus.server = k->connector;
        if (withPeer && !waitUntil([&] { return bus.outPeer != nullptr; }))
            return false;
        return true;
    }

    // An object with its card and sensors; its archived last state when last is given.
    int addObject(const ObjectDef& def)
    {
        TestBuild::Object o;
        o.name = def.name;
        o.sensors = def.sensors;
        o.properties = def.properties;
        return TestBuild::addObject(tdb.db(), o);
    }

    bool setLastData(const MobData& m) { return storeState(QStringLiteral("archive.lastdata"), m, true); }
    // A stored record in archive.master_table, as the archive writes it.
    bool addStored(const MobData& m) { return storeState(QStringLiteral("archive.master_table"), m, false); }

    bool storeState(const QString& table, const MobData& m, bool replace)
    {
        return TestBuild::storeState(tdb.db(), table, m, replace);
    }

    MobData record(int id, qint64 time, const QList<Sensor>& sensors, int x = 0, int speed = 0) const
    {
        MobData m;
        m.id = id;
        m.time_unix = int(time);
        m.sens_1 = x;
        m.sens_3 = speed;
        m.sensors = sensors;
        return m;
    }

    TestDatabase tdb;
    QTemporaryDir dir;
    StandInBus bus;
    qint64 clock = QDateTime::currentSecsSinceEpoch();
    QString iniPath;
    bool dbOpened = false;
    std::unique_ptr<TKernelWatchserver> k;
};

#define REQUIRE_RIG(rig)                                                                     \
    do {                                                                                     \
        SKIP_WITHOUT_TEST_DB();                                                              \
        QVERIFY2((rig).tdb.isOpen(), qPrintable((rig).tdb.error()));                         \
    } while (0)
