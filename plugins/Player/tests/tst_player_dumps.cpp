// The archive player's black-box readers in the test's own process: plain record dumps and MK7
// packet dumps, written by the test support's dump writer and line builders. Figures are decoded
// by hand in the comments.

#include <QtTest>

#include <QBuffer>
#include <QProgressDialog>
#include <QTemporaryDir>

#include "plugins/Player/readarcfile.h"
#include "plugins/Player/tests/dumprecords.h"
#include "testsupport/blackboxdump.h"

namespace {

QString valueText(float v)
{
    return QString::number(double(v), 'g', 7);
}

// "type:value:status ..."
QString sensorsText(const QList<Sensor>& sensors)
{
    QStringList parts;
    for (const Sensor& s : sensors)
        parts << QStringLiteral("%1:%2:%3").arg(s.type).arg(valueText(s.value)).arg(s.status);
    return parts.join(QLatin1Char(' '));
}

// "flag object #number x y speed course time"
QString pointText(const PlayData& p, int flag)
{
    return QStringLiteral("%1 %2 #%3 %4 %5 %6 %7 %8")
        .arg(flag)
        .arg(p.objectId)
        .arg(p.number)
        .arg(p.x)
        .arg(p.y)
        .arg(p.speed)
        .arg(p.course)
        .arg(p.time);
}

struct Deliveries
{
    QStringList points;  // pointText of every call
    QStringList sensors; // sensorsText of every call
    ReadArcFile::Delivery sink()
    {
        return [this](PlayData& p, int flag) {
            points << pointText(p, flag);
            sensors << sensorsText(p.sensors);
        };
    }
};

struct ReadResult
{
    bool ok = false;
    uint from = 0;
    uint to = 0;
};

ReadResult readPlain(const QByteArray& text, Deliveries& d)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    ReadResult r;
    r.ok = ReadArcFile::readDevice(&buffer, d.sink(), &r.from, &r.to);
    return r;
}

ReadResult readMk7(const QByteArray& text, Deliveries& d)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    ReadResult r;
    r.ok = ReadArcFile::readMk7Device(&buffer, d.sink(), &r.from, &r.to);
    return r;
}

} // namespace

class TestPlayerDumps : public QObject
{
    Q_OBJECT

private slots:
    void init() { ReadArcFile::setModemMap({}); }

    void hexFields_data();
    void hexFields();
    void plainRecord_data();
    void plainRecord();
    void plainLongLines_data();
    void plainLongLines();
    void plainModems_data();
    void plainModems();
    void closingCall_data();
    void closingCall();
    void linesNotRecords_data();
    void linesNotRecords();
    void impossibleRecords_data();
    void impossibleRecords();
    void mk7Damaged_data();
    void mk7Damaged();
    void mk7Lines();
    void mk7Blocks_data();
    void mk7Blocks();
    void fileNotReadable();
    void cancel();
};

void TestPlayerDumps::hexFields_data()
{
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("len");
    QTest::addColumn<uint>("value");
    QTest::newRow("four bytes little-endian") << QByteArray("78563412") << 0 << 4 << 0x12345678u;
    QTest::newRow("from byte 1") << QByteArray("00FF0102") << 1 << 2 << 0x01FFu;
    // Walk from the last pair: 03, then "ZZ" adds 0 and stops: (3 << 8) + 0.
    QTest::newRow("bad pair ends the walk") << QByteArray("01ZZ03") << 0 << 3 << 0x300u;
    QTest::newRow("past the text") << QByteArray("AB") << 1 << 1 << 0u;
}

void TestPlayerDumps::hexFields()
{
    QFETCH(QByteArray, hex);
    QFETCH(int, pos);
    QFETCH(int, len);
    QFETCH(uint, value);
    QCOMPARE(ReadArcFile::getUIntFromHexS(hex, pos, len), value);
}

