// The GalileoSky decoder fed bytes directly: packets built tag by tag from the protocol's tables,
// with the records and the acknowledgements expected byte for byte, and every record through
// the shared record checker.

#include "receivers/GalileoSkyInlet/galileoskydecoder.h"
#include "receivers/GalileoSkyInlet/tests/galileoskypackets.h"
#include "receivers/skeleton/testing/decodertest.h"
#include "receivers/skeleton/testing/recordchecker.h"

#include <QtTest>

using namespace galileo;

namespace {

// "object kind x y speed course time | sensors"
QString describe(const RecordMessage& m)
{
    return describeObjectRecord(m);
}

const quint32 Now = 1714565000; // 2024-05-01 12:03:20 UTC
const quint32 T = Now - 3600;

// A position report an hour old (plus k seconds) at 55.123456 N 37.654321 E.
QByteArray report(int k, quint16 number = 0, bool withDevice = false, quint16 device = 42)
{
    return (withDevice ? deviceTag(device) : QByteArray()) + recordNumberTag(quint16(number ? number : 100 + k))
        + timeTag(T + quint32(k)) + positionTag(0x07, 55123456, 37654321) + speedTag(605, 3599);
}

QString rec(int object, int k, int number = 0, char kind = 'a')
{
    return QStringLiteral("%1 %2 376543210 551234560 60 359 %3 | 21=7/0 13=1/0 15=0/0 0=%4/0 49=0/0 54=1/0")
        .arg(object)
        .arg(QChar(kind))
        .arg(T + quint32(k))
        .arg(number ? number : 100 + k);
}

struct Fixture
{
    GalileoSkyTable table;
    GalileoSkyDecoder decoder{table};
    std::unique_ptr<ConnectionState> connection = decoder.newConnection();
    ConnectionState& conn = *connection;
    DecodeEnv env;

    Fixture()
    {
        GalileoSkyObj& a = add(42, 7, 301000000, 591000000);
        a.inputType[0] = 150;
        a.inputType[2] = 76;
        add(43, 8, 0, 0);
        conn.peerAddress = QHostAddress(QStringLiteral("10.1.2.3"));
        conn.peerPort = 5555;
        env.now = Now;
    }

    GalileoSkyObj& add(quint32 number, int object, int x, int y)
    {
        GalileoSkyObj d;
        d.objectId = object;
        d.number = number;
        d.modem = QByteArray::number(number);
        d.lastState.id = object;
        d.lastState.sens_1 = x;
        d.lastState.sens_2 = y;
        d.lastState.time_unix = int(Now - 7200);
        return *table.insert(number, d);
    }

    DecodeOutput feed(const QList<QByteArray>& reads) { return feedReads(decoder, conn, env, reads, false); }

    // One record's sensors and base values as the decoder makes them.
    QString record(const QByteArray& bytes, quint32 device = 0)
    {
        QVector<GalileoSkyRecord> recs;
        if (!GalileoSkyDecoder::CountPacket(bytes.constData(), bytes.size(), recs) || recs.size() != 1)
            return QStringLiteral("cut failed");
        decoder.ParseBlock(bytes.constData(), recs[0], device);
        const MobData& r = recs.at(0).record;
        return QStringLiteral("%1 %2 %3 %4 %5 %6 | %7")
            .arg(recs.at(0).device)
            .arg(r.sens_1)
            .arg(r.sens_2)
            .arg(r.sens_3)
            .arg(r.sens_4)
            .arg(r.time_unix)
            .arg(describeSensors(r.sensors));
    }
};

// Every record through the shared checker, then described.
void recordsOf(const DecodeOutput& out, QStringList& got)
{
    for (const OutRecord& r : out.records) {
        got << describe(r.message);
        CHECK_RECORD(r.message, RecordExpect{0, 0, Now, 946684800, r.device->objectId});
    }
}

} // namespace

class TestGalileoSkyDecoder : public QObject
{
    Q_OBJECT

private slots:
    void checksum();
    void acknowledgementIsTheCrc();
    void cutting_data();
    void cutting();
    void tags_data();
    void tags();
    void packets_data();
    void packets();
    void rawBytes();
    void recordKind_data();
    void recordKind();
    void lastPosition();
    void liveView();
};

void TestGalileoSkyDecoder::checksum()
{
    // The published check value of CRC-16/MODBUS.
    QCOMPARE(int(GalileoSkyDecoder::crc16("123456789", 9)), 0x4B37);
    const QByteArray p = packet(headRecord(42));
    QCOMPARE(GalileoSkyDecoder::crc16(p.constData(), p.size() - 2), crc16(p.left(p.size() - 2)));
}

