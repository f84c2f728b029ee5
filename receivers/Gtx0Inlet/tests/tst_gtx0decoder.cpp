// The GTx0 decoder and command packets fed bytes directly: packets written out from the byte
// tables (identification, both data layouts, camera fragments, commands), bad checksums,
// truncated and joined packets, unknown devices, with the records, answers and actions expected,
// and every record through the shared record checker.

#include "receivers/Gtx0Inlet/gtx0commands.h"
#include "receivers/Gtx0Inlet/gtx0decoder.h"
#include "receivers/skeleton/testing/decodertest.h"
#include "receivers/skeleton/testing/recordchecker.h"
#include "testsupport/filesizelimit.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cstring>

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

// Header word (L, layout, kind), the body, its CRC-16.
QByteArray packet(int kind, int layout, const QByteArray& body)
{
    const int length = body.size() + 2;
    return setCRC16(le16(length | (layout << 12) | (kind << 14)) + body);
}

// A layout-0 record: the 22 fixed bytes, then the optional fields as given.
QByteArray rec0(qint64 time, uchar sat, qint32 lat, qint32 lon, int speed, int course, int s5 = 0, uchar s22 = 0,
                const QByteArray& optional = QByteArray())
{
    return le16(0) + le32(time) + QByteArray(1, char(sat)) + le32(lat) + le32(lon) + le16(speed) + le16(course)
        + le16(s5) + QByteArray(1, char(s22)) + optional;
}

QByteArray data0(int device, int mask, const QByteArray& records)
{
    return packet(1, 0, le16(device) + le16(mask) + records);
}

// A layout-1 record: the 17 fixed bytes, then the blocks as given (each with its flag byte).
QByteArray rec1(uchar state, qint64 time, qint32 lat, qint32 lon, int speed, const QByteArray& blocks = QByteArray())
{
    return le16(0) + QByteArray(1, char(state)) + le32(time) + le32(lat) + le32(lon) + le16(speed) + blocks;
}

QByteArray data1(int device, int blockMask, const QByteArray& records)
{
    return packet(1, 1, le16(device) + QByteArray(1, char(blockMask)) + records);
}

QByteArray rate(const QList<QPair<int, int>>& points)
{
    QByteArray out;
    for (const auto& p : points)
        out += le16(p.first) + le16(p.second);
    return out;
}

QString sensorsText(const QList<Sensor>& sensors)
{
    QStringList parts;
    for (const Sensor& s : sensors)
        parts << QStringLiteral("%1=%2/%3").arg(s.type).arg(QString::number(double(s.value), 'g', 6)).arg(int(quint8(s.status)));
    return parts.join(QLatin1Char(' '));
}

// "kind x y speed course time | sensors"
QString describe(const RecordMessage& m)
{
    const MobData& r = m.record;
    return QStringLiteral("%1 %2 %3 %4 %5 %6 | %7")
        .arg(QChar(m.kind))
        .arg(r.sens_1)
        .arg(r.sens_2)
        .arg(r.sens_3)
        .arg(r.sens_4)
        .arg(r.time_unix)
        .arg(sensorsText(r.sensors));
}

QString rec(char kind, int x, int y, int speed, int course, int time, const QString& sensors)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 | %7").arg(QChar(kind)).arg(x).arg(y).arg(speed).arg(course).arg(time).arg(sensors);
}

// Sensors every record ends with: the count, sensor 30 of a live record, 49 and 54.
QString liveTail(int count)
{
    return QStringLiteral("0=%1/0 30=0/255 49=0/0 54=1/0").arg(count);
}

struct Fixture
{
    Gtx0Table table;
    Gtx0Decoder decoder{table};
    Gtx0Connection conn;
    DecodeEnv env;
    QTemporaryDir pictures;

    Fixture()
    {
        GTx0Obj a;
        a.objectId = 7;
        a.modem = "42";
        a.deviceNumber = 42;
        a.lastState = lastState(7);
        a.calibration150 = rate({{100, 10}, {200, 30}});
        a.calibration151 = rate({{0, 0}, {1000, 500}});
        table.insert(42, a);
        GTx0Obj b;
        b.objectId = 8;
        b.modem = "860000000000018";
        b.deviceNumber = 860000000000018ull;
        b.lastState = lastState(8);
        table.insert(b.deviceNumber, b);
        GTx0Obj c;
        c.objectId = 9;
        c.modem = "43";
        c.deviceNumber = 43;
        c.lastState = lastState(9);
        c.boxOpenIn = 3;
        c.fuelType[0] = 170; // 'fls1_to_sensor' 170: the raw reading goes out as sensor 170
        table.insert(43, c);
        conn.peerAddress = QHostAddress(QStringLiteral("10.1.2.3"));
        conn.peerPort = 5555;
        env.now = Now;
        env.localTime = QTime(9, 5, 7);
        decoder.pictureFolder = pictures.path();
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
        return m;
    }

    DecodeOutput feed(const QList<QByteArray>& reads, Gtx0Connection* c = nullptr)
    {
        return feedReads(decoder, c ? *c : conn, env, reads);
    }

    GTx0Obj& device(quint64 number) { return *table.find(number); }
};

void checkAll(const DecodeOutput& out)
{
    for (const OutRecord& r : out.records) {
        RecordExpect e;
        e.now = Now;
        e.kind = 0;
        CHECK_RECORD(r.message, e);
    }
}

QStringList describeAll(const DecodeOutput& out)
{
    QStringList list;
    for (const OutRecord& r : out.records)
        list << describe(r.message);
    return list;
}

// The literal packets: written out byte by byte from the tables.
// Identification of device 42 (bytes 2-3 = 2A 00).
const QByteArray IdShort = hex("04 00 2a 00 1e 74");
// Identification of device 860000000000018 (bytes 2-3 zero, 15 digits).
const QByteArray IdLong = hex("13 00 00 00 38 36 30 30 30 30 30 30 30 30 30 30 30 31 38 6d 67");
// Layout 0, device 42, mask 0, one record: time Now - 60, satellites 0x09, latitude 55987654,
// longitude 37123456, speed 1234, course 2705, sensor 5 = -3, sensor 22 byte 125.
const QByteArray Data0 = hex("1c 40 2a 00 00 00 00 00 34 33 32 66 09 c6 4d 56 03 80 75 36 02 d2 04 91 0a fd ff 7d f5 25");
// Layout 1, device 42, block mask A|B|D, one record of 37 bytes: state 0x01, time Now - 30,
// the same place, speed 655; A 0x63: satellites 0x0A, course 1805, input word 0x0080, odometer
// -2500; B 0x14: fuel 150 raw 150, sensor 168 value 5000; D 0x41: fuel word 3 = 200, word 1 = -5.
const QByteArray Data1 = hex("2a 50 2a 00 0b 00 00 01 52 33 32 66 c6 4d 56 03 80 75 36 02 8f 02 63 0a 0d 07 80 00 3c f6 ff"
                             " ff 14 96 00 88 13 41 c8 00 fb ff 9a c8");

