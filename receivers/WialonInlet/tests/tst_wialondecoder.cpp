// The Wialon decoder fed bytes directly: IPS messages and retranslator packets built from the
// protocols' tables, with the records and answers expected, and every record through the shared
// record checker.

#include "receivers/WialonInlet/tests/wialonpackets.h"
#include "receivers/WialonInlet/wialondecoder.h"
#include "receivers/WialonInlet/wialoninlet.h"
#include "receivers/skeleton/testing/decodertest.h"
#include "receivers/skeleton/testing/recordchecker.h"

#include <QtTest>

using namespace wialon;

namespace {

// The decoder's clock in these tests, 406 seconds after T. Ages and clamping are worked out
// against it, so no result depends on the machine's clock.
const quint32 Now = quint32(utc(2024, 5, 1, 12, 20, 0));
const int T = utc(2024, 5, 1, 12, 13, 14);
const int LastTime = utc(2024, 5, 1, 11, 0, 0);
// Positions are whole numbers of degrees times 10,000,000, so the last known position here is 30
// E, 50 N. It differs from every position sent, so a record that falls back to it can be told
// apart.
const int LastX = 300000000;
const int LastY = 500000000;
const QByteArray Unit = "353976013445485";
const QByteArray LockedUnit = "353976013445499"; // a unit with a password

// IPS sensors: 21, 13, then the count, 49 and 54.
QString ipsSensors(int satellites, bool fix, int count)
{
    // Without a fix, sensor 13 reads 0/15 here, while retranslator records without one read 0/0.
    return QStringLiteral("21=%1/0 13=%2/%3 0=%4/0 49=0/0 54=1/0").arg(satellites).arg(fix ? 1 : 0).arg(fix ? 0 : 15).arg(count);
}

QString tail(int count)
{
    // The sensors that end a retranslator record. Those read from the packet's blocks go before
    // them, so callers put their text in front with a space after it.
    return QStringLiteral("0=%1/0 49=0/0 54=1/0").arg(count);
}

QByteArray msg(const QByteArray& text)
{
    return text + "\r\n";
}

// Degrees and minutes: 5530.0000 is 55 degrees 30 minutes, stored as 555000000, and 03730.0000 is
// 37.5 degrees, stored as 375000000. The date is day, month, year, and the time matches T.
const QByteArray Body = "010524;121314;5530.0000;N;03730.0000;E;60;90;150;8";
const QByteArray Login = msg("#L#1001;any");
const QByteArray D = msg("#D#" + Body + ";1.5;0;0;;NA;");
// The one-byte answer to a retranslator packet. IPS messages get text answers instead, so counting
// these bytes counts acknowledged packets.
const QByteArray Ack = QByteArray(1, char(0x11));

QByteArray unitPacket(quint32 time, const QByteArray& blocks, const QByteArray& uid = Unit)
{
    return packet(uid, time, blocks);
}

// Longitude comes first. The latitude is 55.75, not the 55.5 of the IPS body, so records of the
// two protocols differ in position as well as in their sensors.
const QByteArray Pos = posinfo(37.5, 55.75, 150, 60, 90, 8);
// The value's type decides its size and reading: 4 is a big-endian double, 3 a big-endian 32-bit
// integer. The doubles inside posinfo are little-endian.
const QByteArray Pwr = block("pwr_ext", 4, beDouble(12.5));
const QByteArray Ign = block("ign", 3, be32(1));

// One decoder with its device table and one open connection. Member order matters: members are
// built in the order declared, the decoder needs the table, and the connection comes from the
// decoder.
struct Fixture
{
    WialonTable table;
    WialonDecoder decoder{table};
    std::unique_ptr<ConnectionState> connection = decoder.newConnection();
    WialonConnection& conn = static_cast<WialonConnection&>(*connection);
    DecodeEnv env;

    // Registers objects 7 to 10, of which 8 and 10 have passwords. The peer address is the one the
    // allowed-feeds tests match against, and it also shows in the display text.
    Fixture()
    {
        add("1001", 7);
        add("2002", 8, "secret");
        add(Unit, 9);
        add(LockedUnit, 10, "feedpw");
        conn.peerAddress = QHostAddress(QStringLiteral("10.1.2.3"));
        conn.peerPort = 5555;
        env.now = Now;
    }

    // The device gets a last state, so records without a position of their own have one to fall
    // back on.
    void add(const QByteArray& number, int object, const QByteArray& password = QByteArray())
    {
        WialonObj d;
        d.objectId = object;
        d.modem = number;
        d.lastState.id = object;
        d.lastState.sens_1 = LastX;
        d.lastState.sens_2 = LastY;
        d.lastState.time_unix = LastTime;
        // Null, not empty, means no password: an empty but non-null byte array would register the
        // device as having one.
        d.hasPassword = !password.isNull();
        d.password = password;
        table.insert(number, d);
    }

    // Hands the reads over one by one on the fixture's connection. Buffer, bound device and record
    // counts live on between calls, so a second call continues the same connection.
    DecodeOutput feed(const QList<QByteArray>& reads)
    {
        return feedReads(decoder, conn, env, reads, true);
    }
};

// Appends the text of each record to got and checks the record on the way. A failed QCOMPARE
// returns from this helper only, so the caller goes on with the texts gathered so far.
void recordsOf(const DecodeOutput& out, QStringList& got)
{
    for (const OutRecord& r : out.records) {
        got << describeObjectRecord(r.message, 8);
        CHECK_RECORD(r.message, RecordExpect{0, 0, Now, 946684800, r.device->objectId});
        QCOMPARE(r.message.record.id, r.device->objectId);
    }
}

} // namespace

