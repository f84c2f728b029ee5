// The small device-packet helpers and the sensor-list helpers of TUtils.

#include <QtTest>

#include "common/tutils.h"

namespace {

// Blanks between bytes and fields only help reading: "25 553000" gives the four bytes 25 55 30 00
// in hex.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text); // blanks are skipped
}

MobData recordWith(const QList<Sensor>& sensors)
{
    MobData rec;
    rec.sensors = sensors;
    return rec;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills a
// table, and the slot of the same name without the suffix then runs once for each row, reading its
// columns with QFETCH. Column names and types must agree between the two, or the fetch fails at
// run time.
class TstTUtils : public QObject
{
    Q_OBJECT

private slots:
    void isQObjectWithParent();

    void lSensorAdd_data();
    void lSensorAdd();
    void isAlarm_data();
    void isAlarm();
    void sensorExist_data();
    void sensorExist();
    void typeToString();

    void convertCoordinates_data();
    void convertCoordinates();
    void getCoords_data();
    void getCoords();
    void getDateTime_data();
    void getDateTime();
    void dateTimeToHex_data();
    void dateTimeToHex();
    void intToBinDec_data();
    void intToBinDec();
    void externalSupply_data();
    void externalSupply();
    void crc_data();
    void crc();
    void appendCrc_data();
    void appendCrc();
    void getVersion_data();
    void getVersion();
    void parceAnswer();
};

void TstTUtils::isQObjectWithParent()
{
    // Being the parent, this object deletes utils when it leaves the scope, even when a failed
    // comparison returns early.
    QObject parent;
    auto* utils = new TUtils(&parent);
    QCOMPARE(utils->parent(), &parent);
    QCOMPARE(QString(utils->metaObject()->className()), QStringLiteral("TUtils"));
}

// The rule these rows fix: every sensor of the added type is replaced in place by the added one,
// and only when there is none of that type does it go to the end. The Sensor arguments are mark,
// type, value and status, in that order.
void TstTUtils::lSensorAdd_data()
{
    QTest::addColumn<QList<Sensor>>("before");
    QTest::addColumn<Sensor>("added");
    QTest::addColumn<QList<Sensor>>("after");

    const Sensor s20a(255, 20, 1.5f, 0);
    const Sensor s20b(255, 20, 2.5f, 15);
    const Sensor s30(255, 30, 7, 0);
    const Sensor new20(7, 20, 9.25f, 3);

    QTest::newRow("empty record: appended") << QList<Sensor>{} << new20 << QList<Sensor>{new20};
    QTest::newRow("other type: appended")
        << QList<Sensor>{s30} << new20 << QList<Sensor>{s30, new20};
    QTest::newRow("two of the type: both overwritten, nothing appended")
        << QList<Sensor>{s20a, s30, s20b} << new20 << QList<Sensor>{new20, s30, new20};
    QTest::newRow("mark is overwritten too")
        << QList<Sensor>{s20a} << Sensor(1, 20, 0, 0) << QList<Sensor>{Sensor(1, 20, 0, 0)};
}

void TstTUtils::lSensorAdd()
{
    QFETCH(QList<Sensor>, before);
    QFETCH(Sensor, added);
    QFETCH(QList<Sensor>, after);
    MobData rec = recordWith(before);
    QCOMPARE(TUtils::lSensorAdd(&rec, &added), 0);
    QCOMPARE(rec.sensors, after);
}

// The alarm sensor is type 15, and the first one in the list decides. Status 1 or 15 raises the
// alarm, status 0 does not, and the value has no say.
void TstTUtils::isAlarm_data()
{
    QTest::addColumn<QList<Sensor>>("sensors");
    QTest::addColumn<bool>("alarm");

    QTest::newRow("no sensors") << QList<Sensor>{} << false;
    QTest::newRow("no alarm sensor, other sensor in alarm")
        << QList<Sensor>{Sensor(255, 14, 1, 15)} << false;
    QTest::newRow("alarm sensor status 15") << QList<Sensor>{Sensor(255, 15, 1, 15)} << true;
    QTest::newRow("alarm sensor status 1, value 0") << QList<Sensor>{Sensor(255, 15, 0, 1)} << true;
    QTest::newRow("alarm sensor value 1 but status 0")
        << QList<Sensor>{Sensor(255, 15, 1, 0)} << false;
    // The second sensor has status 15, but the first, with status 0, has already settled the
    // answer.
    QTest::newRow("only the first alarm sensor counts")
        << QList<Sensor>{Sensor(255, 15, 0, 0), Sensor(255, 15, 1, 15)} << false;
    QTest::newRow("first alarm sensor after others")
        << QList<Sensor>{Sensor(255, 20, 3, 0), Sensor(255, 15, 1, 15), Sensor(255, 15, 0, 0)}
        << true;
}

void TstTUtils::isAlarm()
{
    QFETCH(QList<Sensor>, sensors);
    QFETCH(bool, alarm);
    QCOMPARE(TUtils::isAlarm(recordWith(sensors)), alarm);
}

void TstTUtils::sensorExist_data()
{
    QTest::addColumn<QList<Sensor>>("sensors");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("exists");

    // The types reach past a byte at 300 and below zero at -1. Narrowing only one side of the
    // comparison to an unsigned byte would lose both.
    const QList<Sensor> some{Sensor(255, 20, 0, 0), Sensor(255, -1, 0, 0), Sensor(255, 300, 1, 0)};
    QTest::newRow("empty") << QList<Sensor>{} << 20 << false;
    QTest::newRow("first") << some << 20 << true;
    QTest::newRow("last") << some << 300 << true;
    QTest::newRow("negative type") << some << -1 << true;
    QTest::newRow("missing") << some << 21 << false;
}

void TstTUtils::sensorExist()
{
    QFETCH(QList<Sensor>, sensors);
    QFETCH(int, type);
    QFETCH(bool, exists);
    QCOMPARE(SensorExist(recordWith(sensors), short(type)), exists);
}

void TstTUtils::typeToString()
{
    QCOMPARE(TUtils::TypeToString(0), QStringLiteral("Unknow"));
    QCOMPARE(TUtils::TypeToString(15), QStringLiteral("Unknow"));
    QCOMPARE(TUtils::TypeToString(-1), QStringLiteral("Unknow"));
}

// Input is degrees times 10,000,000 plus minutes times 100,000; output is degrees times
// 10,000,000. The whole degrees stay and the rest is multiplied by 10/6: in 553000000 the rest
// 3000000 becomes 5000000, which gives 555000000.
void TstTUtils::convertCoordinates_data()
{
    QTest::addColumn<int>("in");
    QTest::addColumn<int>("out");

    QTest::newRow("55 deg 30 min") << 553000000 << 555000000;
    QTest::newRow("-55 deg 30 min") << -553000000 << -555000000;
    QTest::newRow("zero") << 0 << 0;
    QTest::newRow("whole degrees") << 1800000000 << 1800000000;
    // 37 deg 59.59999 min: 5959999 * 1e6 / 6e5 = 9933331.67, truncated
    QTest::newRow("fraction truncated") << 375959999 << 379933331;
    QTest::newRow("minutes only") << 5999999 << 9999998;
    // -5999999 * 10 / 6 is -9999998.33, which is cut to -9999998; rounding down would give
    // -9999999.
    QTest::newRow("minutes only, negative: toward zero") << -5999999 << -9999998;
    QTest::newRow("one unit") << 1 << 1;
    QTest::newRow("one unit negative") << -1 << -1;
    // 214 deg 74.83647 min is past the int32 range in degrees: it wraps like the field does.
    QTest::newRow("int max wraps") << 2147483647 << int(quint32(2152472745u));
    // -214 degrees and a rest of -7483648 give -2140000000 - 12472746 = -2152472746, below the
    // int32 range; adding 2^32 makes it 2142494550. The input is cast so that the streamed value
    // has the column's type, int.
    QTest::newRow("int min wraps") << int(0x80000000u) << int(quint32(-2152472746LL));
}

void TstTUtils::convertCoordinates()
{
    QFETCH(int, in);
    QFETCH(int, out);
    QCOMPARE(TUtils::ConvertCoordinates(in), out);
}

// A field is two coordinates of four bytes each: the degrees as a plain binary byte, then the
// minutes as six decimal digits, two to a byte, four of them after the point. The result is
// degrees times 10,000,000 plus minutes times 100,000: 0x25 with 553000 gives 370000000 + 5530000
// = 375530000.
void TstTUtils::getCoords_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("convert");
    QTest::addColumn<bool>("keep");
    QTest::addColumn<uint>("first");
    QTest::addColumn<uint>("second");

    // Outputs start as 111 and 222 in every row.
    // 0x25 = 37 degrees, 55.3000 min; 0x37 = 55 degrees, 30.1234 min.
    QTest::newRow("plain") << hex("25 553000 37 301234") << false << false << 375530000u
                           << 553012340u;
    QTest::newRow("plain, keep") << hex("25 553000 37 301234") << false << true << 375530000u
                                 << 553012340u;
    QTest::newRow("converted") << hex("25 553000 37 301234") << true << false << 379216666u
                               << 555020566u;
    QTest::newRow("keep: 255 degrees is a marker, second still stored")
        << hex("FF 000000 25 553000") << false << true << 111u << 375530000u;
    // 2,550,000,000 as int is -1,744,967,296; converted it is -1,748,278,826: no marker.
    QTest::newRow("keep, converted: 255 degrees is no marker after conversion")
        << hex("FF 000000 25 553000") << true << true << uint(-1748278826) << 379216666u;
    // In the second coordinate the marker tested is 127 degrees, not 255; the first is still
    // stored.
    QTest::newRow("keep: 127 degrees is a marker")
        << hex("25 553000 7F 000000") << false << true << 375530000u << 222u;
    QTest::newRow("no keep: markers are stored")
        << hex("FF 000000 7F 000000") << false << false << 2550000000u << 1270000000u;
    QTest::newRow("keep: both markers leave both outputs")
        << hex("FF 000000 7F 000000") << false << true << 111u << 222u;
    // One digit above 9 makes all the minutes of that coordinate 0, even with good digits before
    // it, while the degrees stay.
    QTest::newRow("letter in the minutes reads 0")
        << hex("25 5A3000 37 30123F") << false << false << 370000000u << 550000000u;
    QTest::newRow("zero degrees and minutes")
        << hex("00 000000 00 000000") << false << true << 0u << 0u;
    QTest::newRow("short field: missing bytes read 0")
        << hex("25 553000") << false << false << 375530000u << 0u;
    // Missing bytes count as 0 and are stored; they do not leave the outputs at 111 and 222.
    QTest::newRow("empty field") << QByteArray() << false << false << 0u << 0u;
}

