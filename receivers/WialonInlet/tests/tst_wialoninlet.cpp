// The WialonInlet program end to end: started with "-settings" on a test database, a supervisor
// and a bus peer played by this test, IPS devices and retranslator feeds on loopback TCP.

#include "receivers/WialonInlet/tests/wialonpackets.h"
#include "receivers/skeleton/testing/receiverharness.h"
#include "receivers/skeleton/testing/recordchecker.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"
#include "testsupport/testtime.h"

#include <QDateTime>
#include <QDir>
#include <QtTest>

#include <QSet>

#include <memory>
#include <vector>

using namespace wialon;

namespace {

const QByteArray UnitA = "353976013445485";
const QByteArray UnitB = "353976013445486";
const QByteArray Ack(1, char(0x11));

quint32 nowSecs()
{
    return quint32(QDateTime::currentSecsSinceEpoch());
}

QByteArray msg(const QByteArray& text)
{
    return text + "\r\n";
}

// A position body an hour old.
QByteArray body(int speed = 60)
{
    // One moment for the whole run, so a packet built again later compares equal.
    static const QDateTime t = QDateTime::currentDateTimeUtc().addSecs(-3600);
    return t.toString(QStringLiteral("ddMMyy;hhmmss")).toLatin1() + ";5530.0000;N;03730.0000;E;" + QByteArray::number(speed)
        + ";90;150;8";
}

QByteArray unitPacket(const QByteArray& uid, quint32 age = 10)
{
    return packet(uid, nowSecs() - age, posinfo(37.5, 55.75, 150, 60, 90, 8) + block("pwr_ext", 4, beDouble(12.5)));
}

} // namespace

class TestWialonInlet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void ipsRecordsAndAnswers();
    void loginPassword();
    void passwordCutOverReadsStaysOutOfTheLog();
    void feedsMayNotCarryPasswordUnits_data();
    void feedsMayNotCarryPasswordUnits();
    void retranslatorFeed();
    void feedIsNotAbortedForOneUnit();
    void feedSilenceIsPerConnection();
    void messagesAndRefusals();
    void aboutAndStart();
    void cyrillicSubdivision();
    void everyLogEntryReachesTheFileOnStop();
    void acknowledgedRecordsSurviveAKill();
    void unconfirmedRecordsAreBounded();

private:
    TestDatabase* tdb = nullptr;
    int ipsObject = 0;
    int lockedObject = 0;
    int unitA = 0;
    int unitB = 0;
};

void TestWialonInlet::init()
{
    tdb = new TestDatabase(QStringLiteral("wialon_e2e"));
    if (!tdb->isOpen())
        return;
    ipsObject = TestBuild::addObject(tdb->db(), QStringLiteral("Van"), QStringLiteral("1001"));
    TestBuild::Object locked;
    locked.name = QStringLiteral("Locked van");
    locked.modem = QStringLiteral("2002");
    TestBuild::Property password;
    password.name = QStringLiteral("password");
    password.value = "secret";
    locked.properties.append(password);
    lockedObject = TestBuild::addObject(tdb->db(), locked);
    unitA = TestBuild::addObject(tdb->db(), QStringLiteral("Unit A"), QString::fromLatin1(UnitA));
    unitB = TestBuild::addObject(tdb->db(), QStringLiteral("Unit B"), QString::fromLatin1(UnitB));
    TestBuild::addSensorColumns(tdb->db(), {13, 21, 49, 54, 65, 145});
}

void TestWialonInlet::cleanup()
{
    delete tdb;
    tdb = nullptr;
}

