// The FM4XXX decoder fed bytes directly: IMEI and AVL packets built from the protocol's tables and
// two packets as trackers send them, with the records and the answers expected byte for byte, and
// every record through the shared record checker.

#include "receivers/Fm4xxxInlet/fm4xxxdecoder.h"
#include "receivers/Fm4xxxInlet/tests/fm4xxxpackets.h"
#include "receivers/skeleton/testing/decodertest.h"
#include "receivers/skeleton/testing/recordchecker.h"

#include <QtTest>

using namespace fm4;

namespace {

// "object kind x y speed course time | sensors"
QString describe(const RecordMessage& m)
{
    // The 9 stands for nine significant digits, enough to show a float such as 123456792 in full.
    return describeObjectRecord(m, 9);
}

// A fixed receipt time: ages and expected record times come out the same on every run.
const quint32 Now = 1714565000; // 2024-05-01 12:03:20 UTC
const QByteArray Imei1("356307042441013");
const QByteArray Imei2("356307042441014");

// A record an hour old at 55.75 N 37.5 E.
Avl avl(int k = 0)
{
    // k shifts the time by k seconds and the value of element 66 by k, so records can be told
    // apart: avl(2) carries 12002.
    Avl a;
    a.ms = quint64(Now - 3600 + k) * 1000;
    a.two = {{66, quint64(12000 + k)}};
    return a;
}

// The text expected for avl(k). Kind 'a' is the default because an hour is outside the live
// window. The sensors stand in the order they are appended: 5 and 21 from the fixed part, 66 from
// the element group, then 0, 13, 49 and 54 from avlPacket(). count is the device's running number.
QString rec(int object, int k, int count, char kind = 'a')
{
    return QStringLiteral("%1 %2 375000000 557500000 60 90 %3 | 5=150/0 21=9/0 66=%4/0 0=%5/0 13=1/0 49=0/0 54=1/0")
        .arg(object)
        .arg(QChar(kind))
        .arg(Now - 3600 + k)
        .arg(12000 + k)
        .arg(count);
}

// Members are initialised in the order they are declared, and each one here builds on those above
// it: the decoder refers to the table, the connection comes from the decoder, and conn refers to
// what connection owns. Reordering them would use objects that do not exist yet.
struct Fixture
{
    Fm4xxxTable table;
    Fm4xxxDecoder decoder{table};
    std::unique_ptr<ConnectionState> connection = decoder.newConnection();
    ConnectionState& conn = *connection;
    DecodeEnv env;

    Fixture()
    {
        // The first device has a last position unlike the one in avl(), so a record that falls
        // back on it can be recognised.
        add(Imei1, 7, 301000000, 591000000);
        add(Imei2, 8, 0, 0);
        conn.peerAddress = QHostAddress(QStringLiteral("10.1.2.3"));
        conn.peerPort = 5555;
        env.now = Now;
    }

    void add(const QByteArray& modem, int object, int x, int y)
    {
        FM4XXXObject d;
        d.objectId = object;
        d.modem = modem;
        d.lastState.id = object;
        d.lastState.sens_1 = x;
        d.lastState.sens_2 = y;
        // Two hours old, and so older than the records of avl(), which are one hour old.
        d.lastState.time_unix = int(Now - 7200);
        table.insert(modem, d);
    }

    // Each list item stands for one read from the socket. The connection and its buffer live on
    // between calls, so a second feed() goes on where the first one stopped.
    DecodeOutput feed(const QList<QByteArray>& reads) { return feedReads(decoder, conn, env, reads, true); }
};

// Every record through the shared checker, then described.
void recordsOf(const DecodeOutput& out, QStringList& got)
{
    for (const OutRecord& r : out.records) {
        got << describe(r.message);
        // The expected object is taken from the device the record was queued for, so a message
        // that names another object fails.
        CHECK_RECORD(r.message, RecordExpect{0, 0, Now, 946684800, r.device->objectId});
    }
}

} // namespace

// Qt Test pairs a slot with the one named like it plus _data and runs it once for each row. Each
// run makes its own Fixture, so running counts and last states start afresh.
class TestFm4xxxDecoder : public QObject
{
    Q_OBJECT

private slots:
    void checksum();
    void trackerPackets();
    void reads_data();
    void reads();
    void fields_data();
    void fields();
    void recordKind_data();
    void recordKind();
    void zeroPositionTakesTheLastOne();
    void runningCountAndLastState();
    void liveView();
};

