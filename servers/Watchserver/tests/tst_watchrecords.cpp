// The record work of the monitoring server without bus or database: outgoing form, merging,
// bus-sensor completion, event texts, the modem, standstill, speed and fuel rules, limits.

#include "servers/Watchserver/watchrecords.h"

#include "common/recordmessage.h"

#include <QFile>
#include <QtEndian>
#include <QtTest>

using namespace Watch;

// Test columns hold their values by meta type, so the sensor list is declared as one here; the
// data tables below pass whole lists through addColumn and QFETCH.
Q_DECLARE_METATYPE(QList<Sensor>)

namespace {

// The argument order differs from the Sensor constructor: type comes first and mark last. sn(70,
// 2.5f, 1, 3) is type 70, value 2.5, status 1, mark 3. The default mark 255 is the ff byte that
// opens each sensor in the byte tests.
Sensor sn(qint16 type, float value, qint8 status = 0, quint8 mark = 255)
{
    return Sensor(mark, type, value, status);
}

// Sets the speed through sens_3, the field the driving rules are tested on. sens_1, sens_2 and
// sens_4 keep the defaults of MobData, so a test that needs them has to set them itself.
MobData rec(int id, int time, int speed, const QList<Sensor>& sensors)
{
    MobData m;
    m.id = id;
    m.time_unix = time;
    m.sens_3 = speed;
    m.sensors = sensors;
    return m;
}

// Serves failure messages: QVERIFY2 prints this text, so a mismatch shows which mark, type, value
// or status came out.
QString describe(const QList<Sensor>& l)
{
    QStringList parts;
    for (const Sensor& s : l)
        parts << QStringLiteral("(%1 t%2 v%3 s%4)").arg(s.mark).arg(s.type).arg(double(s.value)).arg(s.status);
    return parts.join(QLatin1Char(' '));
}

// One row of the recorded fuel series.
struct FuelRow
{
    int time = 0;
    int speed = 0;
    // Not used by the reader itself; the series test puts it into sens_1 of the record.
    int x = 0;
    float fuel = 0;
    // Becomes the status of the type-150 sensor. A reading with a non-zero status is skipped by
    // the fuel check, as fuelBothSensors shows with status 1.
    qint8 status = 0;
};

// Returns an empty list when the file can't be opened. The caller therefore has to check the row
// count, or a missing file would only look like a series without events.
QList<FuelRow> readFuelSeries()
{
    QList<FuelRow> rows;
    // TEST_DATA_DIR must be a string literal supplied by the build, because it is joined to the
    // file name at compile time.
    QFile f(QStringLiteral(TEST_DATA_DIR "/fuel_series.csv"));
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().trimmed();
        // Blank lines and lines starting with # are left out. A column heading needs that #: a
        // heading of five words would pass the field count, and toInt and toFloat would turn it
        // into a row of zeros.
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> c = line.split(',');
        // A row with more or fewer than five fields is dropped without a message; the size check
        // in the series test notices only if too few rows remain.
        if (c.size() != 5)
            continue;
        FuelRow r;
        r.time = c[0].toInt();
        r.speed = c[1].toInt();
        r.x = c[2].toInt();
        r.fuel = c[3].toFloat();
        r.status = qint8(c[4].toInt());
        rows.append(r);
    }
    return rows;
}

} // namespace

// QTest runs the private slots in the order of declaration, initTestCase first, and calls a slot
// named with _data to fill the table of the slot it is named after. Each test builds its own
// records and KalmoObj, so no tracking state passes from one test or table row to the next.
class TestWatchRecords : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void prepare_data();
    void prepare();
    void prepareSpreadsFirstPositionTime();
    void recordMessageBytes();
    void recordMessageMatchesStream();
    void decodeMatchesStream_data();
    void decodeMatchesStream();
    void merged();
    void mergeIntoStateRules();
    void busCompletion_data();
    void busCompletion();
    void intrusionInputs_data();
    void intrusionInputs();
    void sensorEvents_data();
    void sensorEvents();
    void modem_data();
    void modem();
    void modemTimeSuffix();
    void standstill();
    void standstillOutOfOrderRecord();
    void speedLimit();
    void navigationGate();
    void fuelCases_data();
    void fuelCases();
    void fuelBothSensors();
    void fuelRecordedSeries();
    void limits_data();
    void limits();
};

void TestWatchRecords::initTestCase()
{
    // The expected clock texts in modemTimeSuffix are UTC times. A fixed zone keeps them the same
    // on a machine set to another one, and it has to be set before the first time is formatted.
    qputenv("TZ", "UTC");
}

