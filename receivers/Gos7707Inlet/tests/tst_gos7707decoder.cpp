// The GOS7707 decoder fed bytes directly: messages written out from the format's tables (tags,
// CRC, escapes), with the records expected, and every record through the shared record checker.

#include "receivers/Gos7707Inlet/gos7707decoder.h"
#include "receivers/skeleton/testing/decodertest.h"
#include "receivers/skeleton/testing/recordchecker.h"

#include "common/tutils.h"

#include <QDateTime>
#include <QtTest>

namespace {

const quint32 Now = quint32(utc(2024, 5, 1, 12, 20, 0));
const int LastTime = utc(2024, 5, 1, 11, 0, 0);
const int LastX = 300000000;
const int LastY = 500000000;
constexpr quint32 Epoch = 946684800u;

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A message of type and device with the CRC appended (high byte first).
QByteArray message(const char* headAndTags)
{
    QByteArray m = hex(headAndTags);
    const quint16 crc = CRC_CCITT(m, true);
    m.append(char(crc >> 8));
    m.append(char(crc & 0xFF));
    return m;
}

// The message as a device sends it: 0xF8, escaped (0xF8 -> 1B E3, 0x1B -> 1B 00), 0xF8.
QByteArray frame(const QByteArray& m)
{
    QByteArray out(1, char(0xF8));
    for (char c : m) {
        if (uchar(c) == 0xF8 || uchar(c) == 0x1B) {
            out.append(char(0x1B));
            out.append(char(uchar(c) ^ 0x1B));
        } else {
            out.append(c);
        }
    }
    out.append(char(0xF8));
    return out;
}

QByteArray framed(const char* headAndTags)
{
    return frame(message(headAndTags));
}

// Device 0102030405 (object 7) and device 0a0b0c0d0e (object 9).
const char* Dev = "01 00 0102030405";
const char* Dev2 = "01 00 0a0b0c0d0e";

QByteArray cat(const char* a, const char* b)
{
    return QByteArray(a) + ' ' + b;
}

struct Fixture
{
    Gos7707Table table;
    Gos7707Decoder decoder{table};
    ConnectionState conn;
    DecodeEnv env;

    Fixture()
    {
        GOS7707Obj a;
        a.objectId = 7;
        a.modem = "0102030405";
        a.lastState = lastState(7);
        table.insert(a.modem, a);
        GOS7707Obj b;
        b.objectId = 9;
        b.modem = "0a0b0c0d0e";
        b.lastState = lastState(9);
        table.insert(b.modem, b);
        conn.peerAddress = QHostAddress(QStringLiteral("10.1.2.3"));
        conn.peerPort = 5555;
        env.now = Now;
        env.localTime = QTime(9, 5, 7);
    }

    static MobData lastState(int id)
    {
        MobData m;
        m.id = id;
        m.sens_1 = LastX;
        m.sens_2 = LastY;
        m.sens_3 = 7;
        m.sens_4 = 45;
        m.time_unix = LastTime;
        m.sensors.append(Sensor(255, 99, 1, 0));
        return m;
    }

    DecodeOutput feed(const QList<QByteArray>& reads)
    {
        return feedReads(decoder, conn, env, reads);
    }
};

} // namespace

class TestGos7707Decoder : public QObject
{
    Q_OBJECT

private slots:
    void crcOfAWrittenOutMessage();
    void records_data();
    void records();
    void textLines_data();
    void textLines();
    void lastStateAndCount();
    void splitAndJoinedReads();
    void noAnswerEver();
    void displayAndLog();
    void bufferStaysBounded();
};

// A message whose CRC was worked out apart from the code (CRC-16, 0x1021, start 0, high first).
void TestGos7707Decoder::crcOfAWrittenOutMessage()
{
    Fixture f;
    const QByteArray m = hex("01 00 0102030405 01 0e 80000000 034edce0 02349340 6028 46f4");
    QCOMPARE(CRC_CCITT(m, true), quint16(0));
    const DecodeOutput out = f.feed({QByteArray(1, char(0xF8)) + m + QByteArray(1, char(0xF8))});
    QCOMPARE(out.records.size(), 1);
    QCOMPARE(describeRecord(out.records.at(0).message),
             recordText('a', 370000000, 555000000, 40, 135, int(Epoch), "54=1/0 49=0/0 13=1/0 65=0.6/0 66=0/0 -1=0/0"));
    // A changed CRC byte: nothing.
    Fixture g;
    QByteArray bad = m;
    bad[bad.size() - 1] = char(0xF5);
    QCOMPARE(g.feed({QByteArray(1, char(0xF8)) + bad + QByteArray(1, char(0xF8))}).records.size(), 0);
}