void TestFm4xxxDecoder::checksum()
{
    // The published check value of this CRC-16 (reflected 0xA001, start 0).
    QCOMPARE(int(Fm4xxxDecoder::crc16("123456789", 9)), 0xBB3D);
    QCOMPARE(int(Fm4xxxDecoder::crc16("", 0)), 0);
    const QByteArray field = data({avl(0), avl(1)});
    // The decoder's sum is compared with the bitwise one on a real field, so an error in either
    // shows up.
    QCOMPARE(Fm4xxxDecoder::crc16(field.constData(), field.size()), crc16(field));
}

void TestFm4xxxDecoder::trackerPackets()
{
    // As a tracker sends them: its IMEI, then two codec 8 packets with their CRC fields.
    const QByteArray ident = hex("000F333536333037303432343431303133");
    // The length 0x36 is 54 bytes. The element identifiers 15, 01, 42, F1 and 4E are the 21, 1,
    // 66, 241 and 78 expected below, and 5E 0F is 24079. Both coordinates are zero.
    const QByteArray first = hex("000000000000003608010000016B40D8EA30010000000000000000000000000000000105021503010101"
                                 "425E0F01F10000601A014E0000000000000000010000C7CF");
    const QByteArray second = hex("000000000000002808010000016B40D9AD800100000000000000000000000000000001030215030101"
                                  "01425E100000010000F22A");
    QCOMPARE(ident, imei(Imei1));
    Fixture fx;
    const DecodeOutput out = fx.feed({ident, first + second});
    QCOMPARE(hexList(out.answers), (QStringList{"01", "00 00 00 01", "00 00 00 01"}));
    QStringList got;
    recordsOf(out, got);
    // The records take the device's last position and mark it with 13=0/1. 21 appears twice, first
    // as the satellite count of the fixed part and then as an element of its own. The running
    // number rises from 0 to 1 between the packets.
    QCOMPARE(got,
             (QStringList{"7 a 301000000 591000000 0 0 1560161086 | 5=0/0 21=0/0 21=3/0 1=1/0 66=24079/0 241=24602/0 "
                          "78=0/0 0=0/0 13=0/1 49=0/0 54=1/0",
                          "7 a 301000000 591000000 0 0 1560161136 | 5=0/0 21=0/0 21=3/0 1=1/0 66=24080/0 0=1/0 "
                          "13=0/1 49=0/0 54=1/0"}));
    // The record carries the data field alone: the 8 header bytes and the CRC field are left out.
    QCOMPARE(out.records.at(0).message.packet, first.mid(8, 0x36));
    QVERIFY(out.warnings.isEmpty());
    QVERIFY(!out.close);
    QVERIFY(fx.conn.buffer.isEmpty());
}