void TestWatchRecords::prepare_data()
{
    QTest::addColumn<QList<Sensor>>("in");
    QTest::addColumn<QList<Sensor>>("out");
    // Only the status is cleared; the values 1, 1 and 3 stay.
    QTest::newRow("13, 14, 20 lose their status")
        << QList<Sensor>{sn(13, 1, 5), sn(14, 1, 1), sn(20, 3, 7)} << QList<Sensor>{sn(13, 1, 0), sn(14, 1, 0), sn(20, 3, 0)};
    // The value is replaced by bit 0 of the status, and the status stays. Status 1 gives 1, status
    // 2 gives 0 even though 7 came in, and status 3 gives 1.
    QTest::newRow("76 and 106 carry their alarm bit")
        << QList<Sensor>{sn(76, 0, 1), sn(76, 7, 2), sn(106, 0, 3)} << QList<Sensor>{sn(76, 1, 1), sn(76, 0, 2), sn(106, 1, 3)};
    // Here the status follows the value, and the incoming status is ignored: value 0 gives 15,
    // value 3 gives 0 although 15 came in.
    QTest::newRow("54 status from value") << QList<Sensor>{sn(54, 0, 0), sn(54, 3, 15)} << QList<Sensor>{sn(54, 0, 15), sn(54, 3, 0)};
    // The first 55 is the reference for the others. When it is 0 there is nothing to spread, so a
    // later non-zero 55 is not used in its place and keeps its own value.
    QTest::newRow("55 without reference unchanged")
        << QList<Sensor>{sn(55, 0), sn(55, 9)} << QList<Sensor>{sn(55, 0), sn(55, 9)};
    QTest::newRow("others unchanged") << QList<Sensor>{sn(70, 2.5f, 1, 3)} << QList<Sensor>{sn(70, 2.5f, 1, 3)};
}

void TestWatchRecords::prepare()
{
    QFETCH(QList<Sensor>, in);
    QFETCH(QList<Sensor>, out);
    const MobData p = prepareData(rec(1, 2, 3, in));
    QVERIFY2(p.sensors == out, qPrintable(describe(p.sensors)));
    // The writer applies the very same rules.
    MobData expected = rec(1, 2, 3, out);
    // writeMobImage gets a bare pointer and no size, so the buffer must be large enough
    // beforehand. The size of the expected record fits because preparing changes sensor fields,
    // not the number of sensors.
    QByteArray bytes(mobImageSize(expected), '\0');
    // The raw record goes in and the flag true asks for preparation during the write. Reading the
    // bytes back must then give the prepared record, which ties this path to prepareData.
    writeMobImage(rec(1, 2, 3, in), true, bytes.data());
    QDataStream s(&bytes, QIODevice::ReadOnly);
    // The version has to suit the layout of the image. From version 4.6 on, QDataStream by default
    // streams a float as eight bytes, while 4.5 keeps four.
    s.setVersion(QDataStream::Qt_4_5);
    MobData back;
    s >> back;
    QCOMPARE(back, expected);
}

void TestWatchRecords::prepareSpreadsFirstPositionTime()
{
    Sensor a = sn(55, 0);
    // The time is stored as a 32-bit integer in the bits of the float, not as a number. Near
    // 1700000000 neighbouring floats are 128 apart, so a numeric conversion could not hold single
    // seconds.
    setValueBits(a, 1700000000u);
    Sensor b = sn(55, 0);
    Sensor c = sn(55, 0);
    setValueBits(c, 5u);
    // The first 55 stands behind a sensor of another type, so the reference is found by type and
    // not by position. Its time replaces both the 0 of b and the 5 of c.
    const MobData p = prepareData(rec(1, 0, 0, {sn(13, 1), a, b, c}));
    QCOMPARE(valueBits(p.sensors.at(1)), 1700000000u);
    QCOMPARE(valueBits(p.sensors.at(2)), 1700000000u);
    QCOMPARE(valueBits(p.sensors.at(3)), 1700000000u);
}

void TestWatchRecords::recordMessageBytes()
{
    MobData m;
    m.id = 5;
    m.sens_1 = 0x01020304;
    m.sens_2 = -1;
    m.sens_3 = 60;
    m.sens_4 = 90;
    m.time_unix = 0x5F000000;
    m.sensors = {sn(54, 0, 0), sn(76, 0, 1)};
    // The record integers and the lengths are big-endian, but the fields inside a sensor are
    // little-endian: type 54 is 0x36 and appears as 3600. Each sensor takes 12 bytes, pads
    // included, and the pads must be zero for the bytes to match.
    const QByteArray expected = QByteArray::fromHex("00000005"
                                                    "01020304"
                                                    "ffffffff"
                                                    "0000003c"
                                                    "0000005a"
                                                    "5f000000"
                                                    "00000002"
                                                    // 54: state, pad, type LE, 0.0f LE, status 15, pads
                                                    "ff003600" "00000000" "0f000000"
                                                    // 76 with its alarm bit: value 1.0f
                                                    "ff004c00" "0000803f" "01000000"
                                                    "00000002" "4142"
                                                    "72"
                                                    "00");
    // Preparation shows in two places: the status of 54 becomes 15 (0f) because its value is 0,
    // and the value of 76 becomes 1.0 because bit 0 of its status is set.
    QCOMPARE(encodeRecordMessage(m, true, QByteArray("AB"), 'r', 0).toHex(), expected.toHex());

    // Unprepared, a null packet and the kind and flag as they came.
    const QByteArray plain = QByteArray::fromHex("00000005" "01020304" "ffffffff" "0000003c" "0000005a" "5f000000" "00000002"
                                                 "ff003600" "00000000" "00000000"
                                                 "ff004c00" "00000000" "01000000"
                                                 "ffffffff"
                                                 "61"
                                                 "07");
    // With the flag false, 54 keeps status 0 and 76 keeps value 0. The length ffffffff is how
    // QDataStream marks a null QByteArray; an empty one has length 0.
    QCOMPARE(encodeRecordMessage(m, false, QByteArray(), 'a', 7).toHex(), plain.toHex());
}

