// The TransNavigation decoder fed bytes directly: frames written out from the byte tables
// (record blocks, type-1 and type-10 blocks, other types), bad check bytes, truncated and joined
// frames, malformed block lengths, unknown devices, with the records and answers expected, and
// every record through the shared record checker.

#include "receivers/TransNavigationInlet/transnavigationdecoder.h"
#include "receivers/skeleton/testing/decodertest.h"
#include "receivers/skeleton/testing/recordchecker.h"

#include <QtEndian>
#include <QtTest>

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// 2024-05-01 12:20:00 UTC
const quint32 Now = 1714566000u;
const int LastTime = int(Now) - 3600;
const int LastX = 300000000;
const int LastY = 500000000;

QByteArray le16(int v)
{
    char b[2];
    qToLittleEndian<quint16>(quint16(v), b);
    return QByteArray(b, 2);
}

QByteArray le32(qint64 v)
{
    char b[4];
    qToLittleEndian<quint32>(quint32(v), b);
    return QByteArray(b, 4);
}

char xorOf(const QByteArray& b)
{
    char x = 0;
    for (char c : b)
        x ^= c;
    return x;
}

QByteArray frame(const QByteArray& blocks)
{
    QByteArray f = QByteArray("~~") + le32(12 + blocks.size() + 1) + QByteArray(6, '\0') + blocks;
    return f + xorOf(f);
}

QByteArray block(quint32 number, int type, const QByteArray& payload)
{
    return le32(12 + payload.size()) + le32(number) + le16(type) + le16(0) + payload;
}

QByteArray payload(quint32 device, int hard, qint64 time, uchar flags, qint32 y, qint32 x, int speed, int course)
{
    return le32(device) + le16(hard) + le32(0) + le32(time) + QByteArray(1, char(flags)) + le32(y) + le32(x) + le16(speed)
        + le16(course);
}

// The answer acknowledging the given block numbers (the first also names the answer block).
QByteArray answer(const QList<quint32>& numbers)
{
    QByteArray b = le32(12 + 4 * numbers.size()) + le32(numbers.first()) + le16(0) + le16(0);
    for (quint32 n : numbers)
        b += le32(n);
    return frame(b);
}

QString sensorsText(const QList<Sensor>& sensors)
{
    QStringList parts;
    for (const Sensor& s : sensors)
        parts << QStringLiteral("%1=%2/%3").arg(s.type).arg(QString::number(double(s.value), 'g', 10)).arg(int(quint8(s.status)));
    return parts.join(QLatin1Char(' '));
}

QString describe(const RecordMessage& m)
{
    const MobData& r = m.record;
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 | %8")
        .arg(QChar(m.kind))
        .arg(r.id)
        .arg(r.sens_1)
        .arg(r.sens_2)
        .arg(r.sens_3)
        .arg(r.sens_4)
        .arg(r.time_unix)
        .arg(sensorsText(r.sensors));
}

QString rec(char kind, int id, int x, int y, int speed, int course, int time, const QString& sensors)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 | %8").arg(QChar(kind)).arg(id).arg(x).arg(y).arg(speed).arg(course).arg(time).arg(sensors);
}

// Frame of one record block (number 5) of device 1001 (hardware type 695): time Now - 20,
// flags 0x86 (valid, alarm, work), latitude 559876543, longitude 371234567, speed 60, course 270.
const QByteArray Frame1 = hex("7e 7e 34 00 00 00 00 00 00 00 00 00 27 00 00 00 05 00 00 00 02 00 00 00 e9 03 00 00 b7 02"
                              " 00 00 00 00 5c 33 32 66 86 bf 09 5f 21 07 97 20 16 3c 00 0e 01 ab");
// Its answer: block 5 acknowledged.
const QByteArray Answer5 = hex("7e 7e 1d 00 00 00 00 00 00 00 00 00 10 00 00 00 05 00 00 00 00 00 00 00 05 00 00 00 0d");
// The answer to a type-1 block numbered 7.
const QByteArray Answer1 = hex("7e 7e 1a 00 00 00 00 00 00 00 00 00 0d 00 00 00 07 00 00 00 65 00 00 00 00 75");

