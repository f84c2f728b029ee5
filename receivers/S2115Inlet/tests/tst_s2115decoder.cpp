// The NTCB/FLEX decoder fed bytes directly: packets and messages written out from the format's
// tables, with the records and the answers (checksums included) expected byte for byte, and every
// record through the shared record checker.

#include "receivers/S2115Inlet/s2115decoder.h"
#include "receivers/skeleton/testing/decodertest.h"
#include "receivers/skeleton/testing/recordchecker.h"

#include <QDateTime>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// The server clock of the tests. The default F5 time of 12:10:30 lies 570 seconds before it and is
// accepted, while the same date in 2025 lies ahead of it and is replaced by it.
const quint32 Now = quint32(utc(2024, 5, 1, 12, 20, 0));
const int LastTime = utc(2024, 5, 1, 11, 0, 0);
// Coordinates are degrees times 10000000, longitude in X and latitude in Y, so the last known
// position is 30 degrees east and 50 degrees north. No test record decodes to these values, so
// seeing them means that the last position was kept.
const int LastX = 300000000;
const int LastY = 500000000;

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QByteArray le16(quint16 v)
{
    char b[2];
    qToLittleEndian<quint16>(v, b);
    return QByteArray(b, 2);
}

QByteArray le32(quint32 v)
{
    char b[4];
    qToLittleEndian<quint32>(v, b);
    return QByteArray(b, 4);
}

// The bits are copied unchanged and not converted as a number: 0.5f is 0x3F000000 and goes out as
// 00 00 00 3f.
QByteArray leFloat(float f)
{
    quint32 bits;
    std::memcpy(&bits, &f, 4);
    return le32(bits);
}

// A separate XOR, so that the checksums of the test packets do not come from the CRC function
// under test.
uchar xorOf(const QByteArray& b)
{
    uchar x = 0;
    for (char c : b)
        x ^= uchar(c);
    return x;
}

// A device packet: "@NTC", receiver id, sender id, body length, body XOR, header XOR, body.
QByteArray ntcb(quint32 receiver, quint32 sender, const QByteArray& body)
{
    // The order of the appends matters: the header XOR covers the 15 bytes before it, and the body
    // XOR is one of them.
    QByteArray p = "@NTC" + le32(receiver) + le32(sender) + le16(quint16(body.size()));
    p.append(char(xorOf(body)));
    p.append(char(xorOf(p)));
    return p + body;
}

// A calibration table as the decoder reads it: per point the raw reading and then the fuel value,
// two bytes each, low byte first. The point (100, 10) becomes 64 00 0a 00.
QByteArray rate(const QList<QPair<int, int>>& points)
{
    QByteArray out;
    for (const auto& p : points)
        out += le16(quint16(p.first)) + le16(quint16(p.second));
    return out;
}

// An F5 record of 67 bytes.
struct F5
{
    quint32 number = 0x11223344;
    // The satellite count starts at bit 2, so 7 << 2 comes out as sensor 21 = 7. In an F5 record
    // the validity of the position is taken from flags and not from this byte.
    uchar nav = 7 << 2;
    uchar inputs = 0;
    quint16 mainMv = 12500;
    quint16 fuel1 = 150;
    quint16 fuel2 = 150;
    // Bit 1 marks the position as valid. With 0x00 the decoder keeps the last position, speed and
    // course and reports sensor 13 as 0/15.
    uchar flags = 0x02;
    // The month counts from 0 and the year from 2000, so month0 = 4 and year = 24 mean May 2024. A
    // month0 of 12 is therefore an impossible date.
    int hour = 12, minute = 10, second = 30, day = 1, month0 = 4, year = 24;
    // Latitude and longitude are in radians. 1.0 is 57.2957795 degrees, expected as 572957824 and
    // not 572957795 because the result has only the precision of a float.
    float lat = 0.5f;
    float lon = 1.0f;
    float speed = 36.7f;
    quint16 course = 270;
    float odo = 1234.5f;

    QByteArray bytes() const
    {
        // Bytes that no field below covers stay 0. The last field written ends at byte 58, which
        // makes 59 bytes, the value of F5MinSize; the other 8 bytes only fill the record up to its
        // size in an array.
        QByteArray r(67, '\0');
        r.replace(1, 4, le32(number));
        r[16] = char(nav);
        r[17] = char(inputs);
        r.replace(20, 2, le16(mainMv));
        r.replace(22, 2, le16(fuel1));
        r.replace(24, 2, le16(fuel2));
        r[34] = char(flags);
        r[35] = char(hour);
        r[36] = char(minute);
        r[37] = char(second);
        r[38] = char(day);
        r[39] = char(month0);
        r[40] = char(year);
        r.replace(41, 4, leFloat(lat));
        r.replace(45, 4, leFloat(lon));
        r.replace(49, 4, leFloat(speed));
        r.replace(53, 2, le16(course));
        r.replace(55, 4, leFloat(odo));
        return r;
    }
};

// FLEX mask with the given fields set.
QByteArray maskOf(const QList<int>& fields, int bytes)
{
    QByteArray m(bytes, '\0');
    // Field numbers start at 1 and the highest bit of a byte comes first: field 10 gives byte 1
    // and 0x80 >> 1 = 0x40. A field must lie within the mask, so at most 72 for 9 bytes and 128
    // for 16.
    for (int f : fields)
        m[(f - 1) / 8] = char(uchar(m.at((f - 1) / 8)) | (0x80 >> ((f - 1) % 8)));
    return m;
}

// The field set most tests negotiate and a record of it (40 bytes).
const QList<int> Fields = {1, 3, 8, 10, 11, 12, 13, 14, 19, 20, 29, 38, 39, 42, 43};

// The members stand in the order of Fields and bytes() writes them without gaps. Changing the
// field list, a width or the order in one place needs the same change in the other, or the later
// fields are read from the wrong bytes.
struct Flex
{
    quint32 number = 5;
    // Time 0 means that the device had no time; the record then gets the receipt time.
    quint32 time = 0;
    // Here bit 1 is the fix and the satellite count starts at bit 2: 0x02 | (9 << 2) is 0x26, read
    // as sensor 13 = 1 and sensor 21 = 9.
    uchar nav = 0x02 | (9 << 2);
    qint32 lat = 33300000;  // 55.5 degrees in 1/10000 minute
    qint32 lon = 22200000;  // 37.0 degrees
    qint32 alt = 1505;      // decimetres
    float speed = 61.9f;
    quint16 course = 181;
    quint16 mainMv = 12600;
    quint16 backupMv = 4100;
    uchar inputs = 0x01;
    quint16 fuel1 = 150;
    quint16 fuel2 = 50;
    quint16 s153 = 300;
    quint16 s154 = 400;