void TestGalileoSkyDecoder::acknowledgementIsTheCrc()
{
    // The answer is 0x02 and the packet's two CRC bytes as they came.
    Fixture fx;
    const QByteArray head = packet(headRecord(42));
    const QByteArray data = packet(deviceTag(42) + report(0));
    const DecodeOutput out = fx.feed({head + data});
    QCOMPARE(hexList(out.answers), (QStringList{QString::fromLatin1(ackOf(head).toHex(' ')),
                                                QString::fromLatin1(ackOf(data).toHex(' '))}));
    QCOMPARE(out.answers.at(0).at(0), char(0x02));
    QCOMPARE(out.answers.at(1).mid(1), data.right(2));
    QCOMPARE(out.records.size(), 1);
    QCOMPARE(fx.conn.device ? fx.conn.device->objectId : 0, 7);
}

void TestGalileoSkyDecoder::cutting_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QList<int>>("sizes");

    // 40 bytes: 04 (3) 10 (3) 20 (5) 30 (10) 33 (5) 40 (3) 41 (3) 50 (3) 34 (3) 35 (2).
    const QByteArray forty = deviceTag(42) + recordNumberTag(1) + timeTag(T) + positionTag(7, 1, 1) + speedTag(0, 0)
        + statusTag(0) + tag(0x41, 12000, 2) + tag(0x50, 1, 2) + tag(0x34, 1, 2) + tag(0x35, 1, 1);
    QTest::newRow("three records of 40") << forty + forty + forty << true << QList<int>{40, 40, 40};
    QTest::newRow("records of unequal size") << forty + report(1) + report(2, 0, true) << true
                                             << QList<int>{40, 26, 23};
    QTest::newRow("one record to the end") << report(0) << true << QList<int>{23};
    QTest::newRow("0x5C carries 68 bytes") << tag(0x5C, 0, 1) + QByteArray(67, '\x10') + timeTag(T) << true
                                           << QList<int>{74};
    QTest::newRow("first tag unknown") << tag(0x3F, 0, 2) + report(0) << false << QList<int>{};
    QTest::newRow("unknown tag inside") << report(0) + tag(0xFF, 0, 4) << false << QList<int>{};
    QTest::newRow("tag data past the end") << report(0) + QByteArray(1, char(0x20)) + le(T, 3) << false << QList<int>{};
    QTest::newRow("empty") << QByteArray() << false << QList<int>{};
}

void TestGalileoSkyDecoder::cutting()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(QList<int>, sizes);
    QVector<GalileoSkyRecord> recs;
    QCOMPARE(GalileoSkyDecoder::CountPacket(body.constData(), body.size(), recs), ok);
    if (!ok)
        return;
    QList<int> got;
    int offset = 0;
    for (const GalileoSkyRecord& r : recs) {
        QCOMPARE(r.offset, offset);
        got << r.size;
        offset += r.size;
    }
    QCOMPARE(got, sizes);
}