void TestWatchRecords::recordMessageMatchesStream()
{
    RecordMessage in;
    in.record = rec(77, 1234, 50, {sn(13, 1, 3), sn(55, 0), sn(150, 42.5f, 0)});
    // The explicit length is needed because the packet starts with a zero byte; taken as a C
    // string it would end there and be empty.
    in.packet = QByteArray("\x00\x01packet", 8);
    in.kind = 'z';
    in.flag = 1;
    RecordMessage out;
    // The bytes are written by the direct encoder and read by the message class, so both must
    // agree on the layout. The record comes back prepared, since the flag is true.
    QVERIFY(RecordMessage::decode(encodeRecordMessage(in.record, true, in.packet, in.kind, in.flag), out));
    QCOMPARE(out.record, prepareData(in.record));
    QCOMPARE(out.packet, in.packet);
    QCOMPARE(out.kind, qint8('z'));
    QCOMPARE(out.flag, qint8(1));
}

void TestWatchRecords::decodeMatchesStream_data()
{
    QTest::addColumn<QByteArray>("payload");
    RecordMessage m;
    m.record = rec(77, 1234, 50, {sn(13, 1, 3), sn(150, 42.5f, 0)});
    m.record.sens_1 = -5;
    m.packet = QByteArray("\x01\x02\x03", 3);
    m.kind = 'r';
    m.flag = 9;
    // The frame is 61 bytes: 24 for six integers, 4 for the count, 24 for two sensors, 4 for the
    // packet length, 3 for the packet, and one each for kind and flag. The loop therefore makes 62
    // rows, from no bytes to the uncut frame.
    const QByteArray whole = m.encode();
    // Every cut of a whole frame: before, inside and after each field.
    for (int n = 0; n <= whole.size(); ++n)
        QTest::newRow(qPrintable(QStringLiteral("cut at %1").arg(n))) << whole.left(n);
    // Null and empty packets are separate rows because their length fields differ, and the decoder
    // has to keep them apart.
    RecordMessage nullPacket = m;
    nullPacket.packet = QByteArray();
    QTest::newRow("null packet") << nullPacket.encode();
    RecordMessage emptyPacket = m;
    emptyPacket.packet = QByteArray("");
    QTest::newRow("empty packet") << emptyPacket.encode();
    QByteArray negative = whole;
    // The sensor count lies at offset 24, behind six four-byte integers.
    qToBigEndian<qint32>(-3, negative.data() + 24);
    QTest::newRow("negative count") << negative;
    QByteArray huge = whole;
    // A count this large must be measured against the bytes that are there before it is used to
    // reserve memory or drive a loop.
    qToBigEndian<qint32>(0x7fffffff, huge.data() + 24);
    QTest::newRow("count beyond the bytes") << huge;
    QByteArray longPacket = whole;
    // The packet length follows the 28 bytes up to the end of the count and two sensors of 12
    // bytes, at offset 52. Adding or removing a sensor in the sample record moves it.
    qToBigEndian<quint32>(0x7ffffff0u, longPacket.data() + 28 + 24);
    QTest::newRow("packet beyond the bytes") << longPacket;
}

// RecordMessage::decode is the yardstick: the direct decoder must accept and refuse the same
// payloads. The table itself does not say which rows are valid.
void TestWatchRecords::decodeMatchesStream()
{
    QFETCH(QByteArray, payload);
    RecordMessage expected;
    const bool ok = RecordMessage::decode(payload, expected);
    MobData got;
    got.sensors = {sn(1, 1)}; // a reused record is cleared
    // Packet, kind and flag also start with leftovers, so a field that the decoder forgets to set
    // shows up in the comparison.
    QByteArray packet("stale");
    qint8 kind = 5;
    qint8 flag = 5;
    QCOMPARE(decodeRecordMessage(payload, got, packet, kind, flag), ok);
    // After a refusal the outputs are not compared, so callers can't rely on what they hold.
    if (!ok)
        return;
    QCOMPARE(got, expected.record);
    QCOMPARE(packet, expected.packet);
    // QCOMPARE takes a null and an empty QByteArray as equal, so the difference needs its own
    // check.
    QCOMPARE(packet.isNull(), expected.packet.isNull());
    QCOMPARE(kind, expected.kind);
    QCOMPARE(flag, expected.flag);
    // And it goes out again with the same bytes.
    QCOMPARE(encodeRecordMessage(got, false, packet, kind, flag),
             encodeRecordMessage(expected.record, false, expected.packet, expected.kind, expected.flag));
}

void TestWatchRecords::merged()
{
    const MobData state = rec(9, 100, 10, {sn(13, 1), sn(70, 1, 1), sn(70, 2, 0), sn(150, 40)});
    // Two record sensors of type 70: the last one wins on every stored sensor of that type.
    const MobData r = rec(9, 200, 20, {sn(70, 5, 0, 1), sn(99, 1), sn(70, 6, 1, 2)});
    // The time and speed come from the record, but the sensor list keeps the order and length of
    // the state. Both stored 70s become value 6, status 1, mark 2, while 13 and 150 stay because
    // the record lacks them.
    const MobData m = mergedCopy(state, r);
    QCOMPARE(m.time_unix, 200);
    QCOMPARE(m.sens_3, 20);
    QCOMPARE(m.sensors, (QList<Sensor>{sn(13, 1), sn(70, 6, 1, 2), sn(70, 6, 1, 2), sn(150, 40)}));
    for (qint16 type : {qint16(13), qint16(70), qint16(150)}) {
        Sensor s;
        // mergedSensor answers for one type without the merged copy. It must give the same sensor
        // as the first of that type in the copy, or rules using one would disagree with rules
        // using the other.
        QVERIFY(mergedSensor(state, r, type, &s));
        Sensor first;
        for (const Sensor& x : m.sensors) {
            if (x.type == type) {
                first = x;
                break;
            }
        }
        QCOMPARE(s, first);
    }
    Sensor none;
    QVERIFY(!mergedSensor(state, r, 99, &none)); // the state lacks it: not added
}

