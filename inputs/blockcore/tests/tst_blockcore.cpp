// The block input point's core on plain bytes: datagram kinds, live packets, sensor records,
// black-box reads, acknowledgements, the settings exchange, commands and text reports.

#include "inputs/blockcore/blockcore.h"
#include "inputs/blockcore/blocksettings.h"
#include "inputs/blockcore/tests/blocktestkit.h"

#include "receivers/skeleton/devicecommand.h"
#include "receivers/skeleton/testing/recordchecker.h"

#include <QtTest>

#include <memory>

using namespace blockpkt;

namespace {

const QHostAddress kBlockAddress(QStringLiteral("127.0.0.1"));
const quint16 kBlockPort = 5000;
const quint32 kNow = 1714560000 + 86400; // 2024-05-02 10:40 UTC

QDateTime at(int h, int m, int s)
{
    return QDateTime(QDate(2024, 5, 1), QTime(h, m, s), Qt::UTC);
}

quint32 unix(int h, int m, int s)
{
    return quint32(at(h, m, s).toSecsSinceEpoch());
}

QByteArray command(int objectId, const QList<QPair<QByteArray, QByteArray>>& params = {})
{
    DeviceCommand c;
    c.objectId = objectId;
    c.params = params;
    return c.encode();
}

QString sensorsText(const QList<Sensor>& list)
{
    QStringList parts;
    for (const Sensor& s : list)
        parts << QStringLiteral("%1=%2/%3").arg(s.type).arg(double(s.value)).arg(int(s.status));
    return parts.join(QLatin1Char(' '));
}

// The monitoring server's notice of a lost or restored connection.
QByteArray connectionNotice(const MobData& record, bool connected)
{
    QByteArray notice;
    QDataStream s(&notice, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    s << record << connected;
    return notice;
}

struct Rig
{
    RecordingOutput out;
    std::unique_ptr<BlockCore> core;

    explicit Rig(BlockCore::Variant v = BlockCore::BlockProtocol, bool bound = true)
    {
        core.reset(new BlockCore(v, out));
        core->clock = [] { return kNow; };
        add(70000, 17, bound);
        add(70001, 18, bound);
    }
    void add(quint32 number, int objectId, bool bound)
    {
        ParvekObj b;
        b.blockNumber = number;
        b.objectId = objectId;
        b.modem = QByteArray::number(number);
        appendNativeSensors(b.lastState);
        b.lastState.id = objectId;
        if (bound) {
            b.peerAddress = kBlockAddress;
            b.peerPort = kBlockPort + (number - 70000);
        }
        QVERIFY(core->addBlock(b));
    }
    ParvekObj& block(quint32 n = 70000) { return *core->blocks.find(n); }
    void send(const QByteArray& d, quint16 port = kBlockPort) { core->datagram(d, kBlockAddress, port); }
    void live(Live l) { send(l.bytes(), quint16(kBlockPort + (l.block - 70000))); }
    void cmd(const QByteArray& word, const QByteArray& data, int user = 5) { core->AdminCommand(word, data, user); }
};

} // namespace

class TestBlockCore : public QObject
{
    Q_OBJECT
private slots:
    // ---- datagram kinds
    void classify_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<int>("kind");
        QTest::addColumn<quint32>("block");
        QTest::newRow("sign-on") << QByteArray::fromHex("05010900011170") << int(BlockDatagram::SignOn) << 70000u;
        QTest::newRow("flash answer") << flashAnswer(3, 70000) << int(BlockDatagram::FlashAnswer) << 70000u;
        QTest::newRow("flash data") << flashData(3, 70000, {}) << int(BlockDatagram::FlashData) << 70000u;
        QTest::newRow("live") << Live().bytes() << int(BlockDatagram::Live) << 70000u;
        QTest::newRow("settings 7E") << settingsAnswer(70000, 0x7E, 0, 0, true, 0, 0, false) << int(BlockDatagram::SettingsAnswer) << 70000u;
        QTest::newRow("settings 7F") << settingsAnswer(70000, 0x7F, 0, 0, true, 0, 0, false) << int(BlockDatagram::SettingsAnswer) << 70000u;
        QTest::newRow("output ack") << longAck(70000, QByteArray::fromHex("016686")) << int(BlockDatagram::OutputAck) << 70000u;
        QTest::newRow("power ack") << longAck(70000, QByteArray::fromHex("01D782")) << int(BlockDatagram::PowerSaveAck) << 70000u;
        QTest::newRow("radio ack") << longAck(70000, QByteArray::fromHex("019B82")) << int(BlockDatagram::RadioAck) << 70000u;
        QTest::newRow("status ack") << shortAck(70000, QByteArray::fromHex("016782")) << int(BlockDatagram::StatusAck) << 70000u;
        QTest::newRow("erase ack") << shortAck(70000, QByteArray::fromHex("0883")) << int(BlockDatagram::EraseAck) << 70000u;
        // Block 2179 is 00 08 83: in the long layout its number sits where the erase code would.
        QTest::newRow("long layout of block 2179") << longAck(2179, QByteArray::fromHex("01EE82")) << int(BlockDatagram::None) << 2179u;
        QTest::newRow("long ack of block 2179") << longAck(2179, QByteArray::fromHex("01D782")) << int(BlockDatagram::PowerSaveAck) << 2179u;
        QTest::newRow("unknown code") << shortAck(70000, QByteArray::fromHex("08FE")) << int(BlockDatagram::None) << 70000u;
        QTest::newRow("truncated sign-on") << QByteArray::fromHex("050109") << int(BlockDatagram::SignOn) << 0u;
        QTest::newRow("empty") << QByteArray() << int(BlockDatagram::None) << 0u;
    }
    void classify()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(int, kind);
        QFETCH(quint32, block);
        quint32 n = 12345;
        QCOMPARE(int(classifyDatagram(datagram, &n)), kind);
        if (kind != int(BlockDatagram::None))
            QCOMPARE(n, block);
    }

    void signOnAnsweredAndUnknownBlockSkipped()
    {
        Rig r(BlockCore::BlockProtocol, false);
        r.core->datagram(QByteArray::fromHex("0501090001FFFF"), kBlockAddress, 6000); // unknown block
        r.core->datagram(QByteArray::fromHex("05010900011170"), kBlockAddress, 6001);
        QCOMPARE(r.out.datagrams.size(), 1);
        QCOMPARE(r.out.datagrams.at(0).port, quint16(6001));
        QCOMPARE(r.out.datagrams.at(0).data, QByteArray::fromHex("010101000000"));
        QCOMPARE(r.block().packetNumber, quint8(5));
        QCOMPARE(r.core->blocks.size(), 2); // nothing created for the unknown number
    }

    // ---- sensor records
    void sensorRecords_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("sensors");
        QTest::addColumn<int>("alarm");
        QTest::addColumn<int>("power");
        QTest::addColumn<int>("navigation");
        QTest::newRow("input 5 in alarm") << QByteArray::fromHex("20050001") << "49=3/0 14=1/1 101=1/1" << 1 << -1 << -1;
        QTest::newRow("input 5 code 4") << QByteArray::fromHex("80050001") << "49=0/0 14=0/0 101=1/0" << 0 << -1 << -1;
        QTest::newRow("power lost code 6") << QByteArray::fromHex("C2000001") << "66=0/0" << 1 << 0 << -1;
        QTest::newRow("power ok") << QByteArray::fromHex("02000000") << "49=0/0 14=2/0 66=0/0" << 0 << 1 << -1;
        QTest::newRow("sensor 50 zero") << QByteArray::fromHex("03000000") << "49=0/0 14=2/0 50=3/0" << 0 << -1 << -1;
        QTest::newRow("sensor 50 five") << QByteArray::fromHex("03000005") << "49=0/0 14=2/0 50=4/0" << 0 << -1 << -1;
        QTest::newRow("sensor 50 FF") << QByteArray::fromHex("030000FF") << "49=0/0 14=2/0 50=-2/0" << 0 << -1 << -1;
        QTest::newRow("sensor 51") << QByteArray::fromHex("070000FF") << "49=0/0 14=2/0 51=255/0" << 0 << -1 << -1;
        QTest::newRow("sensor 51 short") << QByteArray::fromHex("070000") << "49=0/0 14=2/0" << 0 << -1 << -1;
        QTest::newRow("no fix") << QByteArray::fromHex("0A000001") << "49=0/0 14=2/0 13=0/15" << 0 << -1 << 0;
        QTest::newRow("106") << QByteArray::fromHex("0C0000FE") << "49=0/0 14=2/0 106=-2/15" << 1 << -1 << -1;
        QTest::newRow("kind 1 code 7") << QByteArray::fromHex("E1000000") << "" << 0 << -1 << -1;
        QTest::newRow("empty") << QByteArray() << "49=0/0 14=2/0 96=0/0" << 0 << -1 << -1;
        // Inputs outside 1..5 would overwrite other sensors (106) or make columns like "sens_64".
        QTest::newRow("input 10 dropped") << QByteArray::fromHex("200A0001") << "" << 0 << -1 << -1;
        QTest::newRow("input -32 dropped") << QByteArray::fromHex("20E00001") << "" << 0 << -1 << -1;
    }
    void sensorRecords()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, sensors);
        QFETCH(int, alarm);
        QFETCH(int, power);
        QFETCH(int, navigation);
        int a = 0, p = -1, n = -1;
        const QList<Sensor> got = sensorParsing(record, a, p, n);
        QCOMPARE(sensorsText(got), sensors);
        QCOMPARE(a, alarm);
        QCOMPARE(p, power);
        QCOMPARE(n, navigation);
        for (const Sensor& s : got)
            QCOMPARE(int(s.mark), 255);
    }

    // ---- live packets
    void liveBasics()
    {
        Rig r;
        Live l;
        l.speed = 100;
        l.course = 3599;
        l.time = QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59), Qt::UTC);
        r.live(l);
        const QList<RecordMessage> recs = r.out.records();
        QCOMPARE(recs.size(), 1);
        CHECK_RECORD(recs.at(0), RecordExpect{RecordMessage::KindLive, 0, kNow, 946684800, 17});
        const MobData& m = recs.at(0).record;
        QCOMPARE(m.time_unix, int(l.time.toSecsSinceEpoch()));
        QCOMPARE(m.sens_3, 18);
        QCOMPARE(m.sens_4, 359);
        QCOMPARE(m.sens_2, units(55, 451234));
        QCOMPARE(m.sens_1, units(37, 371234));
        QCOMPARE(findSensor(m, 13)->value, 1.0f);
        QCOMPARE(findSensor(m, 54)->value, 1.0f);
        QCOMPARE(findSensor(m, 0)->value, 1.0f);
        QCOMPARE(quint8(findSensor(m, 30)->status), quint8(255));
        QCOMPARE(recs.at(0).packet, l.bytes());
        QCOMPARE(r.block().lastState.time_unix, m.time_unix);
    }

    void liveWithoutFixKeepsPosition()
    {
        Rig r;
        Live a;
        r.live(a);
        Live b;
        b.number = 2;
        b.time = a.time.addSecs(30);
        b.validity = 'V';
        b.latDeg = 10;
        r.live(b);
        const MobData m = r.out.records().last().record;
        QCOMPARE(m.sens_2, units(55, 451234));
        QCOMPARE(findSensor(m, 13)->value, 0.0f);
        QCOMPARE(int(findSensor(m, 13)->status), 15);
    }

    void liveInvalidTimeTakesNow_data()
    {
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("value");
        QTest::newRow("month 13") << 11 << 0x13;
        // Past 2038 a record's signed seconds would turn negative.
        QTest::newRow("year 2099") << 12 << 0x99;
    }

    void liveInvalidTimeTakesNow()
    {
        QFETCH(int, at);
        QFETCH(int, value);
        Rig r;
        QByteArray d = Live().bytes();
        d[at] = char(value);
        r.send(d);
        QCOMPARE(r.out.records().at(0).record.time_unix, int(kNow));
    }

    void supplyVoltage_data()
    {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<float>("s65");
        QTest::addColumn<int>("status65");
        QTest::addColumn<bool>("powerOk");
        QTest::addColumn<float>("s15");
        QTest::newRow("9.0") << QByteArray::fromHex("2001") << 9.0f << 0 << true << 0.0f;
        QTest::newRow("8.97") << QByteArray::fromHex("1F01") << 0.0f << 1 << false << 1.0f;
    }
    void supplyVoltage()
    {
        QFETCH(QByteArray, field);
        QFETCH(float, s65);
        QFETCH(int, status65);
        QFETCH(bool, powerOk);
        QFETCH(float, s15);
        Rig r;
        Live l;
        l.presence[0] = 0x01;
        l.fields = field;
        r.live(l);
        const MobData m = r.out.records().at(0).record;
        QCOMPARE(findSensor(m, 65)->value, s65);
        QCOMPARE(int(findSensor(m, 65)->status), status65);
        QCOMPARE(r.block().powerOk, powerOk);
        QCOMPARE(findSensor(m, 15)->value, s15);
        QCOMPARE(int(findSensor(m, 15)->status), int(s15));
    }

    void fuelCalibration_data()
    {
        QTest::addColumn<int>("raw");
        QTest::addColumn<float>("value");
        QTest::newRow("between") << 66 << 18.0f;
        QTest::newRow("below") << 40 << -1.0f;
        QTest::newRow("first") << 50 << 10.0f;
        QTest::newRow("last") << 82 << 26.0f;
        QTest::newRow("beyond") << 83 << -1.0f;
    }
    void fuelCalibration()
    {
        QFETCH(int, raw);
        QFETCH(float, value);
        Rig r;
        r.block().fuelRate = QByteArray::fromHex("64000A00A4001A00"); // (100,10) (164,26)
        Live l;
        l.presence[0] = 0x04;
        l.fields = QByteArray(1, char(raw)) + QByteArray(1, '\0');
        r.live(l);
        QCOMPARE(findSensor(r.out.records().at(0).record, 150)->value, value);
    }

    void inputsReadOnlyTheirOwnField()
    {
        Rig r;
        Live l;
        l.presence[0] = 0x20;  // state code, alarm mode
        l.presence[1] = 0x20;  // inputs: one byte without continuation
        l.presence[2] = 0x02;  // counter, whose bytes follow the inputs
        l.fields = QByteArray::fromHex("01") + QByteArray::fromHex("03") + QByteArray::fromHex("0707070700");
        r.live(l);
        const MobData m = r.out.records().at(0).record;
        QCOMPARE(findSensor(m, 97)->value, 3.0f);
        QCOMPARE(int(findSensor(m, 97)->status), 1);
        for (int t = 98; t <= 101; ++t) {
            QCOMPARE(findSensor(m, t)->value, 0.0f);
            QCOMPARE(int(findSensor(m, t)->status), 0);
        }
        QCOMPARE(findSensor(m, 15)->value, 1.0f);
        QCOMPARE(findSensor(m, 20)->value, float(double(0x0007070707ull) / 100000.0));
    }

    void sensorAreaAcknowledgedAfterRecord()
    {
        Rig r;
        Live l;
        l.presence[2] = 0x01;
        // header 85 05, count 2: sensor 51 = 0x2A and sensor 50 = 4
        l.fields = QByteArray::fromHex("8505" "02" "0700002A" "03000005");
        r.live(l);
        const MobData m = r.out.records().at(0).record;
        QCOMPARE(findSensor(m, 51)->value, 42.0f);
        QCOMPARE(findSensor(m, 50)->value, 4.0f);
        QVERIFY(findSensor(m, 56));
        QCOMPARE(bitsFromFloat(findSensor(m, 56)->value), quint32(m.time_unix));
        QCOMPARE(r.out.dataTo.size(), 1);
        QCOMPARE(r.out.dataTo.at(0).first, QStringLiteral("DB_Server1"));
        QCOMPARE(int(r.out.dataToTypes.at(0)), 2);
        QCOMPARE(r.out.datagrams.size(), 1);
        QCOMPARE(r.out.datagrams.at(0).data, QByteArray::fromHex("01010B00018001117001 8A 08 8505 0000"));
        // Sensors 50/56 live only in the record of the change.
        QVERIFY(!findSensor(r.block().lastState, 56));
        Live again = l;
        again.number = 2;
        again.time = l.time.addSecs(10);
        r.out.clear();
        r.live(again);
        QVERIFY(!findSensor(r.out.records().at(0).record, 50));
    }

    // A datagram past 255 bytes: the fields after a long sensor area are found where they are.
    void longDatagramFieldsAfterTheArea()
    {
        Rig r;
        Live l;
        l.presence[2] = 0x03; // sensor area, then the counter
        QByteArray area = QByteArray::fromHex("8505") + char(70);
        for (int i = 0; i < 70; ++i)
            area += QByteArray::fromHex("02000000");
        l.fields = area + QByteArray::fromHex("0102030400");
        QVERIFY(l.bytes().size() > 300);
        r.live(l);
        const MobData m = r.out.records().at(0).record;
        QCOMPARE(findSensor(m, 20)->value, float(double(0x0004030201ull) / 100000.0));
        QCOMPARE(r.out.datagrams.size(), 1); // the area was decoded whole: acknowledged
        QCOMPARE(r.out.datagrams.at(0).data.mid(12, 2), QByteArray::fromHex("8505"));
    }

    void sensorAreaNotWholeIsNotAcknowledged_data()
    {
        QTest::addColumn<QByteArray>("area");
        QTest::newRow("count beyond the area") << QByteArray::fromHex("05" "03" "0700002A");
        QTest::newRow("count 200 signed would skip") << QByteArray::fromHex("05" "C8" "0700002A");
        QTest::newRow("header only") << QByteArray::fromHex("85");
    }
    void sensorAreaNotWholeIsNotAcknowledged()
    {
        QFETCH(QByteArray, area);
        Rig r;
        Live l;
        l.presence[2] = 0x01;
        l.fields = area;
        r.live(l);
        QCOMPARE(r.out.records().size(), 1);
        QVERIFY(r.out.datagrams.isEmpty());
        QVERIFY(!r.out.logs.isEmpty());
    }

    void alarmSwitchOffGoesOnce()
    {
        Rig r;
        r.cmd("alarm_off", command(17));
        Live l;
        l.presence[1] = 0x40;
        l.fields = QByteArray::fromHex("05" "00");
        r.live(l);
        QCOMPARE(r.out.datagrams.size(), 1);
        QCOMPARE(quint8(r.out.datagrams.at(0).data.at(10)), quint8(0x6A));
        l.number = 2;
        l.time = l.time.addSecs(5);
        r.live(l);
        QCOMPARE(r.out.datagrams.size(), 1);
    }

    void lostPackets_data()
    {
        QTest::addColumn<QList<int>>("numbers");
        QTest::addColumn<QList<int>>("seconds");
        QTest::addColumn<int>("gaps");
        QTest::addColumn<int>("sent"); // records on the bus
        QTest::newRow("in sequence") << QList<int>{1, 2, 3} << QList<int>{0, 10, 20} << 0 << 3;
        QTest::newRow("5 then 7") << QList<int>{5, 7} << QList<int>{0, 30} << 1 << 2;
        QTest::newRow("255 then 0") << QList<int>{255, 0} << QList<int>{0, 10} << 0 << 2;
        QTest::newRow("duplicate") << QList<int>{1, 1} << QList<int>{0, 0} << 0 << 1;
        QTest::newRow("older one repeated") << QList<int>{1, 2, 1} << QList<int>{0, 10, 0} << 0 << 2;
        QTest::newRow("same second, another packet") << QList<int>{1, 2} << QList<int>{0, 0} << 0 << 2;
        QTest::newRow("reordered") << QList<int>{1, 3, 2} << QList<int>{0, 20, 10} << 1 << 3;
        QTest::newRow("one second apart") << QList<int>{1, 3} << QList<int>{0, 1} << 0 << 2;
    }
    void lostPackets()
    {
        QFETCH(QList<int>, numbers);
        QFETCH(QList<int>, seconds);
        QFETCH(int, gaps);
        QFETCH(int, sent);
        Rig r;
        // Stop any read from starting so the queue can be seen.
        r.block().flashIdle = false;
        for (int i = 0; i < numbers.size(); ++i) {
            Live l;
            l.number = quint8(numbers.at(i));
            l.time = at(10, 0, 0).addSecs(seconds.at(i));
            r.live(l);
        }
        QCOMPARE(r.block().gaps.size(), gaps);
        for (const TimeInterval& g : r.block().gaps)
            QVERIFY(g.to >= g.from);
        // The last state is the newest packet's, whatever the order of arrival.
        int newest = 0;
        for (int s : seconds)
            newest = qMax(newest, s);
        QCOMPARE(quint32(r.block().lastState.time_unix), quint32(at(10, 0, 0).addSecs(newest).toSecsSinceEpoch()));
        QCOMPARE(r.out.records().size(), sent);
    }

    // A repeated datagram is acknowledged again (the block repeats what it saw unanswered) but
    // neither reaches the bus nor relays its sensor 51 a second time.
    void repeatAcknowledgedNotSent()
    {
        Rig r;
        Live l;
        l.presence[2] = 0x01;
        l.fields = QByteArray::fromHex("8505" "02" "0700002A" "03000005");
        r.live(l);
        r.live(l);
        QCOMPARE(r.out.records().size(), 1);
        QCOMPARE(r.out.dataTo.size(), 1);
        QCOMPARE(r.out.datagrams.size(), 2);
        QCOMPARE(r.out.datagrams.at(1).data, r.out.datagrams.at(0).data);
    }

    // A datagram dated beyond a day ahead (a clock glitch, a forged number) is passed on but
    // never becomes the last state: later genuine packets stay newer, lost ones still queue a
    // gap, and the next one starts its read.
    void farAheadIsNotTheLastState_data()
    {
        QTest::addColumn<qint64>("ahead"); // seconds after our clock
        QTest::addColumn<bool>("kept");    // whether it became the last state
        QTest::newRow("a year ahead") << qint64(365 * 86400) << false;
        QTest::newRow("a day and a second ahead") << qint64(86401) << false;
        QTest::newRow("a day ahead") << qint64(86400) << true;
    }
    void farAheadIsNotTheLastState()
    {
        QFETCH(qint64, ahead);
        QFETCH(bool, kept);
        Rig r;
        const QDateTime base = QDateTime::fromSecsSinceEpoch(kNow - 600, Qt::UTC);
        Live a;
        a.number = 1;
        a.time = base;
        r.live(a);
        Live glitch;
        glitch.number = 2;
        glitch.time = QDateTime::fromSecsSinceEpoch(kNow + ahead, Qt::UTC);
        r.live(glitch);
        QCOMPARE(r.out.records().size(), 2); // passed on all the same
        QCOMPARE(quint32(r.block().lastState.time_unix), kept ? quint32(kNow + ahead) : quint32(kNow - 600));
        if (kept)
            return;
        QVERIFY(r.out.logs.join(QLatin1Char('\n')).contains(QLatin1String("ahead")));
        // 3 lost, 4 arrives: it is the newest state and its gap is read at once.
        Live b;
        b.number = 4;
        b.time = base.addSecs(20);
        r.out.clear();
        r.live(b);
        QCOMPARE(r.block().lastState.time_unix, int(kNow - 580));
        QVERIFY(!r.block().flashIdle);
        QCOMPARE(r.block().flashFrom, kNow - 599);
        QCOMPARE(r.block().flashTo, kNow - 581);
        QCOMPARE(r.out.datagrams.last().data, flashReadRequestPacket(70000, base, 20));
    }

    // A last state already far ahead (kept by an earlier build) gives way to a genuine packet.
    void farAheadLastStateGivesWay()
    {
        Rig r;
        r.block().lastState.time_unix = int(kNow + 30 * 86400);
        Live a;
        a.time = QDateTime::fromSecsSinceEpoch(kNow - 60, Qt::UTC);
        r.live(a);
        QCOMPARE(r.block().lastState.time_unix, int(kNow - 60));
    }

    void openGapClosedByNextLivePacket()
    {
        Rig r;
        Live a;
        r.live(a);
        MobData lost = r.block().lastState;
        r.cmd("Connection_state_changed", connectionNotice(lost, false), 0);
        QCOMPARE(r.block().gaps.size(), 1);
        QVERIFY(!r.block().gaps.at(0).ready);
        r.block().flashIdle = false; // keep the gap queued
        Live b;
        b.number = 2;
        b.time = a.time.addSecs(600);
        r.live(b);
        QCOMPARE(r.block().gaps.size(), 1);
        QVERIFY(r.block().gaps.at(0).ready);
        QCOMPARE(r.block().gaps.at(0).to, quint32(b.time.toSecsSinceEpoch()) - 1);
    }

    // A lost connection opens a gap that reaches back by the block's connection time, which
    // may be longer than 16 bits of seconds hold.
    void lostConnectionGapReachesBackTheWholeConnectionTime()
    {
        Rig r;
        r.block().timeConnect = 1200 * 60; // 20 hours
        r.block().flashIdle = false;
        MobData lost = r.block().lastState;
        lost.time_unix = int(unix(10, 0, 0));
        r.cmd("Connection_state_changed", connectionNotice(lost, false), 0);
        QCOMPARE(r.block().gaps.size(), 1);
        QCOMPARE(r.block().gaps.at(0).from, unix(10, 0, 0) + 1 - 72000);
    }

    void serverNoticesOnlyFromServers()
    {
        Rig r;
        Live a;
        r.live(a);
        r.cmd("Connection_state_changed", connectionNotice(r.block().lastState, false), 7);
        QVERIFY(r.block().gaps.isEmpty());
        r.cmd("QuitSignal", QByteArray(), 7);
        QCOMPARE(r.out.quitCode, -100);
        r.cmd("QuitSignal", QByteArray(), -1);
        QCOMPARE(r.out.quitCode, 0);
    }

    // ---- black box
    void blackBoxReadFillsTheGapOnce()
    {
        Rig r;
        Live a;
        a.number = 1;
        a.time = at(10, 0, 0);
        r.live(a);
        Live b;
        b.number = 5; // 2..4 lost
        b.time = at(10, 0, 40);
        r.live(b);
        QVERIFY(!r.block().flashIdle);
        // The read asks from the last known state.
        QCOMPARE(r.out.datagrams.last().data, flashReadRequestPacket(70000, at(10, 0, 0), 20));
        r.out.clear();
        r.send(flashAnswer(9, 70000));
        QList<QByteArray> recs;
        for (int s : {0, 30, 10, 20, 40, 50}) // out of order on purpose
            recs << motion(at(10, 0, s), 55, 450000 + s, 37, 370000, 200, 900);
        r.send(flashData(9, 70000, recs));
        const QList<RecordMessage> got = r.out.records();
        QCOMPARE(got.size(), 3); // 10, 20, 30: inside the gap 10:00:01 .. 10:00:39
        quint32 last = 0;
        for (const RecordMessage& m : got) {
            CHECK_RECORD(m, RecordExpect{RecordMessage::KindStored, 0, kNow, 946684800, 17});
            QVERIFY(quint32(m.record.time_unix) > last);
            last = quint32(m.record.time_unix);
            QCOMPARE(m.record.sens_3, 36); // 200 / 10 * 1.82
            QCOMPARE(m.record.sens_4, 90);
            QCOMPARE(findSensor(m.record, 0)->value, 9.0f);
            QCOMPARE(m.packet.size(), 22);
        }
        QVERIFY(r.block().flashIdle); // the last record lies after the gap
        QVERIFY(r.out.events().isEmpty()); // lost-packet reads are silent
    }

    // A 200 s outage (live packets of 10:00:10 to 10:03:20 lost) with the server's lost-connection
    // notice 120 s after the last packet: the twenty points come back from the black box once
    // each, whether the lost packets also open a gap of their own (numbers run on) or not (the
    // block held its packets back).
    void outageReadFromTheGapsStartOnce_data()
    {
        QTest::addColumn<bool>("numbersRunOn");
        QTest::newRow("notice and lost-packet gaps") << true;
        QTest::newRow("notice gap only") << false;
    }
    void outageReadFromTheGapsStartOnce()
    {
        QFETCH(bool, numbersRunOn);
        Rig r;
        QMap<quint32, QByteArray> blackBox;
        for (int s = 0; s <= 210; s += 10)
            blackBox.insert(unix(10, 0, 0) + s, motion(at(10, 0, 0).addSecs(s), 55, 450000 + s, 37, 370000, 100, 900));
        Live first;
        first.number = 1;
        first.time = at(10, 0, 0);
        r.live(first);
        MobData notice = r.block().lastState;
        notice.time_unix = int(unix(10, 2, 0)); // the server's clock when it noticed
        r.cmd("Connection_state_changed", connectionNotice(notice, false), 0);
        Live back;
        back.number = numbersRunOn ? 22 : 2;
        back.time = at(10, 3, 30);
        r.out.clear();
        r.live(back);
        // The block answers every read request from its black box.
        for (int answered = 0; answered < 20 && !r.block().flashIdle; ++answered) {
            const QByteArray request = r.out.datagrams.last().data;
            QCOMPARE(request.mid(7, 2), QByteArray::fromHex("0806"));
            const quint32 from = quint32(QDateTime(TUtils::getDateTime(request.mid(9, 6)).date(),
                                                   TUtils::getDateTime(request.mid(9, 6)).time(), Qt::UTC)
                                             .toSecsSinceEpoch());
            if (answered == 0)
                QCOMPARE(from, unix(10, 0, 0)); // the last state before the gap, not the notice
            QList<QByteArray> recs;
            for (auto it = blackBox.lowerBound(from); it != blackBox.end() && recs.size() < 20; ++it)
                recs << it.value();
            r.send(flashData(9, 70000, recs));
            // A later live packet starts the next queued read, if any.
            if (r.block().flashIdle && !r.block().gaps.isEmpty()) {
                Live more;
                more.number = ++back.number;
                more.time = at(10, 3, 31).addSecs(answered);
                r.live(more);
            }
        }
        QVERIFY(r.block().flashIdle);
        QVERIFY(r.block().gaps.isEmpty());
        int reads = 0; // the two gaps of one outage are one read
        for (const SentAction& act : qAsConst(r.out.actions))
            reads += act.second.startsWith("Auto Read flash") ? 1 : 0;
        QCOMPARE(reads, 1);
        QMap<quint32, int> stored;
        for (const RecordMessage& m : r.out.records()) {
            if (m.kind == RecordMessage::KindStored)
                ++stored[quint32(m.record.time_unix)];
        }
        QCOMPARE(stored.size(), 20); // 10:00:10 .. 10:03:20
        QCOMPARE(stored.firstKey(), unix(10, 0, 10));
        QCOMPARE(stored.lastKey(), unix(10, 3, 20));
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            QVERIFY2(it.value() == 1, qPrintable(QStringLiteral("%1 stored %2 times").arg(it.key()).arg(it.value())));
    }

    // A late live packet and the read of its gap: the second reaches the bus once, whichever
    // comes first; an exact repeat of the newest packet is not sent again.
    void lateOrRepeatedPacketAndReadSendOnce_data()
    {
        QTest::addColumn<bool>("lateFirst");
        QTest::newRow("late packet before the read's answer") << true;
        QTest::newRow("late packet after the read's answer") << false;
    }
    void lateOrRepeatedPacketAndReadSendOnce()
    {
        QFETCH(bool, lateFirst);
        Rig r;
        Live a, b, c;
        a.number = 1;
        a.time = at(10, 0, 0);
        b.number = 2;
        b.time = at(10, 0, 10);
        c.number = 3;
        c.time = at(10, 0, 20);
        r.live(a);
        r.live(c); // 2 is late: the gap 10:00:01 .. 10:00:19 is read
        QVERIFY(!r.block().flashIdle);
        r.live(c); // repeated
        const QByteArray answer = flashData(9, 70000, {motion(at(10, 0, 0), 55, 1, 37, 1, 0, 0),
                                                       motion(at(10, 0, 10), 55, 1, 37, 1, 0, 0),
                                                       motion(at(10, 0, 20), 55, 1, 37, 1, 0, 0)});
        if (lateFirst) {
            r.live(b);
            r.send(answer);
        } else {
            r.send(answer);
            r.live(b);
        }
        QMap<quint32, int> seen;
        for (const RecordMessage& m : r.out.records())
            ++seen[quint32(m.record.time_unix)];
        QCOMPARE(seen.value(unix(10, 0, 0)), 1);
        QCOMPARE(seen.value(unix(10, 0, 10)), 1);
        QCOMPARE(seen.value(unix(10, 0, 20)), 1);
        QCOMPARE(r.block().lastState.time_unix, int(unix(10, 0, 20)));
    }

    void blackBoxRecordCounts_data()
    {
        QTest::addColumn<int>("whole");
        QTest::addColumn<int>("extra");
        QTest::addColumn<int>("points");
        QTest::newRow("20 records") << 20 << 0 << 20;
        QTest::newRow("one and 8 bytes") << 1 << 8 << 1;
    }
    void blackBoxRecordCounts()
    {
        QFETCH(int, whole);
        QFETCH(int, extra);
        QFETCH(int, points);
        Rig r;
        TimeInterval g;
        g.from = unix(9, 0, 0);
        g.to = unix(11, 0, 0);
        g.ready = true;
        g.data = r.block().lastState;
        g.data.time_unix = int(g.from - 1);
        r.block().gaps << g;
        r.block().lastState.time_unix = int(g.from - 10);
        Live l;
        l.time = at(11, 30, 0);
        r.live(l);
        QList<QByteArray> recs;
        for (int i = 0; i < whole; ++i)
            recs << motion(at(10, 0, i), 55, 450000, 37, 370000, 0, 0);
        QByteArray d = flashData(2, 70000, recs);
        d.insert(d.size() - 2, motion(at(10, 1, 0), 55, 450000, 37, 370000, 0, 0).left(extra));
        QCOMPARE(d.size(), 9 + 22 * whole + extra + 2);
        r.out.clear();
        r.send(d);
        QCOMPARE(r.out.records().size(), points);
    }

    void blackBoxShortFirstAnswerStartsAndStops()
    {
        Rig r;
        ParvekObj& b = r.block();
        b.flashIdle = false;
        b.flashStarting = true;
        b.flashNotify = true;
        QByteArray d = flashData(1, 70000, {});
        QCOMPARE(d.size(), 11);
        r.send(d);
        QCOMPARE(r.out.events().size(), 2);
        QVERIFY(r.out.events().at(0).endsWith(QLatin1String("{101}")));
        QVERIFY(r.out.events().at(1).endsWith(QLatin1String("{102}")));
        QVERIFY(b.flashIdle);
        QVERIFY(r.out.datagrams.isEmpty());
    }

    void blackBoxRecordTypes_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QList<int>>("pointSeconds"); // seconds after 10:00:00 of the points sent
        QTest::addColumn<int>("sensor");
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("status");
        const QByteArray pos = coordinate(55, 451234) + coordinate(37, 371234);
        QTest::newRow("stop 5 min") << bbRecord(8, at(10, 10, 0), pos + QByteArray::fromHex("000A")) << QList<int>{300, 599} << -1 << 0.0f << 0;
        QTest::newRow("stop 0 min") << bbRecord(8, at(10, 10, 0), pos) << QList<int>{599} << -1 << 0.0f << 0;
        QTest::newRow("motion FF") << bbRecord(16, at(10, 5, 0), QByteArray(8, char(0xFF)) + QByteArray::fromHex("01231800")) << QList<int>{300} << 13 << 0.0f << 0;
        QTest::newRow("status bit 7") << bbRecord(35, at(10, 5, 0), QByteArray::fromHex("80")) << QList<int>{300} << 13 << 1.0f << 0;
        QTest::newRow("status no fix") << bbRecord(35, at(10, 5, 0), QByteArray::fromHex("00")) << QList<int>{300} << 13 << 0.0f << 1;
        QTest::newRow("sensor record input") << bbRecord(31, at(10, 5, 0), pos + QByteArray::fromHex("20050001")) << QList<int>{300} << 101 << 1.0f << 1;
        QTest::newRow("odometer") << bbRecord(4, at(10, 5, 0), QByteArray::fromHex("400D0300") + QByteArray(1, '\0') + pos) << QList<int>{300} << 20 << 2.0f << 0;
        QTest::newRow("unknown type") << bbRecord(99, at(10, 5, 0), pos) << QList<int>{} << -1 << 0.0f << 0;
    }
    void blackBoxRecordTypes()
    {
        QFETCH(QByteArray, record);
        QFETCH(QList<int>, pointSeconds);
        QFETCH(int, sensor);
        QFETCH(float, value);
        QFETCH(int, status);
        Rig r;
        ParvekObj& b = r.block();
        b.flashIdle = false;
        b.flashFrom = unix(10, 0, 0);
        b.flashTo = unix(10, 20, 0);
        b.flashData = b.lastState;
        b.flashData.sens_1 = units(37, 1);
        b.flashData.sens_2 = units(55, 1);
        r.send(flashData(4, 70000, {record}));
        const QList<RecordMessage> got = r.out.records();
        QCOMPARE(got.size(), pointSeconds.size());
        for (int i = 0; i < got.size(); ++i) {
            QCOMPARE(quint32(got.at(i).record.time_unix), unix(10, 0, 0) + pointSeconds.at(i));
            CHECK_RECORD(got.at(i), RecordExpect{RecordMessage::KindStored, 0, kNow, 946684800, 17});
        }
        if (sensor >= 0) {
            const Sensor* s = findSensor(got.last().record, sensor);
            QVERIFY(s);
            QCOMPARE(s->value, value);
            QCOMPARE(int(s->status), status);
            QCOMPARE(quint8(got.last().packet.at(9)) & 0x80, 0);
        }
    }

    // Supply records (kind 2) of sensor records set the block's power state for the rest of
    // the read: a restored supply clears the power alarm of the later records.
    void blackBoxPowerState_data()
    {
        QTest::addColumn<int>("powerBefore"); // sensor65High as the read starts
        QTest::addColumn<QList<QByteArray>>("records");
        QTest::addColumn<float>("supply");    // sensor 65 of the last point
        QTest::addColumn<int>("supplyStatus");
        QTest::addColumn<int>("alarm");       // sensor 15 of the last point
        const QByteArray pos = coordinate(55, 451234) + coordinate(37, 371234);
        // status record: bit 7 fix, bits 6-5 = 1 (supply lost)
        const QByteArray lost = bbRecord(35, at(10, 5, 0), QByteArray::fromHex("A0"));
        // sensor record, state code 4 (no alarm), kind 2, value 0: supply present
        const QByteArray restored = bbRecord(31, at(10, 5, 10), pos + QByteArray::fromHex("82000000"));
        // sensor record, state code 4, kind 6 (flags): says nothing of the supply
        const QByteArray flags = bbRecord(31, at(10, 5, 20), pos + QByteArray::fromHex("86000000"));
        // sensor record, state code 4, kind 2, value 1: supply lost
        const QByteArray dropped = bbRecord(31, at(10, 5, 10), pos + QByteArray::fromHex("82000001"));
        QTest::newRow("lost, kind 2 restores, later record clear")
            << 1 << QList<QByteArray>{lost, restored, flags} << 12.0f << 0 << 0;
        QTest::newRow("kind 2 restores at once") << 0 << QList<QByteArray>{restored} << 12.0f << 0 << 0;
        QTest::newRow("kind 2 drops the supply, later record alarmed")
            << 1 << QList<QByteArray>{dropped, flags} << 0.0f << 1 << 1;
    }
    void blackBoxPowerState()
    {
        QFETCH(int, powerBefore);
        QFETCH(QList<QByteArray>, records);
        QFETCH(float, supply);
        QFETCH(int, supplyStatus);
        QFETCH(int, alarm);
        Rig r;
        ParvekObj& b = r.block();
        b.flashIdle = false;
        b.flashFrom = unix(10, 0, 0);
        b.flashTo = unix(10, 20, 0);
        b.flashData = b.lastState; // native sensors: 65 = 12 V
        b.flashData.sens_1 = units(37, 1);
        b.flashData.sens_2 = units(55, 1);
        b.sensor65Value = 12;
        b.sensor65High = powerBefore;
        r.send(flashData(4, 70000, records));
        const QList<RecordMessage> got = r.out.records();
        QCOMPARE(got.size(), records.size());
        const MobData& last = got.last().record;
        QVERIFY(findSensor(last, 65));
        QCOMPARE(findSensor(last, 65)->value, supply);
        QCOMPARE(int(findSensor(last, 65)->status), supplyStatus);
        QCOMPARE(int(findSensor(last, 15)->value), alarm);
        QCOMPARE(int(findSensor(last, 15)->status), alarm);
    }

    void blackBoxProgress()
    {
        Rig r;
        ParvekObj& b = r.block();
        b.flashIdle = false;
        b.flashFrom = unix(10, 0, 0);
        b.flashTo = unix(10, 10, 0);
        b.flashData = b.lastState;
        const QByteArray early = motion(at(9, 50, 0), 55, 1, 37, 1, 0, 0);
        const QByteArray middle = motion(at(10, 5, 0), 55, 1, 37, 1, 0, 0);
        r.send(flashData(4, 70000, {early, middle}));
        QCOMPARE(int(b.flashProgress), 50);
        QCOMPARE(b.flashPosition, unix(10, 5, 0));
        QCOMPARE(r.out.records().size(), 1);
    }

    void blackBoxBadTimesSkipped()
    {
        Rig r;
        ParvekObj& b = r.block();
        b.flashIdle = false;
        b.flashFrom = unix(10, 0, 0);
        b.flashTo = unix(10, 10, 0);
        QByteArray bad = motion(at(10, 5, 0), 55, 1, 37, 1, 0, 0);
        bad[4] = char(0x13); // month 13
        r.send(flashData(4, 70000, {bad, motion(at(10, 6, 0), 55, 1, 37, 1, 0, 0)}));
        QCOMPARE(r.out.records().size(), 1);
        QCOMPARE(quint32(r.out.records().at(0).record.time_unix), unix(10, 6, 0));
    }

    void blackBoxRepliesOnlyFromTheBlock()
    {
        Rig r;
        ParvekObj& b = r.block();
        b.flashIdle = false;
        b.flashFrom = unix(10, 0, 0);
        b.flashTo = unix(10, 10, 0);
        b.pendingCommands.insert("read_flash", kNow);
        const QByteArray d = flashData(4, 70000, {motion(at(10, 5, 0), 55, 1, 37, 1, 0, 0)});
        r.core->datagram(d, kBlockAddress, 9999);
        r.core->datagram(d, QHostAddress(QStringLiteral("10.0.0.9")), kBlockPort);
        r.core->datagram(flashAnswer(4, 70000), kBlockAddress, 9999);
        QVERIFY(r.out.records().isEmpty());
        QVERIFY(b.pendingCommands.contains("read_flash"));
        QCOMPARE(b.peerPort, uint(kBlockPort));
        r.send(d);
        QCOMPARE(r.out.records().size(), 1);
        QCOMPARE(b.peerAddress, kBlockAddress); // replies never re-point the block
    }

    void blackBoxRetryResendsTheSameRequestThenGivesUp()
    {
        Rig r;
        r.core->flashRetryTimeout = 2;
        TimeInterval g;
        g.from = unix(9, 0, 0);
        g.to = unix(9, 30, 0);
        g.ready = true;
        g.notify = true;
        g.data = r.block().lastState;
        g.data.time_unix = int(g.from - 1);
        r.block().gaps << g;
        r.block().lastState.time_unix = int(unix(8, 0, 0));
        r.live(Live());
        ParvekObj& b = r.block();
        QVERIFY(!b.flashIdle);
        // One answer moves the start on; its retry must ask from there, not from the last record again.
        r.send(flashData(4, 70000, {motion(at(9, 10, 0), 55, 1, 37, 1, 0, 0)}));
        const QByteArray request = r.out.datagrams.last().data;
        QCOMPARE(request, flashReadRequestPacket(70000, at(9, 10, 1), 20));
        r.out.clear();
        int sent = 0;
        for (int tick = 0; tick < 40; ++tick) {
            r.core->flashRetryTick();
            for (const SentDatagram& d : r.out.datagrams)
                QCOMPARE(d.data, request);
            sent = r.out.datagrams.size();
        }
        QCOMPARE(sent, BlockCore::MaxFlashRetries);
        QVERIFY(b.flashIdle);
        QCOMPARE(b.gaps.size(), 1); // the rest, once
        QVERIFY(b.gaps.at(0).requeued);
        QCOMPARE(b.gaps.at(0).from, unix(9, 10, 1));
        QVERIFY(r.out.events().last().endsWith(QLatin1String("{102}")));
    }

    void blackBoxShortAnswersRepeatedAtMostThrice()
    {
        Rig r;
        ParvekObj& b = r.block();
        b.flashIdle = false;
        b.flashFrom = unix(10, 0, 0);
        b.flashTo = unix(10, 10, 0);
        b.flashRequest = flashReadRequestPacket(70000, at(9, 59, 59), 20);
        const QByteArray shortAnswer = flashData(4, 70000, {}) + QByteArray(5, '\0');
        for (int i = 0; i < 10; ++i)
            r.send(shortAnswer);
        QCOMPARE(r.out.datagrams.size(), BlockCore::MaxFlashRepeats);
        QVERIFY(b.flashIdle);
    }

    void blackBoxEndsWhenStartDoesNotAdvance()
    {
        Rig r;
        ParvekObj& b = r.block();
        b.flashIdle = false;
        b.flashFrom = unix(10, 0, 0);
        b.flashTo = unix(10, 10, 0);
        b.flashRequestStart = unix(10, 5, 0);
        // Records older than the request's start: the next start would not move on.
        r.send(flashData(4, 70000, {motion(at(10, 1, 0), 55, 1, 37, 1, 0, 0)}));
        QVERIFY(b.flashIdle);
        QVERIFY(r.out.datagrams.isEmpty());
    }

    // ---- acknowledgements and commands
    void oneAnswerClosesTheOldestCommand()
    {
        Rig r;
        r.core->clock = [] { return kNow; };
        r.cmd("out1_on", command(17));
        r.core->clock = [] { return kNow + 1; };
        r.cmd("out1_off", command(17));
        QCOMPARE(r.out.datagrams.size(), 2);
        QCOMPARE(r.out.datagrams.at(0).data, QByteArray::fromHex("01010B000180011170016606000101 0000"));
        r.send(longAck(70000, QByteArray::fromHex("016686"), 0));
        QCOMPARE(r.out.events().size(), 1);
        QVERIFY(r.out.events().at(0).contains(QLatin1String("out1_on")));
        QVERIFY(r.out.events().at(0).endsWith(QLatin1String("{260}")));
        QVERIFY(r.block().pendingCommands.contains("out1_off"));
        r.send(longAck(70000, QByteArray::fromHex("016686"), 0));
        QCOMPARE(r.out.events().size(), 2);
        QVERIFY(r.block().pendingCommands.isEmpty());
    }

    // The erase acknowledgement moves the packet number on (wrapping at 8 bits) and confirms.
    void eraseAcknowledged()
    {
        Rig r;
        r.cmd("erase_flash", command(17));
        r.block().packetNumber = 255;
        r.send(shortAck(70000, QByteArray::fromHex("0883")));
        QCOMPARE(r.block().packetNumber, quint8(0));
        QCOMPARE(r.out.events().size(), 1);
        QVERIFY(r.out.events().at(0).endsWith(QLatin1String("{260}")));
        QVERIFY(r.block().pendingCommands.isEmpty());
    }

    void forgedAnswersChangeNothing()
    {
        Rig r;
        r.cmd("guard_on", command(17));
        r.cmd("powersave_mode_on", command(18));
        // From another port, and for another block from this block's address.
        r.core->datagram(shortAck(70000, QByteArray::fromHex("016782")), kBlockAddress, 4444);
        r.core->datagram(longAck(70001, QByteArray::fromHex("01D782")), kBlockAddress, kBlockPort);
        QVERIFY(r.block(70000).pendingCommands.contains("guard_on"));
        QVERIFY(r.block(70001).pendingCommands.contains("powersave_mode_on"));
        QVERIFY(r.out.events().isEmpty());
        QCOMPARE(r.block(70000).peerPort, uint(kBlockPort));
        r.send(shortAck(70000, QByteArray::fromHex("016782")));
        QCOMPARE(r.out.events().size(), 1);
    }

    void unansweredCommandTimesOut()
    {
        Rig r;
        r.cmd("erase_flash", command(17));
        r.core->clock = [] { return kNow + 10; };
        r.core->confirmTick();
        QVERIFY(r.out.events().isEmpty());
        r.core->clock = [] { return kNow + 11; };
        r.core->confirmTick();
        QCOMPARE(r.out.events().size(), 1);
        QVERIFY(r.out.events().at(0).endsWith(QLatin1String("{261}")));
        QVERIFY(r.block().pendingCommands.isEmpty());
    }

    void commandsNeedTheRight()
    {
        Rig r;
        r.out.allowCommands = false;
        r.cmd("out1_on", command(17), 5);
        QVERIFY(r.out.datagrams.isEmpty());
        QVERIFY(r.block().pendingCommands.isEmpty());
        QVERIFY(!r.out.logs.isEmpty());
        r.cmd("out1_on", command(17), -1);
        QCOMPARE(r.out.datagrams.size(), 1);
    }

    void commandToBlockWithoutAddressSendsNothing()
    {
        Rig r(BlockCore::BlockProtocol, false);
        r.cmd("out1_on", command(17));
        QVERIFY(r.out.datagrams.isEmpty());
    }

    void refusedCommands_data()
    {
        using Params = QList<QPair<QByteArray, QByteArray>>;
        QTest::addColumn<QByteArray>("word");
        QTest::addColumn<Params>("params");
        QTest::newRow("active all off") << QByteArray("active")
                                        << Params{{"need_distance", "0"}, {"need_angle", "0"}, {"need_timeout", "0"},
                                                  {"distance", "7"}, {"angle", "0"}, {"timeout", "60"}};
        QTest::newRow("active timeout 16 bits") << QByteArray("active")
                                                << Params{{"need_distance", "0"}, {"need_angle", "0"}, {"need_timeout", "2"},
                                                          {"distance", "7"}, {"angle", "0"}, {"timeout", "70000"}};
        QTest::newRow("active distance") << QByteArray("active")
                                         << Params{{"need_distance", "2"}, {"need_angle", "0"}, {"need_timeout", "0"},
                                                   {"distance", "30000000"}, {"angle", "0"}, {"timeout", "60"}};
        QTest::newRow("bb nothing") << QByteArray("bb_guard_on_kvb") << Params{{"timeout", "5"}};
        QTest::newRow("bb time 8 bits") << QByteArray("bb_guard_on_kvb") << Params{{"need_timeout", "2"}, {"timeout", "300"}};
        QTest::newRow("bb distance 24 bits") << QByteArray("bb_guard_off_kvb") << Params{{"need_distance", "2"}, {"distance", "200000"}};
        QTest::newRow("setup_ip no ipv4") << QByteArray("setup_ip") << Params{{"ip_main", "::1:9101"}};
        QTest::newRow("setup_ip host name") << QByteArray("setup_ip") << Params{{"ip_main", "example.org:9101"}};
        QTest::newRow("setup_ip port") << QByteArray("setup_ip") << Params{{"ip_add", "10.0.0.5:70000"}};
        QTest::newRow("setup_ip no port") << QByteArray("setup_ip") << Params{{"ip_add", "10.0.0.5"}};
        QTest::newRow("gen_timeout 16 bits") << QByteArray("gen_timeout") << Params{{"guardon_gtimeout", "65536"}};
        QTest::newRow("ukv 8 bits") << QByteArray("ukv_config") << Params{{"time_slot", "256"}};
        QTest::newRow("read_flash reversed") << QByteArray("read_flash")
                                             << Params{{"datetime_from", "2024-05-01T10:00:00"}, {"datetime_to", "2024-05-01T09:00:00"}};
        QTest::newRow("read_flash swapped") << QByteArray("read_flash")
                                            << Params{{"datetime_to", "2024-05-01T10:00:00"}, {"datetime_from", "2024-05-01T09:00:00"}};
    }
    void refusedCommands()
    {
        using Params = QList<QPair<QByteArray, QByteArray>>;
        QFETCH(QByteArray, word);
        QFETCH(Params, params);
        Rig r;
        const QString before = r.block().commandConfig + r.block().blockConfig;
        r.cmd(word, command(17, params));
        QVERIFY(r.out.datagrams.isEmpty());
        QCOMPARE(r.out.events().size(), 1);
        QVERIFY(r.out.events().at(0).endsWith(QLatin1String("{261}")));
        QVERIFY(r.block().pendingCommands.isEmpty());
        QVERIFY(r.block().gaps.isEmpty());
        QCOMPARE(r.block().commandConfig + r.block().blockConfig, before);
        // The user event is written all the same.
        bool userEvent = false;
        for (const InformationMessage& m : r.out.information())
            userEvent = userEvent || m.text.endsWith("{263}");
        QVERIFY(userEvent);
    }

    void settingsExchange()
    {
        Rig r;
        using Params = QList<QPair<QByteArray, QByteArray>>;
        r.cmd("setup_ip", command(17, Params{{"ip_main", "10.0.0.5:9101"}}));
        r.cmd("active", command(17, Params{{"need_distance", "2"}, {"need_angle", "2"}, {"need_timeout", "2"},
                                           {"distance", "10000"}, {"angle", "0"}, {"timeout", "240"}}));
        QCOMPARE(r.out.datagrams.size(), 4); // two pairs of requests
        QCOMPARE(r.out.datagrams.at(0).data, QByteArray::fromHex("01010B00FF80011170017E010000"));
        r.out.clear();
        r.send(settingsAnswer(70000, 0x7E, 0xC0A8010A, 9105, true, 60, 500, false));
        QVERIFY(r.out.datagrams.isEmpty());
        r.send(settingsAnswer(70000, 0x7F, 0xC0A8010B, 9106, false, 60, 500, false));
        QCOMPARE(r.out.datagrams.size(), 2);
        const QByteArray main = r.out.datagrams.at(0).data;
        const QByteArray add = r.out.datagrams.at(1).data;
        QCOMPARE(main.size(), 42);
        QCOMPARE(main.mid(9, 3), QByteArray::fromHex("017E02"));
        QCOMPARE(main.mid(12, 4), QByteArray::fromHex("0A000005")); // the operator's server
        QCOMPARE(main.mid(16, 2), QByteArray::fromHex("8D23"));     // 9101
        QCOMPARE(int(main.at(18)), 1);
        QCOMPARE(main.mid(26, 4), QByteArray::fromHex("F000F000")); // 240, applied with the server change
        QCOMPARE(main.mid(32, 4), QByteArray::fromHex("40420F00")); // 1000000
        QCOMPARE(int(main.at(36)), 1);
        QCOMPARE(add.mid(12, 4), QByteArray::fromHex("C0A8010B"));
        QCOMPARE(int(add.at(18)), 1);
        QCOMPARE(add.mid(26, 4), QByteArray::fromHex("F000F000"));
        r.out.clear();
        r.send(longAck(70000, QByteArray::fromHex("017E82")));
        r.send(longAck(70000, QByteArray::fromHex("017F82")));
        QCOMPARE(r.out.events().size(), 2);
        // Once both are confirmed, an unasked answer changes nothing.
        r.out.clear();
        const QString config = r.block().blockConfig;
        r.send(settingsAnswer(70000, 0x7E, 0x01020304, 1, true, 1, 1, false));
        r.send(settingsAnswer(70000, 0x7F, 0x01020304, 1, true, 1, 1, false));
        QVERIFY(r.out.datagrams.isEmpty());
        QCOMPARE(r.block().blockConfig, config);
    }

    void recordingSettingsPacket()
    {
        Rig r;
        using Params = QList<QPair<QByteArray, QByteArray>>;
        r.cmd("bb_guard_on_kvb", command(17, Params{{"need_timeout", "2"}, {"timeout", "44"}, {"need_distance", "2"},
                                                    {"distance", "700"}, {"angle", "15"}}));
        QCOMPARE(r.out.datagrams.size(), 2);
        QCOMPARE(r.out.datagrams.at(0).data, setStatusPacket(70000, 1));
        const QByteArray p = r.out.datagrams.at(1).data;
        QCOMPARE(p.size(), 28);
        QCOMPARE(int(quint8(p.at(12))), 0x05);
        QCOMPARE(int(quint8(p.at(13))), 44);
        QCOMPARE(p.mid(14, 3), QByteArray::fromHex("011170")); // 70000
        QCOMPARE(int(quint8(p.at(19))), 15);
    }

    void liveSignalPeriodsAreTheOperators()
    {
        Rig r;
        using Params = QList<QPair<QByteArray, QByteArray>>;
        r.cmd("gen_timeout", command(17, Params{{"active_gtimeout", "30"}, {"guardon_gtimeout", "600"}, {"guardoff_gtimeout", "1200"}}));
        QCOMPARE(r.out.datagrams.size(), 1);
        QCOMPARE(r.out.datagrams.at(0).data.mid(9), QByteArray::fromHex("0193021E005802B0040000"));
    }

    void radioConfigurationSentThriceWithoutBlocking()
    {
        Rig r;
        using Params = QList<QPair<QByteArray, QByteArray>>;
        r.cmd("ukv_config", command(17, Params{{"time_slot", "3"}, {"data_period", "1"}, {"stat_period", "9"}}));
        QCOMPARE(r.out.datagrams.size(), 1);
        QCOMPARE(r.out.datagrams.at(0).data, QByteArray::fromHex("01010B0001800111 70019B023CC80A01030C09010102 01010000"));
        QCOMPARE(r.out.later.size(), 2);
        QCOMPARE(r.out.later.at(0).second, 1000);
        QCOMPARE(r.out.later.at(1).second, 2000);
    }

    void readFlashClockStartsWithTheRequest()
    {
        Rig r;
        using Params = QList<QPair<QByteArray, QByteArray>>;
        r.out.havePrevious = true;
        r.live(Live());
        r.cmd("read_flash", command(17, Params{{"datetime_from", "2024-05-01T08:00:00"}, {"datetime_to", "2024-05-01T09:00:00"}}));
        QVERIFY(r.block().pendingCommands.isEmpty());
        r.core->clock = [] { return kNow + 60; };
        r.core->confirmTick();
        QVERIFY(r.out.events().isEmpty());
        Live l;
        l.number = 2;
        l.time = l.time.addSecs(10);
        r.out.clear();
        r.live(l);
        QCOMPARE(r.block().pendingCommands.value("read_flash"), kNow + 60);
        QCOMPARE(r.out.datagrams.last().data, flashReadRequestPacket(70000, at(7, 59, 0), 20));
        r.send(flashAnswer(3, 70000));
        QVERIFY(r.block().pendingCommands.isEmpty());
    }

    void stopFlashEndsTheReadAndDropsGaps()
    {
        Rig r;
        ParvekObj& b = r.block();
        b.flashIdle = false;
        b.gaps << TimeInterval();
        r.cmd("stop_flash", command(17));
        QVERIFY(b.flashIdle);
        QVERIFY(b.gaps.isEmpty());
        QVERIFY(r.out.events().at(0).endsWith(QLatin1String("{102}")));
    }

    // ---- bus
    void relayAndPeerSensors()
    {
        Rig r;
        RecordMessage m;
        m.record.id = 17;
        m.record.sensors << Sensor(255, 66, 1.0f) << Sensor(255, 106, 3.5f) << Sensor(255, 65, 12.0f);
        r.core->NewData(BusDataRecord, m.encode(), QStringLiteral("Watchserver1"));
        QCOMPARE(r.out.dataTo.size(), 1); // not back to where it came from
        QCOMPARE(r.out.dataTo.at(0).first, QStringLiteral("Fixsieve1"));
        QCOMPARE(findSensor(r.block().busData, 66)->value, 1.0f);
        QCOMPARE(findSensor(r.block().busData, 106)->value, 3.5f);
        QVERIFY(!findSensor(r.block().busData, 65));
        // Other frame types are relayed, never read as records.
        r.core->NewData(BusDataInformation, m.encode(), QStringLiteral("Other1"));
        QCOMPARE(r.out.dataTo.size(), 3);
        QCOMPARE(r.block().busData.sensors.size(), 2);
    }

    void aboutText()
    {
        Rig block;
        QVERIFY(block.core->aboutText().contains(QLatin1String("5.4.143:152405bdcb20")));
        QVERIFY(block.core->aboutText().contains(QString::fromUtf8("Слушается порт: 9104")));
        QVERIFY(!block.core->aboutText().contains(QLatin1String("%")));
        block.core->subdivision = QStringLiteral("%3 north");
        QVERIFY(block.core->aboutText().contains(QString::fromUtf8("Подразделение: %3 north")));
        Rig track(BlockCore::TextReports);
        QVERIFY(track.core->aboutText().contains(QLatin1String("5.4.7:9751a2f03dd2")));
    }

    // ---- text reports
    void reports_data()
    {
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<bool>("record");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("course");
        QTest::addColumn<float>("s13");
        const QByteArray tail = ",20240101000000";
        QTest::newRow("valid") << QByteArray("+RESP:GTTRI,70000,a,b,c,d,60,359.9,x,8,12.5,-0.25") + tail << true << 125000000 << -2500000 << 96 << 359 << 1.0f;
        QTest::newRow("n 7") << QByteArray("+RESP:GTTRI,70000,a,b,c,d,100,10,x,7,12.5,-0.25") + tail << true << 0 << 0 << 160 << 10 << 0.0f;
        QTest::newRow("n 264") << QByteArray("+RESP:GTTRI,070000,a,b,c,d,12.5,-0.5,x,264,1,2") + tail << true << 10000000 << 20000000 << 0 << 0 << 1.0f;
        QTest::newRow("out of range") << QByteArray("+RESP:GTTRI,70000,a,b,c,d,1,1,x,8,500,2") + tail << true << 0 << 0 << 1 << 1 << 0.0f;
        QTest::newRow("tag case") << QByteArray("+resp:GTTRI,70000,a,b,c,d,1,1,x,8,1,2") + tail << false << 0 << 0 << 0 << 0 << 0.0f;
        QTest::newRow("unknown device") << QByteArray("+RESP:GTTRI,70002,a,b,c,d,1,1,x,8,1,2") + tail << false << 0 << 0 << 0 << 0 << 0.0f;
        QTest::newRow("too few fields") << QByteArray("+RESP:GTTRI,70000,a,b,c,d,1,1,x,8,1,2") << false << 0 << 0 << 0 << 0 << 0.0f;
        QTest::newRow("no comma") << QByteArray("+RESP:GTTRI") << false << 0 << 0 << 0 << 0 << 0.0f;
    }
    void reports()
    {
        QFETCH(QByteArray, report);
        QFETCH(bool, record);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, speed);
        QFETCH(int, course);
        QFETCH(float, s13);
        Rig r(BlockCore::TextReports, false);
        r.core->datagram(report, kBlockAddress, 7777);
        QCOMPARE(r.out.records().size(), record ? 1 : 0);
        if (!record)
            return;
        const RecordMessage m = r.out.records().at(0);
        QCOMPARE(m.record.sens_1, x);
        QCOMPARE(m.record.sens_2, y);
        QCOMPARE(m.record.sens_3, speed);
        QCOMPARE(m.record.sens_4, course);
        QCOMPARE(m.record.time_unix, int(QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch()));
        QCOMPARE(findSensor(m.record, 13)->value, s13);
        QCOMPARE(quint8(findSensor(m.record, 30)->status), quint8(255));
        QCOMPARE(m.packet, report);
        QCOMPARE(r.block().peerPort, 7777u);
    }

    void reportWithoutFixKeepsThePreviousReportsPosition()
    {
        Rig r(BlockCore::TextReports, false);
        r.core->datagram("+RESP:GTTRI,70000,a,b,c,d,1,1,x,8,10.5,20.5,20240101000000", kBlockAddress, 1);
        r.core->datagram("+RESP:GTTRI,70000,a,b,c,d,1,1,x,8,11.5,21.5,20240101000100", kBlockAddress, 1);
        r.core->datagram("+RESP:GTTRI,70000,a,b,c,d,1,1,x,0,0,0,20240101000200", kBlockAddress, 1);
        const QList<RecordMessage> recs = r.out.records();
        QCOMPARE(recs.size(), 3);
        QCOMPARE(recs.at(2).record.sens_1, 115000000);
        QCOMPARE(recs.at(2).record.sens_2, 215000000);
        for (const RecordMessage& m : recs)
            CHECK_RECORD(m, RecordExpect{RecordMessage::KindLive, 0, kNow, 946684800, 17});
    }

    // No read ever runs on text reports: an operator's read is answered as unconfirmed.
    void reportsAnswerReadFlashUnconfirmed()
    {
        Rig r(BlockCore::TextReports);
        using Params = QList<QPair<QByteArray, QByteArray>>;
        r.cmd("read_flash", command(17, Params{{"datetime_from", "2024-05-01T08:00:00"}, {"datetime_to", "2024-05-01T09:00:00"}}));
        QCOMPARE(r.block().gaps.size(), 1);
        r.core->datagram("+RESP:GTTRI,70000,a,b,c,d,1,1,x,8,10.5,20.5,20240501100000", kBlockAddress, kBlockPort);
        QVERIFY(r.block().flashIdle);
        QVERIFY(r.out.datagrams.isEmpty());
        r.core->clock = [] { return kNow + 11; };
        r.core->confirmTick();
        QCOMPARE(r.out.events().size(), 1);
        QVERIFY(r.out.events().at(0).endsWith(QLatin1String("{261}")));
    }

    void reportsNeverReadBlackBoxAnswers()
    {
        Rig r(BlockCore::TextReports);
        r.block().pendingCommands.insert("read_flash", kNow);
        r.send(flashAnswer(1, 70000));
        QVERIFY(r.block().pendingCommands.contains("read_flash"));
        QVERIFY(r.out.records().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestBlockCore)
#include "tst_blockcore.moc"