void TestPlayerDumps::plainRecord_data()
{
    QTest::addColumn<QByteArray>("dump");
    QTest::addColumn<QString>("point");
    QTest::addColumn<QString>("sensors");

    {
        // Speed 54 kn * 1.85325 = 100.0755 -> 100; course 90 * 2 = 180; odometer 360000 * 1.85325
        // / 3600 / 100 = 1.85325. Flags 0x72: bit 6 alarm (15 = 1/15), bits 5 and 4 (13 = 1),
        // bit 1 (14 = 1). Inputs: 65 raw 64 -> 8 V status 0; 66 raw 93 -> 1; 72 raw 17 -> 1;
        // 76 raw 0 -> 0; type 7 raw 200; the list's last pair is 00 and bytes 6, 7 have no pair.
        // Mode 0x06: bit 0 clear, bit 1 set -> 50 = 0. Alarm with guard: 65 at 8 V is a supply
        // seen, so 66 keeps status 0 and explains the alarm: 106 = 0.
        BlackBoxDumpWriter w;
        w.date(QStringLiteral("01.05.2024"));
        w.pageNumber(1);
        w.modem(0x1234);
        w.sensors({65, 66, 72, 76, 7, 0});
        BlackBoxRecord r = baseRecord(kT);
        r.speed = 54;
        r.course = 90;
        r.odometer = 360000;
        r.flags = 0x72;
        const quint8 inputs[8] = {64, 93, 17, 0, 200, 5, 0, 9};
        std::copy(inputs, inputs + 8, r.inputs);
        r.mode = 0x06;
        w.records({r});
        QTest::newRow("fields, inputs 65 and 66, mode 0x06")
            << w.bytes() << QStringLiteral("0 77 #1 %1 %2 100 180 %3").arg(kXDeg).arg(kYDeg).arg(kT)
            << QStringLiteral("20:1.85325:0 65:8:0 66:1:0 72:1:0 76:0:0 7:200:0 0:5:0 0:0:0 0:9:0 "
                              "49:3:0 54:4:0 15:1:15 13:1:0 14:1:0 50:0:0 106:0:0");
    }
    {
        // No sensors line: eight sensors of type 0 with the raw bytes. Before any modem line: -1.
        // Flag 0x40 alone: alarm, nothing explains it: 106 = 1/15. Mode 0xAF: no sensor 50.
        // Speed 255 kn * 1.85325 = 472.57 -> 472; course 179 * 2 = 358.
        BlackBoxDumpWriter w;
        BlackBoxRecord r = baseRecord(kT);
        r.speed = 255;
        r.course = 179;
        r.flags = 0x40;
        const quint8 inputs[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        std::copy(inputs, inputs + 8, r.inputs);
        w.records({r});
        QTest::newRow("no sensors line, unexplained alarm")
            << w.bytes() << QStringLiteral("0 -1 #1 %1 %2 472 358 %3").arg(kXDeg).arg(kYDeg).arg(kT)
            << QStringLiteral("20:0:0 0:1:0 0:2:0 0:3:0 0:4:0 0:5:0 0:6:0 0:7:0 0:8:0 "
                              "49:3:0 54:4:0 15:1:15 13:0:0 14:0:0 106:1:15");
    }
    {
        // 65 raw 63 -> 7 V, status 15, and it explains the alarm. Mode 0x01 -> 50 = 1.
        BlackBoxDumpWriter w;
        w.sensors({65});
        BlackBoxRecord r = baseRecord(kT);
        r.flags = 0x40;
        r.inputs[0] = 63;
        r.mode = 0x01;
        w.records({r});
        QTest::newRow("supply 63 is 7 V, low")
            << w.bytes() << QStringLiteral("0 -1 #1 %1 %2 0 0 %3").arg(kXDeg).arg(kYDeg).arg(kT)
            << QStringLiteral("20:0:0 65:7:15 0:0:0 0:0:0 0:0:0 0:0:0 0:0:0 0:0:0 0:0:0 "
                              "49:3:0 54:4:0 15:1:15 13:0:0 14:0:0 50:1:0 106:0:0");
    }
    {
        // 66 before any supply sensor: its alarm stands (status 15). Mode 0x04 -> 50 = 2.
        BlackBoxDumpWriter w;
        w.sensors({66, 65});
        BlackBoxRecord r = baseRecord(kT);
        r.flags = 0x40;
        r.inputs[0] = 10;
        r.inputs[1] = 64;
        r.mode = 0x04;
        w.records({r});
        QTest::newRow("66 before the supply")
            << w.bytes() << QStringLiteral("0 -1 #1 %1 %2 0 0 %3").arg(kXDeg).arg(kYDeg).arg(kT)
            << QStringLiteral("20:0:0 66:1:15 65:8:0 0:0:0 0:0:0 0:0:0 0:0:0 0:0:0 0:0:0 "
                              "49:3:0 54:4:0 15:1:15 13:0:0 14:0:0 50:2:0 106:0:0");
    }
    {
        // Guard (bit 1) with sensor 97 above 0: 97 gets status 15. 76 raw 1 -> 1/15. Mode 0x08 -> 3.
        BlackBoxDumpWriter w;
        w.sensors({97, 76});
        BlackBoxRecord r = baseRecord(kT);
        r.flags = 0x42;
        r.inputs[0] = 3;
        r.inputs[1] = 1;
        r.mode = 0x08;
        w.records({r});
        QTest::newRow("guard and sensor 97")
            << w.bytes() << QStringLiteral("0 -1 #1 %1 %2 0 0 %3").arg(kXDeg).arg(kYDeg).arg(kT)
            << QStringLiteral("20:0:0 97:3:15 76:1:15 0:0:0 0:0:0 0:0:0 0:0:0 0:0:0 0:0:0 "
                              "49:3:0 54:4:0 15:1:15 13:0:0 14:1:0 50:3:0 106:0:0");
    }
    {
        // No alarm: nothing is restored, 106 = 0. Mode 0x00 names no mode: no sensor 50.
        BlackBoxDumpWriter w;
        BlackBoxRecord r = baseRecord(kT);
        r.mode = 0x00;
        w.records({r});
        QTest::newRow("no alarm, mode 0")
            << w.bytes() << QStringLiteral("0 -1 #1 %1 %2 0 0 %3").arg(kXDeg).arg(kYDeg).arg(kT)
            << QStringLiteral("20:0:0 0:0:0 0:0:0 0:0:0 0:0:0 0:0:0 0:0:0 0:0:0 0:0:0 "
                              "49:3:0 54:4:0 15:0:0 13:0:0 14:0:0 106:0:0");
    }
}

void TestPlayerDumps::plainRecord()
{
    QFETCH(QByteArray, dump);
    QFETCH(QString, point);
    QFETCH(QString, sensors);
    ReadArcFile::setModemMap({{0x1234, 77}});
    Deliveries d;
    const ReadResult r = readPlain(dump, d);
    QVERIFY(r.ok);
    QCOMPARE(d.points.size(), 2); // the record and the closing call
    QCOMPARE(d.points.first(), point);
    QCOMPARE(d.sensors.first(), sensors);
    QCOMPARE(r.from, kT);
    QCOMPARE(r.to, kT);
}

void TestPlayerDumps::plainLongLines_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<QByteArray>("tail");
    // 130 characters: two records, 6 ignored.
    QTest::newRow("130 characters") << 2 << QByteArray("ABCDEF");
    // 25 records and 12 more: 1562 characters, cut at 1500 the 25th record would be lost and a
    // line of 62 made of its and the tail's digits decoded instead.
    QTest::newRow("longer than 1500") << 25 << QByteArray("0123456789AB");
    // 70 records: 4340 characters, read in chunks whose ends fall inside records.
    QTest::newRow("several chunks") << 70 << QByteArray("12345");
    QTest::newRow("short line") << 0 << QByteArray("0123456789");
}