void TestWatchRecords::mergeIntoStateRules()
{
    MobData state = rec(9, 100, 10, {sn(13, 0, 15), sn(55, 0), sn(54, 3), sn(55, 0)});
    state.sens_1 = 11;
    Sensor incoming55 = sn(55, 0);
    setValueBits(incoming55, 42);
    MobData r = rec(9, 200, 20, {sn(54, 0, 15), incoming55, sn(13, 1, 0)});
    r.sens_1 = 22;

    // The same starting state is needed twice, so the first call works on a copy.
    MobData kept = state;
    // With the third argument true the fields of the state outside the sensor list are kept:
    // sens_1 stays 11 and the time stays 100, though the record brings 22 and 200.
    QVERIFY(mergeIntoState(kept, r, true, 1700000000));
    QCOMPARE(kept.sens_1, 11);
    QCOMPARE(kept.time_unix, 100);

    QVERIFY(mergeIntoState(state, r, false, 1700000000));
    QCOMPARE(state.sens_1, 22);
    QCOMPARE(state.time_unix, 200);
    QCOMPARE(state.sensors.at(0), sn(13, 1, 0));
    QCOMPARE(state.sensors.at(2), sn(54, 0, 15));
    // The record's own 55 is never taken; a valid position stamps every 55 with the server time.
    QCOMPARE(valueBits(state.sensors.at(1)), 1700000000u);
    QCOMPARE(valueBits(state.sensors.at(3)), 1700000000u);

    MobData noPos = rec(9, 0, 0, {sn(55, 0)});
    // With 13 at 0 the call returns false and the 55 stays 0 instead of taking the server time 5.
    // In the calls above 13 is 1, and they return true.
    QVERIFY(!mergeIntoState(noPos, rec(9, 1, 0, {sn(13, 0)}), false, 5));
    QCOMPARE(valueBits(noPos.sensors.at(0)), 0u);
}

void TestWatchRecords::busCompletion_data()
{
    QTest::addColumn<QList<Sensor>>("state");
    QTest::addColumn<QList<Sensor>>("record");
    QTest::addColumn<QList<Sensor>>("completed");
    QTest::newRow("stored value, status 0")
        << QList<Sensor>{sn(70, 3, 1, 7)} << QList<Sensor>{} << QList<Sensor>{sn(70, 3, 0)};
    // For 145, 146 and 168 the value is a message number, so it is set to 0 rather than copied;
    // repeating the stored number would repeat an old message.
    QTest::newRow("message sensors get 0")
        << QList<Sensor>{sn(146, 2, 31), sn(168, 4, 1)} << QList<Sensor>{} << QList<Sensor>{sn(146, 0, 0), sn(168, 0, 0)};
    // The reading in the record wins even when the state differs: 65 stays at 0 although the state
    // holds 1.
    QTest::newRow("present types untouched")
        << QList<Sensor>{sn(65, 1, 1)} << QList<Sensor>{sn(65, 0, 0, 9)} << QList<Sensor>{sn(65, 0, 0, 9)};
    // Types 64, 76, 103 and 144 lie just outside the ranges whose ends the next row checks, 65 to
    // 75, 97 to 102 and from 145 up.
    QTest::newRow("not bus types") << QList<Sensor>{sn(13, 1), sn(50, 1), sn(64, 1), sn(76, 1, 1), sn(103, 1), sn(144, 1)}
                                   << QList<Sensor>{} << QList<Sensor>{};
    QTest::newRow("range ends") << QList<Sensor>{sn(65, 1), sn(75, 2), sn(97, 3), sn(102, 4), sn(145, 5)}
                                << QList<Sensor>{}
                                << QList<Sensor>{sn(65, 1), sn(75, 2), sn(97, 3), sn(102, 4), sn(145, 0)};
    // The first stored sensor of a type is taken, so 71 is added with value 1 and the second one
    // is ignored.
    QTest::newRow("doubled type added once") << QList<Sensor>{sn(71, 1), sn(71, 2)} << QList<Sensor>{}
                                             << QList<Sensor>{sn(71, 1)};
}

void TestWatchRecords::busCompletion()
{
    QFETCH(QList<Sensor>, state);
    QFETCH(QList<Sensor>, record);
    QFETCH(QList<Sensor>, completed);
    MobData r = rec(1, 0, 0, record);
    // The record is completed in place, and the state is only the source.
    completeBusState(rec(1, 0, 0, state), r);
    QVERIFY2(r.sensors == completed, qPrintable(describe(r.sensors)));
}

void TestWatchRecords::intrusionInputs_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("input");
    // Together with the false list this pins both sides of the borders: 66 and 67, 71 to 73, 75
    // and 76, 96 and 97, 101 and 102, 151 and 152. The set is not that of the bus completion: 66,
    // 72 and 102 are completed there but are no intrusion inputs.
    for (int t : {67, 71, 73, 75, 97, 101, 152, 167, 170, 300})
        QTest::newRow(qPrintable(QString::number(t))) << t << true;
    for (int t : {66, 72, 76, 96, 102, 106, 145, 149, 150, 151, 254})
        QTest::newRow(qPrintable(QString::number(t))) << t << false;
}