// Each row is a list of reads with the records, answers and connection state they must lead to.
// Where a bad packet is followed by a good one, the good one's record proves that the decoder
// found the next frame.
void TestFm4xxxDecoder::reads_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<int>("bound");   // object the connection is bound to, 0 none
    QTest::addColumn<bool>("closed"); // the decoder asks for the connection to close
    QTest::addColumn<int>("pending"); // bytes left in the buffer
    QTest::addColumn<int>("warnings");

    const QByteArray id1 = imei(Imei1);
    const QByteArray p1 = packet(data({avl(0)}));
    const QByteArray p3 = packet(data({avl(0), avl(1), avl(2)}));
    const QString r0 = rec(7, 0, 0);
    const QString r1 = rec(7, 1, 1);
    const QString r2 = rec(7, 2, 2);
    const QString a1 = QStringLiteral("00 00 00 01");
    const QString a3 = QStringLiteral("00 00 00 03");

    QTest::newRow("IMEI, then a packet") << QList<QByteArray>{id1, p1} << QStringList{r0} << QStringList{"01", a1} << 7
                                         << false << 0 << 0;
    // The first read holds 2 of the 17 bytes. They must stay in the buffer and bring no answer
    // until the digits arrive.
    QTest::newRow("IMEI split after its length") << QList<QByteArray>{id1.left(2), id1.mid(2)} << QStringList{}
                                                 << QStringList{"01"} << 7 << false << 0 << 0;
    QTest::newRow("IMEI and packet in one read") << QList<QByteArray>{id1 + p1} << QStringList{r0}
                                                 << QStringList{"01", a1} << 7 << false << 0 << 0;
    // The cuts fall inside the preamble and length, and inside the record, so both waits of the
    // decoder are used.
    QTest::newRow("packet in three reads")
        << QList<QByteArray>{id1 + p1.left(5), p1.mid(5, 20), p1.mid(25)} << QStringList{r0} << QStringList{"01", a1}
        << 7 << false << 0 << 0;
    // One byte short, the whole packet stays pending and nothing of it is decoded or answered.
    QTest::newRow("CRC field not complete yet") << QList<QByteArray>{id1 + p1.left(p1.size() - 1)} << QStringList{}
                                                << QStringList{"01"} << 7 << false << p1.size() - 1 << 0;
    QTest::newRow("three records, one acknowledgement of 3")
        << QList<QByteArray>{id1, p3} << QStringList{r0, r1, r2} << QStringList{"01", a3} << 7 << false << 0 << 0;
    // 200 records: the count byte is above 127, and the acknowledgement carries it unsigned.
    QList<Avl> many;
    QStringList manyRecs;
    for (int k = 0; k < 200; ++k) {
        many << avl(k);
        manyRecs << rec(7, k, k);
    }
    QTest::newRow("200 records, acknowledged with 00 00 00 C8")
        << QList<QByteArray>{id1, packet(data(many))} << manyRecs << QStringList{"01", "00 00 00 c8"} << 7 << false << 0
        << 0;
    QTest::newRow("two packets in one read, each acknowledged")
        << QList<QByteArray>{id1, p1 + packet(data({avl(1)}))} << QStringList{r0, r1} << QStringList{"01", a1, a1} << 7
        << false << 0 << 0;
    // The packet behind the unknown IMEI is well formed, yet it must be dropped along with it.
    QTest::newRow("unknown IMEI: closed, nothing sent")
        << QList<QByteArray>{imei("111111111111111") + p1} << QStringList{} << QStringList{} << 0 << true << 0 << 0;
    QTest::newRow("packet before the IMEI: closed") << QList<QByteArray>{p1} << QStringList{} << QStringList{} << 0
                                                    << true << 0 << 0;
    // The length byte is 0E instead of 0F, so the frame is not taken as an IMEI and counts as data
    // sent too early.
    QTest::newRow("IMEI of 14 digits: closed") << QList<QByteArray>{imei("35630704244101")} << QStringList{}
                                               << QStringList{} << 0 << true << 0 << 0;
    // Flipping one bit of the CRC spoils the first packet. The second packet's record has running
    // number 0, so the dropped one used up none.
    QTest::newRow("damaged packet: neither records nor acknowledgement")
        << QList<QByteArray>{id1, packet(data({avl(0)}), crc16(data({avl(0)})) ^ 1) + packet(data({avl(1)}))}
        << QStringList{rec(7, 1, 0)} << QStringList{"01", a1} << 7
        << false << 0 << 1;
    QTest::newRow("CRC checked on the low two bytes of its field")
        << QList<QByteArray>{id1, packet(data({avl(0)}), 0x55AA0000 | crc16(data({avl(0)})))} << QStringList{r0}
        << QStringList{"01", a1} << 7 << false << 0 << 0;
    // The CRC and length are right for the changed codec, so the refusal comes from ParseBlock()
    // and not from the framing.
    QTest::newRow("another codec: not acknowledged, framing kept")
        << QList<QByteArray>{id1, packet(data({avl(0)}, 0x8E)) + p1} << QStringList{r0} << QStringList{"01", a1} << 7
        << false << 0 << 1;
    QTest::newRow("count 0: not acknowledged, framing kept")
        << QList<QByteArray>{id1, packet(data({}, 8, 0)) + p1} << QStringList{r0} << QStringList{"01", a1} << 7 << false
        << 0 << 1;
    // The field claims two records and holds one. After the first record a single byte is left
    // where 27 are needed, so that first record is dropped too.
    QTest::newRow("records run past the field: nothing, not acknowledged")
        << QList<QByteArray>{id1, packet(data({avl(0)}, 8, 2)) + p1} << QStringList{r0} << QStringList{"01", a1} << 7
        << false << 0 << 1;
    QByteArray cut = data({avl(0)});
    // Takes away the final count and the empty 8- and 4-byte groups, so the data end where the
    // count of the 4-byte group should stand. packet() then computes length and CRC for the
    // shortened field, which lets it reach ParseBlock().
    cut.chop(3);
    QTest::newRow("element group cut: nothing, not acknowledged")
        << QList<QByteArray>{id1, packet(cut) + p1} << QStringList{r0} << QStringList{"01", a1} << 7 << false << 0 << 1;
    // The decoder first skips 3 bytes to the zero. 00 07 begins neither frame, so 2 more are
    // skipped and the packet's preamble follows.
    QTest::newRow("garbage before a packet is skipped")
        << QList<QByteArray>{id1, QByteArray("\xff\x01\x02\x00\x07", 5) + p1} << QStringList{r0} << QStringList{"01", a1}
        << 7 << false << 0 << 0;
    // The length of 0 is refused and the decoder moves on one zero byte at a time. At offset 8 the
    // real preamble lines up with its length, and the packet is read.
    QTest::newRow("data length 0 is no packet")
        << QList<QByteArray>{id1, hex("0000000000000000") + p1} << QStringList{r0} << QStringList{"01", a1} << 7 << false
        << 0 << 0;
    // 0x00010000 is 65536, one more than the longest field accepted.
    QTest::newRow("data length beyond 65535 is no packet")
        << QList<QByteArray>{id1, hex("0000000000010000") + p1} << QStringList{r0} << QStringList{"01", a1} << 7 << false
        << 0 << 0;
    QTest::newRow("IMEI again: answered again, framing kept")
        << QList<QByteArray>{id1, id1 + p1} << QStringList{r0} << QStringList{"01", "01", a1} << 7 << false << 0 << 0;
    // Object 8 gets running number 0: the count belongs to the device, not to the connection.
    QTest::newRow("another known IMEI on the connection rebinds it")
        << QList<QByteArray>{id1, imei(Imei2) + packet(data({avl(0)}))}
        << QStringList{rec(8, 0, 0)} << QStringList{"01", "01", a1} << 8 << false << 0 << 0;
}