const QString Data0Record = rec('r', 371234560, 559876540, 123, 270, int(Now) - 60,
                                QStringLiteral("13=1/0 21=9/0 5=-3/0 22=12.5/0 15=0/0 ") + liveTail(0));

} // namespace

class TestGtx0Decoder : public QObject
{
    Q_OBJECT

private slots:
    void crc16();
    void cameraReplies();
    void commandPackets_data();
    void commandPackets();
    void packageCounter_data();
    void packageCounter();
    void packets_data();
    void packets();
    void records_data();
    void records();
    void calibration_data();
    void calibration();
    void storedRecordSensor30();
    void kindThreeFollowsItsOwnConnection();
    void liveViewAndDetailLines();
    void pictureInThreeFragments();
    void pictureFaults_data();
    void pictureFaults();
    void picturesInOneSecondKeepBothFiles();
    void cutOffPictureLeavesNothing();
    void cutOffPicturesRemoved();
    void cameraStatusReplies_data();
    void cameraStatusReplies();
};

void TestGtx0Decoder::crc16()
{
    QCOMPARE(gtx0Crc16(QByteArray("123456789")), quint16(0x4B37));
    QCOMPARE(setCRC16(QByteArray("123456789")).right(2), hex("37 4b"));
    QCOMPARE(gtx0Crc16(QByteArray()), quint16(0xFFFF));
    QCOMPARE(setCRC16(hex("04 00 2a 00")), IdShort);
}

void TestGtx0Decoder::cameraReplies()
{
    QCOMPARE(gtx0CameraReply(0, 0x20), hex("02 1A 00 20 21 83"));
    QCOMPARE(gtx0CameraReply(0, 0x10), hex("02 1A 00 10 21 97"));
}

void TestGtx0Decoder::commandPackets_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QList<QByteArray>>("params"); // name, value, name, value ...
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("before"); // the packet before its checksum

    const int frame = int(Gtx0Command::Frame);
    const int refused = int(Gtx0Command::Refused);
    QTest::newRow("guard_on") << QByteArray("guard_on") << QList<QByteArray>{} << frame << hex("02 0E 01");
    QTest::newRow("guard_off") << QByteArray("guard_off") << QList<QByteArray>{} << frame << hex("02 0E 00");
    QTest::newRow("out1_on") << QByteArray("out1_on") << QList<QByteArray>{} << frame << hex("02 0D 10 01 01 01");
    QTest::newRow("out2_off") << QByteArray("out2_off") << QList<QByteArray>{} << frame << hex("02 0D 01 01 01 01");
    QTest::newRow("out3_off") << QByteArray("out3_off") << QList<QByteArray>{} << frame << hex("02 0D 02 01 01 01");
    QTest::newRow("out4_on") << QByteArray("out4_on") << QList<QByteArray>{} << frame << hex("02 0D 13 01 01 01");
    QTest::newRow("get_image") << QByteArray("get_image") << QList<QByteArray>{} << frame << hex("02 1A 00 03");
    QTest::newRow("configure_ip") << QByteArray("configure_ip") << QList<QByteArray>{"host", "10.0.0.1", "port", "4046"}
                                  << frame << hex("02 04 0A 00 00 01 CE 0F");
    QTest::newRow("configure_ip, other names skipped")
        << QByteArray("configure_ip") << QList<QByteArray>{"port", "65535", "x", "y", "host", "255.0.10.200"} << frame
        << hex("02 04 FF 00 0A C8 FF FF");
    // The address mends: anything but a dotted IPv4 address and a port 1..65535 sends nothing.
    QTest::newRow("configure_ip host name") << QByteArray("configure_ip")
                                            << QList<QByteArray>{"host", "gps.example.org", "port", "4046"} << refused
                                            << QByteArray();
    QTest::newRow("configure_ip three parts") << QByteArray("configure_ip")
                                              << QList<QByteArray>{"host", "10.0.1", "port", "4046"} << refused
                                              << QByteArray();
    QTest::newRow("configure_ip part 256") << QByteArray("configure_ip")
                                           << QList<QByteArray>{"host", "10.0.0.256", "port", "4046"} << refused
                                           << QByteArray();
    QTest::newRow("configure_ip empty part") << QByteArray("configure_ip")
                                             << QList<QByteArray>{"host", "10..0.1", "port", "4046"} << refused
                                             << QByteArray();
    QTest::newRow("configure_ip port 0") << QByteArray("configure_ip") << QList<QByteArray>{"host", "10.0.0.1", "port", "0"}
                                         << refused << QByteArray();
    QTest::newRow("configure_ip port 70000") << QByteArray("configure_ip")
                                             << QList<QByteArray>{"host", "10.0.0.1", "port", "70000"} << refused
                                             << QByteArray();
    QTest::newRow("configure_ip port not a number")
        << QByteArray("configure_ip") << QList<QByteArray>{"host", "10.0.0.1", "port", "40a6"} << refused << QByteArray();
    QTest::newRow("configure_ip without host") << QByteArray("configure_ip")
                                               << QList<QByteArray>{"x", "10.0.0.1", "port", "4046"} << refused
                                               << QByteArray();
    QTest::newRow("configure_ip one parameter") << QByteArray("configure_ip") << QList<QByteArray>{"host", "10.0.0.1"}
                                                << refused << QByteArray();
    QTest::newRow("alarm_off") << QByteArray("alarm_off") << QList<QByteArray>{} << int(Gtx0Command::NothingToSend)
                               << QByteArray();
    QTest::newRow("configure_timeout") << QByteArray("configure_timeout") << QList<QByteArray>{"timeout", "60"}
                                       << int(Gtx0Command::NothingToSend) << QByteArray();
    QTest::newRow("unknown") << QByteArray("out5_on") << QList<QByteArray>{} << int(Gtx0Command::Unknown) << QByteArray();
}

void TestGtx0Decoder::commandPackets()
{
    QFETCH(QByteArray, command);
    QFETCH(QList<QByteArray>, params);
    QFETCH(int, result);
    QFETCH(QByteArray, before);

    Gtx0Params p;
    for (int i = 0; i + 1 < params.size(); i += 2)
        p.append(qMakePair(params.at(i), params.at(i + 1)));
    QByteArray frame;
    QString why;
    QCOMPARE(int(gtx0CommandFrame(command, p, frame, &why)), result);
    if (result == int(Gtx0Command::Frame)) {
        QCOMPARE(frame.left(frame.size() - 2), before);
        const quint16 crc = gtx0Crc16(before);
        QCOMPARE(frame.right(2), QByteArray() + char(crc & 0xFF) + char(crc >> 8));
    } else {
        QVERIFY(frame.isEmpty());
    }
    if (result == int(Gtx0Command::Refused))
        QVERIFY(!why.isEmpty());
}