// Qt Test calls a slot ending in _data first to fill the rows, then runs the slot of the same name
// once per row. Tests that decode build their own Fixture, so no device state passes from one row
// to the next.
class TestWialonDecoder : public QObject
{
    Q_OBJECT

private slots:
    void handWrittenPacket();
    void ips_data();
    void ips();
    void retranslator_data();
    void retranslator();
    void batchItemsAreTheirOwnPackets();
    void batchKindFromTime_data();
    void batchKindFromTime();
    void loginPasswordIsMasked();
    void passwordCutOverReadsIsMasked_data();
    void passwordCutOverReadsIsMasked();
    void passwordChecksTakeNoHashingTime();
    void feedsCarryPasswordUnitsOnlyWhenAllowed_data();
    void feedsCarryPasswordUnitsOnlyWhenAllowed();
    void bigEndianReaders();
    void feedBindsShared();
};

void TestWialonDecoder::handWrittenPacket()
{
    // Written out by hand from the packet and block tables: unit 353976013445485 at
    // 2024-05-01 12:13:14, posinfo 37.5 E 55.75 N 150 m 60 km/h 90 deg 8 satellites, pwr_ext 12.5
    // as a double, ign 1 as a 32-bit integer.
    const QByteArray sent = QByteArray::fromHex(
        "6d00000033353339373630313334343534383500663231da000000010bbb000000270102706f73696e666f000000000000c042400000"
        "000000e04b400000000000c06240003c005a080bbb0000001201047077725f6578740040290000000000000bbb0000000a010369676e"
        "0000000001");
    // Checks the packet builder against the hand-written bytes, since the other tests build their
    // packets with it. The size 0x6d is 109: 16 bytes of name with its end, 4 of time, 4 of flags,
    // and blocks of 45, 24 and 16.
    QCOMPARE(sent.toHex(), unitPacket(quint32(T), Pos + Pwr + Ign).toHex());
    Fixture fx;
    const DecodeOutput out = fx.feed({sent});
    QStringList got;
    recordsOf(out, got);
    // The kind is 'a' because T lies 406 seconds before Now, beyond the 150 seconds up to which a
    // retranslator record counts as live.
    QCOMPARE(got, QStringList{objectRecordText(9, 'a', 375000000, 557500000, 60, 90, T, "13=1/0 65=12.5/0 145=1/0 " + tail(0))});
    QCOMPARE(out.records.at(0).message.packet, sent);
    QCOMPARE(out.answers.toList(), QList<QByteArray>{Ack});
}