void TestWatchRecords::intrusionInputs()
{
    QFETCH(int, type);
    QFETCH(bool, input);
    QCOMPARE(isIntrusionInput(qint16(type)), input);
}

void TestWatchRecords::sensorEvents_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("value");
    // The row column tells whether the lookup finds a description of the sensor; the event column
    // is the expected return value.
    QTest::addColumn<bool>("row");
    QTest::addColumn<bool>("event");
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("level");

    const QByteArray A("Alarm");
    const QByteArray I("Information");
    QTest::newRow("13 lost") << 13 << 1 << 0 << false << true << I << QStringLiteral("Нет навигации. {47}") << 1;
    QTest::newRow("13 back") << 13 << 0 << 0 << false << true << I
                             << QStringLiteral("Прием сигналов спутников восстановлен. {48}") << 0;
    QTest::newRow("14 set") << 14 << 1 << 0 << false << true << I << QStringLiteral("Взят под охрану. {53}") << 0;
    QTest::newRow("14 unset") << 14 << 0 << 0 << false << true << I << QStringLiteral("Снят с охраны. {54}") << 0;
    QTest::newRow("65 alarm") << 65 << 1 << 0 << false << true << A
                              << QStringLiteral("Переход на резервное электропитание. {25}") << 1;
    QTest::newRow("65 back") << 65 << 0 << 0 << false << true << I
                             << QStringLiteral("Внешнее электропитание восстановлено. {26}") << 0;
    // The change is seen on bit 0: a status of 2 is the cleared state, not an alarm.
    QTest::newRow("65 status 2 is cleared") << 65 << 2 << 0 << false << true << I
                                            << QStringLiteral("Внешнее электропитание восстановлено. {26}") << 0;
    QTest::newRow("66 alarm") << 66 << 1 << 0 << false << true << A
                              << QStringLiteral("Критическое состояние резервного электропитания. {21}") << 2;
    QTest::newRow("66 back") << 66 << 0 << 0 << false << true << I << QStringLiteral("Резервное электропитание в норме. {22}") << 0;
    QTest::newRow("72 open") << 72 << 1 << 0 << false << true << A << QStringLiteral("Несанкционированное вскрытие. {27}") << 2;
    // Status 3 has bit 0 set, so it counts as open just as status 1 does.
    QTest::newRow("106 open") << 106 << 3 << 0 << false << true << A << QStringLiteral("Несанкционированное вскрытие. {27}") << 2;
    QTest::newRow("72 closed") << 72 << 0 << 0 << false << true << I << QStringLiteral("Корпус блока закрыт. {28}") << 0;
    QTest::newRow("76 attack") << 76 << 1 << 0 << false << true << A << QStringLiteral("Тревога – нападение. {39}") << 2;
    // Unlike 65, 66 and 72, this type has no event for the return to normal.
    QTest::newRow("76 cleared: nothing") << 76 << 0 << 0 << false << false << QByteArray() << QString() << 0;
    QTest::newRow("70 intrusion") << 70 << 1 << 0 << true << true << A
                                  << QStringLiteral("Тревога – вторжение {29}(Дверь). ") << 2;
    // An alarm must not be lost for want of a name, so the event is still made with empty
    // parentheses.
    QTest::newRow("70 intrusion, no row") << 70 << 1 << 0 << false << true << A
                                          << QStringLiteral("Тревога – вторжение {29}(). ") << 2;
    QTest::newRow("70 cleared") << 70 << 0 << 0 << true << true << I << QStringLiteral("Дверь – отбой тревоги. {30}") << 0;
    // With status 31 the value picks the text from the list a;b;c, counted from zero, so 2 gives
    // c.
    QTest::newRow("146 message by value") << 146 << 31 << 2 << true << true << I
                                          << QStringLiteral("Мониторинговое cообщение-> {8}Дверь - c") << 0;
    // With status 1 the value is not used as the number: 2 came in, yet the text is the first
    // entry.
    QTest::newRow("146 status 1 uses message 0") << 146 << 1 << 2 << true << true << I
                                                 << QStringLiteral("Мониторинговое cообщение-> {8}Дверь - a") << 0;
    // A number outside the list, above or below, leaves the message text empty, but the event is
    // still made.
    QTest::newRow("146 number beyond the list") << 146 << 31 << 5 << true << true << I
                                                << QStringLiteral("Мониторинговое cообщение-> {8}Дверь - ") << 0;
    QTest::newRow("146 negative number") << 146 << 31 << -1 << true << true << I
                                         << QStringLiteral("Мониторинговое cообщение-> {8}Дверь - ") << 0;
    QTest::newRow("146 without row: nothing") << 146 << 31 << 1 << false << false << QByteArray() << QString() << 0;
    // Both texts are joined in one event, and the message part decides its kind and level:
    // Information and 0. Without a row the message part falls away, and the event is an Alarm of
    // level 2.
    QTest::newRow("168 intrusion and message") << 168 << 1 << 0 << true << true << I
                                               << QStringLiteral("Тревога – вторжение {29}(Дверь). "
                                                                 "Мониторинговое cообщение-> {8}Дверь - a")
                                               << 0;
    QTest::newRow("168 without row") << 168 << 1 << 0 << false << true << A << QStringLiteral("Тревога – вторжение {29}(). ")
                                     << 2;
    QTest::newRow("150 fuel: nothing") << 150 << 1 << 0 << true << false << QByteArray() << QString() << 0;
    QTest::newRow("151 fuel: nothing") << 151 << 0 << 0 << true << false << QByteArray() << QString() << 0;
    QTest::newRow("254: nothing") << 254 << 1 << 0 << true << false << QByteArray() << QString() << 0;
    QTest::newRow("102: nothing") << 102 << 1 << 0 << true << false << QByteArray() << QString() << 0;
}