    QByteArray bytes() const
    {
        return le32(number) + le32(time) + QByteArray(1, char(nav)) + le32(quint32(lat)) + le32(quint32(lon))
            + le32(quint32(alt)) + leFloat(speed) + le16(course) + le16(mainMv) + le16(backupMv)
            + QByteArray(1, char(inputs)) + le16(fuel1) + le16(fuel2) + le16(s153) + le16(s154);
    }
};

// The closing CRC-8 does a second job: getLitlIndian reads a field as 0 unless another byte
// follows it, and for the last field of a record that byte is the checksum. The CRC itself is
// pinned to fixed values in helpers().
QByteArray withCrc8(const QByteArray& m)
{
    return m + QByteArray(1, char(S2115Decoder::crc8_flex(m)));
}

// Flattens a record to one line so that a failed comparison shows all the compared values at once.
// The layout must stay the same as in rec(), which builds the expected side.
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
        .arg(describeSensors(r.sensors, 7));
}

// Takes the values in the order in which describe() prints them: X, Y, speed and course are sens_1
// to sens_4.
QString rec(char kind, int id, int x, int y, int speed, int course, int time, const QString& sensors)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 | %8")
        .arg(QChar(kind))
        .arg(id)
        .arg(x)
        .arg(y)
        .arg(speed)
        .arg(course)
        .arg(time)
        .arg(sensors);
}

const quint32 Server = 1;
const quint32 DevId = 123456; // device "123456", object 7

// The order of the members is needed: they are initialised as declared, the decoder keeps
// references to table and fuel, the connection is made by the decoder, and conn refers to the
// object that connection owns.
struct Fixture
{
    S2115Table table;
    FuelTables fuel;
    S2115Decoder decoder{table, fuel};
    std::unique_ptr<ConnectionState> connection = decoder.newConnection();
    // The cast is valid because newConnection() creates an S2115Connection; the test needs that
    // type to look at the handshake flag and the layout.
    S2115Connection& conn = static_cast<S2115Connection&>(*connection);
    DecodeEnv env;

    Fixture()
    {
        add(7, "123456");
        // Above 2147483647, so this id is found only if the sender id is handled as unsigned
        // throughout.
        add(8, "4000000000");
        add(9, "865209031234567"); // known only by the number after "*>S:"
        add(65543, "777");         // same low 16 bits as object 7
        // Only object 7 has a table, and only for sensor 150; readings of sensor 151 in these
        // tests therefore show the result for a missing table.
        fuel.fuel150.insert(7, rate({{100, 10}, {200, 30}}));
        conn.peerAddress = QHostAddress(QStringLiteral("10.1.2.3"));
        conn.peerPort = 5555;
        // A fixed clock makes the receipt times and the limit on future dates exact values that
        // can be compared.
        env.now = Now;
        env.localTime = QTime(9, 5, 7);
    }

    void add(int id, const QByteArray& modem)
    {
        S2115Obj o;
        o.objectId = id;
        o.modem = modem;
        o.lastState.id = id;
        // The last state has its own position, speed 7 and course 45, so a record that falls back
        // on it can be told from one that was decoded.
        o.lastState.sens_1 = LastX;
        o.lastState.sens_2 = LastY;
        o.lastState.sens_3 = 7;
        o.lastState.sens_4 = 45;
        o.lastState.time_unix = LastTime;
        // A leftover sensor of the previous state. The expected sensor lists have no 255, so a
        // record built on the last state must start with an empty list.
        o.lastState.sensors.append(Sensor(255, 99, 1, 0));
        table.insert(modem, o);
    }

    S2115Obj* dev(const QByteArray& modem) { return table.find(modem); }

    // The connection belongs to the fixture, so the bound device, the field set and unread bytes
    // carry over from one call to the next.
    DecodeOutput feed(const QList<QByteArray>& reads)
    {
        return feedReads(decoder, conn, env, reads);
    }

    // Binds the connection to device 123456 and negotiates fields (structure 10).
    void negotiate(const QList<int>& fields = Fields, uchar structure = 10)
    {
        // The first three bytes after "*>FLEX" are the protocol, its version and the structure
        // version; the answer repeats these three.
        QByteArray body = "*>FLEX" + hex("b0 0a") + QByteArray(1, char(structure)) + hex("45");
        // The structure version decides how long the mask is: 16 bytes for 20, and 9 bytes for the
        // 10 used elsewhere here.
        body += maskOf(fields, structure == 20 ? 16 : 9);
        feed({ntcb(Server, DevId, body)});
    }
};

QStringList records(const DecodeOutput& out)
{
    QStringList got;
    for (const OutRecord& r : out.records)
        got << describe(r.message);
    return got;
}

// A failed QVERIFY returns from this function only. The calling test runs on, though it is still
// counted as failed.
void checkAll(const DecodeOutput& out)
{
    for (const OutRecord& r : out.records) {
        // The object id is compared with that of the device the record was filed under, so a
        // record stamped for one object and stored for another is caught. The message's own kind
        // is passed in, so the kind is not checked here.
        CHECK_RECORD(r.message, RecordExpect{r.message.kind, 0, Now, 946684800, r.device->objectId});
        QVERIFY(r.message.packet.isEmpty());
    }
}

} // namespace

class TestS2115Decoder : public QObject
{
    Q_OBJECT

private slots:
    void helpers();
    // Qt Test pairs this with calibration() by the suffix _data and runs that test once per row.
    // Renaming one of the two without the other breaks the link.
    void calibration_data();
    void calibration();
    void handshakeAnswerBytes();
    void identification_data();
    void identification();
    void f5One_data();
    void f5One();
    void f5Array();
    void f5ArrayIncomplete();
    void negotiation();
    void negotiationKeepsTheDevicesState();
    void flexMessages();
    void liveViewOwnsItsBytes();
    void flexFields_data();
    void flexFields();
    void flexWithoutFieldSet();
    void flexFieldOfNoWidth();
    void streamSplitsAndJoins();
    void fieldSetPerConnection();
};