void TestPlayerDumps::plainLongLines()
{
    QFETCH(int, records);
    QFETCH(QByteArray, tail);
    QList<BlackBoxRecord> list;
    for (int i = 0; i < records; ++i) {
        BlackBoxRecord r = baseRecord(kT + 10 * quint32(i));
        r.course = quint8(i);
        list << r;
    }
    BlackBoxDumpWriter w;
    w.records(list, tail);
    // A record after the long line starts a line of its own.
    w.records({baseRecord(kT - 5)});
    Deliveries d;
    const ReadResult r = readPlain(w.bytes(), d);
    QVERIFY(r.ok);
    QCOMPARE(d.points.size(), records + 2);
    for (int i = 0; i < records; ++i) {
        QCOMPARE(d.points.at(i), QStringLiteral("0 -1 #%1 %2 %3 0 %4 %5")
                                     .arg(i + 1)
                                     .arg(kXDeg)
                                     .arg(kYDeg)
                                     .arg(2 * i)
                                     .arg(kT + 10 * quint32(i)));
    }
    QCOMPARE(d.points.at(records), QStringLiteral("0 -1 #%1 %2 %3 0 0 %4").arg(records + 1).arg(kXDeg).arg(kYDeg).arg(kT - 5));
    QCOMPARE(r.from, kT - 5);
    QCOMPARE(r.to, records > 0 ? kT + 10 * quint32(records - 1) : kT - 5);
}