void TestGalileoSkyDecoder::tags_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("device"); // the device of the connection or packet so far
    QTest::addColumn<QString>("expected"); // "device x y speed course time | sensors"

    QTest::newRow("device, time, position")
        << deviceTag(42) + timeTag(0) + positionTag(0x07, 55123456, 37654321) << 0
        << QStringLiteral("42 376543210 551234560 0 0 0 | 21=7/0 13=1/0 15=0/0");
    QTest::newRow("invalid fix: validity code as status")
        << deviceTag(42) + positionTag(0x25, 55123456, 37654321) << 0
        << QStringLiteral("42 376543210 551234560 0 0 0 | 21=5/0 13=0/2 15=0/0");
    QTest::newRow("latitude out of range is no position")
        << deviceTag(42) + positionTag(0x07, 95000000, 37654321) << 0
        << QStringLiteral("42 0 0 0 0 0 | 21=7/0 13=0/1 15=0/0");
    QTest::newRow("satellites after an alarm status keep status 0")
        << deviceTag(42) + statusTag(0x8000) + positionTag(0x07, 1, 2) << 0
        << QStringLiteral("42 20 10 0 0 0 | 14=0/0 52=0/0 66=0/0 76=1/15 145=0/0 21=7/0 13=1/0 15=1/15");
    QTest::newRow("supply alarm then voltage")
        << deviceTag(42) + statusTag(0x8100) + tag(0x41, 12345, 2) << 0
        << QStringLiteral("42 0 0 0 0 0 | 14=0/0 52=0/0 66=0/0 76=1/15 145=0/0 65=12.345/15 15=1/15");
    QTest::newRow("voltage before the status word")
        << deviceTag(42) + tag(0x41, 12345, 2) + statusTag(0x0100) << 0
        << QStringLiteral("42 0 0 0 0 0 | 65=12.345/0 14=0/0 52=0/0 66=0/0 76=0/0 145=0/0 15=0/0");
    QTest::newRow("status bits") << deviceTag(42) + statusTag(0x4230) << 0
                                 << QStringLiteral("42 0 0 0 0 0 | 14=1/0 52=1/0 66=1/15 76=0/0 145=1/0 15=0/0");
    QTest::newRow("discrete input 2 is an alarm input")
        << deviceTag(42) + tag(0x46, 0x0004, 2) << 0 << QStringLiteral("42 0 0 0 0 0 | 150=0/0 76=1/15 15=1/15");
    QTest::newRow("discrete inputs off") << deviceTag(42) + tag(0x46, 0x0000, 2) << 0
                                         << QStringLiteral("42 0 0 0 0 0 | 150=0/0 76=0/0 15=0/0");
    QTest::newRow("input value raw") << deviceTag(42) + tag(0x50, 2048, 2) + tag(0x51, 7, 2) << 0
                                     << QStringLiteral("42 0 0 0 0 0 | 150=2048/0 15=0/0");
    QTest::newRow("device without inputs") << deviceTag(43) + tag(0x50, 2048, 2) + tag(0x46, 0xFF, 2) << 0
                                           << QStringLiteral("43 0 0 0 0 0 | 15=0/0");
    QTest::newRow("speed and course in tenths") << deviceTag(42) + speedTag(999, 3599) << 0
                                                << QStringLiteral("42 0 0 99 359 0 | 15=0/0");
    QTest::newRow("height signed, dilution, mileage")
        << deviceTag(42) + tag(0x34, 0xFFFF, 2) + tag(0x35, 12, 1) + tag(0xD4, 123456, 4) << 0
        << QStringLiteral("42 0 0 0 0 0 | 5=-1/0 22=1.2/0 20=123.456/0 15=0/0");
    QTest::newRow("skipped tags") << deviceTag(42) + tag(0x43, 1, 1) + tag(0x58, 1, 2) + tag(0x63, 1, 3) + tag(0xF9, 1, 4)
                                  << 0 << QStringLiteral("42 0 0 0 0 0 | 15=0/0");
    QTest::newRow("unknown device: its inputs pass over")
        << deviceTag(99) + tag(0x53, 5, 2) + tag(0x46, 0xFF, 2) + timeTag(T) << 0
        << QStringLiteral("0 0 0 0 0 %1 | 15=0/0").arg(T);
    QTest::newRow("no device tag: the packet's device")
        << tag(0x50, 9, 2) + timeTag(T) << 42 << QStringLiteral("42 0 0 0 0 %1 | 150=9/0 15=0/0").arg(T);
    QTest::newRow("no device tag and none known") << tag(0x50, 9, 2) + timeTag(T) << 0
                                                  << QStringLiteral("0 0 0 0 0 %1 | 15=0/0").arg(T);
}

void TestGalileoSkyDecoder::tags()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, device);
    QFETCH(QString, expected);
    Fixture fx;
    QCOMPARE(fx.record(bytes, quint32(device)), expected);
}