void TestS2115Decoder::helpers()
{
    // The usual check string for CRC algorithms; 0xF7 fixes polynomial, start value and bit order
    // together.
    QCOMPARE(S2115Decoder::crc8_flex(QByteArray("123456789")), uchar(0xF7));
    // With no bytes and no final XOR the start value comes back.
    QCOMPARE(S2115Decoder::crc8_flex(QByteArray()), uchar(0xFF));
    QCOMPARE(S2115Decoder::CRC(QByteArrayLiteral("*<S")), uchar(0x45));
    QCOMPARE(S2115Decoder::CRC(QByteArray()), uchar(0));
    // The empty result for 0 matters to identification: a sender id of 0 gives an empty name that
    // matches no device, and the search goes on with the number after "*>S:".
    QCOMPARE(S2115Decoder::IntToAscii(0), QByteArray());
    QCOMPARE(S2115Decoder::IntToAscii(4000000000u), QByteArray("4000000000"));
    QCOMPARE(S2115Decoder::IntToAscii(7), QByteArray("7"));
    QCOMPARE(S2115Decoder::HexToInt(hex("01 02 03 04")), 0x04030201u);
    QCOMPARE(S2115Decoder::HexToInt(QByteArray()), 0u);

    // A field that ends at the last byte counts as absent; one byte after it is enough.
    const QByteArray m = hex("aa bb cc dd");
    int pos = 1;
    // The field covers bytes 1 and 2 of four and ends before the last byte, so it is read, low
    // byte first: bb cc becomes 0xccbb.
    QCOMPARE(S2115Decoder::getLitlIndian(m, pos, 2), quint64(0xccbb));
    QCOMPARE(pos, 3);
    // The value is 0 here but pos still moves from 3 to 4, so that the fields after an absent one
    // keep their places.
    QCOMPARE(S2115Decoder::getLitlIndian(m, pos, 1), quint64(0)); // ends at the last byte
    QCOMPARE(pos, 4);
    pos = 0;
    QCOMPARE(S2115Decoder::getLitlIndian(m, pos, 0), quint64(0));
    QCOMPARE(pos, 0);
    // Nine bytes for a field of eight, because the ninth is needed for the field to count as
    // present.
    const QByteArray wide = hex("01 02 03 04 05 06 07 08 09");
    pos = 0;
    QCOMPARE(S2115Decoder::getLitlIndian(wide, pos, 8), quint64(0x04030201)); // first four bytes only
    QCOMPARE(pos, 8);
}

void TestS2115Decoder::calibration_data()
{
    QTest::addColumn<int>("objectId");
    QTest::addColumn<int>("raw");
    QTest::addColumn<int>("sensor");
    QTest::addColumn<int>("expected");
    // Straight line between (100, 10) and (200, 30): 10 + 20 * 50 / 100 = 20.
    QTest::newRow("between two points") << 7 << 150 << 150 << 20;
    // Readings below the first point lie on the line from (0, 0) to (100, 10): 50 * 10 / 100 = 5.
    QTest::newRow("below the first point: from (0, 0)") << 7 << 50 << 150 << 5;
    QTest::newRow("at the last point") << 7 << 200 << 150 << 30;
    // Values are not extended past the last point; one step above 200 is already -1.
    QTest::newRow("above the last point") << 7 << 201 << 150 << -1;
    QTest::newRow("no table for 151") << 7 << 150 << 151 << -1;
    QTest::newRow("other sensor number") << 7 << 150 << 152 << -1;
    // 65543 is 65536 + 7, so an object id cut to 16 bits would find the table of object 7.
    QTest::newRow("same low 16 bits, another object: no table") << 65543 << 150 << 150 << -1;
    // 25500 is the input of point 255 and gives 2550. A count of 256 kept in eight bits would be
    // 0, and the table would look empty.
    QTest::newRow("table of 256 points: every point used") << 12 << 25500 << 150 << 2550;
    // The stretch from (0, 0) to the first point (0, 5) has no width, so interpolating over it
    // would divide by zero; the point's own value is expected.
    QTest::newRow("reading 0 at a first point of input 0") << 13 << 0 << 151 << 5;
}

void TestS2115Decoder::calibration()
{
    QFETCH(int, objectId);
    QFETCH(int, raw);
    QFETCH(int, sensor);
    QFETCH(int, expected);
    Fixture f;
    QList<QPair<int, int>> many;
    for (int i = 1; i <= 256; ++i)
        many.append(qMakePair(i * 100, i * 10));
    // Objects 12 and 13 are not in the device table. That is enough here because CalibrFuel is
    // given the object id itself.
    f.fuel.fuel150.insert(12, rate(many));
    f.fuel.fuel151.insert(13, rate({{0, 5}, {100, 20}}));
    QCOMPARE(f.decoder.CalibrFuel(objectId, quint32(raw), quint8(sensor)), expected);
}

void TestS2115Decoder::handshakeAnswerBytes()
{
    // Bytes 4..7 01 02 03 04, bytes 8..11 0A 0B 0C 0D: the ids swap; the header XOR is 0x5B.
    QByteArray packet = "@NTC" + hex("01020304 0a0b0c0d") + le16(19) + hex("00 00") + "*>S:865209031234567";
    QCOMPARE(S2115Decoder::ntcbAnswer(packet, "*<S"), hex("404e5443 0a0b0c0d 01020304 0300 45 5b") + "*<S");

    Fixture f;
    const DecodeOutput out = f.feed({packet});
    QCOMPARE(out.answers.size(), 1);
    QCOMPARE(out.answers.at(0), hex("404e5443 0a0b0c0d 01020304 0300 45 5b 2a3c53"));
    QCOMPARE(out.binds.size(), 1);
    // The sender bytes 0A 0B 0C 0D are the number 218893066, which no device has, so object 9 can
    // only have been found by the digits after "*>S:".
    QCOMPARE(out.binds.at(0).device->objectId, 9);
    QVERIFY(out.records.isEmpty());
    QVERIFY(f.conn.handshake);
}