void TestPlayerDumps::plainModems_data()
{
    QTest::addColumn<QByteArray>("modemLine");
    QTest::addColumn<int>("objectId");
    QTest::newRow("mapped 3039 (12345)") << QByteArray("modem number: 3039") << 501;
    QTest::newRow("blanks around") << QByteArray("modem number:   3039  ") << 501;
    QTest::newRow("unmapped 1A2B") << QByteArray("modem number: 1A2B") << -0x1A2B;
    QTest::newRow("zero") << QByteArray("modem number: 0") << -1;
    QTest::newRow("not hexadecimal") << QByteArray("modem number: zz") << -1;
    QTest::newRow("past int") << QByteArray("modem number: 80000001") << int(0x80000000);
    QTest::newRow("lower-case key is data") << QByteArray("Modem number: 3039") << -1;
}

void TestPlayerDumps::plainModems()
{
    QFETCH(QByteArray, modemLine);
    QFETCH(int, objectId);
    ReadArcFile::setModemMap({{12345, 501}});
    BlackBoxDumpWriter w;
    w.line(modemLine);
    w.records({baseRecord(kT)});
    Deliveries d;
    QVERIFY(readPlain(w.bytes(), d).ok);
    QCOMPARE(d.points.first().section(QLatin1Char(' '), 1, 1).toInt(), objectId);
}

void TestPlayerDumps::closingCall_data()
{
    QTest::addColumn<QByteArray>("dump");
    QTest::addColumn<bool>("mk7");
    QTest::addColumn<QStringList>("points");
    QTest::addColumn<bool>("ok");

    BlackBoxDumpWriter two;
    two.modem(0x10);
    two.records({baseRecord(kT + 60)});
    two.modem(0x11);
    two.records({baseRecord(kT)});
    // Numbering runs over the whole file; the closing call repeats the last record with flag 1.
    QTest::newRow("plain, two modems")
        << two.bytes() << false
        << QStringList{QStringLiteral("0 -16 #1 %1 %2 0 0 %3").arg(kXDeg).arg(kYDeg).arg(kT + 60),
                       QStringLiteral("0 -17 #2 %1 %2 0 0 %3").arg(kXDeg).arg(kYDeg).arg(kT),
                       QStringLiteral("1 -17 #2 %1 %2 0 0 %3").arg(kXDeg).arg(kYDeg).arg(kT)}
        << true;
    QTest::newRow("plain, empty file") << QByteArray() << false << QStringList() << false;
    BlackBoxDumpWriter headers;
    headers.date(QStringLiteral("x"));
    headers.modem(5);
    headers.line("short");
    QTest::newRow("plain, headers only") << headers.bytes() << false << QStringList() << false;
    QTest::newRow("mk7, empty file") << QByteArray() << true << QStringList() << false;
    QTest::newRow("mk7, no packet") << QByteArray("A4D6000102\r\nzz\r\n\r\n") << true << QStringList() << false;
    // A packet with only a live time field stores no record.
    QTest::newRow("mk7, packet without stored records")
        << mk7::line(mk7::fieldPacket(mk7::oneField(mk7::timeField(kT)), 7)) << true << QStringList() << false;
}