void TestWialonDecoder::ips_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QList<QByteArray>>("answers");
    // Object id of the device bound to the connection at the end, 0 for none.
    QTest::addColumn<int>("bound");
    QTest::addColumn<bool>("closed");
    // Bytes left in the connection's buffer, waiting for the rest of their message.
    QTest::addColumn<int>("pending");

    // The two differ only in sensor 0, which counts the records the device had before this one: 0
    // for the first, 1 for the second.
    const QString d0 = objectRecordText(7, 'r', 375000000, 555000000, 60, 90, T, ipsSensors(8, true, 0));
    const QString d1 = objectRecordText(7, 'r', 375000000, 555000000, 60, 90, T, ipsSensors(8, true, 1));
    const QByteArray AL = msg("#AL#1");
    const QByteArray AD = msg("#AD#1");

    QTest::newRow("login") << QList<QByteArray>{Login} << QStringList{} << QList<QByteArray>{AL} << 7 << false << 0;
    QTest::newRow("login and data in one read")
        << QList<QByteArray>{Login + D} << QStringList{d0} << QList<QByteArray>{AL, AD} << 7 << false << 0;
    QTest::newRow("two data messages in one read")
        << QList<QByteArray>{Login, D + D} << QStringList{d0, d1} << QList<QByteArray>{AL, AD, AD} << 7 << false << 0;
    // The first cut falls behind the login in the same read, so the login is answered at once
    // while the start of the data message waits for the other two reads.
    QTest::newRow("message cut in three reads")
        << QList<QByteArray>{Login + D.left(5), D.mid(5, 30), D.mid(35)} << QStringList{d0} << QList<QByteArray>{AL, AD}
        << 7 << false << 0;
    // Only the final LF is missing. The CR already received does not end the message, so
    // everything stays in the buffer and no answer goes out.
    QTest::newRow("text without its line end waits")
        << QList<QByteArray>{Login + D.left(D.size() - 1)} << QStringList{} << QList<QByteArray>{AL} << 7 << false
        << D.size() - 1;
    // The message is taken out of the buffer without an answer, and the connection stays open for
    // a login.
    QTest::newRow("data before any login") << QList<QByteArray>{D} << QStringList{} << QList<QByteArray>{} << 0 << false
                                           << 0;
    // An unknown number gets silence and keeps its connection, unlike a wrong password, which is
    // answered and closed. The data after it has no device and is dropped too.
    QTest::newRow("login of an unknown device")
        << QList<QByteArray>{msg("#L#9999;x") + D} << QStringList{} << QList<QByteArray>{} << 0 << false << 0;
    QTest::newRow("ping") << QList<QByteArray>{Login + msg("#P#")} << QStringList{}
                          << QList<QByteArray>{AL, msg("#AP#")} << 7 << false << 0;
    // Four satellites are the fewest that count as a fix in IPS messages. Retranslator packets
    // need only three, so the two limits must not be merged.
    QTest::newRow("short data, 4 satellites")
        << QList<QByteArray>{Login + msg("#SD#010524;121314;5530.0000;N;03730.0000;E;60;90;150;4")} << QStringList{
               objectRecordText(7, 'r', 375000000, 555000000, 60, 90, T, ipsSensors(4, true, 0))}
        << QList<QByteArray>{AL, msg("#ASD#1")} << 7 << false << 0;
    // Below the limit the position is still stored; only sensor 13 changes, from 1/0 to 0/15.
    QTest::newRow("short data, 3 satellites")
        << QList<QByteArray>{Login + msg("#SD#010524;121314;5530.0000;N;03730.0000;E;60;90;150;3")} << QStringList{
               objectRecordText(7, 'r', 375000000, 555000000, 60, 90, T, ipsSensors(3, false, 0))}
        << QList<QByteArray>{AL, msg("#ASD#1")} << 7 << false << 0;
    // 13712.3456 W is 137 degrees plus 12.3456 / 60, which is 137.20576 and gives -1372057600. All
    // four decimals of the minutes must survive the conversion, and S and W make the values
    // negative.
    QTest::newRow("south and west, minutes exact")
        << QList<QByteArray>{Login + msg("#D#010524;121314;5530.0000;S;13712.3456;W;0;0;0;9")}
        << QStringList{objectRecordText(7, 'r', -1372057600, -555000000, 0, 0, T, ipsSensors(9, true, 0))}
        << QList<QByteArray>{AL, AD} << 7 << false << 0;
    // Eight satellites do not make a fix when the message has no position, so sensor 13 still
    // reads 0/15. Speed and course come from the message.
    QTest::newRow("position not available: the last one")
        << QList<QByteArray>{Login + msg("#D#010524;121314;NA;NA;NA;NA;60;90;NA;8")}
        << QStringList{objectRecordText(7, 'r', LastX, LastY, 60, 90, T, ipsSensors(8, false, 0))} << QList<QByteArray>{AL, AD} << 7 << false
        << 0;
    // 99 degrees 30 minutes reads as 0 while the longitude is kept. The last known position is not
    // used here, as it is when both are NA.
    QTest::newRow("latitude beyond 90 degrees is no position")
        << QList<QByteArray>{Login + msg("#D#010524;121314;9930.0000;N;03730.0000;E;60;90;NA;8")}
        << QStringList{objectRecordText(7, 'r', 375000000, 0, 60, 90, T, ipsSensors(8, false, 0))} << QList<QByteArray>{AL, AD} << 7 << false
        << 0;
    // A live message may take the receipt time because it was just sent. A batch item without a
    // date is dropped instead.
    QTest::newRow("date not available: the receipt time")
        << QList<QByteArray>{Login + msg("#D#NA;NA;5530.0000;N;03730.0000;E;60;90;150;8")}
        << QStringList{objectRecordText(7, 'r', 375000000, 555000000, 60, 90, int(Now), ipsSensors(8, true, 0))}
        << QList<QByteArray>{AL, AD} << 7 << false << 0;
    // The date is a year after T, hence after Now, so the record gets Now as its time and stays
    // live.
    QTest::newRow("time from the future is clamped")
        << QList<QByteArray>{Login + msg("#D#010525;121314;5530.0000;N;03730.0000;E;60;90;150;8")}
        << QStringList{objectRecordText(7, 'r', 375000000, 555000000, 60, 90, int(Now), ipsSensors(8, true, 0))}
        << QList<QByteArray>{AL, AD} << 7 << false << 0;
    // Speed, course and satellites are absent and read 0, and 0 satellites means no fix. The
    // position is complete and is stored.
    QTest::newRow("fewer fields read as missing")
        << QList<QByteArray>{Login + msg("#SD#010524;121314;5530.0000;N;03730.0000;E")}
        << QStringList{objectRecordText(7, 'r', 375000000, 555000000, 0, 0, T, ipsSensors(0, false, 0))}
        << QList<QByteArray>{AL, msg("#ASD#1")} << 7 << false << 0;
    QTest::newRow("speed not a number reads 0")
        << QList<QByteArray>{Login + msg("#SD#010524;121314;5530.0000;N;03730.0000;E;fast;90;150;8")}
        << QStringList{objectRecordText(7, 'r', 375000000, 555000000, 0, 90, T, ipsSensors(8, true, 0))}
        << QList<QByteArray>{AL, msg("#ASD#1")} << 7 << false << 0;
    // The data record after the text message still has count 0, so a text message does not advance
    // the record count.
    QTest::newRow("text message answered, no record")
        << QList<QByteArray>{Login + msg("#M#hello") + D} << QStringList{d0}
        << QList<QByteArray>{AL, msg("#AM#1"), AD} << 7 << false << 0;
    // The login before it keeps its answer, but the image gets none and the data message behind it
    // is not decoded.
    QTest::newRow("image aborts") << QList<QByteArray>{Login + msg("#I#1;2;3") + D} << QStringList{}
                                  << QList<QByteArray>{AL} << 7 << true << 0;
    QTest::newRow("unknown type aborts") << QList<QByteArray>{Login + msg("#XX#1")} << QStringList{}
                                         << QList<QByteArray>{AL} << 7 << true << 0;
    // Split at '#', "#D" gives an empty part and "D", one part short. The check needs no login:
    // the connection closes with no device bound.
    QTest::newRow("fewer than three parts aborts") << QList<QByteArray>{msg("#D")} << QStringList{}
                                                   << QList<QByteArray>{} << 0 << true << 0;
    // Here all three parts exist but the last is empty, which also closes the connection. A ping
    // is the exception, as its body is empty by nature.
    QTest::newRow("empty body aborts") << QList<QByteArray>{Login + msg("#D#")} << QStringList{} << QList<QByteArray>{AL}
                                       << 7 << true << 0;
    QTest::newRow("empty ping is fine") << QList<QByteArray>{Login + msg("#P#")} << QStringList{}
                                        << QList<QByteArray>{AL, msg("#AP#")} << 7 << false << 0;
    // Stray line ends are consumed: nothing stays pending and the messages around them are
    // answered as usual.
    QTest::newRow("line ends between messages are skipped")
        << QList<QByteArray>{"\r\n" + Login + "\r\n" + D} << QStringList{d0} << QList<QByteArray>{AL, AD} << 7 << false
        << 0;
    QTest::newRow("right password") << QList<QByteArray>{msg("#L#2002;secret")} << QStringList{}
                                    << QList<QByteArray>{AL} << 8 << false << 0;
    QTest::newRow("right password and data")
        << QList<QByteArray>{msg("#L#2002;secret") + D}
        << QStringList{objectRecordText(8, 'r', 375000000, 555000000, 60, 90, T, ipsSensors(8, true, 0))}
        << QList<QByteArray>{AL, AD} << 8 << false << 0;
    // A refused login is answered, then the connection goes with whatever followed it.
    QTest::newRow("wrong password: refused and closed")
        << QList<QByteArray>{msg("#L#2002;guess") + D} << QStringList{} << QList<QByteArray>{msg("#AL#01")} << 0 << true
        << 0;
    // This row and the next pin an exact comparison: neither a prefix of the password nor the
    // password with more behind it is accepted.
    QTest::newRow("password one character short") << QList<QByteArray>{msg("#L#2002;secre")} << QStringList{}
                                                  << QList<QByteArray>{msg("#AL#01")} << 0 << true << 0;
    QTest::newRow("password one character long") << QList<QByteArray>{msg("#L#2002;secrets")} << QStringList{}
                                                 << QList<QByteArray>{msg("#AL#01")} << 0 << true << 0;
    // A login without a password field is refused like a wrong password when the device has one.
    QTest::newRow("no password given") << QList<QByteArray>{msg("#L#2002")} << QStringList{}
                                       << QList<QByteArray>{msg("#AL#01")} << 0 << true << 0;
    // The second login gets no answer: after a refusal nothing more is decoded on that connection,
    // so another try needs a new one.
    QTest::newRow("wrong password, then the right one in the next read")
        << QList<QByteArray>{msg("#L#2002;guess"), msg("#L#2002;secret")} << QStringList{}
        << QList<QByteArray>{msg("#AL#01")} << 0 << true << 0;
}

