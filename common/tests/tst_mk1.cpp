// The MK1 block-packet decoder. Packets are written out byte by byte; the helper fieldPacket()
// only adds the 7-byte header (with the declared length) and the two bytes before that length.

#include <QtTest>

#include "common/tutils.h"

namespace {

// Feeds hand-written packets to TUtils::ParceMK1() and compares the result bits, the live record
// and the three output lists with expected values. Packets come from hex text, from fieldPacket()
// or from fixture files; decode() runs the call and gathers its outputs in a Run, and the text
// helpers turn both sides into one notation so that a mismatch is readable. The tests go from
// recognising a packet, through single fields and the framing of groups, to the record blocks E2,
// E3, E6 and E7. The last ones cover coordinate conversion and inputs on which a careless walk
// would never end.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text); // blanks are skipped
}

// Header (A4 D5, undecoded byte, object number big-endian, declared length little-endian),
// the groups, and two bytes before the declared end.
QByteArray fieldPacket(const QByteArray& groups, quint16 id = 0x0102)
{
    // The declared length counts the whole packet: 7 header bytes, the groups and the 2 closing
    // bytes. Four bytes of groups give 13, written as 0D 00, low byte first, while the object
    // number goes high byte first.
    const int L = 7 + groups.size() + 2;
    QByteArray p;
    p.append(char(0xA4));
    p.append(char(0xD5));
    p.append(char(0x00));
    p.append(char(id >> 8));
    p.append(char(id & 0xFF));
    p.append(char(L & 0xFF));
    p.append(char(L >> 8));
    p += groups;
    // With these two bytes the groups end at L - 2, one of the end positions the decoder accepts.
    p += hex("00 00");
    return p;
}

// One field in a group of its own.
QByteArray oneField(const QByteArray& field)
{
    // A group is a field count, a field size and then the fields. The size counts the tag byte and
    // has to fit in one byte, so a field can have at most 255 bytes.
    return QByteArray(1, char(1)) + char(field.size()) + field;
}

// Hex text of a fixture, '#' starting a comment.
QByteArray loadFixture(const QString& name)
{
    QFile f(QStringLiteral(TEST_DATA_DIR "/") + name);
    // A fixture that can't be opened gives an empty array instead of a failure, so callers must
    // check the packet's size before they trust a result.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return QByteArray();
    QByteArray digits;
    while (!f.atEnd()) {
        QByteArray line = f.readLine();
        const int hash = line.indexOf('#');
        // The comment must be cut before decoding: fromHex() skips characters that aren't hex
        // digits, but letters such as "a" or "e" in a comment would be taken as data.
        if (hash >= 0)
            line.truncate(hash);
        digits += line;
    }
    return QByteArray::fromHex(digits);
}

// Nine significant digits are enough to tell any two different floats apart, so equal text means
// equal values.
QString valueText(float v)
{
    return QString::number(double(v), 'g', 9);
}

// "type:value:status ..." of a sensor list; every decoded sensor must carry mark 255.
QString sensorsText(const QList<Sensor>& sensors)
{
    QStringList parts;
    for (const Sensor& s : sensors) {
        QString t = QStringLiteral("%1:%2:%3").arg(s.type).arg(valueText(s.value)).arg(s.status);
        // The mark is written only when it differs from 255, so an unexpected mark shows up as a
        // text mismatch without cluttering the expected lists.
        if (s.mark != 255)
            t += QStringLiteral("!mark%1").arg(s.mark);
        parts << t;
    }
    return parts.join(QLatin1Char(' '));
}

// Expected lists are written "type:value[:status]"; values go through float like the decoder's.
QString norm(const QString& expected)
{
    QStringList parts;
    const QStringList items = expected.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& item : items) {
        const QStringList f = item.split(QLatin1Char(':'));
        // The detour through float gives the expected number the same rounding as a decoded one,
        // so 1.85325 matches although a float can't hold it exactly. A missing status counts as 0:
        // "49:0" becomes "49:0:0", and "15:1:15" stays as it is.
        const float value = float(f.value(1).toDouble());
        parts << QStringLiteral("%1:%2:%3").arg(f.value(0)).arg(valueText(value)).arg(f.value(2, "0"));
    }
    return parts.join(QLatin1Char(' '));
}

// The order is longitude, latitude, speed, course, time, which is also the order of the "base"
// column in the tables.
QString baseText(const MobData& r)
{
    return QStringLiteral("%1 %2 %3 %4 %5").arg(r.sens_1).arg(r.sens_2).arg(r.sens_3).arg(r.sens_4).arg(
        r.time_unix);
}

// Joins the entries with " | " so that the borders between them are compared too: the same bytes
// split differently give a different text.
QString hexList(const QList<QByteArray>& list)
{
    QStringList parts;
    for (const QByteArray& b : list)
        parts << QString::fromLatin1(b.toHex(' ').toUpper());
    return parts.join(QStringLiteral(" | "));
}

// Brings hand-written expected text into the form hexList() produces, so spacing and letter case
// in the tables don't matter. An empty text gives an empty result, which matches an empty list.
QString normHex(const QString& text)
{
    QStringList parts;
    const QStringList items = text.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    for (const QString& item : items)
        parts << QString::fromLatin1(QByteArray::fromHex(item.toLatin1()).toHex(' ').toUpper());
    return parts.join(QStringLiteral(" | "));
}

struct Run
{
    // -1 is a result no test expects, so a Run that was never filled can't pass for a decoded one.
    int result = -1;
    MobData rec;
    bool statusBit = false;
    QList<MobData> records;
    QList<QByteArray> replies;
    QList<QByteArray> raws;
};

// The packet is taken by value, so the caller's copy can be used again after the call. With lists
// set to false all three output pointers are null; the tests that leave out a single list call
// ParceMK1() directly.
Run decode(QByteArray packet, bool convert = false, bool lists = true)
{
    Run r;
    r.result = TUtils::ParceMK1(packet, r.rec, r.statusBit, lists ? &r.records : nullptr,
                                lists ? &r.replies : nullptr, lists ? &r.raws : nullptr, convert);
    return r;
}

} // namespace

// Lets QtTest print a sensor in the notation of the tables. The text is allocated by
// QTest::toString(), and whoever asks for it has to delete[] it.
char* toString(const Sensor& s)
{
    return QTest::toString(sensorsText({s}));
}

// QtTest pairs each test with the slot of the same name ending in _data and runs it once per row,
// so both names must change together.
class TstMk1 : public QObject
{
    Q_OBJECT

private slots:
    void recognition_data();
    void recognition();
    void memoryPacket();
    void noFields();
    void timeAndLongitudeSetNoBit();

    void fieldTable_data();
    void fieldTable();
    void statusBitOnlyFromStatusField_data();
    void statusBitOnlyFromStatusField();
    void sensorsAppendToRecord();
    void sensorMarkFromStatusField();
    void replyFieldsWithoutList();

    void framing_data();
    void framing();
    void declaredLength_data();
    void declaredLength();
    void lastFieldPastPacketReadsZero();
    void malformedDecodesNothing();
    void shortFieldsReadZeroPastTheirEnd();

    void liveRecordE2();
    void liveRecordE2ShrinksInGroup();
    void liveRecordE2Short();
    void liveRecordE2NeedsLists();

    void fixedRecordsE3();
    void fixedRecordsE3WithoutHeader();
    void fixedRecordsE3NeedsLists();

    void variableRecordsE6();
    void variableRecords_data();
    void variableRecords();
    void variableRecordsNeedLists();

    void shortRecordsE7();
    void shortRecordsE7Count_data();
    void shortRecordsE7Count();
    void shortRecordsE7WithoutList();

    void convertCoordinates_data();
    void convertCoordinates();

    void hangingWalks_data();
    void hangingWalks();
};