void TestPlayerDumps::closingCall()
{
    QFETCH(QByteArray, dump);
    QFETCH(bool, mk7);
    QFETCH(QStringList, points);
    QFETCH(bool, ok);
    Deliveries d;
    const ReadResult r = mk7 ? readMk7(dump, d) : readPlain(dump, d);
    QCOMPARE(r.ok, ok);
    QCOMPARE(d.points, points);
    if (points.isEmpty()) {
        QCOMPARE(r.from, 4294967295u);
        QCOMPARE(r.to, 0u);
    }
}

void TestPlayerDumps::linesNotRecords_data()
{
    QTest::addColumn<QByteArray>("dump");
    QTest::addColumn<bool>("mk7");
    QTest::addColumn<int>("records");  // delivered, the closing call not counted
    QTest::addColumn<QString>("lines"); // numbers of the lines named, from 1
    const QByteArray good = blackBoxRecordDigits(baseRecord(kT));
    // 62 characters, not one of them a hexadecimal digit: it once decoded to 1970 at 0 N 0 E.
    const QByteArray letters(62, 'Z');
    // One bad digit in the middle of an otherwise good record.
    QByteArray oneBad = good;
    oneBad[30] = 'g';
    {
        BlackBoxDumpWriter w;
        w.modem(0x1001);
        w.line(letters);
        QTest::newRow("62 letters") << w.bytes() << false << 0 << "2";
    }
    {
        BlackBoxDumpWriter w;
        w.modem(0x1001);
        w.line(good);
        w.line(oneBad);
        w.line(good);
        QTest::newRow("one bad digit between two records") << w.bytes() << false << 2 << "3";
    }
    {
        // Line 1 holds two records and a bad third: the two stand, the line is named.
        BlackBoxDumpWriter w;
        w.line(good + good + letters);
        w.line("0123456789"); // too short to be a record
        w.line("");           // an empty line is no fault
        w.line("   ");
        w.line(good + "ABCDEF"); // digits left over
        QTest::newRow("long and short lines") << w.bytes() << false << 3 << "1 2 5";
    }
    {
        BlackBoxDumpWriter w;
        w.date(QStringLiteral("01.05.2024"));
        w.pageNumber(1);
        w.modem(0x1001);
        w.sensors({65});
        w.line(good);
        QTest::newRow("headers and a record") << w.bytes() << false << 1 << "";
    }
    const QByteArray packet =
        mk7::line(mk7::fieldPacket(mk7::oneField(mk7::shortRecordsField({mk7::shortRecord(kX, kY, kT, 0, 0)})), 7));
    QTest::newRow("mk7, a line that is no packet")
        << packet + "hello\r\n\r\n" + packet << true << 2 << "2";
}