void TestWialonDecoder::ips()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QStringList, records);
    QFETCH(QList<QByteArray>, answers);
    QFETCH(int, bound);
    QFETCH(bool, closed);
    QFETCH(int, pending);

    Fixture fx;
    const DecodeOutput out = fx.feed(reads);
    QStringList got;
    recordsOf(out, got);
    QCOMPARE(got, records);
    QCOMPARE(out.answers.toList(), answers);
    // The expected 0 stands for a connection with no device, since the table holds object ids from
    // 7 up.
    QCOMPARE(fx.conn.device ? fx.conn.device->objectId : 0, bound);
    QCOMPARE(out.close, closed);
    QCOMPARE(fx.conn.buffer.size(), pending);
    QVERIFY(!out.identified); // IPS connections are bound, never a shared feed
    for (const OutBind& b : out.binds)
        QVERIFY(b.exclusive);
}

void TestWialonDecoder::retranslator_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<int>("acks");
    QTest::addColumn<int>("pending");

    // 150 seconds is the greatest age at which a retranslator record is still live, kind 'r'. The
    // row with 151 seconds expects 'a'.
    const quint32 fresh = Now - 150;
    // The start of the record text shared by the rows that send Pos: object 9, live, 37.5 E, 55.75
    // N, speed 60, course 90. Rows append their sensors to it.
    const QString pos = QStringLiteral("9 r 375000000 557500000 60 90 %1 | ").arg(fresh);

    QTest::newRow("posinfo, pwr_ext, ign")
        << QList<QByteArray>{unitPacket(fresh, Pos + Pwr + Ign)} << QStringList{pos + "13=1/0 65=12.5/0 145=1/0 " + tail(0)}
        << 1 << 0;
    QTest::newRow("other order, sensors in block order")
        << QList<QByteArray>{unitPacket(fresh, Ign + Pwr + Pos)} << QStringList{pos + "145=1/0 65=12.5/0 13=1/0 " + tail(0)}
        << 1 << 0;
    // A block with an unknown name is stepped over by its size, so the ign behind it is still read
    // and the packet is acknowledged.
    QTest::newRow("unknown block between known ones")
        << QList<QByteArray>{unitPacket(fresh, Pos + block("avl_inputs", 3, be32(5)) + Ign)}
        << QStringList{pos + "13=1/0 145=1/0 " + tail(0)} << 1 << 0;
    // Speed and course are 0 rather than the last ones, and sensor 13 is absent, as it comes from
    // the posinfo block.
    QTest::newRow("no posinfo: the last position")
        << QList<QByteArray>{unitPacket(fresh, Pwr)}
        << QStringList{QStringLiteral("9 r %1 %2 0 0 %3 | 65=12.5/0 ").arg(LastX).arg(LastY).arg(fresh) + tail(0)} << 1
        << 0;
    // Two satellites are no fix and three are, one fewer than IPS messages need. The position is
    // stored in both cases.
    QTest::newRow("2 satellites") << QList<QByteArray>{unitPacket(fresh, posinfo(37.5, 55.75, 0, 60, 90, 2))}
                                  << QStringList{pos + "13=0/0 " + tail(0)} << 1 << 0;
    QTest::newRow("3 satellites") << QList<QByteArray>{unitPacket(fresh, posinfo(37.5, 55.75, 0, 60, 90, 3))}
                                  << QStringList{pos + "13=1/0 " + tail(0)} << 1 << 0;
    // The value is then 28 bytes: three doubles and two 16-bit numbers. That is the shortest
    // posinfo accepted; the row with 27 bytes is rejected.
    QTest::newRow("satellites byte missing counts 0")
        << QList<QByteArray>{unitPacket(fresh, posinfo(37.5, 55.75, 0, 60, 90))} << QStringList{pos + "13=0/0 " + tail(0)}
        << 1 << 0;
    QTest::newRow("south-west doubles")
        << QList<QByteArray>{unitPacket(fresh, posinfo(-70.25, -33.5, 0, 5, 359, 9))}
        << QStringList{QStringLiteral("9 r -702500000 -335000000 5 359 %1 | 13=1/0 ").arg(fresh) + tail(0)} << 1 << 0;
    // An infinite longitude and a latitude of 95 bring back the last position, while speed and
    // course are still taken from the block. Nine satellites do not make a fix here.
    QTest::newRow("position out of range is none")
        << QList<QByteArray>{unitPacket(fresh, posinfo(qInf(), 95, 0, 5, 10, 9))}
        << QStringList{QStringLiteral("9 r %1 %2 5 10 %3 | 13=0/0 ").arg(LastX).arg(LastY).arg(fresh) + tail(0)} << 1 << 0;
    QTest::newRow("151 s old: stored") << QList<QByteArray>{unitPacket(Now - 151, Pos)}
                                       << QStringList{objectRecordText(9, 'a', 375000000, 557500000, 60, 90, int(Now - 151),
                                                          "13=1/0 " + tail(0))}
                                       << 1 << 0;
    QTest::newRow("from the future: now, live")
        << QList<QByteArray>{unitPacket(Now + 3600, Pos)}
        << QStringList{objectRecordText(9, 'r', 375000000, 557500000, 60, 90, int(Now), "13=1/0 " + tail(0))} << 1 << 0;
    // A known block may come with another type. A 64-bit integer is converted, so pwr_ext reads
    // 24; an ign that is not a 32-bit integer reads 0 and the packet stays valid.
    QTest::newRow("pwr_ext as 64-bit integer, ign of another type")
        << QList<QByteArray>{unitPacket(fresh, block("pwr_ext", 5, be64(24)) + block("ign", 1, "1"))}
        << QStringList{QStringLiteral("9 r %1 %2 0 0 %3 | 65=24/0 145=0/0 ").arg(LastX).arg(LastY).arg(fresh) + tail(0)}
        << 1 << 0;
    // Each packet gets its own acknowledgement, and the second record's count is 1.
    QTest::newRow("two packets in one read")
        << QList<QByteArray>{unitPacket(fresh, Pos) + unitPacket(fresh, Pos)}
        << QStringList{pos + "13=1/0 " + tail(0), pos + "13=1/0 " + tail(1)} << 2 << 0;
    QTest::newRow("packet in two reads") << QList<QByteArray>{unitPacket(fresh, Pos).left(10), unitPacket(fresh, Pos).mid(10)}
                                         << QStringList{pos + "13=1/0 " + tail(0)} << 1 << 0;
    // The size field takes four bytes. With three, the packet's length is unknown, so the bytes
    // wait in the buffer.
    QTest::newRow("size field cut") << QList<QByteArray>{unitPacket(fresh, Pos).left(3)} << QStringList{} << 0 << 3;
    // The unknown unit is acknowledged too, so the feed can go on to its next packet. The known
    // unit's record has count 0, untouched by the packet before it.
    QTest::newRow("unknown unit: acknowledged, no record")
        << QList<QByteArray>{unitPacket(fresh, Pos, "999") + unitPacket(fresh, Pos)}
        << QStringList{pos + "13=1/0 " + tail(0)} << 2 << 0;
    QTest::newRow("empty unit name: acknowledged, no record")
        << QList<QByteArray>{unitPacket(fresh, Pos, "")} << QStringList{} << 1 << 0;
    // 35 bytes after the size field: the size starts with '#'.
    const QByteArray hashSized = unitPacket(fresh, block("ab", 0, QByteArray()));
    // The 35 bytes are 24 of name, time and flags plus a block of 11. The size is little-endian,
    // so its first byte is 0x23, the '#' that IPS messages begin with. That byte alone must not
    // decide the protocol.
    QTest::newRow("size starting with '#'")
        << QList<QByteArray>{hashSized}
        << QStringList{QStringLiteral("9 r %1 %2 0 0 %3 | ").arg(LastX).arg(LastY).arg(fresh) + tail(0)} << 1 << 0;

    // The block claims 1000 bytes but 5 follow. The packet's own size field is right, so only this
    // packet is dropped and the next one is found where it starts.
    const QByteArray overrun = QByteArray("\x0b\xbb", 2) + be32(1000) + "\x01\x03ign";
    // The readable Pos before the bad block yields no record either: a packet is taken whole or
    // not at all. The one record and its count of 0 come from the second packet.
    QTest::newRow("block running past the packet: not acknowledged")
        << QList<QByteArray>{unitPacket(fresh, Pos + overrun) + unitPacket(fresh, Pos)}
        << QStringList{pos + "13=1/0 " + tail(0)} << 1 << 0;
    // Read as a signed 32-bit number, 0xFFFFFFF0 is -16. Stepping by it would move the reader
    // backwards, so the size has to be rejected before use.
    QTest::newRow("negative block size: not acknowledged")
        << QList<QByteArray>{unitPacket(fresh, QByteArray("\x0b\xbb", 2) + be32(0xFFFFFFF0u) + "\x01\x03ign")}
        << QStringList{} << 0 << 0;
    // Adding a position to this size would overflow a signed 32-bit sum and could pass a limit
    // check, so it has to be compared with the bytes that remain.
    QTest::newRow("block size near 2^31 does not wrap")
        << QList<QByteArray>{unitPacket(fresh, QByteArray("\x0b\xbb", 2) + be32(0x7FFFFFFFu) + "\x01\x03ign")}
        << QStringList{} << 0 << 0;
    QTest::newRow("short posinfo: not acknowledged")
        << QList<QByteArray>{unitPacket(fresh, block("posinfo", 2, QByteArray(27, '\0')))} << QStringList{} << 0 << 0;
    // Type 3 needs four value bytes, and this block has fewer. Unlike a value of another type,
    // which reads 0, this makes the packet invalid.
    QTest::newRow("short ign: not acknowledged")
        << QList<QByteArray>{unitPacket(fresh, block("ign", 3, "\x00\x01"))} << QStringList{} << 0 << 0;
    // The three bytes the size promises are all there, so the packet is complete and is consumed.
    // The missing zero byte makes it unreadable, and it is dropped without waiting for more.
    QTest::newRow("unit name without its end: not acknowledged")
        << QList<QByteArray>{le32(3) + "353"} << QStringList{} << 0 << 0;
    // The size of 8 covers the name with its zero byte and four more bytes, where time and flags
    // together need eight.
    QTest::newRow("time and flags cut: not acknowledged")
        << QList<QByteArray>{le32(8) + Unit.left(3) + QByteArray(1, '\0') + "1234"} << QStringList{} << 0 << 0;
    // Two bytes hold just the bytes before the name. The search for the name's end must stop at
    // the end of the block, or it would run into the posinfo that follows.
    QTest::newRow("block of 2 bytes: empty name")
        << QList<QByteArray>{unitPacket(fresh, QByteArray("\x0b\xbb", 2) + be32(2) + "\x01\x03" + Pos)}
        << QStringList{pos + "13=1/0 " + tail(0)} << 1 << 0;
    // The protocol is chosen message by message, not once per connection. The expected count is 1
    // because it covers 0x11 bytes, not the text answers to the login and data.
    QTest::newRow("retranslator and text on one connection")
        << QList<QByteArray>{unitPacket(fresh, Pos) + Login + D}
        << QStringList{pos + "13=1/0 " + tail(0), objectRecordText(7, 'r', 375000000, 555000000, 60, 90, T, ipsSensors(8, true, 0))} << 1
        << 0;
}