const QString Record1 = rec('r', 7, 371234567, 559876543, 60, 270, int(Now) - 20,
                            QStringLiteral("13=1/1 76=1/15 145=1/0 15=1/15 0=0/0 49=0/0 54=1/0"));

struct Fixture
{
    TransNavigationTable table;
    TransNavigationDecoder decoder{table};
    TransNavigationConnection conn;
    DecodeEnv env;
    int activations = 0;

    Fixture()
    {
        add(1001, 7, 695);
        add(1002, 8, 700);
        add(4000000000u, 9, 695); // above the signed 32-bit range
        conn.peerAddress = QHostAddress(QStringLiteral("10.1.2.3"));
        conn.peerPort = 5555;
        env.now = Now;
        decoder.activated = [this](ConnectionState&) { ++activations; };
    }

    void add(quint32 number, int id, quint16 hard)
    {
        TransNavigationObj d;
        d.objectId = id;
        d.deviceNumber = number;
        d.modem = QByteArray::number(number);
        d.hardType = hard;
        d.lastState.id = id;
        d.lastState.sens_1 = LastX;
        d.lastState.sens_2 = LastY;
        d.lastState.sens_3 = 7;
        d.lastState.sens_4 = 45;
        d.lastState.time_unix = LastTime;
        table.insert(number, d);
    }

    DecodeOutput feed(const QList<QByteArray>& reads)
    {
        return feedReads(decoder, conn, env, reads);
    }
};

} // namespace

class TestTransNavigationDecoder : public QObject
{
    Q_OBJECT

private slots:
    void builders();
    void frames_data();
    void frames();
    void blockNumbersAndLastState();
    void liveView();
    void parseBlock();
};

void TestTransNavigationDecoder::builders()
{
    // The helpers below build what the byte tables give.
    QCOMPARE(frame(block(5, 2, payload(1001, 695, Now - 20, 0x86, 559876543, 371234567, 60, 270))), Frame1);
    QCOMPARE(answer({5}), Answer5);
    QCOMPARE(TransNavigationDecoder::answerFrame(le32(5) + le32(0) + le32(5)), Answer5);
    QCOMPARE(TransNavigationDecoder::answerFrame(le32(7) + hex("65 00 00 00 00")), Answer1);
}