void TestWatchRecords::sensorEvents()
{
    QFETCH(int, type);
    QFETCH(int, status);
    QFETCH(int, value);
    QFETCH(bool, row);
    QFETCH(bool, event);
    QFETCH(QByteArray, kind);
    QFETCH(QString, text);
    QFETCH(int, level);
    // The lookup stands in for the database. When it returns false it leaves both strings
    // untouched, so the caller must go by the result and not by the strings.
    const SensorRowLookup lookup = [row](QString* name, QString* enumText) {
        if (!row)
            return false;
        *name = QStringLiteral("Дверь");
        *enumText = QStringLiteral("a;b;c");
        return true;
    };
    Event e;
    QCOMPARE(sensorEvent(qint16(type), qint16(status), qint16(value), lookup, &e), event);
    if (!event)
        return;
    QCOMPARE(e.kind, kind);
    QCOMPARE(QString::fromUtf8(e.text), text);
    QCOMPARE(int(e.level), level);
    // The monitoring message word starts with a Latin c.
    if (text.contains(QStringLiteral("Мониторинговое")))
        QVERIFY(e.text.contains(QByteArray("Мониторинговое c") + "\xd0\xbe"));
}

void TestWatchRecords::modem_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0.0f << 0 << QStringLiteral("Занят. {13}");
    // The fraction is cut off, not rounded: 1.9 gives 1.
    QTest::newRow("1.9") << 1.9f << 1 << QStringLiteral("Свободен. {14}");
    // Just the low byte is kept, so 257 gives 1 and -1 gives 255. Codes without a text, such as 4
    // and 255, give an empty string.
    QTest::newRow("257") << 257.0f << 1 << QStringLiteral("Свободен. {14}");
    QTest::newRow("2") << 2.0f << 2 << QStringLiteral("Прибыл на место. {15}");
    QTest::newRow("3") << 3.0f << 3 << QStringLiteral("Приступил к исполнению. {16}");
    QTest::newRow("4") << 4.0f << 4 << QString();
    QTest::newRow("-1") << -1.0f << 255 << QString();
    // Converting NaN to an integer is undefined in C++, so it needs a result of its own, here 0.
    QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << 0 << QStringLiteral("Занят. {13}");
}

void TestWatchRecords::modem()
{
    QFETCH(float, value);
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(int(modemCode(value)), code);
    QCOMPARE(QString::fromUtf8(modemMessageText(modemCode(value))), text);
}

void TestWatchRecords::modemTimeSuffix()
{
    // The qualifier is needed: inside this class the plain name finds the test slot of the same
    // name first.
    QCOMPARE(QString::fromUtf8(Watch::modemTimeSuffix(0)), QStringLiteral(" (сообщение было сформировано в 00:00:00 01.01.70)"));
    QCOMPARE(QString::fromUtf8(Watch::modemTimeSuffix(1700000000u)),
             QStringLiteral(" (сообщение было сформировано в 22:13:20 14.11.23)"));
}

void TestWatchRecords::standstill()
{
    KalmoObj obj;
    obj.timeParking = 600;
    const int T = 1000000;
    // The moving record sets the last move to T. After 100 s the limit of 600 is not reached;
    // after 601 s it is.
    QVERIFY(!checkDriving(obj, rec(1, T, 30, {})).standstill);
    QVERIFY(!checkDriving(obj, rec(1, T + 100, 0, {})).standstill);
    QVERIFY(checkDriving(obj, rec(1, T + 601, 0, {})).standstill);
    // The stay has been reported already, so further standing records keep quiet until the object
    // moves.
    QVERIFY(!checkDriving(obj, rec(1, T + 900, 0, {})).standstill);
    // Moving again restarts the count and allows a new report. 601 s later, at T + 1601, it comes.
    QVERIFY(!checkDriving(obj, rec(1, T + 1000, 5, {})).standstill);
    QVERIFY(checkDriving(obj, rec(1, T + 1601, 0, {})).standstill);
    QCOMPARE(QString::fromUtf8(standstillText(600)), QStringLiteral("Объект неподвижен более 10 мин.{302}"));
    // The limit is in seconds and the text in whole minutes, rounded down: 659 / 60 gives 10.
    QCOMPARE(QString::fromUtf8(standstillText(659)), QStringLiteral("Объект неподвижен более 10 мин.{302}"));

    // Just loaded: the first standing record reports at once.
    KalmoObj fresh;
    fresh.timeParking = 600;
    QVERIFY(checkDriving(fresh, rec(1, T, 0, {})).standstill);
    // Without a limit the rule sleeps.
    KalmoObj off;
    QVERIFY(!checkDriving(off, rec(1, T, 0, {})).standstill);
}

void TestWatchRecords::standstillOutOfOrderRecord()
{
    KalmoObj obj;
    obj.timeParking = 600;
    QVERIFY(!checkDriving(obj, rec(1, 5000, 30, {})).standstill);
    // A late record from before the last move has not stood at all.
    QVERIFY(!checkDriving(obj, rec(1, 100, 0, {})).standstill);
    // The flag must stay clear too, or the next real standstill would be taken as reported.
    QVERIFY(!obj.standstillReported);
}