void TestWialonDecoder::retranslator()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QStringList, records);
    QFETCH(int, acks);
    QFETCH(int, pending);

    Fixture fx;
    const DecodeOutput out = fx.feed(reads);
    QStringList got;
    recordsOf(out, got);
    QCOMPARE(got, records);
    QCOMPARE(int(out.answers.count(Ack)), acks);
    QCOMPARE(fx.conn.buffer.size(), pending);
    // A connection counts as identified once a packet is acknowledged, even when its unit is
    // unknown or unnamed. Unreadable packets alone do not identify it.
    QCOMPARE(out.identified, acks > 0);
    QVERIFY(!out.close);
    // The whole packet, size field included, is each record's raw packet.
    for (const OutRecord& r : out.records) {
        // The size field does not count its own four bytes. Object 9 is checked alone because
        // object 7's record comes from IPS text, which has no size field.
        if (r.device->objectId == 9)
            QCOMPARE(qFromLittleEndian<qint32>(r.message.packet.constData()), r.message.packet.size() - 4);
    }
}

void TestWialonDecoder::batchItemsAreTheirOwnPackets()
{
    Fixture fx;
    const QByteArray item1 = "010524;121314;5530.0000;N;03730.0000;E;60;90;150;8";
    const QByteArray item2 = "010524;121315;5530.0000;N;03730.0000;E;61;91;150;8";
    const QByteArray item3 = "010524;121316;5530.0000;N;03730.0000;E;62;92;150;8";
    DecodeOutput out = fx.feed({Login + msg("#B#" + item1 + "|" + item2 + "|" + item3)});
    // One answer covers the whole batch and gives the number of items, here 3.
    QCOMPARE(out.answers.toList(), (QList<QByteArray>{msg("#AL#1"), msg("#AB#3")}));
    QStringList got;
    recordsOf(out, got);
    // Batch items are stored records, kind 'a', while the same bodies in #D# messages give 'r'.
    // Each item takes the next count.
    QCOMPARE(got, (QStringList{objectRecordText(7, 'a', 375000000, 555000000, 60, 90, T, ipsSensors(8, true, 0)),
                               objectRecordText(7, 'a', 375000000, 555000000, 61, 91, T + 1, ipsSensors(8, true, 1)),
                               objectRecordText(7, 'a', 375000000, 555000000, 62, 92, T + 2, ipsSensors(8, true, 2))}));
    // A record's raw packet is its item's text alone, without the #B# marker, the '|' separators
    // or the line end.
    QCOMPARE(out.records.at(0).message.packet, item1);
    QCOMPARE(out.records.at(2).message.packet, item3);

    // An empty item ends the batch: the records before it are kept, no answer, the connection goes.
    Fixture fy;
    // The '|' at the end leaves an empty third item after two good ones.
    out = fy.feed({Login + msg("#B#" + item1 + "|" + item2 + "|")});
    QCOMPARE(out.records.size(), 2);
    QCOMPARE(out.answers.toList(), QList<QByteArray>{msg("#AL#1")});
    QVERIFY(out.close);

    // A stored item without a valid date is dropped with a warning, the others are kept.
    Fixture fz;
    out = fz.feed({Login + msg("#B#" + item1 + "|NA;NA;5530.0000;N;03730.0000;E;60;90;150;8")});
    QCOMPARE(out.records.size(), 1);
    QCOMPARE(out.warnings.size(), 1);
    // The answer counts both items although one was dropped, so it gives the items received, not
    // the records stored.
    QCOMPARE(out.answers.last(), msg("#AB#2"));
}