// The limits for a packet to be recognised at all. Kind D5 needs at least 13 bytes, and the first
// row is a well-built packet of 12. Kind D6 is accepted with exactly 545 bytes, so 544 and 546 are
// both refused.
void TstMk1::recognition_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<int>("result");

    QTest::newRow("12 bytes") << hex("A4 D5 00 00 01 0C 00 01 02 21 07 00") << 0;
    QTest::newRow("not A4") << hex("A5 D5 00 00 01 0D 00 01 02 21 07 00 00") << 0;
    QTest::newRow("unknown kind") << hex("A4 D7 00 00 01 0D 00 01 02 21 07 00 00") << 0;
    QTest::newRow("D6 of 544 bytes") << hex("A4 D6 00 01") + QByteArray(540, '\x11') << 0;
    QTest::newRow("D6 of 546 bytes") << hex("A4 D6 00 01") + QByteArray(542, '\x11') << 0;
    QTest::newRow("D6 of 13 bytes") << hex("A4 D6 00 01") + QByteArray(9, '\x11') << 0;
    QTest::newRow("empty") << QByteArray() << 0;
}

void TstMk1::recognition()
{
    QFETCH(QByteArray, packet);
    QFETCH(int, result);
    MobData rec;
    // The record and the status bit start with values other than the defaults, so a decoder that
    // resets them before refusing the packet is caught. For the same reason statusBit starts as
    // true.
    rec.id = 777;
    rec.time_unix = 5;
    bool statusBit = true;
    QList<QByteArray> replies;
    QList<MobData> records;
    QList<QByteArray> raws;
    QCOMPARE(TUtils::ParceMK1(packet, rec, statusBit, &records, &replies, &raws, false), result);
    // Not a packet: the record is left as it was.
    QCOMPARE(rec.id, 777);
    QCOMPARE(rec.time_unix, 5);
    QVERIFY(rec.sensors.isEmpty());
    QVERIFY(statusBit);
    QVERIFY(replies.isEmpty());
}

// A D6 packet is handed on whole: the 541 bytes after the 4-byte header become one reply and
// nothing in them is decoded. The object number is signed, so FF FE gives -2, and the time is set
// to -1.
void TstMk1::memoryPacket()
{
    QByteArray body;
    // Multiplying by 7 makes neighbouring bytes differ and includes zero bytes, so a shifted copy
    // or one that stops at a zero shows.
    for (int i = 0; i < 541; ++i)
        body.append(char(i * 7));
    QByteArray packet = hex("A4 D6 FF FE") + body;
    QCOMPARE(packet.size(), 545);

    Run r = decode(packet);
    QCOMPARE(r.result, 128);
    QCOMPARE(r.rec.id, -2);
    QCOMPARE(r.rec.time_unix, -1);
    QVERIFY(r.rec.sensors.isEmpty());
    QCOMPARE(r.replies.size(), 1);
    QCOMPARE(r.replies.first(), body);
    QVERIFY(r.records.isEmpty());

    // The result stays 128 even with no list to take the body, unlike the bits of the reply fields
    // in replyFieldsWithoutList().
    Run noLists = decode(packet, false, false);
    QCOMPARE(noLists.result, 128);
    QCOMPARE(noLists.rec.id, -2);
}

void TstMk1::noFields()
{
    // Declared length 9: the groups would start at 7 = L - 2, so there are none.
    Run r = decode(hex("A4 D5 00 00 07 09 00 00 00 00 00 00 00"));
    QCOMPARE(r.result, 0);
    QCOMPARE(r.rec.id, 7);
    // Sensors 49, 76 and 106 close each well-formed D5 packet: one that no field delivered is
    // added with value 0. Their presence is therefore also the sign, used by the framing tests,
    // that the packet was accepted.
    QCOMPARE(sensorsText(r.rec.sensors), norm("49:0 76:0 106:0"));
}

// The length is 7 + 7 + 7 + 2 = 23, or 17 in hex. The values are little-endian: 78 56 34 12 is
// 0x12345678, and 40 E2 01 00 is 123456. The result stays 0 although both were stored, so 0
// doesn't mean that nothing was decoded.
void TstMk1::timeAndLongitudeSetNoBit()
{
    // Object 42, declared length 23: one tag-1 field and one tag-2 field.
    const QByteArray packet = hex("A4 D5 00 00 2A 17 00"
                                  "01 05 01 78 56 34 12"
                                  "01 05 02 40 E2 01 00"
                                  "00 00");
    Run r = decode(packet);
    QCOMPARE(r.result, 0);
    QCOMPARE(r.rec.id, 42);
    QCOMPARE(r.rec.time_unix, 0x12345678);
    QCOMPARE(r.rec.sens_1, 123456);
    QCOMPARE(sensorsText(r.rec.sensors), norm("49:0 76:0 106:0"));
}