void TestS2115Decoder::identification_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<int>("objectId"); // 0: nobody
    QTest::addColumn<int>("answers");
    QTest::addColumn<QStringList>("panel");

    // The panel shows ids as the hex of their decimal digits: "123456" appears as 313233343536.
    QTest::newRow("by the sender id") << QList<QByteArray>{ntcb(Server, DevId, "*>S:000000000000000")} << 7 << 1
                                      << QStringList{"Id from message:313233343536", "Id id found!", "HandShake/ Need to answer"};
    QTest::newRow("ten-digit sender id") << QList<QByteArray>{ntcb(Server, 4000000000u, "*>S:000000000000000")} << 8 << 1
                                         << QStringList{"Id from message:34303030303030303030", "Id id found!",
                                                        "HandShake/ Need to answer"};
    QTest::newRow("sender id 0: by the number after *>S:")
        << QList<QByteArray>{ntcb(Server, 0, "*>S:865209031234567")} << 9 << 1
        << QStringList{"Id from message:", "Id from imei:383635323039303331323334353637", "Id id found!",
                       "HandShake/ Need to answer"};
    // When both the sender id and the number fail, the handshake must stay unanswered, as an
    // answer would accept a device that nobody can assign.
    QTest::newRow("unknown everywhere: no answer, no binding")
        << QList<QByteArray>{ntcb(Server, 99, "*>S:111111111111111")} << 0 << 0
        << QStringList{"Id from message:3939", "Id from imei:313131313131313131313131313131", ":("};
    // Sender 99 is unknown, but the second packet comes on a connection already bound to 123456.
    // The bound device is tried before the number after "*>S:", so no "Id from imei" line appears.
    QTest::newRow("bound by the first packet, then known by the connection")
        << QList<QByteArray>{ntcb(Server, DevId, "*>S:000000000000000"), ntcb(Server, 99, "*>S:111111111111111")} << 7 << 2
        << QStringList{"Id from message:313233343536", "Id id found!", "HandShake/ Need to answer",
                       "Id from message:3939", "id in buffer:313233343536", "Id id found!", "HandShake/ Need to answer"};
    // Finding the device comes before looking at the body, so a packet with an unknown body still
    // binds the connection.
    QTest::newRow("other body: bound, not answered") << QList<QByteArray>{ntcb(Server, DevId, "*>X")} << 7 << 0
                                                     << QStringList{"Id from message:313233343536", "Id id found!"};
    // The noise ends in "@NT", the beginning of a real marker. The search must drop this false
    // start and still find the "@NTC" right behind it.
    QTest::newRow("noise before @NTC is skipped")
        << QList<QByteArray>{QByteArray("xx@NT") + ntcb(Server, DevId, "*>S:000000000000000")} << 7 << 1
        << QStringList{"Id from message:313233343536", "Id id found!", "HandShake/ Need to answer"};
    QTest::newRow("two packets in one read: both answered")
        << QList<QByteArray>{ntcb(Server, DevId, "*>S:000000000000000") + ntcb(Server, DevId, "*>S:000000000000000")} << 7
        << 2
        << QStringList{"Id from message:313233343536", "Id id found!", "HandShake/ Need to answer",
                       "Id from message:313233343536", "Id id found!", "HandShake/ Need to answer"};
}

void TestS2115Decoder::identification()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(int, objectId);
    QFETCH(int, answers);
    QFETCH(QStringList, panel);
    Fixture f;
    // The tests that look at out.display switch inputData on first.
    f.env.inputData = true;
    const DecodeOutput out = f.feed(reads);
    QCOMPARE(out.answers.size(), answers);
    if (objectId == 0) {
        QVERIFY(out.binds.isEmpty());
    } else {
        QVERIFY(!out.binds.isEmpty());
        // The last binding is compared because a connection may be bound again by a later packet;
        // in the row with two reads it must still be object 7.
        QCOMPARE(out.binds.last().device->objectId, objectId);
        QVERIFY(out.binds.last().exclusive);
    }
    QStringList shown;
    for (const OutDisplay& d : out.display) {
        // These lines follow how the bytes were split into reads, so they are left out and the
        // expected lists hold only the steps of identification.
        if (!d.text.startsWith(QLatin1String("Received data from")))
            shown << d.text;
    }
    QCOMPARE(shown, panel);
    // Every read is shown whole.
    QCOMPARE(out.display.at(0).text, QStringLiteral("Received data from 10.1.2.3:5555"));
}

void TestS2115Decoder::f5One_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("expected");

    const int t = utc(2024, 5, 1, 12, 10, 30);
    // 7999 mV is one below the limit of 8000. The supply then counts as bad, which sets status 15
    // on sensor 65 and on both fuel sensors, though the fuel value 20 is still worked out.
    F5 a;
    a.inputs = 0x03;
    a.mainMv = 7999;
    QTest::newRow("inputs 0x03, 7999 mV: power bad, fuel status 15, position")
        << a.bytes()
        << rec('r', 7, 572957824, 286478912, 36, 270, t,
               "49=0/0 21=7/0 76=1/31 15=1/15 145=1/31 65=7/15 13=1/0 20=1235/0 150=20/15 151=-1/15 -1=0/0 54=1/0");
    // 8000 mV is the first good value. Without a valid position speed and course also come from
    // the last state, 7 and 45, while the satellite count is still taken from the record. The
    // odometer rounds 2.5 up to 3.
    F5 b;
    b.mainMv = 8000;
    b.flags = 0x00;
    b.odo = 2.5f;
    QTest::newRow("inputs 0, 8000 mV, no valid position: last position kept")
        << b.bytes()
        << rec('r', 7, LastX, LastY, 7, 45, t, "49=0/0 21=7/0 76=0/0 15=0/0 65=8/0 13=0/15 20=3/0 150=20/0 151=-1/0 -1=0/0 54=1/0");
    // A single record with an impossible date is kept with the receipt time; in an array such a
    // record is dropped, see f5Array(). Halves round towards the larger number, so -2.5 becomes -2
    // and not -3.
    F5 c;
    c.odo = -2.5f;
    c.month0 = 12; // month 13
    QTest::newRow("impossible date: receipt time; odometer -2.5 rounds up to -2")
        << c.bytes()
        << rec('r', 7, 572957824, 286478912, 36, 270, int(Now),
               "49=0/0 21=7/0 76=0/0 15=0/0 65=12/0 13=1/0 20=-2/0 150=20/0 151=-1/0 -1=0/0 54=1/0");
    F5 d;
    d.year = 25;
    QTest::newRow("date ahead of the server clock: now")
        << d.bytes()
        << rec('r', 7, 572957824, 286478912, 36, 270, int(Now),
               "49=0/0 21=7/0 76=0/0 15=0/0 65=12/0 13=1/0 20=1235/0 150=20/0 151=-1/0 -1=0/0 54=1/0");
    // Converting a NaN or a float beyond the range of int is undefined in C++, so such values must
    // be caught before the conversion. Only the field concerned turns to 0: the longitude next to
    // the NaN latitude is kept.
    F5 e;
    e.lat = std::numeric_limits<float>::quiet_NaN();
    e.speed = 1e30f;
    QTest::newRow("floats out of range read as 0")
        << e.bytes()
        << rec('r', 7, 572957824, 0, 0, 270, t, "49=0/0 21=7/0 76=0/0 15=0/0 65=12/0 13=1/0 20=1235/0 150=20/0 151=-1/0 -1=0/0 54=1/0");
}