void TestWialonDecoder::batchKindFromTime_data()
{
    QTest::addColumn<bool>("byTime");
    QTest::addColumn<int>("age");
    QTest::addColumn<QString>("kind");
    QTest::newRow("setting off") << false << 10 << "a";
    // With the setting on, 120 seconds is the last live age for a batch item. The retranslator
    // limit is 150 seconds, and with the setting off even a 10-second-old item is 'a'.
    QTest::newRow("120 s") << true << 120 << "r";
    QTest::newRow("121 s") << true << 121 << "a";
    // A negative age puts the item's time 60 seconds after Now. Clamped to Now its age is 0, hence
    // 'r'.
    QTest::newRow("future, clamped") << true << -60 << "r";
}

void TestWialonDecoder::batchKindFromTime()
{
    QFETCH(bool, byTime);
    QFETCH(int, age);
    QFETCH(QString, kind);
    Fixture fx;
    fx.decoder.setTypeRecordFromTime = byTime;
    // Message dates are UTC; formatting local time here would shift the item's age by the
    // machine's offset.
    const QDateTime at = QDateTime::fromSecsSinceEpoch(qint64(Now) - age, Qt::UTC);
    const QByteArray item = at.toString(QStringLiteral("ddMMyy;hhmmss")).toLatin1() + ";5530.0000;N;03730.0000;E;60;90;150;8";
    const DecodeOutput out = fx.feed({Login + msg("#B#" + item)});
    QCOMPARE(out.records.size(), 1);
    QCOMPARE(QString(QChar(out.records.at(0).message.kind)), kind);
    CHECK_RECORD(out.records.at(0).message, RecordExpect{0, 0, Now, 946684800, 7});
}