// One packet per row, with its expected result, base values, sensors and replies. The result is a
// sum of bits: 1 for a status field (tag 12), 2 for a record block, 4 for tag 228 and 16 for tag
// 140. Sensors are listed in the order they are added, so a change of that order in the decoder
// fails here as well.
void TstMk1::fieldTable_data()
{
    QTest::addColumn<QByteArray>("groups");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("sensors");
    QTest::addColumn<QString>("replies");

    const QString none = QStringLiteral("0 0 0 0 0");
    // The leading blank lets the closing sensors be appended straight to a row's own; norm() skips
    // the empty part it leaves when it stands alone.
    const QString tail = QStringLiteral(" 49:0 76:0 106:0");

    QTest::newRow("1 time") << hex("01 05 01 78 56 34 12") << 0 << "0 0 0 0 305419896" << tail << "";
    // Time and coordinates are signed 32-bit values, so four FF bytes read as -1.
    QTest::newRow("1 time high bit") << hex("01 05 01 FF FF FF FF") << 0 << "0 0 0 0 -1" << tail << "";
    QTest::newRow("2 longitude negative") << hex("01 05 02 FE FF FF FF") << 0 << "-2 0 0 0 0" << tail
                                          << "";
    QTest::newRow("3 latitude") << hex("01 05 03 80 38 F5 20") << 0 << "0 552941696 0 0 0" << tail
                                << "";
    // Knots become km/h and the fraction is dropped: 10 knots are a little over 18.5 and give 18,
    // where rounding would give 19.
    QTest::newRow("4 speed 10 knots") << hex("01 02 04 0A") << 0 << "0 0 18 0 0" << tail << "";
    QTest::newRow("4 speed 255 knots") << hex("01 02 04 FF") << 0 << "0 0 472 0 0" << tail << "";
    // The course is sent in steps of two degrees: B4 is 180 and gives 360.
    QTest::newRow("5 course") << hex("01 02 05 B4") << 0 << "0 0 0 360 0" << tail << "";
    // Tag 11 packs longitude, latitude, speed, course and time into 15 bytes with the same scaling
    // as the single tags: 0A gives 18 and 2D, which is 45, gives 90.
    QTest::newRow("11 position record")
        << hex("01 0F 0B 40 E2 01 00 87 D6 12 00 0A 2D 78 56 34 12") << 0
        << "123456 1234567 18 90 305419896" << tail << "";
    // One status byte yields several sensors. Bit 0x40 sets sensor 15 with status 15; bit 0x04
    // gives sensor 14 the value 2 and adds sensor 50 = 4. Sensor 13 is in alarm when it is 0, so
    // the status 15 stands beside a zero value.
    QTest::newRow("12 status 0x46") << hex("01 02 0C 46") << 1 << none
                                    << "15:1:15 13:0:15 14:2 50:4" + tail << "";
    QTest::newRow("12 status 0x33") << hex("01 02 0C 33") << 1 << none
                                    << "15:0 13:1 14:1:15" + tail << "";
    QTest::newRow("12 status 0") << hex("01 02 0C 00") << 1 << none << "15:0 13:0:15 14:0" + tail
                                 << "";
    // 0x06 has both bits that concern sensor 14. 0x04 is taken first, so the value is 2 without
    // alarm rather than 1 with status 15.
    QTest::newRow("12 status 0x06: bit 0x04 wins") << hex("01 02 0C 06") << 1 << none
                                                   << "15:0 13:0:15 14:2 50:4" + tail << "";
    // Tag 15 names a sensor in its value byte and puts it in alarm. 21 is sensor 33: if it isn't
    // there yet it is added with value 1, otherwise its entries keep their values and just get
    // status 15.
    QTest::newRow("15 new number") << hex("01 02 0F 21") << 0 << none << "33:1:15" + tail << "";
    QTest::newRow("15 known number keeps value") << hex("02 02 21 07 0F 21") << 0 << none
                                                 << "33:7:15" + tail << "";
    QTest::newRow("15 marks every sensor of the number") << hex("03 02 21 07 21 09 0F 21") << 0
                                                         << none << "33:7:15 33:9:15" + tail << "";
    QTest::newRow("15 number 76 replaces the closing 76") << hex("01 02 0F 4C") << 0 << none
                                                          << "76:1:15 49:0 106:0" << "";
    QTest::newRow("15 number 106 replaces the closing 106") << hex("01 02 0F 6A") << 0 << none
                                                            << "106:1:15 49:0 76:0" << "";
    QTest::newRow("20 odometer") << hex("01 05 14 40 7E 05 00") << 0 << none << "20:1.85325" + tail
                                 << "";
    QTest::newRow("47 nothing") << hex("01 03 2F 01 02") << 0 << none << tail << "";
    // The byte is read as signed and shifted up by 128: 05 gives 133, FF is -1 and gives 127, and
    // 80 is -128 and gives 0.
    QTest::newRow("49 signed plus 128") << hex("01 02 31 05") << 0 << none << "49:133 76:0 106:0"
                                        << "";
    QTest::newRow("49 of 0xFF") << hex("01 02 31 FF") << 0 << none << "49:127 76:0 106:0" << "";
    QTest::newRow("49 of 0x80") << hex("01 02 31 80") << 0 << none << "49:0 76:0 106:0" << "";
    // Tag 50 carries two sensors. The first byte less 21 is sensor 50, so 40 (64) gives 43; the
    // four bytes after it are a big-endian float for sensor 56, so 41 20 00 00 gives 10.
    QTest::newRow("50 and 56") << hex("01 06 32 40 41 20 00 00") << 0 << none
                               << "50:43 56:10" + tail << "";
    QTest::newRow("50 below 21") << hex("01 06 32 05 C0 00 00 00") << 0 << none
                                 << "50:-16 56:-2" + tail << "";
    QTest::newRow("52 to replies") << hex("01 04 34 AA BB CC") << 0 << none << tail << "34 AA BB CC";
    QTest::newRow("65 supply") << hex("01 02 41 64") << 0 << none << "65:14" + tail << "";
    // The limit lies between 94 and 95: 5E still raises the alarm, 5F doesn't.
    QTest::newRow("66 low supply") << hex("01 02 42 5E") << 0 << none << "66:1:15" + tail << "";
    QTest::newRow("66 supply fine") << hex("01 02 42 5F") << 0 << none << "66:0" + tail << "";
    QTest::newRow("72 above 16") << hex("01 02 48 11") << 0 << none << "72:1" + tail << "";
    QTest::newRow("72 of 16") << hex("01 02 48 10") << 0 << none << "72:0" + tail << "";
    // 90 is 144 unsigned but -112 signed. The expected 0 shows that the comparison with 16 is made
    // on the signed value.
    QTest::newRow("72 reads signed") << hex("01 02 48 90") << 0 << none << "72:0" + tail << "";
    // Bits 1 to 4 go to sensors 57 to 60 in that order. 0A has bits 1 and 3 set, so 57 and 59 are
    // 1.
    QTest::newRow("95 bits 1-4") << hex("01 02 5F 1E") << 0 << none << "57:1 58:1 59:1 60:1" + tail
                                 << "";
    QTest::newRow("95 alternate bits") << hex("01 02 5F 0A") << 0 << none
                                       << "57:1 58:0 59:1 60:0" + tail << "";
    QTest::newRow("95 bits 0 and 5 ignored") << hex("01 02 5F 21") << 0 << none
                                             << "57:0 58:0 59:0 60:0" + tail << "";
    // Two-byte and four-byte sensor values are big-endian here, unlike time and coordinates: 01 02
    // is 258, not 513.
    QTest::newRow("112 uint16 big-endian") << hex("01 03 70 01 02") << 0 << none << "112:258" + tail
                                           << "";
    QTest::newRow("161 uint16") << hex("01 03 A1 FF FF") << 0 << none << "161:65535" + tail << "";
    QTest::newRow("151 uint16") << hex("01 03 97 12 34") << 0 << none << "151:4660" + tail << "";
    QTest::newRow("114 uint32 big-endian") << hex("01 05 72 00 01 00 00") << 0 << none
                                           << "114:65536" + tail << "";
    QTest::newRow("123 uint32") << hex("01 05 7B 12 34 56 78") << 0 << none << "123:305419896" + tail
                                << "";
    // For tags 117 to 121 the size picks the width: 3 bytes with the tag mean a 16-bit value and 5
    // bytes a 32-bit one. The rows with 4 and 6 bytes fit neither and give 0, but the sensor is
    // still added.
    QTest::newRow("117 of 5 bytes") << hex("01 05 75 00 00 01 00") << 0 << none << "117:256" + tail
                                    << "";
    QTest::newRow("118 of 3 bytes") << hex("01 03 76 01 00") << 0 << none << "118:256" + tail << "";
    QTest::newRow("119 of 4 bytes") << hex("01 04 77 01 02 03") << 0 << none << "119:0" + tail << "";
    QTest::newRow("121 of 6 bytes") << hex("01 06 79 01 02 03 04 05") << 0 << none
                                    << "121:0" + tail << "";
    QTest::newRow("140 to replies") << hex("01 03 8C 01 02") << 16 << none << tail << "8C 01 02";
    // This value is rounded to the nearest whole, unlike the speed: 1 gives 19 and 100 gives 1853.
    QTest::newRow("171 rounded half up") << hex("01 03 AB 00 01") << 0 << none << "171:19" + tail
                                         << "";
    QTest::newRow("171 rounded down") << hex("01 03 AB 00 64") << 0 << none << "171:1853" + tail
                                      << "";
    QTest::newRow("172 of 3 bytes") << hex("01 03 AC 01 02") << 0 << none << "172:258" + tail << "";
    QTest::newRow("174 of 4 bytes") << hex("01 04 AE 01 02 03") << 0 << none << "174:0" + tail << "";
    // The reply keeps at most the tag and two bytes, so the last two of the four value bytes are
    // dropped. A shorter field is passed on as it is.
    QTest::newRow("228 to replies") << hex("01 05 E4 01 02 03 04") << 4 << none << tail
                                    << "E4 01 02";
    QTest::newRow("229 to replies, no bit") << hex("01 05 E5 01 02 03 04") << 0 << none << tail
                                            << "E5 01 02";
    QTest::newRow("228 of 2 bytes") << hex("01 02 E4 01") << 4 << none << tail << "E4 01";
    QTest::newRow("other tag") << hex("01 02 21 07") << 0 << none << "33:7" + tail << "";
    QTest::newRow("other tag 0") << hex("01 02 00 FF") << 0 << none << "0:255" + tail << "";
    QTest::newRow("other tag 76") << hex("01 02 4C 05") << 0 << none << "76:5 49:0 106:0" << "";
    QTest::newRow("other tag 106") << hex("01 02 6A 05") << 0 << none << "106:5 49:0 76:0" << "";
    // A field of the tag alone has no value byte and reads 0. The empty group 00 00 after it is
    // needed for the size: without it the packet would have 12 bytes and be refused before any
    // field is read.
    QTest::newRow("other tag of 1 byte reads 0") << hex("01 01 21 00 00") << 0 << none << "33:0" + tail
                                                 << "";
    // Status bit 0x02 raises sensor 14 and leaves a mark for the fields after it: a sensor 97 or
    // 101 that isn't 0 then gets status 15. The neighbours 96 and 102 stay unaffected, which fixes
    // both ends of the range. The mark works forwards only, so the order of the fields matters.
    QTest::newRow("97 with the sensor-14 mark") << hex("02 02 0C 02 61 05") << 1 << none
                                                << "15:0 13:0:15 14:1:15 97:5:15" + tail << "";
    QTest::newRow("101 with the mark") << hex("02 02 0C 02 65 01") << 1 << none
                                       << "15:0 13:0:15 14:1:15 101:1:15" + tail << "";
    QTest::newRow("97 without the mark") << hex("01 02 61 05") << 0 << none << "97:5" + tail << "";
    QTest::newRow("97 of 0 with the mark") << hex("02 02 0C 02 61 00") << 1 << none
                                           << "15:0 13:0:15 14:1:15 97:0" + tail << "";
    QTest::newRow("102 with the mark") << hex("02 02 0C 02 66 05") << 1 << none
                                       << "15:0 13:0:15 14:1:15 102:5" + tail << "";
    QTest::newRow("96 with the mark") << hex("02 02 0C 02 60 05") << 1 << none
                                      << "15:0 13:0:15 14:1:15 96:5" + tail << "";
    // The second status byte, 04, has no bit 0x02 and takes the mark back, so 97 stays without
    // alarm. Both status fields add their own sensors, as live sensors are appended and not
    // replaced.
    QTest::newRow("mark cleared by a later status")
        << hex("03 02 0C 02 0C 04 61 05") << 1 << none
        << "15:0 13:0:15 14:1:15 15:0 13:0:15 14:2 50:4 97:5" + tail << "";
    QTest::newRow("repeated number gives two entries") << hex("02 02 21 07 21 08") << 0 << none
                                                       << "33:7 33:8" + tail << "";
    // The group 00 09 announces no fields, so its size 9 takes no bytes and the walk goes straight
    // on to 01 05.
    QTest::newRow("groups and fields in order")
        << hex("02 02 04 0A 21 01  00 09  01 05 01 01 00 00 00  01 02 0C 40") << 1
        << "0 0 18 0 1" << "33:1 15:1:15 13:0:15 14:0" + tail << "";
    // All three fields share the group's size of 3, so the status field carries a spare zero byte.
    // The bits are 16 for 8C, 4 for E4 and 1 for the status: 21 together.
    QTest::newRow("bits add up") << hex("03 03 8C 00 01 E4 01 02 0C 40 00") << 21 << none
                                 << "15:1:15 13:0:15 14:0" + tail << "8C 00 01 | E4 01 02";
}