void TestWialonInlet::ipsRecordsAndAnswers()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("WialonInlet"));
    QVERIFY(h.start());
    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    QVERIFY(dev.sendInPieces(msg("#L#1001;x"), 3));
    QCOMPARE(dev.readAnswer(7), msg("#AL#1"));
    // Two messages in one write, then a batch of three in pieces.
    QVERIFY(dev.send(msg("#D#" + body(61) + ";1;0;0;;NA;") + msg("#SD#" + body(62))));
    QCOMPARE(dev.readAnswer(15), msg("#AD#1") + msg("#ASD#1"));
    QVERIFY(dev.sendInPieces(msg("#B#" + body(63) + "|" + body(64) + "|" + body(65)), 4));
    QCOMPARE(dev.readAnswer(7), msg("#AB#3"));
    QVERIFY(dev.send(msg("#P#")));
    QCOMPARE(dev.readAnswer(6), msg("#AP#"));
    QVERIFY(h.bus.waitRecords(5));
    QTest::qWait(200);
    QCOMPARE(h.bus.records.size(), 5);

    const quint32 now = nowSecs();
    const QList<qint8> kinds{'r', 'r', 'a', 'a', 'a'};
    for (int i = 0; i < 5; ++i) {
        const RecordMessage& m = h.bus.records.at(i);
        CHECK_RECORD(m, RecordExpect{kinds.at(i), 0, now, 946684800, ipsObject});
        QCOMPARE(m.record.sens_1, 375000000);
        QCOMPARE(m.record.sens_2, 555000000);
        QCOMPARE(m.record.sens_3, 61 + i);
        QCOMPARE(m.record.sensors.at(2).type, qint16(0));
        QCOMPARE(m.record.sensors.at(2).value, float(i));
    }
    QCOMPARE(h.bus.records.at(2).packet, body(63));
}

void TestWialonInlet::loginPassword()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("WialonInlet"));
    QVERIFY(h.start());
    QVERIFY(h.bus.sendCommandTaken("Input_Data_On", QByteArray(), 0));

    DeviceStandIn wrong;
    QVERIFY(wrong.connectTo(h.port()));
    QVERIFY(wrong.send(msg("#L#2002;guess")));
    QCOMPARE(wrong.readAnswer(8), msg("#AL#01"));
    // Refused: the device has read the refusal, and the connection is closed.
    QVERIFY(wrong.waitClosed());
    QVERIFY(h.bus.records.isEmpty());

    DeviceStandIn right;
    QVERIFY(right.connectTo(h.port()));
    QVERIFY(right.send(msg("#L#2002;secret") + msg("#D#" + body())));
    QCOMPARE(right.readAnswer(14), msg("#AL#1") + msg("#AD#1"));
    QVERIFY(h.bus.waitRecords(1));
    QCOMPARE(h.bus.records.at(0).record.id, lockedObject);

    // The panels see the login without its password, and so does the log.
    bool masked = false;
    for (const CollectedAction& a : qAsConst(h.bus.actions)) {
        QVERIFY(!a.data.contains("secret"));
        masked = masked || a.data == "#L#2002;***";
    }
    QVERIFY(masked);
    QVERIFY(!h.errorText().contains("secret"));
}

void TestWialonInlet::passwordCutOverReadsStaysOutOfTheLog()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("WialonInlet"));
    h.main.insert(QStringLiteral("LogLevel"), QStringLiteral("3")); // hex dump of every read
    QVERIFY(h.start());
    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    QVERIFY(dev.send("#L#2002;sec"));
    QTest::qWait(200); // two reads
    QVERIFY(dev.send("ret\r\n"));
    QCOMPARE(dev.readAnswer(7), msg("#AL#1"));
    QVERIFY(h.waitLog(QStringLiteral("23 4c 23 32 30 30 32 3b"))); // "#L#2002;" dumped
    const QByteArray log = h.errorText();
    // Neither piece of the password, as hex or as text.
    for (const char* piece : {"73 65 63", "72 65 74", "2002;sec", "secret"})
        QVERIFY2(!log.contains(piece), piece);
}

void TestWialonInlet::feedsMayNotCarryPasswordUnits_data()
{
    QTest::addColumn<QString>("allowed");
    QTest::addColumn<bool>("taken");
    QTest::newRow("no feed allowed") << QString() << false;
    QTest::newRow("this feed allowed") << QStringLiteral("127.0.0.1") << true;
}