void TestGalileoSkyDecoder::packets_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<int>("acks");
    QTest::addColumn<int>("bound"); // object the connection is bound to, 0 none
    QTest::addColumn<int>("warnings");

    const QByteArray head = packet(headRecord(42));
    const QByteArray p0 = packet(deviceTag(42) + report(0));
    const QByteArray p1 = packet(report(1));
    const QString r0 = rec(7, 0);
    const QString r1 = rec(7, 1);

    QTest::newRow("head packet: acknowledged, bound, no record")
        << QList<QByteArray>{head} << QStringList{} << 1 << 7 << 0;
    QTest::newRow("head, then reports without a device tag")
        << QList<QByteArray>{head, p0, p1} << QStringList{r0, r1} << 3 << 7 << 0;
    QTest::newRow("head and report in one read") << QList<QByteArray>{head + p1} << QStringList{r1} << 2 << 7 << 0;
    QTest::newRow("header alone, then the rest")
        << QList<QByteArray>{p0.left(3), p0.mid(3)} << QStringList{r0} << 1 << 7 << 0;
    QTest::newRow("two bytes: nothing yet") << QList<QByteArray>{p0.left(2)} << QStringList{} << 0 << 0 << 0;
    QTest::newRow("length with bit 15 set") << QList<QByteArray>{packet(deviceTag(42) + report(0), true)}
                                            << QStringList{r0} << 1 << 7 << 0;
    QTest::newRow("stray bytes before a packet")
        << QList<QByteArray>{hex("7E 01 10") + p0} << QStringList{r0} << 1 << 7 << 0;
    QTest::newRow("stray start byte, the packet arrives later")
        << QList<QByteArray>{hex("01 10 01"), p0} << QStringList{r0} << 1 << 7 << 0;
    QTest::newRow("length 0 passed over") << QList<QByteArray>{hex("01 00 00") + p0} << QStringList{r0} << 1 << 7 << 0;
    QTest::newRow("damaged packet: not acknowledged, the next one is")
        << QList<QByteArray>{packet(deviceTag(42) + report(0), false, 0x1234) + packet(deviceTag(42) + report(1))}
        << QStringList{r1} << 1 << 7 << 0;
    QTest::newRow("damaged packet, then it again unharmed")
        << QList<QByteArray>{packet(deviceTag(42) + report(0), false, 0x1234), p0} << QStringList{r0} << 1 << 7 << 0;
    QTest::newRow("three records in one packet")
        << QList<QByteArray>{packet(deviceTag(42) + report(0) + deviceTag(42) + report(1) + deviceTag(42) + report(2))}
        << QStringList{r0, r1, rec(7, 2)} << 1 << 7 << 0;
    QTest::newRow("records of unequal size, later ones without a device tag")
        << QList<QByteArray>{packet(deviceTag(42) + report(0) + report(1) + recordNumberTag(5) + timeTag(T + 2))}
        << QStringList{r0, r1,
                       QStringLiteral("7 a 376543210 551234560 60 359 %1 | 15=0/0 0=5/0 49=0/0 54=1/0").arg(T + 2)}
        << 1 << 7 << 0;
    QTest::newRow("two packets in one read") << QList<QByteArray>{p0 + packet(deviceTag(42) + report(1))}
                                             << QStringList{r0, r1} << 2 << 7 << 0;
    QTest::newRow("unknown device: not acknowledged, the next packet is clean")
        << QList<QByteArray>{packet(deviceTag(99) + report(0)), p0} << QStringList{r0} << 1 << 7 << 0;
    QTest::newRow("no device known: not acknowledged") << QList<QByteArray>{p1} << QStringList{} << 0 << 0 << 0;
    QTest::newRow("a later record of an unknown device: nothing of the packet goes")
        << QList<QByteArray>{packet(deviceTag(42) + report(0) + deviceTag(99) + report(1))} << QStringList{} << 0 << 0
        << 0;
    QTest::newRow("unknown tag: not acknowledged, logged")
        << QList<QByteArray>{packet(deviceTag(42) + tag(0x3F, 0, 2) + report(0)), p0} << QStringList{r0} << 1 << 7 << 1;
    QTest::newRow("record without a time is not handed on")
        << QList<QByteArray>{packet(deviceTag(42) + report(0) + recordNumberTag(9) + positionTag(7, 1, 1))}
        << QStringList{r0} << 1 << 7 << 0;
    QTest::newRow("device 43 after device 42 on one connection")
        << QList<QByteArray>{p0, packet(deviceTag(43) + report(1))}
        << QStringList{r0, QStringLiteral("8 a 376543210 551234560 60 359 %1 | 21=7/0 13=1/0 15=0/0 0=101/0 49=0/0 54=1/0")
                               .arg(T + 1)}
        << 2 << 8 << 0;
}

void TestGalileoSkyDecoder::packets()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QStringList, records);
    QFETCH(int, acks);
    QFETCH(int, bound);
    QFETCH(int, warnings);

    Fixture fx;
    const DecodeOutput out = fx.feed(reads);
    QStringList got;
    recordsOf(out, got);
    QCOMPARE(got, records);
    QCOMPARE(out.answers.size(), acks);
    for (const QByteArray& a : out.answers) {
        QCOMPARE(a.size(), 3);
        QCOMPARE(a.at(0), char(0x02));
    }
    QCOMPARE(fx.conn.device ? fx.conn.device->objectId : 0, bound);
    QVERIFY(!out.close);
    QCOMPARE(out.warnings.size(), warnings);
}