void TestGtx0Decoder::packageCounter_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("why");

    const QByteArray r22 = rec0(Now, 0x09, 1, 1, 0, 0);
    QTest::newRow("layout 0, mask 0") << Data0 << true << 0 << 22 << 1 << QString();
    QTest::newRow("layout 0, mask FFFF") << data0(42, 0xFFFF, r22 + QByteArray(60, '\0')) << true << 0 << 82 << 1 << QString();
    QTest::newRow("layout 0, six records of 22 bytes") << data0(42, 0, r22.repeated(6)) << true << 0 << 22 << 6 << QString();
    QTest::newRow("layout 0, ten records of 22 bytes") << data0(42, 0, r22.repeated(10)) << true << 0 << 22 << 10 << QString();
    QTest::newRow("layout 1, block mask 0") << data1(42, 0, rec1(0, Now, 1, 1, 0)) << true << 1 << 17 << 1 << QString();
    QTest::newRow("layout 1, block A flag 0x81")
        << data1(42, 1, rec1(0, Now, 1, 1, 0, hex("81 09 00 00 00 00 00 00"))) << true << 1 << 25 << 1 << QString();
    QTest::newRow("layout 1, two records") << data1(42, 0, rec1(0, Now, 1, 1, 0).repeated(2)) << true << 1 << 17 << 2
                                           << QString();
    QTest::newRow("layout 1 from the byte table") << Data1 << true << 1 << 37 << 1 << QString();
    QByteArray badCrc = Data0;
    badCrc[badCrc.size() - 1] = char(badCrc.at(badCrc.size() - 1) ^ 1);
    QTest::newRow("checksum mismatch") << badCrc << false << 0 << 0 << 0 << QStringLiteral("CRC error");
    QTest::newRow("layout 2") << packet(1, 2, le16(42) + le16(0) + r22) << false << 0 << 0 << 0
                              << QStringLiteral("unknown version");
    QTest::newRow("two bytes") << hex("02 40") << false << 0 << 0 << 0 << QStringLiteral("CRC error");
    QTest::newRow("no whole record") << data0(42, 0, r22.left(21)) << false << 0 << 22 << 0
                                     << QStringLiteral("data packet of 29 bytes holds no whole record of 22 bytes");
    QTest::newRow("layout 1, flag byte beyond the packet") << data1(42, 0x03, rec1(0, Now, 1, 1, 0, hex("00"))) << false
                                                           << 1 << 0 << 0
                                                           << QStringLiteral("data packet of 25 bytes too short for its first record");
}

void TestGtx0Decoder::packageCounter()
{
    QFETCH(QByteArray, packet);
    QFETCH(bool, ok);
    QFETCH(int, layout);
    QFETCH(int, size);
    QFETCH(int, count);
    QFETCH(QString, why);

    int l = -1;
    int r = 0;
    int n = 0;
    QString reason;
    QCOMPARE(Gtx0Decoder::PackageCounter(packet, l, r, n, &reason), ok);
    QCOMPARE(reason, why);
    if (ok || r != 0) {
        QCOMPARE(l, layout);
        QCOMPARE(r, size);
        QCOMPARE(n, count);
    }
}

void TestGtx0Decoder::packets_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QList<QByteArray>>("answers");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<int>("bound");   // object id the connection ends bound to, 0 none
    QTest::addColumn<int>("pending"); // bytes left in the buffer
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("warnings");

    const QByteArray ack0 = QByteArray(1, char(0x01)) + Data0.right(2);
    const QString online7 = QStringLiteral("ServerMessage/On_line 7 %1").arg(Now);
    const QString online8 = QStringLiteral("ServerMessage/On_line 8 %1").arg(Now);

    QTest::newRow("identification, short number") << QList<QByteArray>{IdShort} << QStringList{}
                                                  << QList<QByteArray>{hex("01 1e 74")} << QStringList{online7} << 7 << 0
                                                  << false << 0;
    QTest::newRow("identification, 15 digits") << QList<QByteArray>{IdLong} << QStringList{}
                                               << QList<QByteArray>{hex("01 6d 67")} << QStringList{online8} << 8 << 0
                                               << false << 0;
    QTest::newRow("identification 42 ignores what follows")
        << QList<QByteArray>{packet(0, 0, le16(42) + QByteArray("860000000000018"))} << QStringList{}
        << QList<QByteArray>{QByteArray(1, char(0x01)) + packet(0, 0, le16(42) + QByteArray("860000000000018")).right(2)}
        << QStringList{online7} << 7 << 0 << false << 0;
    QTest::newRow("identification of an unknown device") << QList<QByteArray>{packet(0, 0, le16(77))} << QStringList{}
                                                         << QList<QByteArray>{} << QStringList{} << 0 << 0 << false << 0;
    QTest::newRow("identification, digits not a number")
        << QList<QByteArray>{packet(0, 0, le16(0) + QByteArray("86000000000001x"))} << QStringList{} << QList<QByteArray>{}
        << QStringList{} << 0 << 0 << false << 0;
    QTest::newRow("identification, device number 0 is nobody")
        << QList<QByteArray>{packet(0, 0, le16(0) + QByteArray("000000000000000"))} << QStringList{} << QList<QByteArray>{}
        << QStringList{} << 0 << 0 << false << 0;
    QTest::newRow("identification too short for its digits")
        << QList<QByteArray>{packet(0, 0, le16(0) + QByteArray("8600"))} << QStringList{} << QList<QByteArray>{}
        << QStringList{} << 0 << 0 << false << 1;
    QTest::newRow("data, layout 0") << QList<QByteArray>{Data0} << QStringList{Data0Record} << QList<QByteArray>{ack0}
                                    << QStringList{} << 7 << 0 << false << 0;
    QTest::newRow("data in three reads") << QList<QByteArray>{Data0.left(1), Data0.mid(1, 10), Data0.mid(11)}
                                         << QStringList{Data0Record} << QList<QByteArray>{ack0} << QStringList{} << 7 << 0
                                         << false << 0;
    QTest::newRow("data incomplete waits") << QList<QByteArray>{Data0.left(Data0.size() - 1)} << QStringList{}
                                           << QList<QByteArray>{} << QStringList{} << 0 << Data0.size() - 1 << false << 0;
    QTest::newRow("three header bytes wait") << QList<QByteArray>{Data0.left(3)} << QStringList{} << QList<QByteArray>{}
                                             << QStringList{} << 0 << 3 << false << 0;
    QTest::newRow("identification and data joined")
        << QList<QByteArray>{IdShort + data0(0, 0, rec0(Now - 60, 0x09, 55987654, 37123456, 1234, 2705, -3, 125))}
        << QStringList{Data0Record} << QList<QByteArray>{hex("01 1e 74"), QByteArray(1, char(0x01)) + data0(0, 0, rec0(Now - 60, 0x09, 55987654, 37123456, 1234, 2705, -3, 125)).right(2)}
        << QStringList{online7} << 7 << 0 << false << 0;
    QTest::newRow("two data packets joined")
        << QList<QByteArray>{Data0 + Data0}
        << QStringList{Data0Record,
                       rec('r', 371234560, 559876540, 123, 270, int(Now) - 60,
                           QStringLiteral("13=1/0 21=9/0 5=-3/0 22=12.5/0 15=0/0 ") + liveTail(1))}
        << QList<QByteArray>{ack0, ack0} << QStringList{} << 7 << 0 << false << 0;
    QTest::newRow("data with number 0 on an unidentified connection")
        << QList<QByteArray>{data0(0, 0, rec0(Now, 0x09, 1, 1, 0, 0))} << QStringList{} << QList<QByteArray>{}
        << QStringList{} << 0 << 0 << false << 0;
    QTest::newRow("data of an unknown device") << QList<QByteArray>{data0(77, 0, rec0(Now, 0x09, 1, 1, 0, 0))}
                                               << QStringList{} << QList<QByteArray>{} << QStringList{} << 0 << 0 << false
                                               << 0;
    QByteArray badCrc = Data0;
    badCrc[10] = char(badCrc.at(10) ^ 0x40);
    QTest::newRow("data with a bad checksum") << QList<QByteArray>{badCrc} << QStringList{} << QList<QByteArray>{}
                                              << QStringList{} << 0 << 0 << false << 1;
    QTest::newRow("bad checksum, then a good packet")
        << QList<QByteArray>{badCrc + Data0} << QStringList{Data0Record} << QList<QByteArray>{ack0} << QStringList{} << 7
        << 0 << false << 1;
    QTest::newRow("data of layout 2") << QList<QByteArray>{packet(1, 2, le16(42) + le16(0) + rec0(Now, 0x09, 1, 1, 0, 0))}
                                      << QStringList{} << QList<QByteArray>{} << QStringList{} << 0 << 0 << false << 1;
    QTest::newRow("data without a whole record") << QList<QByteArray>{data0(42, 0, rec0(Now, 0x09, 1, 1, 0, 0).left(20))}
                                                 << QStringList{} << QList<QByteArray>{} << QStringList{} << 0 << 0
                                                 << false << 1;
    QTest::newRow("length 0 closes") << QList<QByteArray>{hex("00 40 2a 00 00 00")} << QStringList{} << QList<QByteArray>{}
                                     << QStringList{} << 0 << 0 << true << 0;

    // Six records of 22 bytes: all six decoded and acknowledged.
    QByteArray six;
    QStringList sixRecords;
    for (int i = 0; i < 6; ++i) {
        six += rec0(Now - 100 + i, 0x09, 55000000 + i, 37000000, 100, 900);
        sixRecords << rec('r', 370000000, 550000000 + 10 * i, 10, 90, int(Now) - 100 + i,
                          QStringLiteral("13=1/0 21=9/0 5=0/0 22=0/0 15=0/0 ") + liveTail(i));
    }
    const QByteArray sixPacket = data0(42, 0, six);
    QTest::newRow("six records of 22 bytes") << QList<QByteArray>{sixPacket} << sixRecords
                                             << QList<QByteArray>{QByteArray(1, char(0x01)) + sixPacket.right(2)}
                                             << QStringList{} << 7 << 0 << false << 0;
}