void TestWialonInlet::feedsMayNotCarryPasswordUnits()
{
    REQUIRE_TEST_DB(*tdb);
    QFETCH(QString, allowed);
    QFETCH(bool, taken);
    ReceiverHarness h(*tdb, QStringLiteral("WialonInlet"));
    if (!allowed.isEmpty())
        h.main.insert(QStringLiteral("AllowedRetranslators"), allowed);
    QVERIFY(h.start());

    // The unit with a password, logged in on its own connection.
    DeviceStandIn device;
    QVERIFY(device.connectTo(h.port()));
    QVERIFY(device.send(msg("#L#2002;secret")));
    QCOMPARE(device.readAnswer(7), msg("#AL#1"));

    // A feed that names it: acknowledged either way.
    DeviceStandIn feed;
    QVERIFY(feed.connectTo(h.port()));
    QVERIFY(feed.send(unitPacket("2002") + unitPacket(UnitA)));
    QCOMPARE(feed.readAnswer(2), Ack + Ack);
    QVERIFY(h.bus.waitRecords(taken ? 2 : 1));
    QTest::qWait(200);
    QCOMPARE(h.bus.records.size(), taken ? 2 : 1);
    QCOMPARE(h.bus.records.last().record.id, unitA);
    if (taken) {
        // An allowed feed takes the unit over, as the protocol has it.
        QVERIFY(device.waitClosed());
        return;
    }
    QVERIFY(h.waitLog(QStringLiteral("is not allowed to carry unit \"2002\"")));
    // The unit's own connection is still there and still works.
    QVERIFY(device.isConnected());
    QVERIFY(device.send(msg("#P#")));
    QCOMPARE(device.readAnswer(6), msg("#AP#"));
}

void TestWialonInlet::retranslatorFeed()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("WialonInlet"));
    QVERIFY(h.start());
    DeviceStandIn feed;
    QVERIFY(feed.connectTo(h.port()));
    // Two units and one the database does not know, in one write: all acknowledged.
    QVERIFY(feed.send(unitPacket(UnitA) + unitPacket("999") + unitPacket(UnitB)));
    QCOMPARE(feed.readAnswer(3), Ack + Ack + Ack);
    // A packet cut in pieces, and one whose size field starts with '#' (35 bytes).
    QVERIFY(feed.sendInPieces(unitPacket(UnitA, 500), 3));
    QCOMPARE(feed.readAnswer(1), Ack);
    const QByteArray hashSized = packet(UnitB, nowSecs() - 5, block("ab", 0, QByteArray()));
    QCOMPARE(hashSized.at(0), '#');
    QVERIFY(feed.send(hashSized));
    QCOMPARE(feed.readAnswer(1), Ack);
    QVERIFY(h.bus.waitRecords(4));
    QTest::qWait(200);
    QCOMPARE(h.bus.records.size(), 4);

    const quint32 now = nowSecs();
    const QList<int> objects{unitA, unitB, unitA, unitB};
    const QList<qint8> kinds{'r', 'r', 'a', 'r'};
    for (int i = 0; i < 4; ++i)
        CHECK_RECORD(h.bus.records.at(i), RecordExpect{kinds.at(i), 0, now, 946684800, objects.at(i)});
    const MobData& a = h.bus.records.at(0).record;
    QCOMPARE(a.sens_1, 375000000);
    QCOMPARE(a.sens_2, 557500000);
    QCOMPARE(a.sensors.at(1).type, qint16(65));
    QCOMPARE(a.sensors.at(1).value, 12.5f);
    QCOMPARE(h.bus.records.at(0).packet, unitPacket(UnitA).mid(0, 4) + h.bus.records.at(0).packet.mid(4));
    // The '#'-sized packet has no position: it keeps the unit's last one.
    QCOMPARE(h.bus.records.at(3).record.sens_1, 375000000);
}

void TestWialonInlet::feedIsNotAbortedForOneUnit()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("WialonInlet"));
    QVERIFY(h.start());
    DeviceStandIn feed;
    QVERIFY(feed.connectTo(h.port()));
    QVERIFY(feed.send(unitPacket(UnitA) + unitPacket(UnitB)));
    QCOMPARE(feed.readAnswer(2), Ack + Ack);

    // Unit A now reports on its own IPS connection: the feed carries B too and stays.
    DeviceStandIn own;
    QVERIFY(own.connectTo(h.port()));
    QVERIFY(own.send(msg("#L#" + UnitA + ";x")));
    QCOMPARE(own.readAnswer(7), msg("#AL#1"));
    QTest::qWait(200);
    QVERIFY(feed.isConnected());
    QVERIFY(feed.send(unitPacket(UnitB)));
    QCOMPARE(feed.readAnswer(1), Ack);

    // A second feed carrying B does not close the first either.
    DeviceStandIn feed2;
    QVERIFY(feed2.connectTo(h.port()));
    QVERIFY(feed2.send(unitPacket(UnitB)));
    QCOMPARE(feed2.readAnswer(1), Ack);
    QTest::qWait(200);
    QVERIFY(feed.isConnected());

    // Single-device IPS connections still give way to a newer one of the same device.
    DeviceStandIn own2;
    QVERIFY(own2.connectTo(h.port()));
    QVERIFY(own2.send(msg("#L#" + UnitA + ";x")));
    QCOMPARE(own2.readAnswer(7), msg("#AL#1"));
    QVERIFY(own.waitClosed());
    QVERIFY(feed.isConnected());
}