void TstTUtils::getCoords()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, convert);
    QFETCH(bool, keep);
    QFETCH(uint, first);
    QFETCH(uint, second);
    // Two different starting values, neither of them 0, tell an output that was left alone from
    // one that was set to 0.
    unsigned int a = 111;
    unsigned int b = 222;
    TUtils::getCoords(data, a, b, convert, keep);
    QCOMPARE(a, first);
    QCOMPARE(b, second);
}

// Six bytes hold day, month, year, hour, minute and second, each as two decimal digits: 0x31 reads
// as 31. The year counts from 2000. A bad date leaves the time usable, but a bad time makes both
// parts invalid.
void TstTUtils::getDateTime_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");

    QTest::newRow("end of 2015") << hex("31 12 15 23 59 59") << QDate(2015, 12, 31)
                                 << QTime(23, 59, 59);
    QTest::newRow("start of 2000") << hex("01 01 00 00 00 00") << QDate(2000, 1, 1) << QTime(0, 0);
    QTest::newRow("leap day") << hex("29 02 16 12 30 05") << QDate(2016, 2, 29)
                              << QTime(12, 30, 5);
    QTest::newRow("no leap day") << hex("29 02 15 12 30 05") << QDate() << QTime(12, 30, 5);
    QTest::newRow("month 13") << hex("01 13 15 00 00 00") << QDate() << QTime(0, 0);
    // 0x1A is not two decimal digits, so the day is 0, and no month has a day 0.
    QTest::newRow("non-BCD day reads 0") << hex("1A 01 15 00 00 00") << QDate() << QTime(0, 0);
    // An invalid time makes the whole value invalid instead of turning into midnight.
    QTest::newRow("hour 24") << hex("01 01 15 24 00 00") << QDate() << QTime();
    QTest::newRow("minute 60") << hex("01 01 15 10 60 00") << QDate() << QTime();
    QTest::newRow("non-BCD second reads 0") << hex("01 01 15 10 20 5F") << QDate(2015, 1, 1)
                                            << QTime(10, 20, 0);
    QTest::newRow("year 99") << hex("31 12 99 01 02 03") << QDate(2099, 12, 31)
                             << QTime(1, 2, 3);
    QTest::newRow("trailing bytes ignored") << hex("31 12 15 23 59 59 AA") << QDate(2015, 12, 31)
                                            << QTime(23, 59, 59);
    QTest::newRow("short: time reads 0") << hex("31 12 15") << QDate(2015, 12, 31) << QTime(0, 0);
}