void TestWialonDecoder::loginPasswordIsMasked()
{
    Fixture fx;
    fx.env.inputData = true;
    fx.env.logLevel = 2;
    const DecodeOutput out = fx.feed({msg("#L#2002;secret")});
    // One entry for the login as received and one for the answer sent.
    QCOMPARE(out.display.size(), 2);
    QCOMPARE(out.display.at(0).text, QStringLiteral("Reseved data from 10.1.2.3:5555"));
    // The display shows three stars for the six characters of the password, so its length does not
    // show. The line end is left out as well.
    QCOMPARE(out.display.at(0).bytes, QByteArray("#L#2002;***"));
    QCOMPARE(out.display.at(1).bytes, msg("#AL#1"));
    for (const OutDisplay& d : out.display)
        QVERIFY(!d.bytes.contains("secret") && !d.text.contains(QLatin1String("secret")));
    for (const QString& line : out.log + out.warnings)
        QVERIFY(!line.contains(QLatin1String("secret")));
    QCOMPARE(WialonDecoder::masked("#D#1;2"), QByteArray("#D#1;2"));
    // With no semicolon there is no password to hide, and the text stays as it is.
    QCOMPARE(WialonDecoder::masked("#L#2002"), QByteArray("#L#2002"));

    // The packet log sees raw reads: two logins and a data message in one read.
    WialonDecoder& dec = fx.decoder;
    // The log mask puts one star for each byte, so the read keeps its length: "pw1" gives three
    // stars and "p#w2" four. A '#' does not end the password, and one without its line end is
    // masked up to the end of the read.
    QCOMPARE(dec.maskForLog("#L#1;pw1\r\n#D#x;y\r\n#L#2;p#w2\r\n#L#3;cut"),
             QByteArray("#L#1;***\r\n#D#x;y\r\n#L#2;****\r\n#L#3;***"));
    QCOMPARE(dec.maskForLog("#L#1"), QByteArray("#L#1"));
}

void TestWialonDecoder::passwordCutOverReadsIsMasked_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QByteArray>("logged"); // the reads as the packet log shows them, joined

    QTest::newRow("cut in the password") << QList<QByteArray>{"#L#2002;sec", "ret\r\n"}
                                         << QByteArray("#L#2002;******\r\n");
    // The second read starts with the semicolon and looks harmless by itself. Only the login start
    // still in the connection's buffer tells that a password follows.
    QTest::newRow("cut before the semicolon") << QList<QByteArray>{"#L#2002", ";secret\r\n"}
                                              << QByteArray("#L#2002;******\r\n");
    // Neither piece holds the whole login marker, so it has to be recognised across the join.
    QTest::newRow("cut in the marker") << QList<QByteArray>{"#L", "#2002;secret\r\n"} << QByteArray("#L#2002;******\r\n");
    QTest::newRow("cut after the first byte") << QList<QByteArray>{"#", "L#2002;se", "cret\r\n"}
                                              << QByteArray("#L#2002;******\r\n");
    QTest::newRow("three pieces of password") << QList<QByteArray>{"#L#2002;s", "ecr", "et\r\n#P#\r\n"}
                                              << QByteArray("#L#2002;******\r\n#P#\r\n");
    // The password ends at the CR, which is shown unmasked. The LF opening the next read completes
    // the line, and the message behind it must not be masked.
    QTest::newRow("cut between CR and LF") << QList<QByteArray>{"#L#2002;secret\r", "\n#D#1;2\r\n"}
                                           << QByteArray("#L#2002;******\r\n#D#1;2\r\n");
    QTest::newRow("other messages stay readable") << QList<QByteArray>{"#D#010524;12", "1314;NA\r\n"}
                                                  << QByteArray("#D#010524;121314;NA\r\n");
}

void TestWialonDecoder::passwordCutOverReadsIsMasked()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QByteArray, logged);
    Fixture fx;
    QByteArray shown;
    for (const QByteArray& r : reads) {
        // As the kernel does: the log sees the read before it joins the connection's tail.
        shown += fx.decoder.maskReadForLog(fx.conn, r);
        fx.conn.buffer.append(r);
        DecodeOutput out;
        // Decoding takes finished messages out of the buffer, so the next read is judged against
        // the unfinished tail alone. Without this step an old login would still seem open.
        fx.decoder.decode(fx.conn, fx.env, out);
    }
    QCOMPARE(shown, logged);
}

void TestWialonDecoder::passwordChecksTakeNoHashingTime()
{
    // Many wrong logins in one read must not hold the receiver's only thread.
    Fixture fx;
    QElapsedTimer t;
    t.start();
    // Every guess differs, so remembering an earlier result could not make the loop fast.
    for (int i = 0; i < 1000; ++i)
        QVERIFY(!WialonDecoder::passwordMatches("guess" + QByteArray::number(i), "secret"));
    QVERIFY(WialonDecoder::passwordMatches("secret", "secret"));
    QVERIFY(!WialonDecoder::passwordMatches("", "secret"));
    QVERIFY(!WialonDecoder::passwordMatches("secret", ""));
    // Two empty passwords are equal; an empty one on either side alone is a mismatch.
    QVERIFY(WialonDecoder::passwordMatches("", ""));
    // A slow hash costs tens of milliseconds a check: a thousand would take far more than this.
    QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
}