void TestWialonInlet::feedSilenceIsPerConnection()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("WialonInlet"));
    h.main.insert(QStringLiteral("IndefiniteConnectionTimeout"), QStringLiteral("1"));
    h.main.insert(QStringLiteral("DefiniteConnectionTimeout"), QStringLiteral("2"));
    h.main.insert(QStringLiteral("ControlCoreTimeout"), QStringLiteral("1"));
    QVERIFY(h.start());
    DeviceStandIn feed;
    QVERIFY(feed.connectTo(h.port()));
    QVERIFY(feed.send(unitPacket(UnitA)));
    QCOMPARE(feed.readAnswer(1), Ack);
    DeviceStandIn unknownOnly;
    QVERIFY(unknownOnly.connectTo(h.port()));
    // Unit A falls silent, B keeps talking: the feed stays; so does a feed of unknown units only.
    for (int i = 0; i < 5; ++i) {
        QTest::qWait(1000);
        QVERIFY(feed.send(unitPacket(UnitB)));
        QCOMPARE(feed.readAnswer(1), Ack);
        QVERIFY(unknownOnly.send(unitPacket("999")));
        QCOMPARE(unknownOnly.readAnswer(1), Ack);
    }
    QVERIFY(feed.isConnected());
    QVERIFY(unknownOnly.isConnected());
    // The whole feed silent: closed.
    QVERIFY(feed.waitClosed(6000));
    QVERIFY(unknownOnly.waitClosed(6000));
}

void TestWialonInlet::messagesAndRefusals()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("WialonInlet"));
    QVERIFY(h.start());
    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    QVERIFY(dev.send(msg("#L#1001;x") + msg("#M#hello")));
    QCOMPARE(dev.readAnswer(13), msg("#AL#1") + msg("#AM#1"));
    QVERIFY(dev.send(msg("#I#1;2;3")));
    QVERIFY(dev.waitClosed());

    // Text that never ends is not kept without limit.
    DeviceStandIn flood;
    QVERIFY(flood.connectTo(h.port()));
    QVERIFY(flood.send("#D#" + QByteArray(70000, '1')));
    QVERIFY(flood.waitClosed());
    QVERIFY(h.bus.records.isEmpty());
}

void TestWialonInlet::aboutAndStart()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("WialonInlet"));
    QVERIFY(h.start());
    QVERIFY(h.waitLog(QStringLiteral("Start OK!")));
    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    QVERIFY(dev.send(msg("#L#1001;x")));
    QCOMPARE(dev.readAnswer(7), msg("#AL#1"));
    DeviceStandIn idle;
    QVERIFY(idle.connectTo(h.port()));
    QTest::qWait(200);
    QVERIFY(h.bus.sendCommand("About", QByteArray(), 5));
    const int about = h.bus.waitAction("About");
    QVERIFY(about >= 0);
    const QString text = QString::fromUtf8(h.bus.actions.at(about).second);
    QCOMPARE(h.bus.actions.at(about).id, 5);
    QVERIFY2(text.contains(QStringLiteral("Версия модуля: Unknown\n")), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("Загружено объектов: 4\nАктивных подключений: 1\nНеопределенных подключений: 1")),
             qPrintable(text));
}

void TestWialonInlet::cyrillicSubdivision()
{
    REQUIRE_TEST_DB(*tdb);
    TestBuild::Object north;
    north.name = QStringLiteral("North van");
    north.modem = QStringLiteral("5005");
    north.subdivision = QStringLiteral("Север-1");
    const int northObject = TestBuild::addObject(tdb->db(), north);
    ReceiverHarness h(*tdb, QStringLiteral("WialonInlet"));
    h.main.insert(QStringLiteral("Subdivision"), QStringLiteral("Север%"));
    QVERIFY(h.start());
    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    QVERIFY(dev.send(msg("#L#5005;x") + msg("#L#1001;x")));
    QCOMPARE(dev.readAnswer(7), msg("#AL#1")); // only the device of that subdivision is known
    QVERIFY(dev.readAnswer(1, 300).isEmpty());
    QVERIFY(h.bus.sendCommand("About", QByteArray(), 0));
    const int about = h.bus.waitAction("About");
    QVERIFY(about >= 0);
    QVERIFY(QString::fromUtf8(h.bus.actions.at(about).second).contains(QStringLiteral("Загружено объектов: 1\n")));
    QVERIFY(northObject > 0);
}