void TstMk1::fieldTable()
{
    QFETCH(QByteArray, groups);
    QFETCH(int, result);
    QFETCH(QString, base);
    QFETCH(QString, sensors);
    QFETCH(QString, replies);

    Run r = decode(fieldPacket(groups));
    QCOMPARE(r.result, result);
    QCOMPARE(r.rec.id, 0x0102);
    QCOMPARE(baseText(r.rec), base);
    QCOMPARE(sensorsText(r.rec.sensors), norm(sensors));
    QCOMPARE(hexList(r.replies), normHex(replies));
    QVERIFY(r.records.isEmpty());
    QVERIFY(r.raws.isEmpty());
}

// The flag follows bit 0 of the status byte and is written only when a status field comes. The
// rows therefore start it from both values.
void TstMk1::statusBitOnlyFromStatusField_data()
{
    QTest::addColumn<QByteArray>("groups");
    QTest::addColumn<bool>("before");
    QTest::addColumn<bool>("after");

    QTest::newRow("no status field keeps true") << hex("01 02 21 07") << true << true;
    QTest::newRow("no status field keeps false") << hex("01 02 21 07") << false << false;
    QTest::newRow("status bit 0 set") << hex("01 02 0C 01") << false << true;
    QTest::newRow("status bit 0 clear") << hex("01 02 0C 40") << true << false;
    QTest::newRow("last status wins") << hex("02 02 0C 01 0C 00") << true << false;
    QTest::newRow("black-box status item leaves it")
        << hex("01 08 E8 01 06 00 01 02 0C 01") << true << true;
}

void TstMk1::statusBitOnlyFromStatusField()
{
    QFETCH(QByteArray, groups);
    QFETCH(bool, before);
    QFETCH(bool, after);
    QByteArray packet = fieldPacket(groups);
    MobData rec;
    bool statusBit = before;
    QList<MobData> records;
    QList<QByteArray> replies;
    QList<QByteArray> raws;
    TUtils::ParceMK1(packet, rec, statusBit, &records, &replies, &raws, false);
    QCOMPARE(statusBit, after);
}

// The decoder works on the record it is given: what is already there stays and new sensors go
// behind it. The field 0F 14 names sensor 20, which is in the record and not in the packet.
void TstMk1::sensorsAppendToRecord()
{
    QByteArray packet = fieldPacket(hex("02 02 21 07 0F 14"));
    MobData rec;
    rec.sens_1 = 5;
    rec.sensors << Sensor(1, 20, 3.5f, 0) << Sensor(255, 49, 9, 0);
    bool statusBit = false;
    QCOMPARE(TUtils::ParceMK1(packet, rec, statusBit, nullptr, nullptr, nullptr, false), 0);
    QCOMPARE(rec.sens_1, 5);
    // Tag 15 marks the record's own sensor 20; the closing 49 is added as no tag-49 field came.
    QCOMPARE(sensorsText(rec.sensors).replace(QLatin1String("!mark1"), QString()),
             norm("20:3.5:15 49:9 33:7 49:0 76:0 106:0"));
    // Setting the alarm changes the status alone; the entry keeps the mark 1 it came with.
    QCOMPARE(rec.sensors.first().mark, quint8(1));
}

void TstMk1::sensorMarkFromStatusField()
{
    // The mark set by one call does not carry over into the next.
    QByteArray first = fieldPacket(hex("01 02 0C 02"));
    QByteArray second = fieldPacket(hex("01 02 61 05"));
    MobData a;
    MobData b;
    // Both calls share statusBit but use different records, so a mark that survived the first call
    // would have to come from inside the decoder and would give 97 the status 15.
    bool statusBit = false;
    TUtils::ParceMK1(first, a, statusBit, nullptr, nullptr, nullptr, false);
    TUtils::ParceMK1(second, b, statusBit, nullptr, nullptr, nullptr, false);
    QCOMPARE(sensorsText(b.sensors), norm("97:5 49:0 76:0 106:0"));
}

// Four 3-byte fields, tags 140, 228, 229 and 52, that can only go to the reply list. With nowhere
// to put them their result bits, 16 and 4, must stay clear as well.
void TstMk1::replyFieldsWithoutList()
{
    Run r = decode(fieldPacket(hex("04 03 8C 00 01 E4 01 02 E5 01 02 34 01 02")), false, false);
    QCOMPARE(r.result, 0);
    QCOMPARE(sensorsText(r.rec.sensors), norm("49:0 76:0 106:0"));
}

// How groups are walked. The count is a signed byte, so FF means -1. An E2 field makes the group's
// size one smaller before it is stepped over, and the smaller size holds for the rest of the
// group. A size that comes down to 0 or below can't move the walk on, so the packet is malformed.
void TstMk1::framing_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("bodyLength");
    QTest::addColumn<bool>("wellFormed");

    // One group (count, size) followed by bodyLength bytes all equal to first.
    QTest::newRow("size 0") << 1 << 0 << 0x21 << 4 << false;
    // The four zero bytes of the body read as two more empty groups, so the walk reaches L - 2
    // without a single field.
    QTest::newRow("size 0, count 0 is an empty group") << 0 << 0 << 0x00 << 4 << true;
    QTest::newRow("size 0, negative count") << 0xFF << 0 << 0x21 << 4 << false;
    QTest::newRow("size 0, count 127") << 127 << 0 << 0x21 << 4 << false;
    QTest::newRow("size 1 drops to 0 on E2") << 1 << 1 << 0xE2 << 4 << false;
    // The first E2 brings the size from 2 to 1, the second to 0, so the third field of the group
    // is never reached.
    QTest::newRow("size 2 drops to 0 on the second E2") << 3 << 2 << 0xE2 << 6 << false;
    QTest::newRow("size 0 on E2 goes negative") << 0x80 << 0 << 0xE2 << 4 << false;
    QTest::newRow("negative count, E2 walks down to 0") << 0xFF << 4 << 0xE2 << 12 << false;
    QTest::newRow("size 255 on E2 overshoots") << 1 << 255 << 0xE2 << 10 << false;
    QTest::newRow("two fields of 3") << 2 << 3 << 0x21 << 6 << true;
    // The first field uses three of the six bytes. The other three are then read as a new group of
    // 33 fields of 33 bytes, far past the end.
    QTest::newRow("count short of the length") << 1 << 3 << 0x21 << 6 << false;
    QTest::newRow("count past the length") << 5 << 3 << 0x21 << 6 << false;
    // A negative count doesn't run out, so only the position ends the group. Here L is 14 and
    // steps of 1 from 9 reach 15, which is L + 1. In the next row L is 15 and steps of 2 go from
    // 15 to 17, past 16.
    QTest::newRow("negative count, size 1 lands on L + 1") << 0xFF << 1 << 0x21 << 3 << true;
    QTest::newRow("negative count, size 2 never lands") << 0xFF << 2 << 0x21 << 4 << false;
    // 29 + 28 = 57 bytes. The next row has 59, the sum of 30 and 29, so two bytes are left over
    // and get read as the head of another group.
    QTest::newRow("E2 of 30 then 29: 29 and 28 bytes") << 2 << 30 << 0xE2 << 57 << true;
    QTest::newRow("body sized for 30-byte fields: misframed") << 2 << 30 << 0xE2 << 59 << false;
}