void TestS2115Decoder::f5One()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, expected);
    Fixture f;
    const DecodeOutput out = f.feed({ntcb(Server, DevId, "*>T" + record)});
    QCOMPARE(records(out), QStringList{expected});
    checkAll(out);
    // "*<T" and the record number, byte for byte.
    QCOMPARE(out.answers.size(), 1);
    // ntcbAnswer takes only the ids from the packet, so one with a bare "*>T" body is enough to
    // build the expected answer. The record number 0x11223344 returns low byte first.
    QCOMPARE(out.answers.at(0), S2115Decoder::ntcbAnswer(ntcb(Server, DevId, "*>T"), "*<T" + hex("44332211")));
    QCOMPARE(out.answers.at(0).mid(16), QByteArray("*<T") + hex("44332211"));
    S2115Obj* dev = f.dev("123456");
    QCOMPARE(dev->recordCount, 1u);
    // The time actually stored is compared, so in the rows with a replaced date lastRecordTime
    // must hold the receipt time and not the date the device sent.
    QCOMPARE(dev->lastRecordTime, quint32(out.records.at(0).message.record.time_unix));
    QCOMPARE(dev->lastState.time_unix, out.records.at(0).message.record.time_unix);

    // One byte short of every field read: no record, no answer.
    Fixture g;
    // 58 bytes, one fewer than F5MinSize. The missing answer is essential: it would confirm a
    // record that was not stored.
    const DecodeOutput shortOut = g.feed({ntcb(Server, DevId, "*>T" + record.left(S2115Decoder::F5MinSize - 1))});
    QVERIFY(shortOut.records.isEmpty());
    QVERIFY(shortOut.answers.isEmpty());
    QCOMPARE(shortOut.warnings.size(), 1);
}

void TestS2115Decoder::f5Array()
{
    Fixture f;
    S2115Obj* dev = f.dev("123456");
    // Only a record newer than this time is live ('r', sensor 54 = 1); the others are filed as
    // archive ('a', sensor 54 = 4).
    dev->lastRecordTime = quint32(utc(2024, 5, 1, 12, 0, 0));
    F5 a; // 12:10:30
    F5 b = a;
    // The same time as the first record but another number. Equal is not newer, so the copy goes
    // to the archive.
    b.number = 0x55;
    F5 old = a;
    old.hour = 11;
    F5 bad = a;
    // Day 0 gives no valid date. In an array the record is skipped with a warning and does not use
    // up a count: sensor -1 runs 0, 1, 2 for the three that are kept.
    bad.day = 0;
    // The count byte says 4 and includes the record that will be skipped; the answer repeats this
    // 4, not the 3 records stored.
    QByteArray body = "*>A" + QByteArray(1, char(4)) + a.bytes() + b.bytes() + old.bytes() + bad.bytes();
    const DecodeOutput out = f.feed({ntcb(Server, DevId, body)});
    const int t = utc(2024, 5, 1, 12, 10, 30);
    const QString s = QStringLiteral("49=0/0 21=7/0 76=0/0 15=0/0 65=12/0 13=1/0 20=1235/0 150=20/0 151=-1/0");
    QCOMPARE(records(out),
             (QStringList{rec('r', 7, 572957824, 286478912, 36, 270, t, s + " -1=0/0 54=1/0"),
                          rec('a', 7, 572957824, 286478912, 36, 270, t, s + " -1=1/0 54=4/0"),
                          rec('a', 7, 572957824, 286478912, 36, 270, t - 3600, s + " -1=2/0 54=4/0")}));
    checkAll(out);
    QCOMPARE(out.warnings.size(), 1); // the record without a valid date
    // The older record that comes later in the array must not set the newest live time back.
    QCOMPARE(dev->lastRecordTime, quint32(t));
    QCOMPARE(dev->recordCount, 3u);
    // The array is whole, so it is acknowledged with its count.
    QCOMPARE(out.answers, QVector<QByteArray>{S2115Decoder::ntcbAnswer(ntcb(Server, DevId, body), "*<A" + hex("04"))});

    // An empty array is acknowledged too.
    const DecodeOutput none = f.feed({ntcb(Server, DevId, "*>A" + hex("00"))});
    QVERIFY(none.records.isEmpty());
    QCOMPARE(none.answers.size(), 1);
    QCOMPARE(none.answers.at(0).mid(16), QByteArray("*<A") + hex("00"));
}

void TestS2115Decoder::f5ArrayIncomplete()
{
    // The count says 2, the body holds one record and a half: nothing decoded, nothing acknowledged,
    // so that the device keeps its records.
    Fixture f;
    F5 a;
    // Two records need 134 bytes after the count and only 97 are there. The size is checked before
    // the first record is decoded, otherwise that one would be stored now and again when the
    // device repeats the array.
    const QByteArray body = "*>A" + QByteArray(1, char(2)) + a.bytes() + a.bytes().left(30);
    const DecodeOutput out = f.feed({ntcb(Server, DevId, body)});
    QVERIFY(out.records.isEmpty());
    QVERIFY(out.answers.isEmpty());
    QCOMPARE(out.warnings.size(), 1);
    QCOMPARE(f.dev("123456")->recordCount, 0u);
    // No count at all.
    const DecodeOutput bare = f.feed({ntcb(Server, DevId, "*>A")});
    QVERIFY(bare.answers.isEmpty());
}