void TestGos7707Decoder::records_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("warnings");

    const int lastLive = LastTime; // a message without time tags keeps the last state's time

    // Tag 1: time word with bit 31 (valid), 55.5 N, 37.0 E, speed 40, course 135.
    QTest::newRow("tag 1, valid, time word 0x80000000: 2000-01-01, stored")
        << QList<QByteArray>{framed(cat(Dev, "01 0e 80000000 034edce0 02349340 6028"))}
        << QStringList{recordText('a', 370000000, 555000000, 40, 135, int(Epoch), "54=1/0 49=0/0 13=1/0 65=0.6/0 66=0/0 -1=0/0")}
        << 0;
    QTest::newRow("tag 1, time word 0: receipt time, live")
        << QList<QByteArray>{framed(cat(Dev, "01 0e 00000000 034edce0 02349340 6028"))}
        << QStringList{recordText('r', 370000000, 555000000, 40, 135, int(Now), "54=1/0 49=0/0 13=0/0 65=0.6/0 66=0/0 -1=0/0")}
        << 0;
    {
        // 60 s old, valid: live; 61 s old: stored.
        const quint32 w60 = (Now - 60 - Epoch) | 0x80000000u;
        const quint32 w61 = (Now - 61 - Epoch) | 0x80000000u;
        const QByteArray t60 = QByteArray::number(w60, 16).rightJustified(8, '0');
        const QByteArray t61 = QByteArray::number(w61, 16).rightJustified(8, '0');
        QTest::newRow("tag 1 60 s old: live")
            << QList<QByteArray>{framed(cat(Dev, ("01 0e " + t60 + " 034edce0 02349340 0064").constData()))}
            << QStringList{recordText('r', 370000000, 555000000, 100, 0, int(Now - 60),
                               "54=1/0 49=0/0 13=1/0 65=0.6/0 66=0/0 -1=0/0")}
            << 0;
        QTest::newRow("tag 1 61 s old: stored")
            << QList<QByteArray>{framed(cat(Dev, ("01 0e " + t61 + " 034edce0 02349340 e000").constData()))}
            << QStringList{recordText('a', 370000000, 555000000, 0, 315, int(Now - 61),
                               "54=1/0 49=0/0 13=1/0 65=0.6/0 66=0/0 -1=0/0")}
            << 0;
    }
    QTest::newRow("tag 1 without the valid bit still sets the position; southern, western")
        << QList<QByteArray>{framed(cat(Dev, "01 0e 00000000 fcb12320 fdcb6cc0 0000"))}
        << QStringList{recordText('r', -370000000, -555000000, 0, 0, int(Now), "54=1/0 49=0/0 13=0/0 65=0.6/0 66=0/0 -1=0/0")}
        << 0;
    {
        // A device clock 100 s ahead: taken as now, hence live.
        const QByteArray t = QByteArray::number(Now + 100 - Epoch, 16).rightJustified(8, '0');
        QTest::newRow("tag 2 time in the future: clamped to now, live")
            << QList<QByteArray>{framed(cat(Dev, ("02 04 " + t).constData()))}
            << QStringList{recordText('r', LastX, LastY, 7, 45, int(Now), "54=1/0 49=0/0 13=0/1 65=0.6/0 66=0/0 -1=0/0")}
            << 0;
    }
    {
        const QByteArray t = QByteArray::number(Now - 3600 - Epoch, 16).rightJustified(8, '0');
        QTest::newRow("tag 2: time without position, last position kept, stored")
            << QList<QByteArray>{framed(cat(Dev, ("02 04 " + t).constData()))}
            << QStringList{recordText('a', LastX, LastY, 7, 45, int(Now - 3600), "54=1/0 49=0/0 13=0/1 65=0.6/0 66=0/0 -1=0/0")}
            << 0;
    }
    QTest::newRow("tag 2 word 0: receipt time")
        << QList<QByteArray>{framed(cat(Dev, "02 04 00000000"))}
        << QStringList{recordText('r', LastX, LastY, 7, 45, int(Now), "54=1/0 49=0/0 13=0/1 65=0.6/0 66=0/0 -1=0/0")}
        << 0;
    QTest::newRow("tag 2 time beyond 2038 (negative): dropped as stored without a time")
        << QList<QByteArray>{framed(cat(Dev, "02 04 80000000"))} << QStringList{} << 1;
    QTest::newRow("tag 4 counter: sensor 20 in thousands")
        << QList<QByteArray>{framed(cat(Dev, "04 04 0001e240"))}
        << QStringList{recordText('a', LastX, LastY, 7, 45, lastLive, "54=1/0 49=0/0 20=123.456/0 65=0.6/0 66=0/0 -1=0/0")}
        << 0;
    QTest::newRow("tag 5 raw1 2048, power flag clear: 65 = u + 0.6, 67 = w")
        << QList<QByteArray>{framed(cat(Dev, "05 04 f800 0400"))}
        << QStringList{recordText('a', LastX, LastY, 7, 45, lastLive, "54=1/0 49=0/0 65=45.6/0 66=0/0 67=-10/0 -1=0/0")}
        << 0;
    QTest::newRow("tag 5 raw values 0: u -10, w -55")
        << QList<QByteArray>{framed(cat(Dev, "05 04 0000 0000"))}
        << QStringList{recordText('a', LastX, LastY, 7, 45, lastLive, "54=1/0 49=0/0 65=-9.4/0 66=0/0 67=-55/0 -1=0/0")}
        << 0;
    QTest::newRow("power flag set, u 45 above 6.2: 65 = 0/15, 66 = 0/0")
        << QList<QByteArray>{framed(cat(Dev, "03 02 00 01 05 04 0800 0000"))}
        << QStringList{recordText('a', LastX, LastY, 7, 45, lastLive, "54=1/0 49=0/0 65=0/15 66=0/0 67=-55/0 -1=0/0")}
        << 0;
    QTest::newRow("power flag set, no tag 5 (u 0): 66 = 1/15")
        << QList<QByteArray>{framed(cat(Dev, "03 02 00 01"))}
        << QStringList{recordText('a', LastX, LastY, 7, 45, lastLive, "54=1/0 49=0/0 65=0/15 66=1/15 -1=0/0")}
        << 0;
    QTest::newRow("power flag in byte 1 only: byte 0 bit 0 does not count")
        << QList<QByteArray>{framed(cat(Dev, "03 02 01 00"))}
        << QStringList{recordText('a', LastX, LastY, 7, 45, lastLive, "54=1/0 49=0/0 65=0.6/0 66=0/0 -1=0/0")}
        << 0;
    QTest::newRow("sensors 13 and 20 in tag order, as often as the tags")
        << QList<QByteArray>{framed(cat(Dev, "04 04 000003e8 02 04 00000000 04 04 000007d0"))}
        << QStringList{recordText('r', LastX, LastY, 7, 45, int(Now), "54=1/0 49=0/0 20=1/0 13=0/1 20=2/0 65=0.6/0 66=0/0 -1=0/0")}
        << 0;
    QTest::newRow("tags 0 and 6..255 skipped by their length")
        << QList<QByteArray>{framed(cat(Dev, "00 02 aaaa 06 03 010203 ff 00 04 04 00000000"))}
        << QStringList{recordText('a', LastX, LastY, 7, 45, lastLive, "54=1/0 49=0/0 20=0/0 65=0.6/0 66=0/0 -1=0/0")}
        << 0;
    QTest::newRow("no tags at all (9 bytes): a record from the last state")
        << QList<QByteArray>{framed(Dev)}
        << QStringList{recordText('a', LastX, LastY, 7, 45, lastLive, "54=1/0 49=0/0 65=0.6/0 66=0/0 -1=0/0")}
        << 0;
    QTest::newRow("tag running past the message stops the walk; the tags before it count")
        << QList<QByteArray>{framed(cat(Dev, "04 04 000003e8 04 08 0000"))}
        << QStringList{recordText('a', LastX, LastY, 7, 45, lastLive, "54=1/0 49=0/0 20=1/0 65=0.6/0 66=0/0 -1=0/0")}
        << 0;
    QTest::newRow("tag header cut by the CRC: walk ends")
        << QList<QByteArray>{framed(cat(Dev, "04 04 000003e8 04"))}
        << QStringList{recordText('a', LastX, LastY, 7, 45, lastLive, "54=1/0 49=0/0 20=1/0 65=0.6/0 66=0/0 -1=0/0")}
        << 0;
    QTest::newRow("tags shorter than their layout are ignored")
        << QList<QByteArray>{framed(cat(Dev, "01 04 80000000 02 02 0000 03 01 01 04 02 0001 05 03 080000"))}
        << QStringList{recordText('a', LastX, LastY, 7, 45, lastLive, "54=1/0 49=0/0 65=0.6/0 66=0/0 -1=0/0")}
        << 0;
    QTest::newRow("two messages in one read: two records, count one higher")
        << QList<QByteArray>{framed(cat(Dev, "02 04 00000000")) + framed(cat(Dev, "02 04 00000000"))}
        << QStringList{recordText('r', LastX, LastY, 7, 45, int(Now), "54=1/0 49=0/0 13=0/1 65=0.6/0 66=0/0 -1=0/0"),
                       recordText('r', LastX, LastY, 7, 45, int(Now), "54=1/0 49=0/0 13=0/1 65=0.6/0 66=0/0 -1=1/0")}
        << 0;
    QTest::newRow("one marker between two messages")
        << QList<QByteArray>{framed(cat(Dev, "02 04 00000000")).chopped(1) + framed(cat(Dev, "02 04 00000000"))}
        << QStringList{recordText('r', LastX, LastY, 7, 45, int(Now), "54=1/0 49=0/0 13=0/1 65=0.6/0 66=0/0 -1=0/0"),
                       recordText('r', LastX, LastY, 7, 45, int(Now), "54=1/0 49=0/0 13=0/1 65=0.6/0 66=0/0 -1=1/0")}
        << 0;
    {
        QByteArray bad = message(cat(Dev, "02 04 00000000"));
        bad[8] = char(bad.at(8) ^ 0x01);
        QTest::newRow("bad CRC between two good ones: the good ones give records")
            << QList<QByteArray>{framed(cat(Dev, "02 04 00000000")) + frame(bad) + framed(cat(Dev, "04 04 00000000"))}
            << QStringList{recordText('r', LastX, LastY, 7, 45, int(Now), "54=1/0 49=0/0 13=0/1 65=0.6/0 66=0/0 -1=0/0"),
                           recordText('r', LastX, LastY, 7, 45, int(Now), "54=1/0 49=0/0 20=0/0 65=0.6/0 66=0/0 -1=1/0")}
            << 0;
    }
    QTest::newRow("message of type 2 is skipped and decoding goes on")
        << QList<QByteArray>{framed("02 00 0102030405 02 04 00000000") + framed(cat(Dev, "02 04 00000000"))}
        << QStringList{recordText('r', LastX, LastY, 7, 45, int(Now), "54=1/0 49=0/0 13=0/1 65=0.6/0 66=0/0 -1=0/0")}
        << 0;
    QTest::newRow("unknown device is skipped and decoding goes on")
        << QList<QByteArray>{framed("01 00 0909090909 02 04 00000000") + framed(cat(Dev2, "02 04 00000000"))}
        << QStringList{recordText('r', LastX, LastY, 7, 45, int(Now), "54=1/0 49=0/0 13=0/1 65=0.6/0 66=0/0 -1=0/0")}
        << 0;
    QTest::newRow("3 zero bytes pass a CRC started at 0, but are too short")
        << QList<QByteArray>{hex("f8 000000 f8")} << QStringList{} << 0;
    QTest::newRow("8-byte data message with a good CRC: too short")
        << QList<QByteArray>{framed("01 00 01020304")} << QStringList{} << 0;
    QTest::newRow("escaped 0xF8 and 0x1B inside the message")
        << QList<QByteArray>{framed(cat(Dev, "04 04 00f81b00"))}
        << QStringList{recordText('a', LastX, LastY, 7, 45, lastLive, "54=1/0 49=0/0 20=16259.8/0 65=0.6/0 66=0/0 -1=0/0")}
        << 0;
    QTest::newRow("a message cut in three reads")
        << QList<QByteArray>{framed(cat(Dev, "02 04 00000000")).left(4), framed(cat(Dev, "02 04 00000000")).mid(4, 5),
                             framed(cat(Dev, "02 04 00000000")).mid(9)}
        << QStringList{recordText('r', LastX, LastY, 7, 45, int(Now), "54=1/0 49=0/0 13=0/1 65=0.6/0 66=0/0 -1=0/0")}
        << 0;
    QTest::newRow("noise before the first marker is skipped")
        << QList<QByteArray>{QByteArray("\r\nxyz") + framed(cat(Dev, "02 04 00000000"))}
        << QStringList{recordText('r', LastX, LastY, 7, 45, int(Now), "54=1/0 49=0/0 13=0/1 65=0.6/0 66=0/0 -1=0/0")}
        << 0;
}