void TestFm4xxxDecoder::reads()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QStringList, records);
    QFETCH(QStringList, answers);
    QFETCH(int, bound);
    QFETCH(bool, closed);
    QFETCH(int, pending);
    QFETCH(int, warnings);

    Fixture fx;
    const DecodeOutput out = fx.feed(reads);
    QStringList got;
    recordsOf(out, got);
    QCOMPARE(got, records);
    QCOMPARE(hexList(out.answers), answers);
    QCOMPARE(fx.conn.device ? fx.conn.device->objectId : 0, bound);
    QCOMPARE(out.close, closed);
    // Once closing is asked for, what is left in the buffer no longer matters.
    if (!closed)
        QCOMPARE(fx.conn.buffer.size(), pending);
    QCOMPARE(out.warnings.size(), warnings);
}

// These rows go straight to ParseBlock(), without framing, CRC or device. The records therefore
// lack the sensors that avlPacket() adds, and positions are reported as sent.
void TestFm4xxxDecoder::fields_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("records"); // "x y speed course time | sensors"

    Avl a;
    // The 999 ms must be cut off, not rounded up: the expected time ends in 000.
    a.ms = 1700000000999ull;
    // Sent as FF FF FF FF, which only a signed reading turns back into -1.
    a.lon = -1;
    a.lat = 0x21F6A7C0;
    a.altitude = 65535;
    a.angle = 359;
    a.satellites = 12;
    a.speed = 120;
    // The altitude is a signed 16-bit number of metres: FF FF is 1 m below the sea.
    QTest::newRow("fixed part") << data({a}) << 1
                                << QStringList{"-1 569812928 120 359 1700000000 | 5=-1/0 21=12/0"};
    Avl low;
    // Stored as 65532, the bytes FF FC.
    low.altitude = quint16(-4);
    QTest::newRow("altitude -4 m") << data({low}) << 1
                                   << QStringList{"375000000 557500000 60 90 1700000000 | 5=-4/0 21=9/0"};
    Avl high;
    high.altitude = 32767;
    QTest::newRow("altitude 32767 m") << data({high}) << 1
                                      << QStringList{"375000000 557500000 60 90 1700000000 | 5=32767/0 21=9/0"};
    Avl e;
    e.ms = 1000;
    e.satellites = -3;
    // The largest value of each width shows which ones are signed: the 1- and 4-byte values come
    // back as -1, the 2- and 8-byte values as large positive numbers. Element 21 comes after the
    // satellite count under the same identifier, and both are kept.
    e.one = {{1, 0xFF}, {21, 7}};
    e.two = {{66, 0xFFFF}};
    e.four = {{199, 0xFFFFFFFF}, {200, 123456789}};
    e.eight = {{78, ~0ull}};
    QTest::newRow("element groups in field order")
        << data({e}) << 1
        << QStringList{"375000000 557500000 60 90 1 | 5=150/0 21=-3/0 1=-1/0 21=7/0 66=65535/0 199=-1/0 "
                       "200=123456792/0 78=1.84467441e+19/0"};
    // Records with elements in different groups differ in length at different places, so a wrong
    // step past one of them would spoil the next.
    Avl b;
    b.two = {{9, 1}};
    Avl c;
    c.eight = {{240, 2}};
    QTest::newRow("three records of different groups")
        << data({a, b, c}) << 3
        << QStringList{"-1 569812928 120 359 1700000000 | 5=-1/0 21=12/0",
                       "375000000 557500000 60 90 1700000000 | 5=150/0 21=9/0 9=1/0",
                       "375000000 557500000 60 90 1700000000 | 5=150/0 21=9/0 240=2/0"};
    QList<Avl> many;
    for (int i = 0; i < 200; ++i)
        many << b;
    const QByteArray big = data(many);
    QTest::newRow("200 records: a count above 127 is read unsigned") << big << 200 << QStringList{};
    QTest::newRow("codec 0x8E") << data({a}, 0x8E) << 0 << QStringList{};
    QTest::newRow("codec 0x0C") << data({a}, 0x0C) << 0 << QStringList{};
    QTest::newRow("count 0") << data({}, 8, 0) << 0 << QStringList{};
    QTest::newRow("empty") << QByteArray() << 0 << QStringList{};
    // Read as a signed byte 0x81 would be -127 and the loop would not run at all. As 129 it asks
    // for more records than there are, hence -1.
    QTest::newRow("count 0x81, one record") << data({a}, 8, 0x81) << -1 << QStringList{};
    QTest::newRow("codec only") << hex("08") << -1 << QStringList{};
    // 18 bytes are left after codec and count, fewer than the 27 the decoder needs to begin a
    // record.
    QTest::newRow("fixed part cut") << data({a}).left(20) << -1 << QStringList{};
}