void TestS2115Decoder::negotiation()
{
    Fixture f;
    S2115Obj* dev = f.dev("123456");
    // Sensor -1 carries the record count before the record is added, so the expected record shows
    // 4 and the count is 5 afterwards.
    dev->recordCount = 4;
    // Structure 20: sixteen mask bytes.
    const QByteArray mask20 = hex("ff 00 00 00 00 00 00 00 00 01 02 03 04 05 06 07");
    const QByteArray body20 = "*>FLEX" + hex("b0 0a 14 7a") + mask20;
    const DecodeOutput out = f.feed({ntcb(Server, DevId, body20)});
    QCOMPARE(out.answers.size(), 1);
    QCOMPARE(out.answers.at(0), S2115Decoder::ntcbAnswer(ntcb(Server, DevId, body20), "*<FLEX" + hex("b0 0a 14")));
    // Bytes 12 to 15 are the body length 9, the XOR of the body and the XOR of the 15 bytes before
    // it, worked out here without the decoder's CRC.
    QCOMPARE(out.answers.at(0).mid(12, 4), hex("0900") + QByteArray(1, char(xorOf("*<FLEX" + hex("b00a14"))))
                                               + QByteArray(1, char(xorOf(out.answers.at(0).left(15)))));
    // A negotiation holds no position, so its record repeats the last position and time of the
    // device.
    QCOMPARE(records(out), QStringList{rec('r', 7, LastX, LastY, 7, 45, LastTime, "-1=4/0 54=1/0")});
    // The mask is also kept with the device and not only on the connection; a later connection
    // that has not negotiated starts from it.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(dev->flexMask.data()), 16), mask20);
    QCOMPARE(dev->recordCount, 5u);
    QVERIFY(f.conn.negotiated);
    QCOMPARE(f.conn.structureVersion, quint8(20));

    // Structure 10 clears bytes 9..15 though the packet carries more.
    const QByteArray body10 = "*>FLEX" + hex("b0 0a 0a 45") + mask20;
    const DecodeOutput again = f.feed({ntcb(Server, DevId, body10)});
    QCOMPARE(again.answers.at(0).mid(16), QByteArray("*<FLEX") + hex("b0 0a 0a"));
    // The first nine bytes are taken and the rest set to 0. Bytes left from the negotiation before
    // would otherwise add fields above 72 to the layout and make the records too long.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(dev->flexMask.data()), 16), mask20.left(9) + QByteArray(7, '\0'));

    // Too short for its field set: not answered.
    const DecodeOutput cut = f.feed({ntcb(Server, DevId, "*>FLEX" + hex("b0 0a 14 7a") + mask20.left(12))});
    // Structure 20 needs 16 mask bytes and 12 are there. An answer would let the device send
    // records with a field set that was not read.
    QVERIFY(cut.answers.isEmpty());
    QVERIFY(cut.records.isEmpty());
    QCOMPARE(cut.warnings.size(), 1);
}

void TestS2115Decoder::negotiationKeepsTheDevicesState()
{
    // Another protocol byte must not put an empty state (object 0) on the device.
    Fixture f;
    // The protocol byte is b1 where the other tests send b0; it is accepted and repeated in the
    // answer.
    const QByteArray body = "*>FLEX" + hex("b1 0a 0a 45") + maskOf(Fields, 9);
    const DecodeOutput out = f.feed({ntcb(Server, DevId, body)});
    QCOMPARE(records(out), QStringList{rec('r', 7, LastX, LastY, 7, 45, LastTime, "-1=0/0 54=1/0")});
    checkAll(out);
    S2115Obj* dev = f.dev("123456");
    QCOMPARE(dev->lastState.id, 7);
    QCOMPARE(dev->lastState.sens_2, LastY);
    QCOMPARE(out.answers.at(0).mid(16), QByteArray("*<FLEX") + hex("b1 0a 0a"));

    // Later records still belong to the device.
    Flex r;
    const DecodeOutput t = f.feed({withCrc8("~T" + hex("01020304") + r.bytes())});
    QCOMPARE(t.records.size(), 1);
    // The object id of a FLEX record must still be 7 after the negotiation record was written to
    // the device.
    QCOMPARE(t.records.at(0).message.record.id, 7);
}

void TestS2115Decoder::flexMessages()
{
    Fixture f;
    f.negotiate();
    S2115Obj* dev = f.dev("123456");
    // Read after negotiate(), whose own record has already been counted.
    const quint32 count = dev->recordCount;

    Flex r;
    // "~T" has four bytes between its name and the record, and the answer repeats them. "~C" has
    // none, so its record starts at byte 2.
    const QByteArray t = withCrc8("~T" + hex("01020304") + r.bytes());
    DecodeOutput out = f.feed({t});
    // FLEX voltages are volts with decimals, 12600 mV being 12.6, where F5 gives whole volts. Fuel
    // without a table reads 0/15 here and not -1. The closing 15=0/0 49=0/0 is added after the
    // fields of the record.
    const QString s = QStringLiteral("54=1/0 -1=5/0 13=1/0 21=9/0 5=150/0 65=12.6/0 64=4.1/0 66=0/0 145=1/0 76=0/0 15=0/0 "
                                     "150=20/0 151=0/15 153=300/0 154=400/0 15=0/0 49=0/0");
    // Field 3 is 0 (no time): the receipt time.
    QCOMPARE(records(out), QStringList{rec('r', 7, 370000000, 555000000, 61, 181, int(Now), s)});
    checkAll(out);
    QCOMPARE(out.answers, QVector<QByteArray>{hex("7e54 01020304 e7")});
    QCOMPARE(dev->recordCount, count + 1);

    // "~C": one record; the answer is "~C" and its CRC-8.
    out = f.feed({withCrc8("~C" + r.bytes())});
    QCOMPARE(out.records.size(), 1);
    QCOMPARE(out.records.at(0).message.kind, qint8('r'));
    QCOMPARE(out.answers, QVector<QByteArray>{hex("7e43 b9")});

    // "~A" of two records: stored when the first field read (the record number) is not 0.
    Flex one = r;
    one.time = quint32(utc(2024, 5, 1, 10, 0, 0));
    Flex zero = r;
    zero.number = 0;
    zero.time = quint32(utc(2024, 5, 1, 10, 0, 5));
    out = f.feed({withCrc8("~A" + hex("02") + one.bytes() + zero.bytes())});
    // Here the record number and not the time selects the kind: 5 gives 'a' and 0 gives 'r'.
    QCOMPARE(out.records.size(), 2);
    QCOMPARE(out.records.at(0).message.kind, qint8('a'));
    QCOMPARE(out.records.at(0).message.record.time_unix, int(one.time));
    QCOMPARE(out.records.at(1).message.kind, qint8('r'));
    QCOMPARE(out.answers, QVector<QByteArray>{hex("7e41 02 8c")});
    // One count for the whole message.
    QCOMPARE(dev->recordCount, count + 3);
    // The state follows the 'r' record of the array, although its time of 10:00:05 is long before
    // Now.
    QCOMPARE(dev->lastState.time_unix, int(zero.time));

    // "~E": nothing.
    out = f.feed({"~E" + hex("0102")});
    QVERIFY(out.records.isEmpty());
    QVERIFY(out.answers.isEmpty());
}