void TstTUtils::getDateTime()
{
    QFETCH(QByteArray, data);
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    const QDateTime dt = TUtils::getDateTime(data);
    QCOMPARE(dt.timeSpec(), Qt::LocalTime);
    // A local hour that a clock change skips can be invalid in QDateTime, so a new row should
    // avoid such hours, or its result will depend on the machine's time zone.
    QCOMPARE(dt.isValid(), date.isValid() && time.isValid());
    QCOMPARE(dt.date().isValid(), date.isValid());
    QCOMPARE(dt.time().isValid(), time.isValid());
    if (date.isValid())
        QCOMPARE(dt.date(), date);
    if (time.isValid())
        QCOMPARE(dt.time(), time);
}

void TstTUtils::dateTimeToHex_data()
{
    QTest::addColumn<QDateTime>("in");
    QTest::addColumn<QByteArray>("out");

    QTest::newRow("2015") << QDateTime(QDate(2015, 12, 31), QTime(23, 59, 59))
                          << hex("31 12 15 23 59 59");
    QTest::newRow("2000") << QDateTime(QDate(2000, 1, 2), QTime(3, 4, 5)) << hex("02 01 00 03 04 05");
    // 1999 + 48 is 2047, which leaves 255 modulo 256; that is not below 128, so 0 is written.
    QTest::newRow("1999 writes year 0") << QDateTime(QDate(1999, 1, 2), QTime(3, 4, 5))
                                        << hex("02 01 00 03 04 05");
    QTest::newRow("2099") << QDateTime(QDate(2099, 6, 7), QTime(8, 9, 10)) << hex("07 06 99 08 09 10");
    // Code 100 is written as tens and units, 10 and 0, so the high half of the byte becomes A.
    QTest::newRow("2100: year 100 overflows the nibble")
        << QDateTime(QDate(2100, 6, 7), QTime(8, 9, 10)) << hex("07 06 A0 08 09 10");
    QTest::newRow("2127: last year with a code") << QDateTime(QDate(2127, 6, 7), QTime(0, 0))
                                                 << hex("07 06 C7 00 00 00");
    QTest::newRow("2128 writes year 0") << QDateTime(QDate(2128, 6, 7), QTime(0, 0))
                                        << hex("07 06 00 00 00 00");
    // (1800 + 48) mod 256 = 56 is below 128, so it is written as it stands.
    QTest::newRow("1800: code 56") << QDateTime(QDate(1800, 6, 7), QTime(0, 0))
                                   << hex("07 06 56 00 00 00");
    QTest::newRow("UTC value taken unchanged")
        << QDateTime(QDate(2020, 2, 29), QTime(23, 0, 1), Qt::UTC) << hex("29 02 20 23 00 01");
}