void TestFm4xxxDecoder::fields()
{
    QFETCH(QByteArray, field);
    QFETCH(int, result);
    QFETCH(QStringList, records);

    QVector<MobData> out;
    MobData templ;
    QCOMPARE(Fm4xxxDecoder::ParseBlock(field.constData(), field.size(), templ, out), result);
    // Also proves that a failed call leaves no records behind: for -1 the vector must be empty.
    QCOMPARE(out.size(), qMax(result, 0));
    if (records.isEmpty())
        return;
    QStringList got;
    for (const MobData& r : out) {
        got << QStringLiteral("%1 %2 %3 %4 %5 | %6")
                   .arg(r.sens_1)
                   .arg(r.sens_2)
                   .arg(r.sens_3)
                   .arg(r.sens_4)
                   .arg(r.time_unix)
                   .arg(describeSensors(r.sensors, 9));
    }
    QCOMPARE(got, records);
}

// The rows stand on both sides of the 150 s limit. A time ahead of the clock is judged by its
// distance as well, but the record goes out with the receipt time, which is the 0 in the last
// column.
void TestFm4xxxDecoder::recordKind_data()
{
    QTest::addColumn<int>("age"); // seconds before now; negative: in the future
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("time"); // expected record time relative to now

    QTest::newRow("100 s") << 100 << "r" << -100;
    QTest::newRow("150 s") << 150 << "r" << -150;
    QTest::newRow("151 s") << 151 << "a" << -151;
    QTest::newRow("100 s ahead: live, at the receipt time") << -100 << "r" << 0;
    QTest::newRow("200 s ahead: stored, at the receipt time") << -200 << "a" << 0;
}