void TestWialonDecoder::feedsCarryPasswordUnitsOnlyWhenAllowed_data()
{
    QTest::addColumn<QString>("allowed"); // "AllowedRetranslators"
    QTest::addColumn<QByteArray>("unit");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("warnings");

    // The feed comes from 10.1.2.3.
    QTest::newRow("unit without password, nothing allowed") << QString() << Unit << 2 << 0;
    QTest::newRow("unit with password, nothing allowed") << QString() << LockedUnit << 0 << 1;
    QTest::newRow("unit with password, feed allowed") << QStringLiteral("10.1.2.3") << LockedUnit << 2 << 0;
    // The list may mix single hosts and subnets, separated by commas or semicolons, with spaces
    // allowed. The first entry does not match the feed; the /24 does.
    QTest::newRow("unit with password, feed's subnet allowed") << QStringLiteral("192.0.2.1, 10.1.2.0/24") << LockedUnit
                                                               << 2 << 0;
    // The neighbouring subnet and a neighbouring host in the feed's own subnet both fail to match,
    // so a near miss is still refused.
    QTest::newRow("unit with password, another feed allowed") << QStringLiteral("10.1.3.0/24;10.1.2.4") << LockedUnit << 0
                                                              << 1;
}

void TestWialonDecoder::feedsCarryPasswordUnitsOnlyWhenAllowed()
{
    QFETCH(QString, allowed);
    QFETCH(QByteArray, unit);
    QFETCH(int, records);
    QFETCH(int, warnings);
    Fixture fx;
    fx.decoder.allowedFeeds = WialonInlet::parseAllowedFeeds(allowed);
    WialonObj* dev = fx.table.find(unit);
    QVERIFY(dev);
    // A made-up non-null pointer that is only compared. It stands for the unit's open connection,
    // which a refused feed must not replace.
    auto* deviceSocket = reinterpret_cast<QTcpSocket*>(quintptr(0x2000)); // its own IPS link; never dereferenced
    dev->socket = deviceSocket;

    // Two packets one second apart: an allowed feed gives two records, a refused one none and a
    // single warning.
    const DecodeOutput out = fx.feed({unitPacket(Now - 5, Pos, unit), unitPacket(Now - 4, Pos, unit)});
    QCOMPARE(out.records.size(), records);
    // A refused unit must not be bound either, since binding would take it from its own
    // connection.
    QCOMPARE(out.binds.isEmpty(), records == 0);
    QCOMPARE(out.warnings.size(), warnings); // logged once per feed and unit
    // Every readable packet is acknowledged, so the feed goes on with its other units.
    QCOMPARE(int(out.answers.count(Ack)), 2);
    if (records == 0) {
        QCOMPARE(dev->socket, deviceSocket); // its own connection is left alone
        QVERIFY(!dev->viaFeed);
        QCOMPARE(dev->recordCount, 0u);
    }
}

void TestWialonDecoder::bigEndianReaders()
{
    const QByteArray b = QByteArray::fromHex("00 01020304 0506070809 0a0b0c");
    // The offset skips the leading zero byte. The spaces in the hex text are ignored by fromHex,
    // so the eight-byte read runs on through 08.
    QCOMPARE(WialonDecoder::convertToUint32R(b.constData(), 1), 0x01020304u);
    QCOMPARE(WialonDecoder::convertToUint64R(b.constData(), 1), Q_UINT64_C(0x0102030405060708));
    QByteArray r = QByteArray::fromHex("010203");
    // Reverses the bytes in place, so the array passed in is changed.
    WialonDecoder::reverse(r);
    QCOMPARE(r, QByteArray::fromHex("030201"));
}

void TestWialonDecoder::feedBindsShared()
{
    // A retranslator feed binds its units without taking the connection from another device, and
    // an IPS login of a unit that came through a feed does not abort the feed.
    Fixture fx;
    auto* feedSocket = reinterpret_cast<QTcpSocket*>(quintptr(0x1000)); // never dereferenced
    // The connection needs a socket here, as a feed's units are recognised by comparing their
    // socket with the connection's.
    fx.conn.socket = feedSocket;
    DecodeOutput out = fx.feed({unitPacket(Now - 5, Pos)});
    QCOMPARE(out.binds.size(), 1);
    QVERIFY(!out.binds.at(0).exclusive);
    WialonObj* unit = fx.table.find(Unit);
    // The flag is set while decoding; the socket is set by whoever carries out the binds, so the
    // test does that itself below.
    QVERIFY(unit->viaFeed);
    unit->socket = feedSocket; // as the kernel binds it

    Fixture other;
    // A second connection from the same decoder shares its device table, so this login finds the
    // unit the feed has bound.
    std::unique_ptr<ConnectionState> ipsConn = fx.decoder.newConnection();
    ipsConn->socket = reinterpret_cast<QTcpSocket*>(quintptr(0x2000));
    ipsConn->buffer = msg("#L#" + Unit + ";x");
    DecodeOutput ipsOut;
    fx.decoder.decode(*ipsConn, fx.env, ipsOut);
    QCOMPARE(ipsOut.answers.toList(), QList<QByteArray>{msg("#AL#1")});
    // The feed is released here, so the kernel's binding aborts no older connection.
    QCOMPARE(unit->socket, static_cast<QTcpSocket*>(nullptr));
    QVERIFY(!unit->viaFeed);

    // Later packets of the feed mark its units active once a second.
    unit->socket = feedSocket;
    unit->viaFeed = true;
    // An old activity time, so the once-a-second limit cannot hold back the update.
    unit->lastActivity = 0;
    fx.env.now = Now + 30;
    // The packet names a unit the table does not have, yet the bound unit is marked active: any
    // readable packet shows that the feed, and so the units it carries, is alive.
    fx.feed({unitPacket(Now, block("x", 0, QByteArray()), "999")});
    QCOMPARE(unit->lastActivity, Now + 30);
    QCOMPARE(fx.conn.lastPacket, Now + 30);
}

// Runs the tests with a core application only, so no display is needed.
QTEST_GUILESS_MAIN(TestWialonDecoder)
#include "tst_wialondecoder.moc"