void TestGtx0Decoder::packets()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QStringList, records);
    QFETCH(QList<QByteArray>, answers);
    QFETCH(QStringList, actions);
    QFETCH(int, bound);
    QFETCH(int, pending);
    QFETCH(bool, closed);
    QFETCH(int, warnings);

    Fixture f;
    const DecodeOutput out = f.feed(reads);
    checkAll(out);
    QCOMPARE(describeAll(out), records);
    QCOMPARE(QList<QByteArray>(out.answers.begin(), out.answers.end()), answers);
    QStringList acts;
    for (const OutAction& a : out.actions) {
        MobData m;
        QDataStream s(a.data);
        s.setVersion(QDataStream::Qt_4_5);
        s >> m;
        acts << QStringLiteral("%1/%2 %3 %4").arg(QString::fromUtf8(a.command), QString::fromUtf8(a.second)).arg(m.id).arg(m.time_unix);
    }
    QCOMPARE(acts, actions);
    QCOMPARE(f.conn.device ? f.conn.device->objectId : 0, bound);
    if (bound != 0) {
        QVERIFY(!out.binds.isEmpty());
        QCOMPARE(out.binds.last().device->objectId, bound);
    } else {
        QVERIFY(out.binds.isEmpty());
    }
    QCOMPARE(f.conn.buffer.size(), pending);
    QCOMPARE(out.close, closed);
    QCOMPARE(out.warnings.size(), warnings);
    // A record's raw packet is the header with that record behind it.
    for (const OutRecord& r : out.records)
        QCOMPARE(r.message.packet.size(), 6 + 22);
}