// The object number is read from the header before the groups are checked, so it is set in both
// cases. Everything else must stay untouched when the framing is wrong.
void TstMk1::framing()
{
    QFETCH(int, count);
    QFETCH(int, size);
    QFETCH(int, first);
    QFETCH(int, bodyLength);
    QFETCH(bool, wellFormed);

    QByteArray groups;
    groups.append(char(count));
    groups.append(char(size));
    groups += QByteArray(bodyLength, char(first));
    Run r = decode(fieldPacket(groups, 9));
    QCOMPARE(r.rec.id, 9); // set even for a malformed packet
    if (wellFormed) {
        QVERIFY(!r.rec.sensors.isEmpty()); // at least the closing sensors
    } else {
        QCOMPARE(r.result, 0);
        QVERIFY(r.rec.sensors.isEmpty());
        QVERIFY(r.records.isEmpty());
    }
}

// The same 13 bytes under different declared lengths. The one group runs from 7 to 11, and a walk
// may end at L - 2, L or L + 1 but not at L - 1: L = 13, 11 and 10 are accepted and 12 isn't. A
// declared length beyond the real size is refused before that.
void TstMk1::declaredLength_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("wellFormed");

    // 13 bytes: header, one group of one 2-byte field (sensor 33 = 7), two bytes.
    const char* body = "01 02 21 07 00 00";
    QTest::newRow("L 0") << hex("A4 D5 00 00 01 00 00") + hex(body) << false;
    QTest::newRow("L 1") << hex("A4 D5 00 00 01 01 00") + hex(body) << false;
    QTest::newRow("L 5") << hex("A4 D5 00 00 01 05 00") + hex(body) << false;
    QTest::newRow("L 6: no group, ends at L + 1") << hex("A4 D5 00 00 01 06 00") + hex(body) << true;
    QTest::newRow("L 7: no group, ends at L") << hex("A4 D5 00 00 01 07 00") + hex(body) << true;
    QTest::newRow("L 13: ends at L - 2") << hex("A4 D5 00 00 01 0D 00") + hex(body) << true;
    QTest::newRow("L 14 past the packet") << hex("A4 D5 00 00 01 0E 00") + hex(body) << false;
    QTest::newRow("L 65535 past the packet") << hex("A4 D5 00 00 01 FF FF") + hex(body) << false;
    QTest::newRow("L 11: ends at L") << hex("A4 D5 00 00 01 0B 00") + hex(body) << true;
    QTest::newRow("L 12: ends at L - 1") << hex("A4 D5 00 00 01 0C 00") + hex(body) << false;
    QTest::newRow("L 10: ends at L + 1") << hex("A4 D5 00 00 01 0A 00") + hex(body) << true;
    // L 9: the group starts at 7 = L - 2, so it is not read.
    QTest::newRow("L 9: no group") << hex("A4 D5 00 00 01 09 00") + hex(body) << true;
}

void TstMk1::declaredLength()
{
    QFETCH(QByteArray, packet);
    QFETCH(bool, wellFormed);
    Run r = decode(packet);
    QCOMPARE(r.rec.id, 1);
    if (wellFormed) {
        // Three closing sensors are the least an accepted packet has. Rows in which the group is
        // read have sensor 33 as a fourth.
        QVERIFY(r.rec.sensors.size() >= 3);
    } else {
        QCOMPARE(r.result, 0);
        QVERIFY(r.rec.sensors.isEmpty());
    }
}

// The walk ends at 14 = L + 1, which is accepted, so the decoder has to read a field whose last
// byte isn't there. The missing byte is the high one and counts as 0.
void TstMk1::lastFieldPastPacketReadsZero()
{
    // L = 13 = the packet's size; the tag-1 field runs from 9 to 13, one byte past the packet.
    Run r = decode(hex("A4 D5 00 00 01 0D 00 01 05 01 11 22 33"));
    QCOMPARE(r.rec.time_unix, 0x00332211);
    QCOMPARE(sensorsText(r.rec.sensors), norm("49:0 76:0 106:0"));
}

// The framing of the whole packet is checked before any field is stored, so the good first field
// leaves no trace: the time is still 0. The object number 0x8001 is signed and gives -32767.
void TstMk1::malformedDecodesNothing()
{
    // A good tag-1 field, then a group whose E2 field shrinks to nothing.
    Run r = decode(fieldPacket(hex("01 05 01 11 22 33 44  01 01 E2"), 0x8001));
    QCOMPARE(r.result, 0);
    QCOMPARE(r.rec.id, -32767);
    QCOMPARE(r.rec.time_unix, 0);
    QVERIFY(r.rec.sensors.isEmpty());
}

// The longitude, latitude and speed fit into the ten bytes, and 5 knots give 9. The next group
// supplies nonzero bytes right behind the field, so reading on past its end would show in the
// course or the time.
void TstMk1::shortFieldsReadZeroPastTheirEnd()
{
    // A tag-11 field of 10 bytes (it is read as 15): course and time read 0, not the next group.
    Run r = decode(fieldPacket(hex("01 0A 0B 01 00 00 00 02 00 00 00 05  01 05 21 44 55 66 77")));
    QCOMPARE(baseText(r.rec), QStringLiteral("1 2 9 0 0"));
    QCOMPARE(sensorsText(r.rec.sensors), norm("33:68 49:0 76:0 106:0"));
}

// An E2 field is a stored record: position, time, speed, course, odometer and flags in 20 bytes
// with the tag, then a pair count, a format byte and the pairs. It goes to the records list, and
// its fields don't touch the live record. Sensors 49 = 3 and 54 = 4 stand first in each such
// record.
void TstMk1::liveRecordE2()
{
    // Size byte 29: a 28-byte field. Extra pairs: 72 = 17, 66 = 94, 33 = 7.
    const QByteArray groups = hex("01 1D"
                                  "E2"
                                  "40 E2 01 00  87 D6 12 00  00 E1 F5 05" // lon, lat, time
                                  "0A 5A  40 7E 05 00  72"                // speed, course, odo, flags
                                  "03 02  48 11  42 5E  21 07"            // 3 pairs of format 2
                                  "01 02 21 08");                         // a live field after it
    Run r = decode(fieldPacket(groups, 0x0007));
    QCOMPARE(r.result, 2);
    QCOMPARE(r.records.size(), 1);
    const MobData& m = r.records.first();
    QCOMPARE(m.id, 7);
    QCOMPARE(baseText(m), QStringLiteral("123456 1234567 18 180 100000000"));
    QCOMPARE(sensorsText(m.sensors),
             norm("49:3 54:4 20:1.85325 15:1:15 13:1 14:1 72:1 66:1:15 33:7"));
    QVERIFY(r.raws.isEmpty());
    QVERIFY(r.replies.isEmpty());
    // The live record only gets the live field and the closing sensors.
    QCOMPARE(baseText(r.rec), QStringLiteral("0 0 0 0 0"));
    QCOMPARE(sensorsText(r.rec.sensors), norm("33:8 49:0 76:0 106:0"));
}