void TestPlayerDumps::linesNotRecords()
{
    QFETCH(QByteArray, dump);
    QFETCH(bool, mk7);
    QFETCH(int, records);
    QFETCH(QString, lines);
    Deliveries d;
    const ReadResult r = mk7 ? readMk7(dump, d) : readPlain(dump, d);
    QCOMPARE(r.ok, records > 0);
    QCOMPARE(d.points.size(), records > 0 ? records + 1 : 0);
    // Nothing was made of the lines that are not records: every record is the good one.
    for (const QString& p : qAsConst(d.points))
        QCOMPARE(p.section(QLatin1Char(' '), 7, 7).toUInt(), kT);
    QStringList named;
    for (const qint64 n : ReadArcFile::rejectedLines())
        named << QString::number(n);
    QCOMPARE(named.join(QLatin1Char(' ')), lines);
    QCOMPARE(ReadArcFile::rejectedCount(), qint64(named.size()));
    QStringList text;
    for (const QString& n : qAsConst(named))
        text << QStringLiteral("line %1: not a record").arg(n);
    QCOMPARE(ReadArcFile::rejectedText(), text.join(QLatin1Char('\n')));
}

void TestPlayerDumps::impossibleRecords_data()
{
    QTest::addColumn<QByteArray>("dump");
    QTest::addColumn<bool>("mk7");
    QTest::addColumn<int>("records"); // delivered, the closing call not counted
    QTest::addColumn<QString>("text"); // what the operator is shown
    const QByteArray good = blackBoxRecordDigits(baseRecord(kT));
    const quint32 now = quint32(QDateTime::currentSecsSinceEpoch());
    {
        // Erased flash: 62 '0' read as 1970 at 0 N 0 E, 62 'F' as 2106 at (-1, -1).
        BlackBoxDumpWriter w;
        w.modem(0x1001);
        w.line(good);
        w.line(QByteArray(62, '0'));
        w.line(QByteArray(62, 'F'));
        w.line(good);
        QTest::newRow("all 0 and all F between two records")
            << w.bytes() << false << 2
            << "line 3: impossible time or position\nline 4: impossible time or position";
    }
    {
        // Two days past the clock cannot be; an hour past it can (a block's clock runs ahead).
        BlackBoxDumpWriter w;
        w.records({baseRecord(now + 2 * 86400), baseRecord(now + 3600)});
        QTest::newRow("two days ahead, an hour ahead") << w.bytes() << false << 1 << "line 1: impossible time or position";
    }
    {
        // 95 deg 0 min of latitude, 181 deg of longitude: off the globe.
        BlackBoxRecord north = baseRecord(kT);
        north.y = 950000000;
        BlackBoxRecord east = baseRecord(kT);
        east.x = 1810000000;
        BlackBoxDumpWriter w;
        w.records({north});
        w.records({east});
        w.records({baseRecord(kT + 1)});
        QTest::newRow("off the globe")
            << w.bytes() << false << 1
            << "line 1: impossible time or position\nline 2: impossible time or position";
    }
    {
        // An MK7 packet of two stored records, one of them at time 0: the other one stands.
        const QByteArray packet = mk7::line(mk7::fieldPacket(
            mk7::oneField(mk7::shortRecordsField({mk7::shortRecord(kX, kY, 0, 0, 0), mk7::shortRecord(kX, kY, kT, 0, 0)})),
            7));
        QTest::newRow("mk7, a record at time 0") << packet << true << 1 << "line 1: impossible time or position";
    }
}

void TestPlayerDumps::impossibleRecords()
{
    QFETCH(QByteArray, dump);
    QFETCH(bool, mk7);
    QFETCH(int, records);
    QFETCH(QString, text);
    Deliveries d;
    const ReadResult r = mk7 ? readMk7(dump, d) : readPlain(dump, d);
    QCOMPARE(r.ok, records > 0);
    QCOMPARE(d.points.size(), records + 1);
    // What is left is numbered from 1 without gaps, and the period is theirs alone.
    for (int i = 0; i < records; ++i)
        QCOMPARE(d.points.at(i).section(QLatin1Char(' '), 2, 2), QStringLiteral("#%1").arg(i + 1));
    QVERIFY(r.from >= kT);
    QVERIFY(r.to < quint32(QDateTime::currentSecsSinceEpoch()) + 86400);
    QCOMPARE(ReadArcFile::rejectedText(), text);
}