void TestGtx0Decoder::records_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<int>("threshold");
    QTest::addColumn<QString>("record");

    const int t = int(Now) - 60;
    const QString tail = liveTail(0);
    // Layout 0: satellites and fix.
    QTest::newRow("5 satellites under threshold 6: no position, own time")
        << data0(42, 0, rec0(t, 0x05, 55987654, 37123456, 1234, 2705)) << 6
        << rec('r', LastX, LastY, 7, 45, t, QStringLiteral("13=0/1 21=5/0 5=0/0 22=0/0 15=0/0 ") + tail);
    QTest::newRow("5 satellites with threshold 5: valid")
        << data0(42, 0, rec0(t, 0x05, 55987654, 37123456, 1234, 2705)) << 5
        << rec('r', 371234560, 559876540, 123, 270, t, QStringLiteral("13=1/0 21=5/0 5=0/0 22=0/0 15=0/0 ") + tail);
    QTest::newRow("fix state 2") << data0(42, 0, rec0(t, 0x2A, 55987654, 37123456, 1234, 2705)) << 6
                                 << rec('r', LastX, LastY, 7, 45, t, QStringLiteral("13=0/2 21=10/0 5=0/0 22=0/0 15=0/0 ") + tail);
    QTest::newRow("no fix and no time: receipt time")
        << data0(42, 0, rec0(0, 0x03, 0, 0, 0, 0)) << 6
        << rec('r', LastX, LastY, 7, 45, int(Now), QStringLiteral("13=0/1 21=3/0 5=0/0 22=0/0 15=0/0 ") + tail);
    QTest::newRow("south and west") << data0(42, 0, rec0(t, 0x09, -33868820, -70123456, 0, 0)) << 6
                                    << rec('r', -701234560, -338688200, 0, 0, t,
                                           QStringLiteral("13=1/0 21=9/0 5=0/0 22=0/0 15=0/0 ") + tail);
    QTest::newRow("valid fix at 0,0 takes the last place") << data0(42, 0, rec0(t, 0x09, 0, 0, 50, 10)) << 6
                                                           << rec('r', LastX, LastY, 5, 1, t,
                                                                  QStringLiteral("13=0/1 21=9/0 5=0/0 22=0/0 15=0/0 ") + tail);
    QTest::newRow("fix outside the globe") << data0(42, 0, rec0(t, 0x09, 95000000, 1, 50, 10)) << 6
                                           << rec('r', LastX, LastY, 7, 45, t,
                                                  QStringLiteral("13=0/1 21=9/0 5=0/0 22=0/0 15=0/0 ") + tail);
    // Layout 0 optional fields.
    QTest::newRow("state byte and voltages, b = 3499")
        << data0(42, 0x0003, rec0(t, 0x09, 1000000, 2000000, 0, 0, 0, 0, hex("06") + le16(12500) + le16(3499))) << 6
        << rec('r', 20000000, 10000000, 0, 0, t,
               QStringLiteral("13=1/0 21=9/0 5=0/0 22=0/0 6=1/0 14=1/1 65=12.5/0 66=1/15 64=3.499/0 15=1/15 ") + tail);
    QTest::newRow("voltages without the state byte raise the alarm")
        << data0(42, 0x0002, rec0(t, 0x09, 1000000, 2000000, 0, 0, 0, 0, le16(12500) + le16(4100))) << 6
        << rec('r', 20000000, 10000000, 0, 0, t,
               QStringLiteral("13=1/0 21=9/0 5=0/0 22=0/0 65=12.5/15 66=0/0 64=4.1/0 15=1/15 ") + tail);
    // Input word 0x0FA0: bits 5 (input 6: alarm), 7 (input 8: work), 8..11; box input 200: no 106.
    QTest::newRow("input word, alarm and work")
        << data0(42, 0x0009, rec0(t, 0x09, 1000000, 2000000, 0, 0, 0, 0, hex("00") + le16(0x0FA0))) << 6
        << rec('r', 20000000, 10000000, 0, 0, t,
               QStringLiteral("13=1/0 21=9/0 5=0/0 22=0/0 6=0/0 14=0/0 76=1/15 145=1/0 143=0/0 144=0/0 57=1/0 58=1/0 "
                              "59=1/0 60=1/0 15=1/15 ")
                   + tail);
    QTest::newRow("box input 3 makes sensor 106")
        << data0(43, 0x0008, rec0(t, 0x09, 1000000, 2000000, 0, 0, 0, 0, le16(0x0004))) << 6
        << rec('r', 20000000, 10000000, 0, 0, t,
               QStringLiteral("13=1/0 21=9/0 5=0/0 22=0/0 76=0/0 145=0/0 106=1/15 143=0/0 144=0/0 57=0/0 58=0/0 59=0/0 "
                              "60=0/0 15=0/0 0=0/0 30=0/255 49=0/0 54=1/0"));
    // Fuel readings (mask bit 5) only while the work input (8) is on.
    QTest::newRow("fuel readings with work on")
        << data0(42, 0x0029, rec0(t, 0x09, 1000000, 2000000, 0, 0, 0, 0, hex("00") + le16(0x0080) + le16(150) + le16(2000))) << 6
        << rec('r', 20000000, 10000000, 0, 0, t,
               QStringLiteral("13=1/0 21=9/0 5=0/0 22=0/0 6=0/0 14=0/0 76=0/0 145=1/0 143=0/0 144=0/0 57=0/0 58=0/0 "
                              "59=0/0 60=0/0 150=20/0 151=0/31 15=0/0 ")
                   + tail);
    QTest::newRow("fuel readings with work off")
        << data0(42, 0x0029, rec0(t, 0x09, 1000000, 2000000, 0, 0, 0, 0, hex("00") + le16(0) + le16(150) + le16(2000))) << 6
        << rec('r', 20000000, 10000000, 0, 0, t,
               QStringLiteral("13=1/0 21=9/0 5=0/0 22=0/0 6=0/0 14=0/0 76=0/0 145=0/0 143=0/0 144=0/0 57=0/0 58=0/0 "
                              "59=0/0 60=0/0 15=0/0 ")
                   + tail);
    QTest::newRow("sensors 168 and 169") << data0(42, 0x00C0, rec0(t, 0x09, 1000000, 2000000, 0, 0, 0, 0, le32(5000) + le32(321)))
                                         << 6
                                         << rec('r', 20000000, 10000000, 0, 0, t,
                                                QStringLiteral("13=1/0 21=9/0 5=0/0 22=0/0 168=1/0 169=321/0 15=0/0 ") + tail);
    // Fuel words: 1 and 3 calibrated with table 150, 2 and 4 with 151; the state flag is set.
    QTest::newRow("fuel words, state flag set")
        << data0(42, 0x1801, rec0(t, 0x09, 1000000, 2000000, 0, 0, 0, 0, hex("01") + le16(150) + le16(600) + le16(99) + le16(-1)))
        << 6
        << rec('r', 20000000, 10000000, 0, 0, t,
               QStringLiteral("13=1/0 21=9/0 5=0/0 22=0/0 6=0/0 14=0/0 150=20/15 151=300/15 150=0/15 151=0/15 15=0/0 ") + tail);
    QTest::newRow("fuel word without the state byte")
        << data0(42, 0x0800, rec0(t, 0x09, 1000000, 2000000, 0, 0, 0, 0, le16(200) + le16(1000))) << 6
        << rec('r', 20000000, 10000000, 0, 0, t, QStringLiteral("13=1/0 21=9/0 5=0/0 22=0/0 150=30/241 151=500/241 15=0/0 ") + tail);
    QTest::newRow("fuel word of another sensor type")
        << data0(43, 0x0801, rec0(t, 0x09, 1000000, 2000000, 0, 0, 0, 0, hex("00") + le16(-7) + le16(5))) << 6
        << rec('r', 20000000, 10000000, 0, 0, t,
               QStringLiteral("13=1/0 21=9/0 5=0/0 22=0/0 6=0/0 14=0/0 170=-7/0 151=0/15 15=0/0 0=0/0 30=0/255 49=0/0 54=1/0"));
    // Layout 1 from the byte table.
    QTest::newRow("layout 1") << Data1 << 6
                              << rec('r', 371234560, 559876540, 65, 180, int(Now) - 30,
                                     QStringLiteral("6=0/0 14=0/0 13=1/0 21=10/0 76=0/0 145=1/0 143=0/0 144=0/0 57=0/0 "
                                                    "58=0/0 59=0/0 60=0/0 20=-2/0 150=20/0 168=0/0 150=30/15 150=0/15 15=0/0 ")
                                         + tail);
    QTest::newRow("layout 1 without course keeps the last one")
        << data1(42, 0x01, rec1(0x00, t, 1000000, 2000000, 300, hex("0c") + le16(-12) + QByteArray(1, char(55)))) << 6
        << rec('r', 20000000, 10000000, 30, 45, t, QStringLiteral("6=0/0 14=0/0 5=-12/0 22=5.5/0 15=0/0 ") + tail);
    QTest::newRow("layout 1, few satellites keep the position")
        << data1(42, 0x01, rec1(0x00, t, 1000000, 2000000, 300, hex("01 03"))) << 6
        << rec('r', 20000000, 10000000, 30, 45, t, QStringLiteral("6=0/0 14=0/0 13=0/1 21=3/0 15=0/0 ") + tail);
    QTest::newRow("layout 1, 168 only above 5000")
        << data1(42, 0x02, rec1(0x00, t, 1000000, 2000000, 0, hex("50") + le16(5001) + le16(9))) << 6
        << rec('r', 20000000, 10000000, 0, 45, t, QStringLiteral("6=0/0 14=0/0 168=1/0 169=9/0 15=0/0 ") + tail);
    QTest::newRow("layout 1, fuel words in field order 3 4 1 2")
        << data1(42, 0x08, rec1(0x00, t, 1000000, 2000000, 0, hex("c3") + le16(100) + le16(0) + le16(200) + le16(1000))) << 6
        << rec('r', 20000000, 10000000, 0, 45, t,
               QStringLiteral("6=0/0 14=0/0 150=10/0 151=0/0 150=30/0 151=500/0 15=0/0 ") + tail);
    QTest::newRow("layout 1, blocks C, E and F only take room")
        << data1(42, 0x35, rec1(0x00, t, 1000000, 2000000, 0, hex("04") + le16(-2500) + hex("ff") + QByteArray(19, '\0') + hex("01 00") + hex("03 00 00 00 00"))) << 6
        << rec('r', 20000000, 10000000, 0, 45, t, QStringLiteral("6=0/0 14=0/0 5=-2500/0 15=0/0 ") + tail);
    // Live or stored.
    QTest::newRow("151 seconds old: stored") << data0(42, 0, rec0(int(Now) - 151, 0x09, 1000000, 2000000, 0, 0)) << 6
                                             << QStringLiteral("a");
    QTest::newRow("150 seconds old: live") << data0(42, 0, rec0(int(Now) - 150, 0x09, 1000000, 2000000, 0, 0)) << 6
                                           << QStringLiteral("r");
    QTest::newRow("150 seconds ahead: live, clamped to now")
        << data0(42, 0, rec0(int(Now) + 150, 0x09, 1000000, 2000000, 0, 0)) << 6
        << rec('r', 20000000, 10000000, 0, 0, int(Now), QStringLiteral("13=1/0 21=9/0 5=0/0 22=0/0 15=0/0 ") + tail);
}