void TestWatchRecords::speedLimit()
{
    KalmoObj obj;
    obj.maxSpeed = 90;
    QList<int> reported;
    // A report needs the stored speed at or below the limit and the new one above it. 95 follows
    // 80 and counts, 100 follows 95 and does not, 90 is the limit itself, and each 91 crosses it
    // anew.
    for (int v : {80, 95, 100, 85, 91, 90, 91}) {
        if (checkDriving(obj, rec(1, 0, v, {})).overspeed)
            reported << v;
        obj.state.sens_3 = v; // the intake merges the record after the check
    }
    QCOMPARE(reported, (QList<int>{95, 91, 91}));
    QCOMPARE(QString::fromUtf8(overspeedText(90)), QStringLiteral("Скорость объекта выше 90 км/ч.{303}"));
}

void TestWatchRecords::navigationGate()
{
    KalmoObj obj;
    obj.maxSpeed = 90;
    obj.timeParking = 60;
    obj.lastMoveTime = 7;
    // The first 13 is 0, so the whole check is skipped: no event in spite of 120 km/h, and the
    // last move time stays 7. The other driving tests pass no 13 at all, which does not close the
    // gate.
    const DrivingEvents ev = checkDriving(obj, rec(1, 100000, 120, {sn(13, 0), sn(13, 1)}));
    QVERIFY(!ev.overspeed);
    QVERIFY(!ev.standstill);
    QCOMPARE(obj.lastMoveTime, qint64(7));
    // Only the first type-13 sensor counts.
    QVERIFY(checkDriving(obj, rec(1, 100000, 120, {sn(13, 1), sn(13, 0)})).overspeed);
}

void TestWatchRecords::fuelCases_data()
{
    QTest::addColumn<QList<int>>("times");
    QTest::addColumn<QList<int>>("speeds");
    QTest::addColumn<QList<int>>("levels");
    QTest::addColumn<int>("filled");  // litres of the one filling event, 0 for none
    QTest::addColumn<int>("drained"); // litres of the one discharge event, 0 for none

    // The rise is summed up while the object stands and reported once, on the first moving record:
    // 160 - 100 = 60.
    QTest::newRow("filling 60 on drive-off") << QList<int>{0, 60, 120, 180, 240} << QList<int>{0, 0, 0, 0, 20}
                                             << QList<int>{100, 100, 150, 160, 160} << 60 << 0;
    QTest::newRow("rise of 3 is nothing") << QList<int>{0, 60, 120, 180, 240} << QList<int>{0, 0, 0, 0, 20}
                                          << QList<int>{100, 100, 102, 103, 103} << 0 << 0;
    QTest::newRow("discharge 50 over 240 s") << QList<int>{0, 60, 120, 180, 240} << QList<int>{0, 0, 0, 0, 20}
                                             << QList<int>{200, 200, 180, 150, 150} << 0 << 50;
    // A discharge also needs enough speed. 10 litres in 3600 s give no event, while the next row
    // loses the same 10 litres in 600 s and does.
    QTest::newRow("10 l in an hour: too slow") << QList<int>{0, 60, 3660, 3720} << QList<int>{0, 0, 0, 20}
                                               << QList<int>{100, 100, 90, 90} << 0 << 0;
    QTest::newRow("10 l in 10 minutes") << QList<int>{0, 60, 660, 720} << QList<int>{0, 0, 0, 20}
                                        << QList<int>{100, 100, 90, 90} << 0 << 10;
    QTest::newRow("5 l fast: not more than 5") << QList<int>{0, 60, 70, 80} << QList<int>{0, 0, 0, 20}
                                               << QList<int>{100, 100, 95, 95} << 0 << 0;
    // The level of the first standing record, 150, is the starting point, so the 50 litres gained
    // since the moving record are left out.
    QTest::newRow("rise with the first standing record is not counted")
        << QList<int>{0, 60, 120, 180} << QList<int>{20, 0, 0, 20} << QList<int>{100, 150, 150, 150} << 0 << 0;
    QTest::newRow("fall while standing closes filling without event")
        << QList<int>{0, 60, 120} << QList<int>{0, 0, 0} << QList<int>{100, 100, 90} << 0 << 0;
    // The moving record that ends the stay still counts with its own level: 100 - 90 = 10, not the
    // 4 litres lost up to the last standing record.
    QTest::newRow("fall on the move counts into the discharge")
        << QList<int>{0, 60, 120, 180} << QList<int>{0, 0, 0, 30} << QList<int>{100, 100, 96, 90} << 0 << 10;
    // The discharge ends (and is reported) when the level rises; the rise is a filling of its own.
    QTest::newRow("rise while standing ends a discharge")
        << QList<int>{0, 60, 120, 180, 240} << QList<int>{0, 0, 0, 0, 30} << QList<int>{100, 100, 80, 90, 90} << 10 << 20;
}