void TestPlayerDumps::mk7Damaged_data()
{
    QTest::addColumn<QByteArray>("dump");
    QTest::addColumn<QString>("text");
    const QByteArray packet =
        mk7::fieldPacket(mk7::oneField(mk7::shortRecordsField({mk7::shortRecord(kX, kY, kT, 0, 0)})), 7);
    // Cut: the last four bytes of the packet did not make it into the dump.
    const QByteArray cut = mk7::line(packet.left(packet.size() - 4));
    // The declared length (bytes 5 and 6, little-endian) one more than the packet holds.
    QByteArray longer = packet;
    longer[5] = char(quint8(longer.at(5)) + 1);
    QTest::newRow("cut line") << mk7::line(packet) + cut + mk7::line(packet) << "2";
    QTest::newRow("wrong length") << mk7::line(longer) + mk7::line(packet) << "1";
}

void TestPlayerDumps::mk7Damaged()
{
    QFETCH(QByteArray, dump);
    QFETCH(QString, text);
    Deliveries d;
    QVERIFY(readMk7(dump, d).ok);
    QCOMPARE(ReadArcFile::rejectedCount(), qint64(1));
    QCOMPARE(QString::number(ReadArcFile::rejectedLines().value(0)), text);
    QVERIFY2(ReadArcFile::rejectedText().startsWith(QStringLiteral("line %1: damaged packet (").arg(text)),
             qPrintable(ReadArcFile::rejectedText()));
}

void TestPlayerDumps::mk7Lines()
{
    ReadArcFile::setModemMap({{258, 900}});
    // Block 0x0102 = 258. Status 0x42 (alarm, guard) is the packet's current state: dropped.
    // Short records: coordinates converted as in the plain dump; speed as stored (60 km/h);
    // course 45 * 2 = 90; then 49 = 3, 54 = 4 and the raw bytes of 65, 66, 72, 112 to 115.
    // Second record 37 deg 23.1234 min: 37e7 + 2312340 / 0.6 = 373853900.
    const QByteArray first = mk7::shortRecord(kX, kY, kT, 60, 45, QByteArray::fromHex("40 5D 11 01 02 03 04"));
    const QByteArray second = mk7::shortRecord(kX + 100000, kY, kT + 60, 0, 0);
    QByteArray dump = mk7::line(
        mk7::fieldPacket(mk7::oneField(mk7::statusField(0x42)) + mk7::oneField(mk7::shortRecordsField({first, second})),
                         0x0102));
    dump += "# a comment line\r\n";
    // Lower-case digits, a block of its own (0x0103 unmapped) and a line far past 2500 characters
    // whose packet comes first.
    const QByteArray third = mk7::shortRecord(kX, kY, kT + 120, 5, 1);
    QByteArray longLine = mk7::line(mk7::fieldPacket(mk7::oneField(mk7::shortRecordsField({third})), 0x0103)).toLower();
    longLine.insert(longLine.size() - 2, QByteArray(3000, '0'));
    dump += longLine;
    Deliveries d;
    const ReadResult r = readMk7(dump, d);
    QVERIFY(r.ok);
    QCOMPARE(d.points,
             (QStringList{QStringLiteral("0 900 #1 %1 %2 60 90 %3").arg(kXDeg).arg(kYDeg).arg(kT),
                          QStringLiteral("0 900 #2 373853900 %1 0 0 %2").arg(kYDeg).arg(kT + 60),
                          QStringLiteral("0 -259 #3 %1 %2 5 2 %3").arg(kXDeg).arg(kYDeg).arg(kT + 120),
                          QStringLiteral("1 -259 #3 %1 %2 5 2 %3").arg(kXDeg).arg(kYDeg).arg(kT + 120)}));
    QCOMPARE(d.sensors.at(0), QStringLiteral("49:3:0 54:4:0 65:64:0 66:93:0 72:17:0 112:1:0 113:2:0 114:3:0 115:4:0"));
    QCOMPARE(d.sensors.at(1), QStringLiteral("49:3:0 54:4:0 65:0:0 66:0:0 72:0:0 112:0:0 113:0:0 114:0:0 115:0:0"));
    QCOMPARE(r.from, kT);
    QCOMPARE(r.to, kT + 120);
}