void TestGtx0Decoder::records()
{
    QFETCH(QByteArray, packet);
    QFETCH(int, threshold);
    QFETCH(QString, record);

    Fixture f;
    f.decoder.satelliteThreshold = threshold;
    const DecodeOutput out = f.feed({packet});
    checkAll(out);
    QCOMPARE(out.records.size(), 1);
    QCOMPARE(out.answers.size(), 1);
    const RecordMessage& m = out.records.first().message;
    if (record.size() == 1) {
        QCOMPARE(QString(QChar(m.kind)), record);
        return;
    }
    QCOMPARE(describe(m), record);
    // The record became the device's last state, sensors included.
    const GTx0Obj& dev = *static_cast<GTx0Obj*>(out.records.first().device);
    QCOMPARE(dev.lastState, m.record);
    QCOMPARE(dev.recordCount, 1u);
}

void TestGtx0Decoder::calibration_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<qint64>("raw");
    QTest::addColumn<int>("value");

    const QByteArray t = rate({{100, 10}, {200, 30}});
    QTest::newRow("between") << t << qint64(150) << 20;
    QTest::newRow("first point") << t << qint64(100) << 10;
    QTest::newRow("below") << t << qint64(99) << -1;
    QTest::newRow("last point") << t << qint64(200) << 30;
    QTest::newRow("above") << t << qint64(201) << -1;
    QTest::newRow("truncated toward zero") << rate({{0, 0}, {3, 10}}) << qint64(1) << 3;
    QTest::newRow("negative reading lies beyond") << t << qint64(quint32(qint32(-5))) << -1;
    QTest::newRow("empty table") << QByteArray() << qint64(150) << -1;
    QTest::newRow("not ascending") << rate({{100, 10}, {100, 20}, {300, 40}}) << qint64(50) << -1;
    // Not ascending: the first point above the reading and the one before it.
    QTest::newRow("not ascending further on") << rate({{100, 10}, {200, 20}, {150, 5}, {400, 40}}) << qint64(300) << 26;
    QTest::newRow("more than 255 points") << [] {
        QList<QPair<int, int>> pts;
        for (int i = 0; i < 300; ++i)
            pts.append(qMakePair(i * 10, i));
        return rate(pts);
    }() << qint64(2985) << 298;
}

void TestGtx0Decoder::calibration()
{
    QFETCH(QByteArray, table);
    QFETCH(qint64, raw);
    QFETCH(int, value);
    const int v = Gtx0Decoder::CalibrFuel(table, quint32(raw));
    if (value < 0)
        QVERIFY2(v < 0, qPrintable(QString::number(v)));
    else
        QCOMPARE(v, value);
}

void TestGtx0Decoder::storedRecordSensor30()
{
    Fixture f;
    GTx0Obj& dev = f.device(42);
    dev.lastLive = Now - 1000;
    const int t = int(Now) - 400;
    const DecodeOutput out = f.feed({data0(42, 0, rec0(t, 0x09, 1000000, 2000000, 0, 0))});
    checkAll(out);
    QCOMPARE(out.records.size(), 1);
    const RecordMessage& m = out.records.first().message;
    QCOMPARE(m.kind, qint8('a'));
    QCOMPARE(m.record.time_unix, t);
    const Sensor s30 = m.record.sensors.at(m.record.sensors.size() - 3);
    QCOMPARE(s30.type, qint16(30));
    // (600 / 1000) x 100 in whole numbers, and the record time's bits as the value.
    QCOMPARE(int(quint8(s30.status)), 0);
    qint32 bits = 0;
    std::memcpy(&bits, &s30.value, sizeof bits);
    QCOMPARE(bits, t);
    QCOMPARE(dev.storedTime, t);
    QCOMPARE(dev.lastLive, Now - 1000);

    // Handled in the same second as the last live record: that time moves back one second.
    dev.lastLive = Now;
    const DecodeOutput again = f.feed({data0(42, 0, rec0(int(Now) + 4000, 0x09, 1000000, 2000000, 0, 0))});
    QCOMPARE(again.records.first().message.kind, qint8('a'));
    QCOMPARE(dev.lastLive, Now - 1);
    // Device clock ahead of the server's: the record goes out at the server's time.
    QCOMPARE(again.records.first().message.record.time_unix, int(Now));
    const Sensor later = again.records.first().message.record.sensors.at(again.records.first().message.record.sensors.size() - 3);
    QCOMPARE(int(quint8(later.status)), int(quint8(4001 * 100)));

    // A live record clears the stored time.
    const DecodeOutput live = f.feed({data0(42, 0, rec0(int(Now), 0x09, 1000000, 2000000, 0, 0))});
    QCOMPARE(live.records.first().message.kind, qint8('r'));
    QCOMPARE(dev.storedTime, -1);
    QCOMPARE(dev.lastLive, Now);
}