void TestGos7707Decoder::records()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QStringList, expected);
    QFETCH(int, warnings);

    Fixture f;
    const DecodeOutput out = f.feed(reads);
    QStringList got;
    for (const OutRecord& r : out.records) {
        got << describeRecord(r.message);
        CHECK_RECORD(r.message, RecordExpect{r.message.kind, 0, Now, 946684800, r.device->objectId});
        QCOMPARE(r.message.flag, qint8(0));
        // The raw packet is the message framed again.
        QVERIFY(r.message.packet.startsWith(char(0xF8)) && r.message.packet.endsWith(char(0xF8)));
    }
    QCOMPARE(got, expected);
    QCOMPARE(out.warnings.size(), warnings);
    QVERIFY(out.answers.isEmpty());
    if (!expected.isEmpty()) {
        QVERIFY(!out.binds.isEmpty());
        QVERIFY(out.binds.at(0).exclusive);
    }
}

void TestGos7707Decoder::textLines_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<int>("boundObject"); // 0: none

    QTest::newRow("*GS line of 17 bytes binds") << QList<QByteArray>{"*GS01,0102030405\r"} << 7;
    QTest::newRow("*GS line names device in characters 6..15") << QList<QByteArray>{"*GS01,0a0b0c0d0e,1,2,3#\r\n"} << 9;
    QTest::newRow("*GS line of 16 bytes names nothing") << QList<QByteArray>{"*GS1,0102030405\r"} << 0;
    QTest::newRow("two *GS lines in one read: the second names the device")
        << QList<QByteArray>{"*GS1,0102030405\r*GS01,0a0b0c0d0e,\r\n"} << 9;
    QTest::newRow("*GS line in two reads") << QList<QByteArray>{"*GS01,01020", "30405,xx\r\n"} << 7;
    QTest::newRow("*GS line of an unknown device") << QList<QByteArray>{"*GS01,9999999999,1\r\n"} << 0;
    QTest::newRow("*GS line then a message in the same read")
        << QList<QByteArray>{QByteArray("*GS01,0a0b0c0d0e,1") + framed(cat(Dev2, "02 04 00000000"))} << 9;
}