void TestPlayerDumps::mk7Blocks_data()
{
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("objectId");
    QTest::newRow("mapped") << 0x0102 << 900;
    QTest::newRow("unmapped") << 0x1234 << -0x1234;
    QTest::newRow("zero") << 0 << -1;
    // The decoder hands 0x8001 signed (-32767); the block is 32769 and stays negative.
    QTest::newRow("high bit") << 0x8001 << -0x8001;
}

void TestPlayerDumps::mk7Blocks()
{
    QFETCH(int, block);
    QFETCH(int, objectId);
    ReadArcFile::setModemMap({{258, 900}});
    const QByteArray record = mk7::shortRecord(kX, kY, kT, 0, 0);
    Deliveries d;
    QVERIFY(readMk7(mk7::line(mk7::fieldPacket(mk7::oneField(mk7::shortRecordsField({record})), quint16(block))), d).ok);
    QCOMPARE(d.points.size(), 2);
    QCOMPARE(d.points.first().section(QLatin1Char(' '), 1, 1).toInt(), objectId);
}

void TestPlayerDumps::fileNotReadable()
{
    Deliveries d;
    uint from = 1;
    uint to = 1;
    QVERIFY(!ReadArcFile::read(QStringLiteral("/nonexistent/dump.txt"), d.sink(), &from, &to));
    QVERIFY(!ReadArcFile::readMk7(QStringLiteral("/nonexistent/dump.txt"), d.sink(), &from, &to));
    QVERIFY(d.points.isEmpty());
    QCOMPARE(from, 4294967295u);
    QCOMPARE(to, 0u);

    // A saved dump reads like the buffer.
    QTemporaryDir dir;
    BlackBoxDumpWriter w;
    w.records({baseRecord(kT)});
    const QString file = dir.filePath(QStringLiteral("dump.txt"));
    QVERIFY(w.save(file));
    QVERIFY(ReadArcFile::read(file, d.sink(), &from, &to));
    QCOMPARE(d.points.size(), 2);
    QCOMPARE(from, kT);
}

void TestPlayerDumps::cancel()
{
    // Events after every line; Cancel arrives at the first turn, after line one (two records).
    QProgressDialog dialog;
    QVERIFY(!ReadArcFile::setup(QSqlDatabase(), &dialog)); // no database: an empty map
    ReadArcFile::setEventPacing(0);
    BlackBoxDumpWriter w;
    w.records({baseRecord(kT), baseRecord(kT + 1)});
    w.records({baseRecord(kT + 2)});
    w.records({baseRecord(kT + 3)});
    QTimer::singleShot(0, &dialog, &QProgressDialog::cancel);
    Deliveries d;
    const ReadResult r = readPlain(w.bytes(), d);
    ReadArcFile::setEventPacing(20);
    ReadArcFile::setup(QSqlDatabase(), nullptr);
    QVERIFY(r.ok);
    // The records read so far, then the closing call; the range was the file's 62-digit units:
    // (124 + 2) + (62 + 2) + (62 + 2) = 254 bytes, 254 / 62 = 4.
    QCOMPARE(d.points.size(), 3);
    QVERIFY(d.points.last().startsWith(QLatin1String("1 -1 #2 ")));
    QCOMPARE(r.to, kT + 1);
    QVERIFY(dialog.wasCanceled());
    QCOMPARE(dialog.maximum(), 4);
    QVERIFY(dialog.isHidden());
}

QTEST_MAIN(TestPlayerDumps)
#include "tst_player_dumps.moc"