void TestGtx0Decoder::kindThreeFollowsItsOwnConnection()
{
    Fixture f;
    Gtx0Connection other;
    // This connection: identification and data; the other: a camera packet last.
    f.feed({IdShort, Data0});
    f.feed({packet(2, 0, hex("1a 00 02"))}, &other);
    QCOMPARE(other.lastKind, 2);
    // Kind 3 here is data, whatever the other connection sent last.
    QByteArray kind3 = Data0;
    kind3[1] = char(uchar(kind3.at(1)) | 0xC0);
    kind3 = setCRC16(kind3.left(kind3.size() - 2));
    const DecodeOutput out = f.feed({kind3});
    QCOMPARE(out.records.size(), 1);
    QCOMPARE(out.answers, QVector<QByteArray>{QByteArray(1, char(0x01)) + kind3.right(2)});
    // And kind 3 there is a camera packet.
    QByteArray cam3 = packet(3, 0, hex("1a 00 03"));
    const DecodeOutput cam = f.feed({cam3}, &other);
    QCOMPARE(cam.answers, QVector<QByteArray>{hex("02 1A 00 10 21 97")});
    QVERIFY(cam.records.isEmpty());
}

void TestGtx0Decoder::liveViewAndDetailLines()
{
    Fixture f;
    f.env.inputData = true;
    f.env.logLevel = 2;
    const DecodeOutput out = f.feed({Data0});
    QCOMPARE(out.display.size(), 1);
    QCOMPARE(out.display.first().text, QStringLiteral("Reseved data from 10.1.2.3:5555"));
    QCOMPARE(out.display.first().bytes, Data0);
    QVERIFY(out.log.contains(QStringLiteral("Reseved data from 10.1.2.3:5555")));

    Fixture quiet;
    const DecodeOutput none = quiet.feed({Data0});
    QVERIFY(none.display.isEmpty());
    QVERIFY(none.log.isEmpty());
}

namespace {

QByteArray pictureStart(int size, int camera = 0)
{
    return packet(2, 0, hex("1a") + QByteArray(1, char(camera)) + hex("00") + le32(size).left(3));
}

QByteArray fragment(const QByteArray& bytes, int camera = 0)
{
    // Byte 5 belongs to the size field of a start; a fragment leaves it unused.
    return packet(2, 0, hex("1a") + QByteArray(1, char(camera)) + hex("01 00") + le16(bytes.size()) + bytes);
}

QByteArray pictureBytes(int n, char seed)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char(seed + i * 7);
    return b;
}

} // namespace

void TestGtx0Decoder::pictureInThreeFragments()
{
    Fixture f;
    f.env.inputData = true;
    f.decoder.pictureRequests.insert(7, 31);
    f.feed({IdShort});
    const QByteArray picture = pictureBytes(1000, 3);
    const QByteArray ok = hex("02 1A 00 10 21 97");

    DecodeOutput start = f.feed({pictureStart(1000)});
    QCOMPARE(start.answers, QVector<QByteArray>{ok});
    QCOMPARE(start.display.size(), 2); // the packet, then "send data" with the reply
    QCOMPARE(start.display.at(1).text, QStringLiteral("send data"));
    QCOMPARE(start.display.at(1).bytes, ok);

    DecodeOutput first = f.feed({fragment(picture.left(400)), fragment(picture.mid(400, 400))});
    QCOMPARE(first.answers, (QVector<QByteArray>{ok, ok}));
    QCOMPARE(first.actions.size(), 2); // two "Information" actions, no upload yet
    QCOMPARE(first.actions.first().command, QByteArray("Information"));
    QCOMPARE(first.actions.first().second, QString::fromUtf8("Получен фрагмент изображения с камеры{304}").toUtf8());
    QCOMPARE(first.actions.first().colour, QColor(Qt::red));
    QCOMPARE(first.information.size(), 2);
    QCOMPARE(first.information.first().level, quint8(0));
    QCOMPARE(first.information.first().record.id, 7);
    QCOMPARE(first.information.first().record.time_unix, int(Now));
    QVERIFY(first.information.first().record.sensors.isEmpty());
    QCOMPARE(QDir(f.pictures.path()).entryList(QDir::Files).size(), 0);

    DecodeOutput last = f.feed({fragment(picture.mid(800))});
    QCOMPARE(last.answers, QVector<QByteArray>{ok});
    const QStringList files = QDir(f.pictures.path()).entryList(QDir::Files);
    const QDateTime when = QDateTime::fromSecsSinceEpoch(Now);
    const QString name = when.toString(QStringLiteral("yyyy-MM-dd_hh:mm:ss")) + QStringLiteral(".jpg");
    QCOMPARE(files, QStringList{name});
    QFile file(QDir(f.pictures.path()).filePath(name));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), picture);

    // Information, the upload to the file keeper, the answer to the requester.
    QCOMPARE(last.actions.size(), 3);
    const OutAction& upload = last.actions.at(1);
    QCOMPARE(upload.command, QByteArray("MessageToServerPlugin"));
    {
        QDataStream s(upload.second);
        s.setVersion(QDataStream::Qt_4_5);
        QByteArray target, command;
        s >> target >> command;
        QCOMPARE(target, QByteArray("Filekeep1"));
        QCOMPARE(command, QByteArray("Upload"));
        QDataStream d(upload.data);
        d.setVersion(QDataStream::Qt_4_5);
        qint32 id = 0, one = 0;
        QString fileName;
        QByteArray bytes;
        QDateTime at;
        d >> id >> fileName >> bytes >> at >> one;
        QCOMPARE(d.status(), QDataStream::Ok);
        QCOMPARE(id, 7);
        QCOMPARE(fileName, name);
        QCOMPARE(bytes, picture);
        QCOMPARE(at.toSecsSinceEpoch(), qint64(Now));
        QCOMPARE(one, 1);
        QCOMPARE(upload.id, -1);
    }
    const OutAction& answer = last.actions.at(2);
    QCOMPARE(answer.command, QByteArray("get_image"));
    QCOMPARE(answer.second, QByteArray("get_image"));
    QCOMPARE(answer.id, 31);
    {
        QDataStream d(answer.data);
        d.setVersion(QDataStream::Qt_4_5);
        QByteArray bytes;
        MobData m;
        d >> bytes >> m;
        QCOMPARE(bytes, picture);
        QCOMPARE(m.id, 7);
        QCOMPARE(m.time_unix, int(Now));
    }
    QVERIFY(!f.decoder.pictureRequests.contains(7));
    QVERIFY(f.conn.picture.isEmpty());
}