void TestWatchRecords::fuelCases()
{
    QFETCH(QList<int>, times);
    QFETCH(QList<int>, speeds);
    QFETCH(QList<int>, levels);
    QFETCH(int, filled);
    QFETCH(int, drained);
    // One object goes through the whole series, because checkFuel keeps the last level, the last
    // time and the open filling or discharge in it.
    KalmoObj obj;
    int fills = 0;
    int drains = 0;
    int gotFilled = 0;
    int gotDrained = 0;
    for (int i = 0; i < times.size(); ++i) {
        const FuelEvents ev = checkFuel(obj, rec(1, times[i], speeds[i], {sn(150, float(levels[i]))}));
        if (ev.filled) {
            ++fills;
            gotFilled = ev.filledLitres;
        }
        if (ev.drained) {
            ++drains;
            gotDrained = ev.drainedLitres;
        }
    }
    // Counting the events catches a filling or discharge reported twice, which the litres alone
    // would hide.
    QCOMPARE(fills, filled ? 1 : 0);
    QCOMPARE(drains, drained ? 1 : 0);
    QCOMPARE(gotFilled, filled);
    QCOMPARE(gotDrained, drained);
}

void TestWatchRecords::fuelBothSensors()
{
    int litres = 0;
    QVERIFY(fuelReading(rec(1, 0, 0, {sn(151, 60.9f), sn(150, 40.5f)}), &litres));
    // Each sensor is cut to whole litres before the sum: 60 + 40 = 100, where 60.9 + 40.5 cut
    // afterwards would give 101.
    QCOMPARE(litres, 100);
    // One bad sensor spoils the whole reading. Using the good one alone would make 40 out of 100
    // and look like a sudden loss.
    QVERIFY(!fuelReading(rec(1, 0, 0, {sn(150, 40), sn(151, 60, 1)}), &litres));
    QVERIFY(!fuelReading(rec(1, 0, 0, {sn(149, 40)}), &litres));
    // The stored 151 reading completes a record that brings only 150.
    const MobData state = rec(1, 0, 0, {sn(150, 10), sn(151, 30)});
    QVERIFY(fuelReadingMerged(state, rec(1, 0, 0, {sn(150, 15)}), &litres));
    // The record's 15 replaces the stored 10 of type 150, and the stored 30 of type 151 is added.
    QCOMPARE(litres, 45);
    // A skipped record leaves the check as it was.
    KalmoObj obj;
    checkFuel(obj, rec(1, 10, 0, {sn(150, 50)}));
    // The status 1 makes this reading unusable. Taken as a level, its 0 would be a fall of 50
    // litres.
    checkFuel(obj, rec(1, 20, 0, {sn(150, 0, 1)}));
    QCOMPARE(obj.fuelLastLevel, 50);
    QCOMPARE(obj.fuelLastTime, 10);
    QCOMPARE(QString::fromUtf8(fillingText(60)), QStringLiteral("Заправка 60 л.{68}"));
    QCOMPARE(QString::fromUtf8(dischargeText(50)), QStringLiteral("Слив топлива 50 л.{69}"));
}

void TestWatchRecords::fuelRecordedSeries()
{
    const QList<FuelRow> rows = readFuelSeries();
    // Makes a missing or badly formatted data file fail the test here with a clear cause.
    QVERIFY(rows.size() > 30);
    KalmoObj obj;
    QStringList events;
    for (const FuelRow& r : rows) {
        MobData m = rec(1, r.time, r.speed, {sn(150, r.fuel, r.status)});
        m.sens_1 = r.x;
        const FuelEvents ev = checkFuel(obj, m);
        if (ev.filled)
            events << QStringLiteral("fill %1 at %2").arg(ev.filledLitres).arg(r.time);
        if (ev.drained)
            events << QStringLiteral("drain %1 at %2").arg(ev.drainedLitres).arg(r.time);
    }
    // The order, litres and times are tied to the data file; changing its rows means working these
    // out again.
    QCOMPARE(events, (QStringList{QStringLiteral("fill 60 at 780"), QStringLiteral("drain 40 at 1800")}));
}

void TestWatchRecords::limits_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<quint32>("seconds");
    QTest::newRow("2") << QByteArray("2") << true << 120u;
    // 1440 minutes are 86400 s, more than 16 bits hold; cut to 16 bits they would be 20864.
    QTest::newRow("a day does not wrap") << QByteArray("1440") << true << 86400u;
    QTest::newRow("blanks") << QByteArray(" 10 ") << true << 600u;
    // A negative limit counts as usable and becomes 0, unlike a text that is no whole number,
    // which is refused.
    QTest::newRow("negative") << QByteArray("-5") << true << 0u;
    // The value is too large even for 32 bits, so it must be capped at the maximum in minutes
    // before it is turned into seconds.
    QTest::newRow("huge") << QByteArray("99999999999") << true << quint32(KalmoObj::MaxLimitMinutes * 60);
    QTest::newRow("empty") << QByteArray() << false << 0u;
    QTest::newRow("text") << QByteArray("abc") << false << 0u;
    QTest::newRow("fraction") << QByteArray("1.5") << false << 0u;
}

void TestWatchRecords::limits()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, usable);
    QFETCH(quint32, seconds);
    // No row expects 7, so finding it afterwards proves that a refused text leaves the output
    // untouched and the former limit in force.
    quint32 got = 7;
    QCOMPARE(parseLimitMinutes(value, &got), usable);
    QCOMPARE(got, usable ? seconds : 7u);

    quint32 kmh = 0;
    QVERIFY(parseSpeedLimit("70000", &kmh));
    // Speeds are capped at 65535 rather than wrapped, which would turn 70000 into 4464.
    QCOMPARE(kmh, 65535u);
    QVERIFY(!parseSpeedLimit("", &kmh));
}

// The guiless main starts a QCoreApplication, so the tests need no display. The moc include after
// it is required because the class with Q_OBJECT is defined in a source file.
QTEST_GUILESS_MAIN(TestWatchRecords)
#include "tst_watchrecords.moc"