// The group's size byte is 30, but the fields take 29 and 28 bytes, as each E2 lowers it by one.
// In the second field four pairs are announced and only three fit, so the fourth reads as sensor 0
// with value 0.
void TstMk1::liveRecordE2ShrinksInGroup()
{
    // Size byte 30: the first E2 field is 29 bytes, the second 28.
    const QByteArray groups = hex("02 1E"
                                  // field 1 (29): 3 pairs and one spare byte
                                  "E2  01 00 00 00  02 00 00 00  03 00 00 00  00 00  00 00 00 00  00"
                                  "03 02  21 01  22 02  23 03  99"
                                  // field 2 (28): 4 pairs announced, the 4th past the field
                                  "E2  04 00 00 00  05 00 00 00  06 00 00 00  00 00  00 00 00 00  02"
                                  "04 02  24 04  25 05  26 06"
                                  "01 02 21 07");
    Run r = decode(fieldPacket(groups));
    QCOMPARE(r.result, 2);
    QCOMPARE(r.records.size(), 2);
    QCOMPARE(baseText(r.records.at(0)), QStringLiteral("1 2 0 0 3"));
    QCOMPARE(sensorsText(r.records.at(0).sensors),
             norm("49:3 54:4 20:0 15:0 13:0 14:0 33:1 34:2 35:3"));
    QCOMPARE(baseText(r.records.at(1)), QStringLiteral("4 5 0 0 6"));
    QCOMPARE(sensorsText(r.records.at(1).sensors),
             norm("49:3 54:4 20:0 15:0 13:0 14:1 36:4 37:5 38:6 0:0"));
    QCOMPARE(sensorsText(r.rec.sensors), norm("33:7 49:0 76:0 106:0"));
}

// The record ends after the time. The following group holds nonzero bytes where speed, course and
// the rest would be, so reading past the field would give wrong values instead of zeros.
void TstMk1::liveRecordE2Short()
{
    // A 13-byte E2 field (size byte 14): speed, course, odometer, flags and pairs read 0.
    const QByteArray groups = hex("01 0E  E2 01 00 00 00 02 00 00 00 03 00 00 00"
                                  "01 06 21 0A 0B 0C 0D 02");
    Run r = decode(fieldPacket(groups));
    QCOMPARE(r.result, 2);
    QCOMPARE(r.records.size(), 1);
    QCOMPARE(baseText(r.records.first()), QStringLiteral("1 2 0 0 3"));
    QCOMPARE(sensorsText(r.records.first().sensors), norm("49:3 54:4 20:0 15:0 13:0 14:0"));

    // Pairs in a format other than 2 are not read.
    Run f = decode(fieldPacket(hex("01 19  E2 01 00 00 00 02 00 00 00 03 00 00 00 00 00 00 00 00 00"
                                   "00 01 01 21 07")));
    QCOMPARE(f.records.size(), 1);
    QCOMPARE(sensorsText(f.records.first().sensors), norm("49:3 54:4 20:0 15:0 13:0 14:0"));
}

// An E2 record is decoded only if both the records and the replies list are given, although it
// puts nothing into the replies. The raws list isn't needed for it.
void TstMk1::liveRecordE2NeedsLists()
{
    QByteArray packet = fieldPacket(hex("01 17  E2 01 00 00 00 02 00 00 00 03 00 00 00 0A 0A"
                                        "00 00 00 00 00 00 00"));
    MobData rec;
    bool statusBit = false;
    QList<MobData> records;
    QList<QByteArray> replies;
    QCOMPARE(TUtils::ParceMK1(packet, rec, statusBit, &records, nullptr, nullptr, false), 0);
    QVERIFY(records.isEmpty());
    QCOMPARE(TUtils::ParceMK1(packet, rec, statusBit, nullptr, &replies, nullptr, false), 0);
    QCOMPARE(TUtils::ParceMK1(packet, rec, statusBit, &records, &replies, nullptr, false), 2);
    QCOMPARE(records.size(), 1);
}

// Two E3 fields. The first has a 12-byte head and two 31-byte records, 74 bytes in all; the second
// has a 2-byte head, one full record and one cut to 27 bytes. The second field has no channel list
// of its own, so its records use the one from the first. That makes the order of the fields
// matter.
void TstMk1::fixedRecordsE3()
{
    const QByteArray packet = loadFixture(QStringLiteral("mk1_e3.hex"));
    QCOMPARE(packet.size(), 147);
    Run r = decode(packet);
    QCOMPARE(r.result, 2);
    QCOMPARE(r.rec.id, 42);
    QCOMPARE(sensorsText(r.rec.sensors), norm("49:0 76:0 106:0"));
    // The first field's head also yields one short reply: the tag and two bytes.
    QCOMPARE(hexList(r.replies), normHex("E3 12 34"));

    QCOMPARE(r.records.size(), 4);
    for (const MobData& m : qAsConst(r.records))
        QCOMPARE(m.id, 42);
    QCOMPARE(baseText(r.records.at(0)), QStringLiteral("1 2 18 90 3"));
    QCOMPARE(sensorsText(r.records.at(0).sensors),
             norm("49:3 54:4 20:1.85325 15:1:15 13:0 14:0 "
                  "65:6:15 72:0 66:0 150:258 33:2 117:66220 34:1 35:2 50:3"));
    QCOMPARE(baseText(r.records.at(1)), QStringLiteral("-1 -2147483648 0 0 305419896"));
    QCOMPARE(sensorsText(r.records.at(1).sensors),
             norm("49:3 54:4 20:0 15:0 13:1 14:1 "
                  "65:24 72:1 66:1:15 150:65534 33:254 117:270545058 34:32 35:48 50:0"));
    QCOMPARE(baseText(r.records.at(2)), QStringLiteral("16 32 1 2 48"));
    QCOMPARE(sensorsText(r.records.at(2).sensors),
             norm("49:3 54:4 20:0 15:0 13:0 14:0 "
                  "65:14 72:1 66:1:15 150:5 33:5 117:2864434337 34:187 35:204 50:1"));
    // The cut record: channel 117 has three bytes left in the field, so it is a uint16; no state.
    QCOMPARE(baseText(r.records.at(3)), QStringLiteral("5 6 3 6 7"));
    QCOMPARE(sensorsText(r.records.at(3).sensors),
             norm("49:3 54:4 20:0 15:0 13:0 14:1 "
                  "65:10 72:0 66:0 150:4660 33:52 117:22136 34:120 35:154"));

    // The raw bytes of each record are kept beside the decoded ones, in the same order. The
    // offsets add up from 9, where the first field starts: 74 bytes of field and 2 of group head
    // put the second field at 85 and its records at 87. The cut record is passed on with its 27
    // bytes, not filled up to 31.
    QCOMPARE(r.raws.size(), 4);
    QCOMPARE(r.raws.at(0), packet.mid(9 + 12, 31));
    QCOMPARE(r.raws.at(1), packet.mid(9 + 12 + 31, 31));
    QCOMPARE(r.raws.at(2), packet.mid(9 + 74 + 2 + 2, 31));
    QCOMPARE(r.raws.at(3), packet.mid(9 + 74 + 2 + 2 + 31, 27));
}

// The field is 2 + 31 = 33 bytes, 21 in hex. The eight channel bytes 11 to 18 can't be assigned
// without a channel list, yet the state byte behind them is still decoded and the raw record is
// still stored.
void TstMk1::fixedRecordsE3WithoutHeader()
{
    // No earlier header: the channel sensors are left out. State 0xA4: sensor 50 = 2.
    const QByteArray groups = hex("01 21  E3 07"
                                  "01 00 00 00 02 00 00 00 03 00 00 00 00 00 00 00 00 00 00"
                                  "11 12 13 14 15 16 17 18  A4  00 00 00");
    Run r = decode(fieldPacket(groups));
    QCOMPARE(r.result, 2);
    QVERIFY(r.replies.isEmpty());
    QCOMPARE(r.records.size(), 1);
    QCOMPARE(sensorsText(r.records.first().sensors), norm("49:3 54:4 20:0 15:0 13:0 14:0 50:2"));
    QCOMPARE(r.raws.size(), 1);
    QCOMPARE(r.raws.first().size(), 31);
}

// E3 blocks need all three lists. If one is missing the block is passed over as a whole, so the
// lists that were given stay empty too, and the three are never out of step.
void TstMk1::fixedRecordsE3NeedsLists()
{
    QByteArray packet = loadFixture(QStringLiteral("mk1_e3.hex"));
    MobData rec;
    bool statusBit = false;
    QList<MobData> records;
    QList<QByteArray> replies;
    QList<QByteArray> raws;
    QCOMPARE(TUtils::ParceMK1(packet, rec, statusBit, &records, &replies, nullptr, false), 0);
    QCOMPARE(TUtils::ParceMK1(packet, rec, statusBit, &records, nullptr, &raws, false), 0);
    QCOMPARE(TUtils::ParceMK1(packet, rec, statusBit, nullptr, &replies, &raws, false), 0);
    QVERIFY(records.isEmpty());
    QVERIFY(replies.isEmpty());
    QVERIFY(raws.isEmpty());
}