void TestTransNavigationDecoder::frames_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QList<QByteArray>>("answers");
    QTest::addColumn<int>("pending");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("active");

    const QByteArray p1001 = payload(1001, 695, Now - 20, 0x00, 10, 20, 30, 40);
    const QString plain1001 = QStringLiteral("13=0/0 76=0/0 145=0/0 15=0/0 0=0/0 49=0/0 54=1/0");

    QTest::newRow("one record block") << QList<QByteArray>{Frame1} << QStringList{Record1} << QList<QByteArray>{Answer5}
                                      << 0 << false << true;
    QTest::newRow("frame in three reads") << QList<QByteArray>{Frame1.left(3), Frame1.mid(3, 20), Frame1.mid(23)}
                                          << QStringList{Record1} << QList<QByteArray>{Answer5} << 0 << false << true;
    QTest::newRow("incomplete frame waits") << QList<QByteArray>{Frame1.left(Frame1.size() - 1)} << QStringList{}
                                            << QList<QByteArray>{} << Frame1.size() - 1 << false << false;
    QTest::newRow("two frames joined")
        << QList<QByteArray>{Frame1 + frame(block(6, 2, p1001))}
        << QStringList{Record1, rec('r', 7, 20, 10, 30, 40, int(Now) - 20,
                                    QStringLiteral("13=0/0 76=0/0 145=0/0 15=0/0 0=5/0 49=0/0 54=1/0"))}
        << QList<QByteArray>{Answer5, answer({6})} << 0 << false << true;
    QTest::newRow("unknown device: answered, no record")
        << QList<QByteArray>{frame(block(5, 2, payload(1003, 695, Now, 0x80, 1, 1, 0, 0)))} << QStringList{}
        << QList<QByteArray>{Answer5} << 0 << false << true;
    QTest::newRow("device number 0 is nobody")
        << QList<QByteArray>{frame(block(5, 2, payload(0, 695, Now, 0x80, 1, 1, 0, 0)))} << QStringList{}
        << QList<QByteArray>{Answer5} << 0 << false << true;
    QTest::newRow("other hardware type: answered, no record")
        << QList<QByteArray>{frame(block(5, 2, payload(1002, 695, Now, 0x80, 1, 1, 0, 0)))} << QStringList{}
        << QList<QByteArray>{Answer5} << 0 << false << true;
    QTest::newRow("device number above the signed range")
        << QList<QByteArray>{frame(block(5, 2, payload(4000000000u, 695, Now - 20, 0x00, 10, 20, 30, 40)))}
        << QStringList{rec('r', 9, 20, 10, 30, 40, int(Now) - 20, plain1001)} << QList<QByteArray>{Answer5} << 0 << false
        << true;
    QTest::newRow("blocks 5 and 9") << QList<QByteArray>{frame(block(5, 2, p1001) + block(9, 2, p1001))}
                                    << QStringList{rec('r', 7, 20, 10, 30, 40, int(Now) - 20, plain1001),
                                                   rec('r', 7, 20, 10, 30, 40, int(Now) - 20,
                                                       QStringLiteral("13=0/0 76=0/0 145=0/0 15=0/0 0=5/0 49=0/0 54=1/0"))}
                                    << QList<QByteArray>{answer({5, 9})} << 0 << false << true;
    QTest::newRow("type 1 first: only its answer") << QList<QByteArray>{frame(block(7, 1, hex("01 02 03")) + block(5, 2, p1001))}
                                                   << QStringList{} << QList<QByteArray>{Answer1} << 0 << false << true;
    QTest::newRow("type 2 then type 1") << QList<QByteArray>{frame(block(5, 2, p1001) + block(7, 1, QByteArray()))}
                                        << QStringList{rec('r', 7, 20, 10, 30, 40, int(Now) - 20, plain1001)}
                                        << QList<QByteArray>{Answer1} << 0 << false << true;
    QTest::newRow("type 10 acknowledged") << QList<QByteArray>{frame(block(11, 10, hex("aa bb")))} << QStringList{}
                                          << QList<QByteArray>{answer({11})} << 0 << false << true;
    QTest::newRow("type 3 only: no answer, active") << QList<QByteArray>{frame(block(12, 3, hex("aa bb")))} << QStringList{}
                                                    << QList<QByteArray>{} << 0 << false << true;
    QTest::newRow("frame without blocks") << QList<QByteArray>{frame(QByteArray())} << QStringList{} << QList<QByteArray>{}
                                          << 0 << false << true;
    QTest::newRow("block length 0 ends the walk")
        << QList<QByteArray>{frame(block(5, 2, p1001) + le32(0) + block(9, 2, p1001))}
        << QStringList{rec('r', 7, 20, 10, 30, 40, int(Now) - 20, plain1001)} << QList<QByteArray>{answer({5})} << 0
        << false << true;
    QTest::newRow("zero coordinates take the last place")
        << QList<QByteArray>{frame(block(5, 2, payload(1001, 695, Now - 20, 0x00, 0, 0, 30, 40)))}
        << QStringList{rec('r', 7, LastX, LastY, 30, 40, int(Now) - 20, plain1001)} << QList<QByteArray>{Answer5} << 0
        << false << true;
    QTest::newRow("south and west copied with their sign")
        << QList<QByteArray>{frame(block(5, 2, payload(1001, 695, Now - 20, 0x80, -338688200, -701234560, 30, 40)))}
        << QStringList{rec('r', 7, -701234560, -338688200, 30, 40, int(Now) - 20,
                           QStringLiteral("13=1/1 76=0/0 145=0/0 15=0/0 0=0/0 49=0/0 54=1/0"))}
        << QList<QByteArray>{Answer5} << 0 << false << true;
    // Fault mends.
    QTest::newRow("future time is clamped to now")
        << QList<QByteArray>{frame(block(5, 2, payload(1001, 695, Now + 500, 0x00, 10, 20, 30, 40)))}
        << QStringList{rec('r', 7, 20, 10, 30, 40, int(Now), plain1001)} << QList<QByteArray>{Answer5} << 0 << false << true;
    QTest::newRow("live record without a time takes the receipt time")
        << QList<QByteArray>{frame(block(5, 2, payload(1001, 695, 0, 0x00, 10, 20, 30, 40)))}
        << QStringList{rec('r', 7, 20, 10, 30, 40, int(Now), plain1001)} << QList<QByteArray>{Answer5} << 0 << false << true;
    QTest::newRow("stored bit masked from the speed")
        << QList<QByteArray>{frame(block(5, 2, payload(1001, 695, Now - 600, 0x00, 10, 20, 0x0800 | 61, 40)))}
        << QStringList{rec('a', 7, 20, 10, 61, 40, int(Now) - 600, plain1001)} << QList<QByteArray>{Answer5} << 0 << false
        << true;
    QTest::newRow("speed 2048 alone is a stored record at rest")
        << QList<QByteArray>{frame(block(5, 2, payload(1001, 695, Now - 600, 0x00, 10, 20, 2048, 40)))}
        << QStringList{rec('a', 7, 20, 10, 0, 40, int(Now) - 600, plain1001)} << QList<QByteArray>{Answer5} << 0 << false
        << true;
    QTest::newRow("stored record without a time is dropped")
        << QList<QByteArray>{frame(block(5, 2, payload(1001, 695, 0, 0x00, 10, 20, 0x0800, 40)))} << QStringList{}
        << QList<QByteArray>{Answer5} << 0 << false << true;
    QByteArray bad = Frame1;
    bad[30] = char(bad.at(30) ^ 0x10);
    QTest::newRow("bad check byte: nothing, not active") << QList<QByteArray>{bad} << QStringList{} << QList<QByteArray>{}
                                                         << 0 << false << false;
    QTest::newRow("bad check byte consumes its frame only") << QList<QByteArray>{bad + Frame1} << QStringList{Record1}
                                                            << QList<QByteArray>{Answer5} << 0 << false << true;
    QTest::newRow("block shorter than its header ends the walk")
        << QList<QByteArray>{frame(block(5, 2, p1001) + le32(5) + le32(9) + le16(10) + le16(0))}
        << QStringList{rec('r', 7, 20, 10, 30, 40, int(Now) - 20, plain1001)} << QList<QByteArray>{answer({5})} << 0
        << false << true;
    QTest::newRow("block running past its frame ends the walk")
        << QList<QByteArray>{frame(block(5, 2, p1001) + le32(200) + le32(9) + le16(10) + le16(0) + QByteArray(8, 'x'))}
        << QStringList{rec('r', 7, 20, 10, 30, 40, int(Now) - 20, plain1001)} << QList<QByteArray>{answer({5})} << 0
        << false << true;
    QTest::newRow("huge block length does not loop")
        << QList<QByteArray>{frame(le32(0xFFFFFFF0u) + le32(9) + le16(10) + le16(0))} << QStringList{} << QList<QByteArray>{}
        << 0 << false << true;
    QTest::newRow("record block shorter than the record fields: no record, no acknowledgement")
        << QList<QByteArray>{frame(block(5, 2, p1001.left(26)) + block(6, 10, QByteArray()))} << QStringList{}
        << QList<QByteArray>{answer({6})} << 0 << false << true;
    // Frame headers that close the connection.
    QTest::newRow("length 0 closes") << QList<QByteArray>{hex("7e 7e 00 00 00 00 00 00")} << QStringList{}
                                     << QList<QByteArray>{} << 0 << true << false;
    QTest::newRow("no marker closes") << QList<QByteArray>{QByteArray("x~") + Frame1.mid(2)} << QStringList{}
                                      << QList<QByteArray>{} << 0 << true << false;
    QTest::newRow("frame above 65535 bytes closes") << QList<QByteArray>{QByteArray("~~") + le32(65536) + QByteArray(10, '\0')}
                                                    << QStringList{} << QList<QByteArray>{} << 0 << true << false;
    QTest::newRow("frame shorter than its header closes") << QList<QByteArray>{QByteArray("~~") + le32(7) + QByteArray(10, '\0')}
                                                          << QStringList{} << QList<QByteArray>{} << 0 << true << false;
    QTest::newRow("five bytes wait") << QList<QByteArray>{Frame1.left(5)} << QStringList{} << QList<QByteArray>{} << 5
                                     << false << false;
}