void TstTUtils::dateTimeToHex()
{
    QFETCH(QDateTime, in);
    QFETCH(QByteArray, out);
    QCOMPARE(TUtils::dateTimeToHex(in).toHex(' '), out.toHex(' '));
}

// The tens go into the high four bits and the units into the low four: 59 gives 5 * 16 + 9 = 0x59.
// For 255 that is 25 * 16 + 5 = 0x195, of which one byte keeps 0x95.
void TstTUtils::intToBinDec_data()
{
    QTest::addColumn<int>("in");
    QTest::addColumn<int>("out");

    QTest::newRow("0") << 0 << 0x00;
    QTest::newRow("9") << 9 << 0x09;
    QTest::newRow("10") << 10 << 0x10;
    QTest::newRow("59") << 59 << 0x59;
    QTest::newRow("99") << 99 << 0x99;
    QTest::newRow("100") << 100 << 0xA0;
    QTest::newRow("255 keeps the low 8 bits") << 255 << 0x95;
}

void TstTUtils::intToBinDec()
{
    QFETCH(int, in);
    QFETCH(int, out);
    const QByteArray b = TUtils::intToBinDec(in);
    QCOMPARE(b.size(), 1);
    // char may be signed, and 0x99 would then compare as -103; quint8 keeps it at 153.
    QCOMPARE(int(quint8(b.at(0))), out);
}