// The block takes 4 bytes of head, a 69-byte record and a 9-byte one. The short record is length,
// count, size, tag and four bytes of time, and whatever it doesn't carry is taken over from the
// record before.
void TstMk1::variableRecordsE6()
{
    const QByteArray packet = loadFixture(QStringLiteral("mk1_e6.hex"));
    QCOMPARE(packet.size(), 97);
    Run r = decode(packet);
    QCOMPARE(r.result, 2);
    QCOMPARE(r.rec.id, -2);
    QCOMPARE(hexList(r.replies), normHex("E6 AB CD"));
    // The block's status item set the sensor-14 mark, so the live sensor 97 is in alarm.
    QCOMPARE(sensorsText(r.rec.sensors), norm("97:3:15 49:0 76:0 106:0"));

    const QString sensors = norm("15:1:15 13:0 14:1 97:5:15 65:6:15 50:43 56:10 0:1:15 33:1:15 34:0 "
                                 "57:1 58:1 59:1 60:1 20:1.85325 66:0 49:3 54:4");
    QCOMPARE(r.records.size(), 2);
    QCOMPARE(r.records.at(0).id, -2);
    QCOMPARE(baseText(r.records.at(0)), QStringLiteral("123456 1234567 18 90 16"));
    QCOMPARE(sensorsText(r.records.at(0).sensors), sensors);
    // The second record carries only a time: the rest repeats the first.
    QCOMPARE(r.records.at(1).id, -2);
    QCOMPARE(baseText(r.records.at(1)), QStringLiteral("123456 1234567 18 90 32"));
    QCOMPARE(sensorsText(r.records.at(1).sensors), sensors);

    QCOMPARE(r.raws.size(), 2);
    QCOMPARE(r.raws.at(0), packet.mid(9 + 4, 69));
    QCOMPARE(r.raws.at(1), packet.mid(9 + 4 + 69, 9));
}

// A record starts with a two-byte length that counts itself, followed by groups of count, size and
// items. The 01 after the tag means that records follow at once; a 00 there announces two head
// bytes, as in the E6 test. Sensors 49 = 3 and 54 = 4 close a record.
void TstMk1::variableRecords_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("records"); // sensors of each record, "|" between records
    QTest::addColumn<QString>("raws");

    // A length below 2 can't cover its own two bytes, so the walk goes on by 2 regardless: four
    // zero bytes make two records. Without that minimum it would stand still.
    QTest::newRow("records of length 0 still move on")
        << hex("E8 01 00 00 00 00") << "49:3 54:4 | 49:3 54:4" << "00 00 | 00 00";
    QTest::newRow("length wrapping behind the start")
        << hex("E8 01 FF 00 01 02 21 07") << "49:3 54:4 | 49:3 54:4 | 49:3 54:4"
        << "FF 00 | 01 02 | 21 07";
    QTest::newRow("items of size 0 are skipped")
        << hex("E8 01 06 00 05 00 01 02 22 07") << "34:7 49:3 54:4" << "06 00 05 00 01 02 22 07";
    QTest::newRow("more than four value bytes: low 32 bits")
        << hex("E8 01 0A 00 01 07 22 01 02 03 04 05 06") << "34:67305985 49:3 54:4"
        << "0A 00 01 07 22 01 02 03 04 05 06";
    // Five items are announced. The second has its tag in the field but not its value, which reads
    // 0, and the other three lie outside and are left out.
    QTest::newRow("items past the field are skipped, value bytes past it read 0")
        << hex("E8 01 08 00 05 02 22 07 23") << "34:7 35:0 49:3 54:4" << "08 00 05 02 22 07 23";
    QTest::newRow("items of size 1 carry 0")
        << hex("E8 01 06 00 02 01 0F 22") << "0:1:15 34:0 49:3 54:4" << "06 00 02 01 0F 22";
    // Without a value byte both items mean sensor 0. Item 31 puts it in alarm and item 33 sets the
    // same entry back to 0, so one entry is left.
    QTest::newRow("items 31 and 33 of size 1 name sensor 0")
        << hex("E8 01 06 00 02 01 1F 21") << "0:0 49:3 54:4" << "06 00 02 01 1F 21";
    QTest::newRow("items 31 and 33 name the sensor by their value")
        << hex("E8 01 08 00 02 02 1F 40 21 41") << "64:1:15 65:0 49:3 54:4" << "08 00 02 02 1F 40 21 41";
    QTest::newRow("record longer than the field stops at the field's end")
        << hex("E8 01 40 00 01 02 22 07") << "34:7 49:3 54:4" << "40 00 01 02 22 07";
    // The second record starts as a copy of the first, closing sensors included, so the new sensor
    // 35 lands behind 49 and 54, which aren't added twice.
    QTest::newRow("records carry on from the one before")
        << hex("E8 01 06 00 01 02 22 07 06 00 01 02 23 08") << "34:7 49:3 54:4 | 34:7 49:3 54:4 35:8"
        << "06 00 01 02 22 07 | 06 00 01 02 23 08";
    // A status item differs from a live status field: 0x04 gives sensor 14 = 2 without adding
    // sensor 50, and a sensor 13 of 0 isn't an alarm, as the next row shows.
    QTest::newRow("status item: no sensor 50, statuses 0 but sensor 15's")
        << hex("E8 01 06 00 01 02 0C 76") << "15:1:15 13:1 14:2 49:3 54:4" << "06 00 01 02 0C 76";
    QTest::newRow("status item with bit 0x02 and no alarm")
        << hex("E8 01 06 00 01 02 0C 02") << "15:0 13:0 14:1 49:3 54:4" << "06 00 01 02 0C 02";
    QTest::newRow("supply, low supply, sensor zeroed")
        << hex("E8 01 0A 00 03 02 41 64 42 5E 21 22") << "65:14 66:1:15 34:0 49:3 54:4"
        << "0A 00 03 02 41 64 42 5E 21 22";
    QTest::newRow("supply below 8 volts") << hex("E8 01 06 00 01 02 41 3A") << "65:7:15 49:3 54:4"
                                          << "06 00 01 02 41 3A";
    QTest::newRow("items 11 and 47 do nothing, 49 is replaced at the end")
        << hex("E8 01 0C 00 03 03 0B 01 02 2F 03 04 31 05 06") << "49:3 54:4"
        << "0C 00 03 03 0B 01 02 2F 03 04 31 05 06";
    // Inside a record the 16-bit value is little-endian: 02 01 is 258, where a live field needs 01
    // 02 for the same number.
    QTest::newRow("position items and a 16-bit sensor")
        << hex("E8 01 0E 00 01 05 02 01 00 00 00 01 03 70 02 01") << "112:258 49:3 54:4"
        << "0E 00 01 05 02 01 00 00 00 01 03 70 02 01";
    QTest::newRow("97 without the mark") << hex("E8 01 06 00 01 02 61 05") << "97:5 49:3 54:4"
                                         << "06 00 01 02 61 05";
    QTest::newRow("header byte 0 with nothing after it") << hex("E8 00") << "" << "";
}

void TstMk1::variableRecords()
{
    QFETCH(QByteArray, field);
    QFETCH(QString, records);
    QFETCH(QString, raws);

    Run r = decode(fieldPacket(oneField(field)));
    QCOMPARE(r.result, 2);
    QStringList got;
    for (const MobData& m : qAsConst(r.records)) {
        QCOMPARE(m.id, 0x0102);
        got << sensorsText(m.sensors);
    }
    QStringList want;
    // Empty parts are skipped so that an empty column means no records rather than one record
    // without sensors.
    const QStringList parts = records.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    for (const QString& p : parts)
        want << norm(p);
    QCOMPARE(got, want);
    QCOMPARE(hexList(r.raws), normHex(raws));
    QCOMPARE(sensorsText(r.rec.sensors), norm("49:0 76:0 106:0"));
}