void TestGtx0Decoder::pictureFaults_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<int>("replies");  // 0x10 replies
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("warnings");

    const QByteArray p = pictureBytes(1000, 5);
    QTest::newRow("fragment before any start: acknowledged, dropped")
        << QList<QByteArray>{fragment(p.left(400))} << 1 << 0 << 0;
    QTest::newRow("overshooting picture is discarded")
        << QList<QByteArray>{pictureStart(1000), fragment(p.left(600)), fragment(p.left(600)), fragment(p.mid(600, 400))}
        << 4 << 0 << 1;
    QTest::newRow("a new start drops an unfinished picture")
        << QList<QByteArray>{pictureStart(1000), fragment(p.left(600)), pictureStart(1000), fragment(p.left(500)),
                             fragment(p.mid(500))}
        << 5 << 1 << 1;
    QTest::newRow("fragment longer than its packet: no reply")
        << QList<QByteArray>{pictureStart(1000), packet(2, 0, hex("1a 00 01 00") + le16(400) + p.left(300))} << 1 << 0 << 1;
    QTest::newRow("start without its size: no reply") << QList<QByteArray>{packet(2, 0, hex("1a 00 00 10"))} << 0 << 0 << 1;
}

void TestGtx0Decoder::pictureFaults()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(int, replies);
    QFETCH(int, files);
    QFETCH(int, warnings);

    Fixture f;
    f.feed({IdShort});
    const DecodeOutput out = f.feed(reads);
    QCOMPARE(out.answers.count(hex("02 1A 00 10 21 97")), replies);
    QCOMPARE(out.answers.size(), replies);
    QCOMPARE(QDir(f.pictures.path()).entryList(QDir::Files).size(), files);
    QCOMPARE(out.warnings.size(), warnings);
}

void TestGtx0Decoder::picturesInOneSecondKeepBothFiles()
{
    Fixture f;
    f.feed({IdShort});
    const QByteArray a = pictureBytes(100, 1);
    const QByteArray b = pictureBytes(100, 2);
    f.feed({pictureStart(100), fragment(a), pictureStart(100), fragment(b)});
    const QString stem = QDateTime::fromSecsSinceEpoch(Now).toString(QStringLiteral("yyyy-MM-dd_hh:mm:ss"));
    QStringList files = QDir(f.pictures.path()).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files, (QStringList{stem + QStringLiteral(".jpg"), stem + QStringLiteral("_1.jpg")}));
    QFile second(QDir(f.pictures.path()).filePath(files.at(1)));
    QVERIFY(second.open(QIODevice::ReadOnly));
    QCOMPARE(second.readAll(), b);
}

// A write stopped half way by the file size limit, as by a full disk or a kill, leaves no
// picture under its name and no temporary file; the picture still goes to the file server.
void TestGtx0Decoder::cutOffPictureLeavesNothing()
{
    Fixture f;
    f.feed({IdShort});
    const QByteArray p = pictureBytes(40000, 4);
    QList<QByteArray> reads{pictureStart(p.size())};
    for (int at = 0; at < p.size() - 4000; at += 4000)
        reads.append(fragment(p.mid(at, 4000)));
    f.feed(reads);
    DecodeOutput last;
    {
        FileSizeLimit limit(16 * 1024);
        QVERIFY(limit.active());
        last = f.feed({fragment(p.right(4000))});
    }
    QCOMPARE(last.warnings.size(), 1);
    QStringList left;
    for (const QFileInfo& fi : QDir(f.pictures.path()).entryInfoList(QDir::Files | QDir::Hidden))
        left << QStringLiteral("%1 (%2 bytes)").arg(fi.fileName()).arg(fi.size());
    QCOMPARE(left.join(QStringLiteral(", ")), QString());
}

// What a killed run left under the temporary names goes at the next start; pictures stay.
void TestGtx0Decoder::cutOffPicturesRemoved()
{
    QTemporaryDir pictures;
    const QStringList names{QStringLiteral(".2014-05-06_10:00:00.jpg.part"), QStringLiteral("2014-05-06_10:00:00.jpg"),
                            QStringLiteral(".other")};
    for (const QString& name : names) {
        QFile file(QDir(pictures.path()).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("jpg");
    }
    QCOMPARE(Gtx0Decoder::removeCutOffPictures(pictures.path()), QStringList{QDir(pictures.path()).filePath(names.first())});
    QCOMPARE(QDir(pictures.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), (QStringList{names.at(2), names.at(1)}));
}

void TestGtx0Decoder::cameraStatusReplies_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("identified");
    QTest::addColumn<QList<QByteArray>>("answers");
    QTest::addColumn<QStringList>("log");

    QTest::newRow("camera not connected") << packet(2, 0, hex("1a 01 02")) << false
                                          << QList<QByteArray>{gtx0CameraReply(1, 0x10)}
                                          << QStringList{QStringLiteral("CAM 2 no connection")};
    QTest::newRow("camera busy") << packet(2, 0, hex("1a 00 03")) << false << QList<QByteArray>{hex("02 1A 00 10 21 97")}
                                 << QStringList{QStringLiteral("CAM 1 is busy")};
    QByteArray bad = packet(2, 0, hex("1a 00 01 00 00"));
    bad[bad.size() - 1] = char(bad.at(bad.size() - 1) ^ 0x55);
    QTest::newRow("checksum mismatch") << bad << true << QList<QByteArray>{hex("02 1A 00 20 21 83")} << QStringList{};
    QTest::newRow("not a camera packet") << packet(2, 0, hex("1b 00 00 00 10 00")) << true << QList<QByteArray>{}
                                         << QStringList{};
    QTest::newRow("unknown status") << packet(2, 0, hex("1a 00 07")) << true << QList<QByteArray>{} << QStringList{};
    QTest::newRow("fragment of an unidentified connection") << fragment("abc") << false << QList<QByteArray>{}
                                                            << QStringList{};
}

void TestGtx0Decoder::cameraStatusReplies()
{
    QFETCH(QByteArray, packet);
    QFETCH(bool, identified);
    QFETCH(QList<QByteArray>, answers);
    QFETCH(QStringList, log);

    Fixture f;
    if (identified)
        f.feed({IdShort});
    f.env.logLevel = 2;
    DecodeOutput out = f.feed({packet});
    QCOMPARE(QList<QByteArray>(out.answers.begin(), out.answers.end()), answers);
    out.log.removeAll(QStringLiteral("Reseved data from 10.1.2.3:5555"));
    QCOMPARE(out.log, log);
}

QTEST_GUILESS_MAIN(TestGtx0Decoder)
#include "tst_gtx0decoder.moc"