void TestGos7707Decoder::textLines()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(int, boundObject);
    Fixture f;
    const DecodeOutput out = f.feed(reads);
    if (boundObject == 0) {
        QVERIFY(out.binds.isEmpty());
        QVERIFY(f.conn.device == nullptr);
    } else {
        QVERIFY(!out.binds.isEmpty());
        QCOMPARE(out.binds.at(0).device->objectId, boundObject);
        QCOMPARE(f.conn.device->objectId, boundObject);
    }
    // A text line alone never yields a record.
    for (const OutRecord& r : out.records)
        QVERIFY(r.message.packet.startsWith(char(0xF8)));
}

void TestGos7707Decoder::lastStateAndCount()
{
    Fixture f;
    GOS7707Obj* dev = f.table.find("0102030405");
    f.feed({framed(cat(Dev, "01 0e 00000000 034edce0 02349340 6028 04 04 000003e8"))});
    // The last state takes the record without the running count.
    QCOMPARE(dev->lastState.sens_2, 555000000);
    QCOMPARE(dev->lastState.time_unix, int(Now));
    QCOMPARE(describeSensors(dev->lastState.sensors), QStringLiteral("54=1/0 49=0/0 13=0/0 20=1/0 65=0.6/0 66=0/0"));
    QCOMPARE(dev->recordCount, 1u);
    // A stored record moves the last state too.
    const QByteArray t = QByteArray::number(Now - 7200 - Epoch, 16).rightJustified(8, '0');
    const DecodeOutput out = f.feed({framed(cat(Dev, ("02 04 " + t).constData()))});
    QCOMPARE(out.records.size(), 1);
    QCOMPARE(out.records.at(0).message.kind, qint8('a'));
    QCOMPARE(dev->lastState.time_unix, int(Now - 7200));
    QCOMPARE(dev->recordCount, 2u);
    // A record dropped for want of a time leaves both alone.
    f.feed({framed(cat(Dev, "02 04 80000000"))});
    QCOMPARE(dev->lastState.time_unix, int(Now - 7200));
    QCOMPARE(dev->recordCount, 2u);
}