void TestWialonInlet::everyLogEntryReachesTheFileOnStop()
{
    REQUIRE_TEST_DB(*tdb);
    // LogLevel 2 logs every message; the entries are written in batches.
    ReceiverHarness h(*tdb, QStringLiteral("WialonInlet"));
    h.main.insert(QStringLiteral("LogLevel"), QStringLiteral("2"));
    QVERIFY(h.start());
    constexpr int devices = 20;
    constexpr int reports = 5;
    std::vector<std::unique_ptr<DeviceStandIn>> devs;
    for (int i = 0; i < devices; ++i) {
        devs.emplace_back(new DeviceStandIn);
        QVERIFY(devs.back()->connectTo(h.port()));
    }
    for (auto& d : devs) {
        QVERIFY(d->send(msg("#L#1001;x")));
        QCOMPARE(d->readAnswer(7), msg("#AL#1"));
        for (int k = 0; k < reports; ++k) {
            QVERIFY(d->send(msg("#SD#" + body(60 + k))));
            QCOMPARE(d->readAnswer(8), msg("#ASD#1"));
        }
    }
    QVERIFY(h.bus.waitRecords(devices * reports));
    // The supervisor stops the program right after the last answer.
    QVERIFY(h.bus.sendCommand("QuitSignal", QByteArray(), -1));
    QCOMPARE(h.waitFinished(), 0);

    QByteArray log;
    for (const QFileInfo& f : QDir(h.dir() + QStringLiteral("/logs")).entryInfoList(QDir::Files)) {
        QFile file(f.absoluteFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        log += file.readAll();
    }
    // One entry per message read (login and reports), one per connection (the harness's probe
    // of the port is one more).
    QCOMPARE(log.count("Reseved data from 127.0.0.1:"), devices * (1 + reports));
    QVERIFY(log.count("New connection from adress 127.0.0.1:") >= devices);
}

// The archive stops reading; the device sends one record at a time and waits for its answer, as
// a device with a black box does, until an answer does not come; then the receiver is killed.
// Every record the device saw acknowledged must reach the archive once it reads again: an
// answer goes out only after the archive has taken its record, so a peer that reads nothing
// lets no record be acknowledged.
void TestWialonInlet::acknowledgedRecordsSurviveAKill()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("WialonInlet"));
    h.main.insert(QStringLiteral("LogLevel"), QStringLiteral("0"));
    QVERIFY(h.start());
    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    QVERIFY(dev.send(msg("#L#1001;x")));
    QCOMPARE(dev.readAnswer(7), msg("#AL#1"));
    // One record answered first: the peer has said what it takes, so from here on only its word
    // counts (a peer silent from the link's start would be taken, after a while, for one that
    // never says, and a loaded machine can take that long).
    QVERIFY(dev.send(msg("#D#" + body(1) + ";1;0;0;;NA;")));
    QCOMPARE(dev.readAnswer(7), msg("#AD#1"));
    h.bus.stallPeer(true);

    // The system's buffers hold a few hundred records: far fewer than this.
    constexpr int most = 5000;
    int acknowledged = 1;
    while (acknowledged < most) {
        QVERIFY(dev.send(msg("#D#" + body(acknowledged + 1) + ";1;0;0;;NA;")));
        const QByteArray answer = dev.readAnswer(7, 1500);
        if (answer.isEmpty())
            break;
        QCOMPARE(answer, msg("#AD#1"));
        ++acknowledged;
    }
    QVERIFY2(acknowledged < most, "every record was acknowledged while the archive read nothing");
    QCOMPARE(acknowledged, 1);
    h.stop(); // SIGKILL

    h.bus.stallPeer(false);
    QVERIFY(waitForCondition([&] { return h.bus.records.size() >= acknowledged; }, 30000));
    QSet<int> arrived;
    for (const RecordMessage& m : qAsConst(h.bus.records))
        arrived.insert(m.record.sens_3);
    for (int k = 1; k <= acknowledged; ++k)
        QVERIFY2(arrived.contains(k), qPrintable(QStringLiteral("record %1 of %2 acknowledged ones is lost").arg(k).arg(acknowledged)));
}