// This block needs the raws list too. Without it not even the head's reply E6 01 02 is delivered,
// so a null pointer drops the whole block and not just its raw copy.
void TstMk1::variableRecordsNeedLists()
{
    QByteArray packet = fieldPacket(oneField(hex("E6 00 01 02 06 00 01 02 21 07")));
    MobData rec;
    bool statusBit = false;
    QList<MobData> records;
    QList<QByteArray> replies;
    QCOMPARE(TUtils::ParceMK1(packet, rec, statusBit, &records, &replies, nullptr, false), 0);
    QVERIFY(records.isEmpty());
    QVERIFY(replies.isEmpty());

    Run r = decode(packet);
    QCOMPARE(hexList(r.replies), normHex("E6 01 02"));
    QCOMPARE(r.records.size(), 1);
}

// E7 records have a fixed 22 bytes: two coordinates, time, speed, course, one byte that shows up
// in no expected value, and seven sensor bytes. Values are taken as sent: 5F gives 66 = 95, not a
// comparison with the limit. The EE at the end is too short for a record and is ignored.
void TstMk1::shortRecordsE7()
{
    const QByteArray field = hex("E7"
                                 "80 96 98 00  00 E1 F5 05  01 00 00 00  0A 5A FF"
                                 "23 5F 11 01 02 03 04"
                                 "FF FF FF FF  00 00 00 80  02 00 00 00  FF 01 00"
                                 "00 00 00 00 00 00 FF"
                                 "EE");
    Run r = decode(fieldPacket(oneField(field), 0x0005));
    QCOMPARE(r.result, 2);
    QCOMPARE(r.records.size(), 2);
    QCOMPARE(r.records.at(0).id, 5);
    // sens_3 is the raw byte, course is doubled.
    QCOMPARE(baseText(r.records.at(0)), QStringLiteral("10000000 100000000 10 180 1"));
    QCOMPARE(sensorsText(r.records.at(0).sensors),
             norm("49:3 54:4 65:35 66:95 72:17 112:1 113:2 114:3 115:4"));
    QCOMPARE(baseText(r.records.at(1)), QStringLiteral("-1 -2147483648 255 2 2"));
    QCOMPARE(sensorsText(r.records.at(1).sensors),
             norm("49:3 54:4 65:0 66:0 72:0 112:0 113:0 114:0 115:255"));
    QVERIFY(r.raws.isEmpty());
    QVERIFY(r.replies.isEmpty());
}

// The count is the field's length less the tag, divided by 22 and rounded down: 45 gives 44 / 22 =
// 2, and 44 gives 1. 255 is the largest size a group can state and gives 254 / 22 = 11.
void TstMk1::shortRecordsE7Count_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("records");

    QTest::newRow("45 bytes") << 45 << 2;
    QTest::newRow("44 bytes") << 44 << 1;
    QTest::newRow("23 bytes") << 23 << 1;
    QTest::newRow("22 bytes") << 22 << 0;
    QTest::newRow("1 byte") << 1 << 0;
    QTest::newRow("255 bytes") << 255 << 11;
}

void TstMk1::shortRecordsE7Count()
{
    QFETCH(int, length);
    QFETCH(int, records);
    QByteArray field(length, '\x01');
    field[0] = char(0xE7);
    // The added empty group keeps the 1-byte case above the 13-byte minimum: without it that
    // packet would have 12 bytes and the result would be 0 instead of 2.
    Run r = decode(fieldPacket(oneField(field) + hex("00 00")));
    QCOMPARE(r.result, 2);
    QCOMPARE(r.records.size(), records);
}

// Unlike E2, E3 and E6, an E7 field sets its result bit even when there is no list for its
// records.
void TstMk1::shortRecordsE7WithoutList()
{
    QByteArray packet = fieldPacket(oneField(QByteArray(45, '\xE7')));
    MobData rec;
    bool statusBit = false;
    QList<QByteArray> replies;
    QList<QByteArray> raws;
    QCOMPARE(TUtils::ParceMK1(packet, rec, statusBit, nullptr, &replies, &raws, false), 2);
    QCOMPARE(sensorsText(rec.sensors), norm("49:0 76:0 106:0"));
}

// One row for each place a coordinate can come from, live or stored. The last seven digits hold
// minutes in units of 1/100000, and dividing them by 0.6 gives the decimal part: 3,000,000 becomes
// 5,000,000. The negative values show that the sign is kept.
void TstMk1::convertCoordinates_data()
{
    QTest::addColumn<QByteArray>("groups");
    QTest::addColumn<QString>("live");
    QTest::addColumn<QString>("record");

    // 553,000,000 (55 deg 30 min) = 40 1C F6 20 little-endian, converts to 555,000,000.
    QTest::newRow("2 and 3") << hex("02 05 02 40 1C F6 20 03 40 1C F6 20") << "555000000 555000000 0 0 0"
                             << "";
    QTest::newRow("11") << hex("01 0F 0B 40 1C F6 20 C0 E3 09 DF 00 00 00 00 00 00") << "555000000 -555000000 0 0 0"
                        << "";
    QTest::newRow("E2") << hex("01 17 E2 40 1C F6 20 C0 E3 09 DF 00 00 00 00 00 00 00 00 00 00 00 00 00")
                        << "0 0 0 0 0" << "555000000 -555000000 0 0 0";
    QTest::newRow("E3") << hex("01 21 E3 01 40 1C F6 20 C0 E3 09 DF 00 00 00 00 00 00"
                               "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00")
                        << "0 0 0 0 0" << "555000000 -555000000 0 0 0";
    QTest::newRow("E6") << hex("01 10 E6 01 0E 00 02 05 02 40 1C F6 20 03 C0 E3 09 DF")
                        << "0 0 0 0 0" << "555000000 -555000000 0 0 0";
    QTest::newRow("E7") << hex("01 17 E7 40 1C F6 20 C0 E3 09 DF 00 00 00 00 00 00 00"
                               "00 00 00 00 00 00 00")
                        << "0 0 0 0 0" << "555000000 -555000000 0 0 0";
}

void TstMk1::convertCoordinates()
{
    QFETCH(QByteArray, groups);
    QFETCH(QString, live);
    QFETCH(QString, record);
    Run r = decode(fieldPacket(groups), true);
    QCOMPARE(baseText(r.rec), live);
    if (record.isEmpty()) {
        QVERIFY(r.records.isEmpty());
    } else {
        QCOMPARE(r.records.size(), 1);
        QCOMPARE(baseText(r.records.first()), record);
    }
    // Without conversion the degrees-and-minutes value stays as sent.
    Run plain = decode(fieldPacket(groups), false);
    // The row's empty "record" column tells whether the value is in the live record or in the
    // list. value(0) gives a default record if the list is empty, so the comparison fails instead
    // of reading outside the list.
    const MobData& m = record.isEmpty() ? plain.rec : plain.records.value(0);
    QCOMPARE(m.sens_1, 553000000);
}

void TstMk1::hangingWalks_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<int>("result");

    // Inputs that hang a walk which lets a field size reach 0; each must return promptly.
    QTest::newRow("fuzz finding: E2 fields in a negative-count group")
        << loadFixture(QStringLiteral("mk1_fuzz_hang.hex")) << 0;
    QTest::newRow("size 0 with a negative count")
        << hex("A4 D5 00 00 01 0F 00 FF 00 21 21 21 21 00 00") << 0;
    // The size starts at 2 and each E2 takes one off, so it passes through 0 and goes negative,
    // which would move the walk backwards.
    QTest::newRow("E2 fields walking the size below 0")
        << hex("A4 D5 00 00 01 11 00 FF 02 E2 E2 E2 E2 E2 E2 00 00") << 0;
    // The group itself is sound, so the result is 2. The zero lengths lie inside the block, where
    // each record still moves on by two bytes.
    QTest::newRow("length byte 0 in an E6 block")
        << hex("A4 D5 00 00 01 11 00 01 06 E6 01 00 00 00 00 00 00") << 2;
}

void TstMk1::hangingWalks()
{
    QFETCH(QByteArray, packet);
    QFETCH(int, result);
    // A missing fixture loads as an empty array, which decodes to 0, just what the first row
    // expects. This check keeps that row from passing without its input.
    QVERIFY(packet.size() >= 13);
    QCOMPARE(decode(packet).result, result);
}

// The decoder needs no widgets, so the test runs with a QCoreApplication and without a display.
QTEST_GUILESS_MAIN(TstMk1)
#include "tst_mk1.moc"