void TestGalileoSkyDecoder::rawBytes()
{
    // The first record carries the whole packet, every later one its own bytes; the device's
    // record number follows tag 0x10 and the last state the last record.
    Fixture fx;
    const QByteArray r0 = deviceTag(42) + report(0);
    const QByteArray r1 = report(1);
    const QByteArray p = packet(r0 + r1);
    const DecodeOutput out = fx.feed({p});
    QCOMPARE(out.records.size(), 2);
    QCOMPARE(out.records.at(0).message.packet, p);
    QCOMPARE(out.records.at(1).message.packet, r1);
    const GalileoSkyObj* dev = fx.table.find(42);
    QCOMPARE(dev->recordNumber, 101u);
    QCOMPARE(dev->lastState, out.records.at(1).message.record);
    QCOMPARE(dev->recordCount, 2u);
}

void TestGalileoSkyDecoder::recordKind_data()
{
    QTest::addColumn<int>("age"); // seconds before now; negative: in the future
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("time"); // expected record time relative to now

    QTest::newRow("150 s") << 150 << "r" << -150;
    QTest::newRow("151 s") << 151 << "a" << -151;
    QTest::newRow("0 s") << 0 << "r" << 0;
    // A clock running ahead: live within the same window as behind (as FM4XXX), at the receipt time.
    QTest::newRow("1 s ahead: live, at the receipt time") << -1 << "r" << 0;
    QTest::newRow("10 s ahead: live, at the receipt time") << -10 << "r" << 0;
    QTest::newRow("150 s ahead: live, at the receipt time") << -150 << "r" << 0;
    QTest::newRow("151 s ahead: stored, at the receipt time") << -151 << "a" << 0;
}

void TestGalileoSkyDecoder::recordKind()
{
    QFETCH(int, age);
    QFETCH(QString, kind);
    QFETCH(int, time);
    Fixture fx;
    const DecodeOutput out = fx.feed({packet(deviceTag(42) + timeTag(quint32(qint64(Now) - age)) + positionTag(7, 1, 1))});
    QCOMPARE(out.records.size(), 1);
    QCOMPARE(QString(QChar(out.records.at(0).message.kind)), kind);
    QCOMPARE(out.records.at(0).message.record.time_unix, int(Now) + time);
    CHECK_RECORD(out.records.at(0).message, RecordExpect{0, 0, Now, 946684800, 7});
}

void TestGalileoSkyDecoder::lastPosition()
{
    // An invalid fix or a zero coordinate takes the last known position, which stays the last.
    Fixture fx;
    const DecodeOutput out =
        fx.feed({packet(deviceTag(42) + timeTag(T) + positionTag(0x17, 1, 2)),
                 packet(deviceTag(42) + timeTag(T + 1) + positionTag(0x07, 0, 2)),
                 packet(deviceTag(42) + timeTag(T + 2) + positionTag(0x07, 3, 4))});
    QCOMPARE(out.records.size(), 3);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(out.records.at(i).message.record.sens_1, 301000000);
        QCOMPARE(out.records.at(i).message.record.sens_2, 591000000);
    }
    QCOMPARE(out.records.at(2).message.record.sens_1, 40);
    QCOMPARE(out.records.at(2).message.record.sens_2, 30);
    QCOMPARE(fx.table.find(42)->lastState.sens_1, 40);
}

void TestGalileoSkyDecoder::liveView()
{
    Fixture fx;
    fx.env.inputData = true;
    const QByteArray p0 = packet(deviceTag(42) + report(0));
    DecodeOutput out = fx.feed({p0});
    QCOMPARE(out.display.size(), 1);
    QCOMPARE(out.display.at(0).text, QStringLiteral("Reseved data from 10.1.2.3:5555"));
    QCOMPARE(out.display.at(0).bytes, p0);
    QVERIFY(out.log.isEmpty());

    fx.env.inputData = false;
    fx.env.logLevel = 2;
    out = fx.feed({packet(deviceTag(42) + report(1), false, 1)});
    QVERIFY(out.display.isEmpty());
    QVERIFY(out.log.contains(QStringLiteral("CRC error from 10.1.2.3:5555")));
}

QTEST_GUILESS_MAIN(TestGalileoSkyDecoder)
#include "tst_galileoskydecoder.moc"