void TstTUtils::externalSupply_data()
{
    QTest::addColumn<int>("raw");
    QTest::addColumn<int>("volts");

    // Each row is the lowest raw value, the highest and the volts. The ranges meet without gaps
    // from 0 to 255, so a limit that changes must change in the neighbouring row too.
    const int table[][3] = {{0, 34, 0},     {35, 56, 6},    {57, 63, 7},    {64, 70, 8},
                            {71, 85, 10},   {86, 99, 12},   {100, 113, 14}, {114, 128, 16},
                            {129, 143, 18}, {144, 156, 20}, {157, 172, 22}, {173, 255, 24}};
    for (const auto& row : table) {
        QTest::addRow("%d", row[0]) << row[0] << row[2];
        QTest::addRow("%d", row[1]) << row[1] << row[2];
    }
    // 256 has the low byte 0, and 0x1AD has 0xAD = 173, the first value of the top range; -1 has
    // 255.
    QTest::newRow("only the low byte: 256") << 256 << 0;
    QTest::newRow("only the low byte: 0x1AD") << 0x1AD << 24;
    QTest::newRow("only the low byte: -1") << -1 << 24;
}

void TstTUtils::externalSupply()
{
    QFETCH(int, raw);
    QFETCH(int, volts);
    QCOMPARE(GetExternalSupplyValue(raw), volts);
}

// Both variants use the same polynomial and differ only in the start value, which zeroStart
// selects.
void TstTUtils::crc_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("zeroStart");
    QTest::addColumn<int>("crc");

    // Published check values of CRC-16/CCITT-FALSE and CRC-16/XMODEM.
    QTest::newRow("check, 0xFFFF start") << QByteArray("123456789") << false << 0x29B1;
    QTest::newRow("check, zero start") << QByteArray("123456789") << true << 0x31C3;
    QTest::newRow("empty, 0xFFFF start") << QByteArray() << false << 0xFFFF;
    QTest::newRow("empty, zero start") << QByteArray() << true << 0x0000;
    QTest::newRow("A, 0xFFFF start") << QByteArray("A") << false << 0xB915;
    QTest::newRow("A, zero start") << QByteArray("A") << true << 0x58E5;
    // From a zero start a NUL byte would leave the CRC at 0; from 0xFFFF it changes it, so leading
    // zero bytes are noticed.
    QTest::newRow("NUL, 0xFFFF start") << hex("00") << false << 0xE1F0;
    // Bytes from 0x80 up would expose a CRC that takes them as negative chars.
    QTest::newRow("high bytes") << hex("A4 D5 01 02") << false << 0x3950;
    QTest::newRow("high bytes, zero start") << hex("A4 D5 01 02") << true << 0xBD90;
}