void TestS2115Decoder::liveViewOwnsItsBytes()
{
    Fixture f;
    f.negotiate();
    f.env.inputData = true;
    Flex r;
    const QByteArray t = withCrc8("~T" + hex("01020304") + r.bytes());
    // Two messages and the start of a third: the receive buffer is cut and kept for the next read.
    const DecodeOutput out = f.feed({t + t + "~T"});
    // Raw data (a view of another array's bytes) has no allocation of its own.
    auto ownsItsBytes = [](QByteArray b) { return b.isEmpty() || b.data_ptr()->alloc != 0; };
    // Counts the panel entries that hold one complete message. The unfinished "~T" at the end must
    // not be counted, so exactly 2 are expected.
    int shown = 0;
    for (const OutDisplay& d : out.display) {
        // Nothing handed on may point into the receive buffer, which later reads reuse.
        QVERIFY2(ownsItsBytes(d.bytes), qPrintable(d.text));
        shown += d.bytes == t ? 1 : 0;
    }
    QCOMPARE(shown, 2);
    for (const QByteArray& a : out.answers)
        QVERIFY(ownsItsBytes(a));
}

void TestS2115Decoder::flexFields_data()
{
    QTest::addColumn<QList<int>>("fields");
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("sensors");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");

    // The factor from 1/10000 minute to degrees times 10000000 is 50/3. 33300001 * 50 / 3 is
    // 555000016.67, cut to 555000016; dividing before multiplying would lose the last two digits.
    QTest::newRow("coordinates keep the remainder: 33300001 -> 555000016")
        << QList<int>{10, 11} << le32(33300001) + le32(22200000) << QStringLiteral("54=1/0 15=0/0 49=0/0") << 370000000
        << 555000016;
    // The raw bytes must be taken as signed; read as unsigned, -33300000 would be a number above
    // four billion.
    QTest::newRow("southern and western coordinates are negative")
        << QList<int>{10, 11} << le32(quint32(-33300000)) + le32(quint32(-22200000)) << QStringLiteral("54=1/0 15=0/0 49=0/0")
        << -370000000 << -555000000;
    // -255 decimetres are -25.5 metres, cut towards zero to -25.
    QTest::newRow("altitude below sea level") << QList<int>{12} << le32(quint32(-255)) << QStringLiteral("54=1/0 5=-25/0 15=0/0 49=0/0")
                                             << LastX << LastY;
    // The backup supply counts as bad below 3500 mV; this row and the next lie on either side of
    // that limit.
    QTest::newRow("backup 3499 mV: 66 = 1/15") << QList<int>{20} << le16(3499)
                                              << QStringLiteral("54=1/0 64=3.499/0 66=1/15 15=0/0 49=0/0") << LastX << LastY;
    QTest::newRow("backup 3500 mV: 66 = 0/0") << QList<int>{20} << le16(3500) << QStringLiteral("54=1/0 64=3.5/0 66=0/0 15=0/0 49=0/0")
                                             << LastX << LastY;
    // Field 19 comes before field 38, so the bad supply is already known when the fuel is read,
    // and its status becomes 15.
    QTest::newRow("main 7999 mV: power bad, fuel status 15")
        << QList<int>{19, 38} << le16(7999) + le16(150) << QStringLiteral("54=1/0 65=7.999/15 150=20/15 15=0/0 49=0/0") << LastX
        << LastY;
    // With no supply voltage in the record the supply counts as good. 250 lies above the last
    // point 200, so the fuel is reported as 0 with status 15.
    QTest::newRow("fuel without field 19: power good; above the table: 0/15")
        << QList<int>{38} << le16(250) << QStringLiteral("54=1/0 150=0/15 15=0/0 49=0/0") << LastX << LastY;
    // Sensor 15 comes once from the input bit and once from the closing pair that ends the record,
    // so both must be in the list.
    QTest::newRow("inputs bit 1: sensor 15 twice") << QList<int>{29} << hex("02")
                                                  << QStringLiteral("54=1/0 145=0/0 76=1/31 15=1/15 15=0/0 49=0/0") << LastX << LastY;
    QTest::newRow("navigation without a fix") << QList<int>{8} << hex("20") << QStringLiteral("54=1/0 13=0/15 21=8/0 15=0/0 49=0/0")
                                             << LastX << LastY;
    // The nine skipped fields take 78 bytes, with fields 82 and 83 right behind them. A single
    // wrong width would give sensors 155 and 156 other values than 11 and 12.
    QTest::newRow("skipped fields move the position")
        << QList<int>{2, 4, 9, 15, 17, 37, 73, 76, 80, 82, 83}
        << QByteArray(2 + 1 + 4 + 4 + 2 + 4 + 8 + 16 + 37, '\x55') + hex("0b 0c")
        << QStringLiteral("54=1/0 155=11/0 156=12/0 15=0/0 49=0/0") << LastX << LastY;
}

void TestS2115Decoder::flexFields()
{
    QFETCH(QList<int>, fields);
    QFETCH(QByteArray, record);
    QFETCH(QString, sensors);
    QFETCH(int, x);
    QFETCH(int, y);
    Fixture f;
    // A mask of 9 bytes ends at field 72, so rows with higher fields must negotiate structure 20.
    const bool wide = std::any_of(fields.begin(), fields.end(), [](int v) { return v > 72; });
    f.negotiate(fields, wide ? 20 : 10);
    // Compared before decoding, so that a wrong field width shows up as a size and not as odd
    // sensor values.
    QCOMPARE(f.conn.layout.recordSize, record.size());
    const DecodeOutput out = f.feed({withCrc8("~C" + record)});
    QCOMPARE(out.records.size(), 1);
    const MobData& r = out.records.at(0).message.record;
    QCOMPARE(describeSensors(r.sensors, 7), sensors);
    QCOMPARE(r.sens_1, x);
    QCOMPARE(r.sens_2, y);
    checkAll(out);
    QCOMPARE(out.answers.size(), 1);
}