void TestTransNavigationDecoder::frames()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QStringList, records);
    QFETCH(QList<QByteArray>, answers);
    QFETCH(int, pending);
    QFETCH(bool, closed);
    QFETCH(bool, active);

    Fixture f;
    const DecodeOutput out = f.feed(reads);
    QStringList got;
    for (const OutRecord& r : out.records) {
        RecordExpect e;
        e.now = Now;
        e.kind = 0;
        CHECK_RECORD(r.message, e);
        got << describe(r.message);
    }
    QCOMPARE(got, records);
    QCOMPARE(QList<QByteArray>(out.answers.begin(), out.answers.end()), answers);
    QCOMPARE(f.conn.buffer.size(), pending);
    QCOMPARE(out.close, closed);
    QCOMPARE(f.conn.active, active);
    QCOMPARE(f.activations, active ? 1 : 0);
    // No device record is ever bound to a connection.
    QVERIFY(out.binds.isEmpty());
    // A record's raw packet is the block payload.
    for (const OutRecord& r : out.records)
        QCOMPARE(r.message.packet.size(), 27);
}

void TestTransNavigationDecoder::blockNumbersAndLastState()
{
    Fixture f;
    f.feed({frame(block(21, 2, payload(1001, 695, Now - 50, 0x80, 10, 20, 30, 40)))});
    TransNavigationObj* d = f.table.find(1001);
    QCOMPARE(d->lastBlockNumber, 21u);
    QCOMPARE(d->lastState.sens_1, 20);
    QCOMPARE(d->lastState.time_unix, int(Now) - 50);
    QCOMPARE(d->lastState.sensors.size(), 7); // as sent: no running count is appended
    f.env.now = Now + 10;
    const DecodeOutput out = f.feed({frame(block(22, 2, payload(1001, 695, Now, 0x80, 0, 0, 30, 40)))});
    QCOMPARE(out.records.size(), 1);
    const MobData& m = out.records.first().message.record;
    QCOMPARE(m.sensors.at(4), Sensor(255, 0, 21.0f, 0));
    QCOMPARE(m.sens_1, 20);
    QCOMPARE(d->lastBlockNumber, 22u);
    QCOMPARE(f.conn.lastFrame, Now + 10);
    // A record block of a device with the wrong hardware type changes nothing.
    f.feed({frame(block(23, 2, payload(1002, 1, Now, 0x80, 5, 5, 1, 1)))});
    QCOMPARE(f.table.find(1002)->lastBlockNumber, 0u);
}