void TestGos7707Decoder::splitAndJoinedReads()
{
    // Every split of three messages into two reads gives the same three records.
    const QByteArray stream = framed(cat(Dev, "02 04 00000000")) + framed(cat(Dev2, "04 04 00000001"))
        + framed(cat(Dev, "05 04 0800 0800"));
    for (int cut = 0; cut <= stream.size(); ++cut) {
        Fixture f;
        const DecodeOutput out = f.feed({stream.left(cut), stream.mid(cut)});
        QCOMPARE(out.records.size(), 3);
        QCOMPARE(out.records.at(0).device->objectId, 7);
        QCOMPARE(out.records.at(1).device->objectId, 9);
        QCOMPARE(out.records.at(2).device->objectId, 7);
        QVERIFY2(f.conn.buffer.size() <= 1, qPrintable(QString::number(cut)));
    }
}

void TestGos7707Decoder::noAnswerEver()
{
    Fixture f;
    const DecodeOutput out = f.feed({"*GS01,0102030405,1\r\n", framed(cat(Dev, "02 04 00000000")), framed("02 00 0102030405")});
    QVERIFY(out.answers.isEmpty());
}

void TestGos7707Decoder::displayAndLog()
{
    Fixture f;
    f.env.inputData = true;
    f.env.logLevel = 2;
    const QByteArray chunk = framed(cat(Dev, "02 04 00000000"));
    const DecodeOutput out = f.feed({chunk});
    QCOMPARE(out.display.size(), 1);
    QCOMPARE(out.display.at(0).text, QStringLiteral("Received data from 10.1.2.3:5555"));
    QCOMPARE(out.display.at(0).bytes, chunk);
    QCOMPARE(out.display.at(0).colour, QColor(Qt::blue));
    QVERIFY(out.log.contains(QStringLiteral("Received data from 10.1.2.3:5555")));

    Fixture quiet;
    const DecodeOutput none = quiet.feed({chunk});
    QVERIFY(none.display.isEmpty());
    QVERIFY(none.log.isEmpty());
}

void TestGos7707Decoder::bufferStaysBounded()
{
    Fixture f;
    // Noise outside frames never piles up.
    f.feed({QByteArray(5000, 'x')});
    QCOMPARE(f.conn.buffer.size(), 0);
    // An open frame waits; the kernel closes the connection past maxPending.
    f.feed({QByteArray(1, char(0xF8)) + QByteArray(5000, 'x')});
    QCOMPARE(f.conn.buffer.size(), 5001);
    QVERIFY(f.decoder.maxPending() < 65536);
}

QTEST_GUILESS_MAIN(TestGos7707Decoder)
#include "tst_gos7707decoder.moc"
