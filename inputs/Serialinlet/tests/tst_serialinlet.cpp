// The Serialinlet program end to end: a base station stand-in on a pseudo-terminal pair and on
// loopback UDP, VKB-1 objects of two subdivisions and an object of another type in a test database.

#include "inputs/Radioinlet/tests/ptypair.h"
#include "inputs/Serialinlet/tests/dollarframes.h"
#include "receivers/skeleton/testing/receiverharness.h"
#include "receivers/skeleton/testing/recordchecker.h"
#include "common/tutils.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

using dollartest::frame;

namespace {

TestBuild::Object vkb(const QString& name, const QString& modem, const QString& subdivision, const QByteArray& type)
{
    TestBuild::Object o;
    o.name = name;
    o.modem = modem;
    o.subdivision = subdivision;
    TestBuild::Property hard;
    hard.name = QStringLiteral("hard_type");
    hard.value = type;
    o.properties.append(hard);
    return o;
}

} // namespace

class TestSerialInlet : public QObject
{
    Q_OBJECT

    TestDatabase* tdb = nullptr;
    int north = 0;
    int south = 0;
    int otherType = 0;

private slots:
    void init()
    {
        tdb = new TestDatabase(QStringLiteral("serial_e2e"));
        if (!tdb->isOpen())
            return;
        north = TestBuild::addObject(tdb->db(), vkb(QStringLiteral("North"), QStringLiteral("5"), QStringLiteral("12north"), "VKB-1"));
        south = TestBuild::addObject(tdb->db(), vkb(QStringLiteral("South"), QStringLiteral("6"), QStringLiteral("20south"), "VKB-1"));
        otherType = TestBuild::addObject(tdb->db(), vkb(QStringLiteral("Other"), QStringLiteral("7"), QStringLiteral("12other"), "GOS"));
    }
    void cleanup()
    {
        delete tdb;
        tdb = nullptr;
    }

    // Which objects a "Subdivision" loads: VKB-1 objects only, in both forms.
    void subdivision_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QList<quint8>>("modems");
        QTest::addColumn<int>("loaded");
        QTest::newRow("all") << QStringLiteral("*") << QList<quint8>{5, 6, 7} << 2;
        QTest::newRow("12%") << QStringLiteral("12%") << QList<quint8>{5, 6, 7} << 1;
    }
    void subdivision()
    {
        REQUIRE_TEST_DB(*tdb);
        QFETCH(QString, setting);
        QFETCH(QList<quint8>, modems);
        QFETCH(int, loaded);
        ReceiverHarness h(*tdb, QStringLiteral("Serialinlet"));
        // The port opens on a control tick after the bus is up: start() waits until it is held.
        h.udp = true;
        h.main[QStringLiteral("ComPort")] = QString();
        h.main[QStringLiteral("Subdivision")] = setting;
        h.main[QStringLiteral("ControlPeriod_ms")] = QStringLiteral("200");
        QVERIFY(h.start());
        QVERIFY(h.bus.sendCommand("About", QByteArray(), 3));
        const int about = h.bus.waitAction("About");
        QVERIFY(about >= 0);
        QVERIFY(QString::fromUtf8(h.bus.actions.at(about).second).contains(QStringLiteral("Загружено объектов: %1").arg(loaded)));
        QUdpSocket s;
        for (quint8 m : modems)
            s.writeDatagram(frame(m, 0x41), QHostAddress::LocalHost, h.port());
        QVERIFY(h.bus.waitRecords(loaded));
        QTest::qWait(300);
        QCOMPARE(h.bus.records.size(), loaded);
        for (const RecordMessage& m : qAsConst(h.bus.records))
            QVERIFY(m.record.id != otherType);
    }

    void serialAndUdp()
    {
        REQUIRE_TEST_DB(*tdb);
        if (!PtyPair::available())
            QSKIP("socat is not installed (scripts/setup installs it)");
        QTemporaryDir dir;
        PtyPair line(dir.path());
        QVERIFY(line.start());
        const quint16 udpPort = freeUdpPort();
        ReceiverHarness h(*tdb, QStringLiteral("Serialinlet"));
        h.tcpDevicePort = false;
        h.main[QStringLiteral("ComPort")] = line.programEnd;
        h.main[QStringLiteral("UDP_Port")] = QString::number(udpPort);
        h.main[QStringLiteral("ControlPeriod_ms")] = QStringLiteral("200");
        QVERIFY(h.start());
        LineEnd station;
        QVERIFY(station.open(line.standInEnd));
        QTest::qWait(500);
        QVERIFY(h.bus.sendCommandTaken("Input_Data_On", QByteArray(), -1));

        // Two frames in one serial chunk, one of them split from a datagram: all complete.
        const QByteArray a = frame(5, 0x41);
        const QByteArray b = frame(6, 0x53);
        QVERIFY(station.write(a + b.left(8)));
        QVERIFY(h.bus.waitRecords(1));
        QVERIFY(station.write(b.mid(8)));
        QVERIFY(h.bus.waitRecords(2));
        QUdpSocket s;
        s.writeDatagram(QByteArray("garbage") + a, QHostAddress::LocalHost, udpPort);
        QVERIFY(h.bus.waitRecords(3));
        const quint32 now = quint32(QDateTime::currentSecsSinceEpoch());
        CHECK_RECORD(h.bus.records.at(0), RecordExpect{'r', 0, now, 946684800, north});
        CHECK_RECORD(h.bus.records.at(1), RecordExpect{'r', 0, now, 946684800, south});
        QVERIFY(TUtils::isAlarm(h.bus.records.at(1).record));
        QCOMPARE(h.bus.records.at(2).record.id, north);
        QVERIFY(h.bus.waitAction("InData", "InData:") >= 0);

        // A pulled line is reopened.
        station.close();
        line.stop();
        QVERIFY(h.waitLog(QStringLiteral("failed")));
        QVERIFY(line.start());
        QVERIFY(station.open(line.standInEnd));
        QTest::qWait(600);
        QVERIFY(station.write(a));
        QVERIFY(h.bus.waitRecords(4));
    }
};

QTEST_GUILESS_MAIN(TestSerialInlet)
#include "tst_serialinlet.moc"