void TestS2115Decoder::flexWithoutFieldSet()
{
    // No device on the connection: ignored, no answer.
    Fixture f;
    Flex r;
    DecodeOutput out = f.feed({withCrc8("~T" + hex("01020304") + r.bytes())});
    QVERIFY(out.records.isEmpty());
    QVERIFY(out.answers.isEmpty());
    // The ignored message must also leave the buffer, so that the handshake sent next stands at
    // its start.
    QVERIFY(f.conn.buffer.isEmpty());

    // A device that never negotiated: its records cannot be read, so they are not acknowledged.
    f.feed({ntcb(Server, DevId, "*>S:000000000000000")});
    // The device is now bound, but neither the connection nor the device has a field set, so the
    // length of a record is unknown. This time the message is reported with a warning.
    out = f.feed({withCrc8("~T" + hex("01020304") + r.bytes())});
    QVERIFY(out.records.isEmpty());
    QVERIFY(out.answers.isEmpty());
    QCOMPARE(out.warnings.size(), 1);
}

void TestS2115Decoder::flexFieldOfNoWidth()
{
    Fixture f;
    // Field 33 has no known width: fields before it are read, none after it.
    f.negotiate({1, 14, 33, 42});
    // Decoding stops at the first field without a width. Field 42 behind it is in the mask but
    // cannot be found in the record.
    QCOMPARE(f.conn.layout.gapField, 33);
    DecodeOutput out = f.feed({withCrc8("~T" + hex("01020304") + le32(9) + le16(90) + hex("aabbccdd"))});
    QCOMPARE(out.records.size(), 1);
    // Fields 1 and 14 are read, and the closing pair is still added after decoding stops.
    QCOMPARE(describeSensors(out.records.at(0).message.record.sensors, 7), QStringLiteral("54=1/0 -1=9/0 15=0/0 49=0/0"));
    QCOMPARE(out.records.at(0).message.record.sens_4, 90);
    // The single record counts as stored with the fields that could be read, so it is
    // acknowledged.
    QCOMPARE(out.answers, QVector<QByteArray>{hex("7e54 01020304 e7")});
    QVERIFY(!out.warnings.isEmpty());
    // The end of the message cannot be worked out, so the remaining bytes are dropped and not kept
    // for the next read.
    QVERIFY(f.conn.buffer.isEmpty());

    // An array of such records: not decoded, not acknowledged.
    out = f.feed({withCrc8("~A" + hex("02") + le32(9) + le16(90) + hex("aabb") + le32(10) + le16(91) + hex("aabb"))});
    // In an array the start of the second record depends on the length of the first. As that is
    // unknown, the whole array is refused.
    QVERIFY(out.records.isEmpty());
    QVERIFY(out.answers.isEmpty());
    QCOMPARE(out.warnings.size(), 1);
}

void TestS2115Decoder::streamSplitsAndJoins()
{
    // Handshake, negotiation, an F5 record and a FLEX array, cut at every byte into two reads.
    F5 a;
    Flex r;
    r.time = quint32(utc(2024, 5, 1, 12, 0, 0));
    const QByteArray stream = ntcb(Server, DevId, "*>S:000000000000000")
        + ntcb(Server, DevId, "*>FLEX" + hex("b0 0a 0a 45") + maskOf(Fields, 9)) + ntcb(Server, DevId, "*>T" + a.bytes())
        + withCrc8("~A" + hex("02") + r.bytes() + r.bytes());
    // The stream has 240 bytes, which makes 241 cuts. The first and the last cut give one empty
    // read and one with the whole stream.
    for (int cut = 0; cut <= stream.size(); ++cut) {
        // A new fixture for each cut, as the binding, the field set and the counts of the previous
        // round would hide a message that was lost.
        Fixture f;
        const DecodeOutput out = f.feed({stream.left(cut), stream.mid(cut)});
        QVERIFY2(out.answers.size() == 4, qPrintable(QString::number(cut)));
        QVERIFY2(out.records.size() == 4, qPrintable(QString::number(cut) + " " + out.warnings.join('|'))); // negotiation, F5, two FLEX
        // The array is last in the stream, so its answer must be the fourth; this checks the order
        // of the answers as well as their number.
        QCOMPARE(out.answers.at(3), hex("7e41 02 8c"));
        QVERIFY(f.conn.buffer.isEmpty());
    }
}

void TestS2115Decoder::fieldSetPerConnection()
{
    // Two connections of two devices with different field sets do not disturb each other.
    Fixture f;
    std::unique_ptr<ConnectionState> other = f.decoder.newConnection();
    S2115Connection& second = static_cast<S2115Connection&>(*other);
    f.negotiate({14}); // device 123456: 2-byte records
    // feed() is tied to the fixture's own connection, so for the other connections the bytes are
    // put into the buffer and decode() is called directly.
    second.buffer = ntcb(Server, 4000000000u, "*>FLEX" + hex("b0 0a 0a 45") + maskOf({1, 14}, 9));
    DecodeOutput o;
    f.decoder.decode(second, f.env, o);
    // Field 1 with 4 bytes and field 14 with 2 make 6. Both connections share one decoder, so the
    // field set has to live in the connection and not in the decoder.
    QCOMPARE(second.layout.recordSize, 6);
    QCOMPARE(f.conn.layout.recordSize, 2);

    DecodeOutput a = f.feed({withCrc8("~C" + le16(100))});
    QCOMPARE(a.records.size(), 1);
    QCOMPARE(a.records.at(0).message.record.sens_4, 100);
    second.buffer = withCrc8("~C" + le32(3) + le16(200));
    DecodeOutput b;
    f.decoder.decode(second, f.env, b);
    QCOMPARE(b.records.size(), 1);
    // The record must go to object 8, the device bound to this connection, although object 7 was
    // decoded just before.
    QCOMPARE(b.records.at(0).message.record.id, 8);
    QCOMPARE(b.records.at(0).message.record.sens_4, 200);

    // A new connection of a device that negotiated before reads with the device's field set.
    std::unique_ptr<ConnectionState> third = f.decoder.newConnection();
    S2115Connection& later = static_cast<S2115Connection&>(*third);
    // Only a handshake and no "*>FLEX": layoutFor has to fall back on the mask stored with device
    // 123456, which holds field 14 alone, and so the 2 bytes are read as course 120.
    later.buffer = ntcb(Server, DevId, "*>S:000000000000000") + withCrc8("~C" + le16(120));
    DecodeOutput c;
    f.decoder.decode(later, f.env, c);
    QCOMPARE(c.records.size(), 1);
    QCOMPARE(c.records.at(0).message.record.sens_4, 120);
}

// Runs the tests without a GUI application. The moc output has to be included below because the
// class with Q_OBJECT is declared in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestS2115Decoder)
#include "tst_s2115decoder.moc"