void TstTUtils::crc()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, zeroStart);
    QFETCH(int, crc);
    QCOMPARE(int(CRC_CCITT(data, zeroStart)), crc);
}

void TstTUtils::appendCrc_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("zeroStart");
    QTest::addColumn<QByteArray>("out");

    QTest::newRow("empty, 0xFFFF start") << QByteArray() << false << hex("FF FF");
    QTest::newRow("empty, zero start") << QByteArray() << true << hex("00 00");
    // The CRC 0x29B1 is stored as 29 B1; the opposite order would break the check to 0 in
    // appendCrc.
    QTest::newRow("check, high byte first") << QByteArray("123456789") << false
                                            << QByteArray("123456789") + hex("29 B1");
    QTest::newRow("check, zero start") << QByteArray("123456789") << true
                                       << QByteArray("123456789") + hex("31 C3");
}

void TstTUtils::appendCrc()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, zeroStart);
    QFETCH(QByteArray, out);
    QByteArray d = data;
    Append_CRC_CCITT(d, zeroStart);
    QCOMPARE(d.toHex(' '), out.toHex(' '));
    // With no reflection and no final XOR, a frame with its CRC appended checks to 0.
    QCOMPARE(int(CRC_CCITT(d, zeroStart)), 0);
}

// An accepted answer is exactly 8 bytes: the letter R, four version bytes with the lowest first,
// and the text 555. So 01 02 03 04 gives 0x04030201. The other rows each break one part of this,
// return 0 and leave the version at 7.
void TstTUtils::getVersion_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("result");
    QTest::addColumn<uint>("version");

    // version starts as 7 in every row
    QTest::newRow("version answer") << QByteArray("R") + hex("01 02 03 04") + "555" << 1
                                    << 0x04030201u;
    QTest::newRow("all ones") << QByteArray("R") + hex("FF FF FF FF") + "555" << 1 << 0xFFFFFFFFu;
    // The character 0 is the byte 0x30; the four bytes are taken as they are and not parsed as
    // digits.
    QTest::newRow("version digits may be text") << QByteArray("R0000555") << 1 << 0x30303030u;
    QTest::newRow("9 bytes") << QByteArray("R") + hex("01 02 03 04 00") + "555" << 0 << 7u;
    QTest::newRow("7 bytes") << QByteArray("R") + hex("01 02 03") + "555" << 0 << 7u;
    QTest::newRow("lower-case r") << QByteArray("r") + hex("01 02 03 04") + "555" << 0 << 7u;
    QTest::newRow("556") << QByteArray("R") + hex("01 02 03 04") + "556" << 0 << 7u;
    QTest::newRow("empty") << QByteArray() << 0 << 7u;
}

void TstTUtils::getVersion()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, result);
    QFETCH(uint, version);
    unsigned int v = 7;
    QCOMPARE(TUtils::GetVersion(answer, v), result);
    QCOMPARE(v, version);
}

void TstTUtils::parceAnswer()
{
    QByteArray answer = hex("A4 D5 00 01");
    QCOMPARE(TUtils::ParceAnswer(answer), 0);
    QCOMPARE(answer, hex("A4 D5 00 01"));
}

// The guiless main makes a QCoreApplication, so no display is needed. The moc include after it
// must stay: the class is declared in this .cpp, and its meta-object code has to be compiled with
// it.
QTEST_GUILESS_MAIN(TstTUtils)
#include "tst_tutils.moc"