void TestFm4xxxDecoder::recordKind()
{
    QFETCH(int, age);
    QFETCH(QString, kind);
    QFETCH(int, time);

    Avl a;
    // Signed arithmetic lets a negative age add to the time: -100 gives Now + 100.
    a.ms = quint64(qint64(Now) - age) * 1000;
    Fixture fx;
    const DecodeOutput out = fx.feed({imei(Imei1), packet(data({a}))});
    QCOMPARE(out.records.size(), 1);
    QCOMPARE(QString(QChar(out.records.at(0).message.kind)), kind);
    QCOMPARE(out.records.at(0).message.record.time_unix, int(Now) + time);
    CHECK_RECORD(out.records.at(0).message, RecordExpect{0, 0, Now, 946684800, 7});
    const FM4XXXObject* dev = fx.table.find(Imei1);
    if (kind == QLatin1String("r")) {
        QCOMPARE(dev->lastLiveTime, Now);
        QCOMPARE(dev->lastStoredTime, 0xFFFFFFFFu);
    } else {
        // The device keeps the time it reported: for the row 200 s ahead this is Now + 200, while
        // the record itself says Now.
        QCOMPARE(dev->lastStoredTime, quint32(qint64(Now) - age));
    }
}

void TestFm4xxxDecoder::zeroPositionTakesTheLastOne()
{
    Fixture fx;
    Avl noX = avl(0);
    noX.lon = 0;
    Avl noY = avl(1);
    noY.lat = 0;
    Avl good = avl(2);
    // The good record stands between the two incomplete ones, so the first can only fall back on
    // the stored state and the last on its neighbour.
    const DecodeOutput out = fx.feed({imei(Imei1), packet(data({noX, good, noY}))});
    QCOMPARE(out.records.size(), 3);
    const MobData& r0 = out.records.at(0).message.record;
    // The latitude sent was usable, yet both coordinates come from the last state.
    QCOMPARE(r0.sens_1, 301000000);
    QCOMPARE(r0.sens_2, 591000000);
    // Index 4 is sensor 13, after 5, 21, 66 and 0.
    QCOMPARE(describeSensors(r0.sensors.mid(4, 1), 9), QStringLiteral("13=0/1"));
    // The third takes the second's position: each record becomes the last state in turn.
    const MobData& r2 = out.records.at(2).message.record;
    QCOMPARE(r2.sens_1, 375000000);
    QCOMPARE(r2.sens_2, 557500000);
    QCOMPARE(describeSensors(r2.sensors.mid(4, 1), 9), QStringLiteral("13=0/1"));
}

void TestFm4xxxDecoder::runningCountAndLastState()
{
    Fixture fx;
    // Three records in two packets: the running number must go on from the first packet to the
    // second.
    const DecodeOutput out = fx.feed({imei(Imei1), packet(data({avl(0), avl(1)})), packet(data({avl(2)}))});
    QStringList got;
    recordsOf(out, got);
    QCOMPARE(got, (QStringList{rec(7, 0, 0), rec(7, 1, 1), rec(7, 2, 2)}));
    const FM4XXXObject* dev = fx.table.find(Imei1);
    QCOMPARE(dev->recordCount, 3u);
    QCOMPARE(dev->lastState, out.records.at(2).message.record);
    // The other device in the table must not be touched.
    QCOMPARE(fx.table.find(Imei2)->recordCount, 0u);
    // Every record of a packet carries the packet's data field.
    const QByteArray field = data({avl(0), avl(1)});
    QCOMPARE(out.records.at(0).message.packet, field);
    QCOMPARE(out.records.at(1).message.packet, field);
}

void TestFm4xxxDecoder::liveView()
{
    Fixture fx;
    // With the live view on, the IMEI and the data field are shown to the panels, one entry for
    // each frame, and nothing goes to the log.
    fx.env.inputData = true;
    const QByteArray field = data({avl(0)});
    DecodeOutput out = fx.feed({imei(Imei1), packet(field)});
    QCOMPARE(out.display.size(), 2);
    QCOMPARE(out.display.at(0).text, QStringLiteral("Received data from 10.1.2.3:5555"));
    QCOMPARE(out.display.at(0).bytes, Imei1);
    QCOMPARE(out.display.at(1).bytes, field);
    QVERIFY(out.log.isEmpty());

    fx.env.inputData = false;
    // With the view off and a raised log level the same text goes to the log instead. No IMEI is
    // sent this time, because the connection is still bound from the first call.
    fx.env.logLevel = 2;
    out = fx.feed({packet(field)});
    QVERIFY(out.display.isEmpty());
    QCOMPARE(out.log, QStringList{QStringLiteral("Received data from 10.1.2.3:5555")});
}

QTEST_GUILESS_MAIN(TestFm4xxxDecoder)
#include "tst_fm4xxxdecoder.moc"