void TestTransNavigationDecoder::liveView()
{
    Fixture f;
    f.env.inputData = true;
    const DecodeOutput out = f.feed({Frame1});
    QCOMPARE(out.display.size(), 1);
    QCOMPARE(out.display.first().text, QStringLiteral("Reseved data from 10.1.2.3:5555"));
    QCOMPARE(out.display.first().bytes, Frame1);
}

void TestTransNavigationDecoder::parseBlock()
{
    QByteArray b = block(5, 2, payload(1001, 695, 1234, 0x04, -5, 6, 0x0800 | 7, 359) + hex("ee ff"));
    MobData m;
    quint32 number = 0;
    quint16 hard = 0;
    QVERIFY(TransNavigationDecoder::ParseBlock(b, m, number, hard));
    QCOMPARE(b.size(), 29); // the payload, the bytes after the record fields included
    QCOMPARE(number, 1001u);
    QCOMPARE(hard, quint16(695));
    QCOMPARE(m.time_unix, 1234);
    QCOMPARE(m.sens_2, -5);
    QCOMPARE(m.sens_1, 6);
    QCOMPARE(m.sens_3, 7);
    QCOMPARE(m.sens_4, 359);
    QCOMPARE(sensorsText(m.sensors), QStringLiteral("13=0/0 76=1/15 145=0/0 15=1/15"));

    QByteArray empty;
    QVERIFY(!TransNavigationDecoder::ParseBlock(empty, m, number, hard));
    QByteArray cut = block(5, 2, payload(1001, 695, 1, 0, 0, 0, 0, 0)).left(30);
    QVERIFY(!TransNavigationDecoder::ParseBlock(cut, m, number, hard));
    QCOMPARE(cut.size(), 30); // unchanged
}

QTEST_GUILESS_MAIN(TestTransNavigationDecoder)
#include "tst_transnavigationdecoder.moc"