// The archive reads nothing more: the records the receiver holds for it grow past the receiver's
// bound, and then no device input is read (a ping is not answered), but a new device's login
// still is. No device is answered for what was not taken; once the archive reads again, every
// record reaches it once and every device gets its answers.
void TestWialonInlet::unconfirmedRecordsAreBounded()
{
    REQUIRE_TEST_DB(*tdb);
    // Each device's input waits while it has an answer due, so it takes many devices, each with
    // one batch, to go past the bound (4 MiB: about 30,000 records; these are 100,000).
    constexpr int fleet = 200;
    constexpr int perBatch = 500;
    for (int k = 0; k < fleet; ++k)
        TestBuild::addObject(tdb->db(), QStringLiteral("Bus %1").arg(k), QString::number(5000 + k));
    TestBuild::addObject(tdb->db(), QStringLiteral("Truck"), QStringLiteral("1003"));
    ReceiverHarness h(*tdb, QStringLiteral("WialonInlet"));
    h.main.insert(QStringLiteral("LogLevel"), QStringLiteral("0"));
    QVERIFY(h.start());
    std::vector<std::unique_ptr<DeviceStandIn>> devices;
    for (int k = 0; k < fleet; ++k) {
        devices.push_back(std::make_unique<DeviceStandIn>());
        DeviceStandIn& d = *devices.back();
        QVERIFY(d.connectTo(h.port()));
        QVERIFY(d.send(msg("#L#" + QByteArray::number(5000 + k) + ";x")));
        QCOMPARE(d.readAnswer(7), msg("#AL#1"));
    }
    QVERIFY(devices.front()->send(msg("#D#" + body(0) + ";1;0;0;;NA;")));
    QCOMPARE(devices.front()->readAnswer(7), msg("#AD#1"));
    QVERIFY(h.bus.waitRecords(1));
    h.bus.stallPeer(true);

    // Records of their own speeds: 1 on for the fleet, 900000 for the truck.
    for (int k = 0; k < fleet; ++k) {
        QByteArray m = "#B#";
        for (int j = 0; j < perBatch; ++j)
            m += (j ? "|" : "") + body(1 + k * perBatch + j);
        QVERIFY(devices[size_t(k)]->send(msg(m)));
    }
    // Time to decode far more than the bound.
    QTest::qWait(TestTime::deadline(1500));

    // A new device logs in; its ping is not read, as nothing more of any device is.
    DeviceStandIn truck;
    QVERIFY(truck.connectTo(h.port()));
    QVERIFY(truck.send(msg("#L#1003;x")));
    QCOMPARE(truck.readAnswer(7, TestTime::deadline(10000)), msg("#AL#1"));
    QVERIFY(truck.send(msg("#P#")));
    QCOMPARE(truck.readAnswer(6, 1000), QByteArray());
    for (const auto& d : devices)
        QCOMPARE(d->received(), QByteArray());

    // The archive is back: everything drains, each record once, every answer given.
    h.bus.stallPeer(false);
    QCOMPARE(truck.readAnswer(6, TestTime::deadline(20000)), msg("#AP#"));
    QVERIFY(truck.send(msg("#D#" + body(900000) + ";1;0;0;;NA;")));
    const int total = 1 + fleet * perBatch + 1;
    QVERIFY2(h.bus.waitRecords(total, TestTime::deadline(60000)),
             qPrintable(QStringLiteral("%1 of %2 records").arg(h.bus.records.size()).arg(total)));
    for (const auto& d : devices)
        QCOMPARE(d->readAnswer(9, TestTime::deadline(10000)), msg("#AB#" + QByteArray::number(perBatch)));
    QCOMPARE(truck.readAnswer(7, TestTime::deadline(10000)), msg("#AD#1"));
    QTest::qWait(200);
    QCOMPARE(h.bus.records.size(), total);
    QSet<int> speeds;
    for (const RecordMessage& m : qAsConst(h.bus.records))
        speeds.insert(m.record.sens_3);
    QCOMPARE(speeds.size(), total);
    QVERIFY(speeds.contains(900000));
    QVERIFY(speeds.contains(fleet * perBatch));
}

QTEST_GUILESS_MAIN(TestWialonInlet)
#include "tst_wialoninlet.moc"
