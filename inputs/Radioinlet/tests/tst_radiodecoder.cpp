// Radio-modem frames: CRC, SLIP framing per source, the three packet kinds.

#include "inputs/Radioinlet/radiodecoder.h"
#include "inputs/Radioinlet/tests/radioframes.h"
#include "receivers/skeleton/testing/recordchecker.h"

#include <QtTest>

#include <cstring>

using namespace radiotest;

namespace {

// The receipt time of the frames, 30 s past the base time. Apart from navTime, the frame times
// used here lie 0 to 20 s past the base, so a record shows whether it took the frame's time or the
// clock's.
constexpr quint32 kNow = kBaseTime + 30;
} // namespace

// Drives RadioDecoder without a port or a database: payloads are built by radiotest, framed, put
// into a source's buffer and decoded against a small device table. Device state lives in the table
// and framing state in the RadioSource, so a test can use a fresh source for each frame and still
// see what earlier frames left on the device. Each data function supplies the rows for the test
// that shares its name.
class TestRadioDecoder : public QObject
{
    Q_OBJECT

    RadioTable table;
    // The decoder keeps a reference to the table, so what it stores on a device can be read back
    // through dev(). The table is declared first and therefore outlives it.
    RadioDecoder decoder{table};
    DecodeEnv env;

    RadioDevice* dev(quint16 modem) { return table.find(modem); }

    // Feeds chunks of one source; returns the output of all of them.
    DecodeOutput feed(RadioSource& src, const QList<QByteArray>& chunks)
    {
        DecodeOutput all;
        for (const QByteArray& c : chunks) {
            // Bytes left unframed by one decode stay in src.buffer and are joined by the next
            // chunk, which is how the split frames in framing() come together.
            src.buffer.append(c);
            DecodeOutput out;
            decoder.decode(src, env, out);
            all.records += out.records;
            all.actions += out.actions;
            all.warnings += out.warnings;
            all.display += out.display;
        }
        return all;
    }

    // Decodes one payload through a source of its own and returns the single record expected. With
    // no record or several it returns an empty one, so callers that compare the id or the sensor
    // list first stop there, before they follow a findSensor pointer.
    MobData one(const QByteArray& payload)
    {
        RadioSource src;
        const DecodeOutput out = feed(src, {buildFrame(payload)});
        if (out.records.size() != 1)
            return MobData();
        // The lambda gives a check macro a void function to return from on failure, as Qt's own
        // macros do with a bare return. This function returns a value and could not hold such a
        // return.
        [&] { CHECK_RECORD(out.records.at(0).message, RecordExpect::live(kNow)); }();
        return out.records.at(0).message.record;
    }

    static QByteArray buildFrame(const QByteArray& payload)
    {
        // Payload bytes equal to C0 leave here as DB DC, so an inner C0 could come only from the
        // unescaped CRC. The search starts at 1 to pass over the opening delimiter.
        const QByteArray f = radio::buildFrame(payload);
        // A CRC byte equal to a delimiter cannot be framed: the tables avoid such payloads.
        Q_ASSERT(f.indexOf(radio::End, 1) == f.size() - 1);
        return f;
    }

private slots:
    void init()
    {
        // Qt calls init before every data row, so each row starts with fresh devices: no crew
        // status sent yet and no status record kept.
        table.clear();
        decoder.checkCrc = true;
        decoder.delimitedFrames = 0;
        // 258 is 0x0102, so reading its two bytes in the wrong order would give 513, which is not
        // in the table. 65535 is the largest key there can be.
        for (quint16 modem : {quint16(258), quint16(7), quint16(65535)}) {
            RadioDevice d;
            // The offset keeps object ids apart from modem numbers: a record that carried 258
            // instead of 1258 would fail.
            d.objectId = 1000 + modem;
            d.lastState.id = d.objectId;
            // These two values mark the last known position. Rows that expect 111 and 222 check
            // that a frame without a usable position repeats the stored one.
            d.lastState.sens_1 = 111;
            d.lastState.sens_2 = 222;
            table.insert(modem, d);
        }
        env = DecodeEnv();
        env.now = kNow;
    }

    void crc_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("ok");
        const quint16 c = radio::crc16("123");
        const QByteArray lo(1, char(c & 0xFF)), hi(1, char(c >> 8));
        // The literal is split because a hex escape takes every hex digit after it, so the digits
        // of 123 would otherwise become part of the escape.
        QTest::newRow("good") << (QByteArray("\xC0" "123") + lo + hi + "\xC0") << true;
        QTest::newRow("swapped") << (QByteArray("\xC0" "123") + hi + lo + "\xC0") << false;
        // With nothing between the delimiter and the CRC, the CRC keeps its start value 0, so two
        // zero bytes match.
        QTest::newRow("empty body") << QByteArray::fromHex("c00000c0") << true;
        // Three bytes leave room for only one CRC byte, so the frame must be refused and not read
        // past its start.
        QTest::newRow("short") << QByteArray::fromHex("c001c0") << false;
    }
    void crc()
    {
        QFETCH(QByteArray, frame);
        QFETCH(bool, ok);
        QCOMPARE(radio::frameCrcOk(frame), ok);
        QCOMPARE(radio::crc16("123456789"), quint16(0xBB3D)); // the CRC-16/ARC check value
    }

    void unescape_data()
    {
        QTest::addColumn<QByteArray>("in");
        QTest::addColumn<QByteArray>("out");
        QTest::newRow("end") << QByteArray::fromHex("c001dbdc02c0") << QByteArray::fromHex("c001c002c0");
        QTest::newRow("esc") << QByteArray::fromHex("c0dbddc0") << QByteArray::fromHex("c0dbc0");
        // Unescaping has to be one pass. DB DD DC becomes DB DC, and a second replacement over
        // that result would turn it into a false C0.
        QTest::newRow("no new end") << QByteArray::fromHex("c0dbdddcc0") << QByteArray::fromHex("c0dbdcc0");
        QTest::newRow("stray esc kept") << QByteArray::fromHex("c0db41c0") << QByteArray::fromHex("c0db41c0");
        // The DB is the last byte here, so there is no following byte to look at and it must stay
        // as it is.
        QTest::newRow("esc at end") << QByteArray::fromHex("c001db") << QByteArray::fromHex("c001db");
    }
    void unescape()
    {
        QFETCH(QByteArray, in);
        QFETCH(QByteArray, out);
        QCOMPARE(radio::unescape(in), out);
    }

    // Framing: how many delimited frames and records come out of the chunks of one source.
    void framing_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<bool>("checkCrc");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("crcFailures");
        const QByteArray a = buildFrame(radiotest::newData(258, 'A', 37, 54000, 55, 1000));
        // The fields of both frames avoid C0 and DB, so nothing is escaped. Each frame is 23 bytes
        // long: delimiter, 19 payload bytes, two CRC bytes, delimiter. The cut positions in the
        // rows below rely on that.
        const QByteArray b = buildFrame(radiotest::newData(7, 'A', 38, 1000, 56, 2000));
        const QByteArray raw8 = QByteArray::fromHex("c00102030403ffc0");
        // Only framing is tested here: the CRC test is off because the last two bytes are no real
        // CRC, and the frame counts although it gives no record.
        QTest::newRow("split in three") << QList<QByteArray>{raw8.left(2), raw8.mid(2, 3), raw8.mid(5)} << false << 1 << 0 << 0;
        QTest::newRow("byte by byte")
            << [&] { QList<QByteArray> l; for (char c : a) l.append(QByteArray(1, c)); return l; }() << true << 1 << 1 << 0;
        // The two C0 bytes in a row enclose an empty frame, which is skipped without a CRC
        // failure.
        QTest::newRow("double opening") << QList<QByteArray>{QByteArray("\xC0") + a} << true << 1 << 1 << 0;
        QTest::newRow("two in one read") << QList<QByteArray>{a + b} << true << 2 << 2 << 0;
        // One C0 serves as the end of the first frame and the start of the second, so the decoder
        // must not use it up when it cuts the first.
        QTest::newRow("shared delimiter") << QList<QByteArray>{a + b.mid(1)} << true << 2 << 2 << 0;
        // The leading noise has no C0 before it and is dropped silently. The junk lies between the
        // closing C0 of one frame and the opening C0 of the next, so it is cut as a frame and
        // gives the one failure.
        QTest::newRow("garbage before and between")
            << QList<QByteArray>{QByteArray("noise") + a + QByteArray("junk") + b} << true << 2 << 2 << 1;
        // Here the junk has its own closing C0. Together with the opening C0 of the next frame it
        // makes an empty frame, so the count of failures stays at one.
        QTest::newRow("garbage framed between") << QList<QByteArray>{a + QByteArray("junk\xC0") + b} << true << 2 << 2 << 1;
        // A lost delimiter between two frames: the one left ends the first and opens the second.
        QTest::newRow("lost closing delimiter") << QList<QByteArray>{a.left(a.size() - 1) + b} << true << 2 << 2 << 0;
        // The frame that lost a byte fails its CRC, but its delimiters are intact, so the next
        // frame is still found.
        QTest::newRow("lost byte") << QList<QByteArray>{a.left(9) + a.mid(10) + b} << true << 1 << 1 << 1;
        QTest::newRow("bad crc") << QList<QByteArray>{a.left(5) + char(a.at(5) ^ 1) + a.mid(6)} << true << 0 << 0 << 1;
        // Byte 20 is the low CRC byte, so the payload is unharmed and the record still comes out
        // once the test is switched off.
        QTest::newRow("bad crc unchecked") << QList<QByteArray>{a.left(20) + char(a.at(20) ^ 1) + a.mid(21)} << false << 1 << 1 << 0;
        QTest::newRow("too long dropped")
            << QList<QByteArray>{QByteArray("\xC0") + QByteArray(radio::MaxFrame + 10, 'x'), a} << true << 1 << 1 << 0;
        // Payload byte 3 is 0 as in a navigation frame, but there are 20 bytes and not 28. The
        // frame passes the CRC test and counts as traffic, yet no record comes of it.
        QTest::newRow("unknown kind counts") << QList<QByteArray>{buildFrame(QByteArray(20, '\0'))} << true << 1 << 0 << 0;
    }
    void framing()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(bool, checkCrc);
        QFETCH(int, frames);
        QFETCH(int, records);
        QFETCH(int, crcFailures);
        decoder.checkCrc = checkCrc;
        RadioSource src;
        const DecodeOutput out = feed(src, chunks);
        QCOMPARE(int(decoder.delimitedFrames), frames);
        QCOMPARE(out.records.size(), records);
        int failures = 0;
        for (const OutAction& a : out.actions)
            failures += a.command == "InData" && a.second == "CRC is incorrect! Skip." ? 1 : 0;
        QCOMPARE(failures, crcFailures);
        // What remains in the buffer after the last chunk stays within 512 bytes, even in the row
        // that sends 523 bytes without a closing delimiter.
        QVERIFY(src.buffer.size() <= decoder.maxPending());
    }

    // The live view shows every gathered frame; a CRC failure is shown whatever the switch says.
    void liveView()
    {
        const QByteArray a = buildFrame(radiotest::newData(258, 'A', 37, 54000, 55, 1000));
        const QByteArray bad = a.left(5) + char(a.at(5) ^ 1) + a.mid(6);
        for (bool on : {false, true}) {
            env.inputData = on;
            RadioSource src;
            src.title = QStringLiteral("InData ComPort: /dev/x");
            // Dropping the first byte of the bad frame makes the two share a delimiter, so exactly
            // two frames are gathered.
            const DecodeOutput out = feed(src, {a + bad.mid(1)});
            QCOMPARE(out.display.size(), on ? 2 : 0);
            if (on)
                QCOMPARE(out.display.at(0).text, src.title);
            // The good frame adds no action. The single one is the CRC failure, and it comes with
            // the live view off as well.
            QCOMPARE(out.actions.size(), 1);
        }
    }

    void newDataPacket_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("objectId");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<float>("s0");
        QTest::addColumn<float>("nav");
        QTest::addColumn<int>("navStatus");
        // Positions are in units of 1e-7 degree and minutes come in thousandths: 54000 is 54
        // minutes or 0.9 degree, so 37 degrees gives 379000000.
        QTest::newRow("fix") << radiotest::newData(258, 'A', 37, 54000, 55, 0) << 1258 << 379000000 << 550000000 << 0.0f << 1.0f << 0;
        // 0xB7 without its top bit is 0x37, which is 55 degrees.
        QTest::newRow("top bit of Y dropped") << radiotest::newData(258, 'A', 37, 0, 0xB7, 0) << 1258 << 370000000 << 550000000 << 0.0f << 1.0f << 0;
        // 59 thousandths of a minute are 9833.33 units. The fraction is cut off, which gives
        // 10009833.
        QTest::newRow("remainder dropped") << radiotest::newData(7, 'A', 1, 59, 1, 0) << 1007 << 10009833 << 10000000 << 0.0f << 1.0f << 0;
        QTest::newRow("no fix keeps position") << radiotest::newData(258, 'V', 37, 54000, 55, 0) << 1258 << 111 << 222 << 0.0f << 0.0f << 1;
        QTest::newRow("X past 180 degrees") << radiotest::newData(258, 'A', 255, 65535, 55, 0) << 1258 << 111 << 222 << 0.0f << 0.0f << 1;
        // 0x7F is 127 degrees even with the top bit clear. A value out of range is treated like a
        // missing fix: position kept, navigation sensor 0 with status 1.
        QTest::newRow("Y past 90 degrees") << radiotest::newData(258, 'A', 37, 0, 0x7F, 0) << 1258 << 111 << 222 << 0.0f << 0.0f << 1;
        // The byte is 0xF6. Read without its sign it would give 246.
        QTest::newRow("signed sensor 0") << radiotest::newData(65535, 'A', 10, 0, 20, 0, qint8(-10)) << 66535 << 100000000 << 200000000 << -10.0f << 1.0f << 0;
    }
    void newDataPacket()
    {
        QFETCH(QByteArray, payload);
        QFETCH(int, objectId);
        const MobData r = one(payload);
        QCOMPARE(r.id, objectId);
        QTEST(r.sens_1, "x");
        QTEST(r.sens_2, "y");
        QCOMPARE(r.sens_3, 0);
        // This packet carries no time of its own, so the record takes the receipt time.
        QCOMPARE(r.time_unix, int(kNow));
        QCOMPARE(sensorTypes(r), (QList<int>{0, 13, 54}));
        QTEST(findSensor(r, 0)->value, "s0");
        QTEST(findSensor(r, 13)->value, "nav");
        QTEST(int(findSensor(r, 13)->status), "navStatus");
        QTEST(int(findSensor(r, 54)->status), "navStatus");
        QCOMPARE(findSensor(r, 54)->value, 3.0f);
        // The position sent is also stored on the device, where a later frame without a fix will
        // find it.
        QCOMPARE(table.findObject(objectId)->lastState.sens_1, r.sens_1);
    }

    void unknownModem()
    {
        for (int level : {0, 1}) {
            env.logLevel = level;
            RadioSource src;
            const DecodeOutput out = feed(src, {buildFrame(radiotest::newData(9, 'A', 1, 0, 1, 0))});
            QVERIFY(out.records.isEmpty());
            QCOMPARE(out.warnings.size(), level);
            // The decoder lives through both passes, so its count goes from 1 to 2: a frame from
            // an unknown modem still counts as traffic, with or without the warning.
            QCOMPARE(int(decoder.delimitedFrames), level + 1);
        }
    }

    void navigation_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("course");
        QTest::addColumn<QList<int>>("types");
        QTest::addColumn<float>("alarm");
        // The lists are compared in order. Sensors 50 and 56 belong in them because each row is
        // the first navigation frame its device has received.
        const QList<int> base{13, 66, 49, 14, 50, 56, 97, 98, 99, 100, 101, 76, 57, 58, 106, 54, 15, 0};
        const QList<int> supply{13, 66, 49, 14, 50, 56, 97, 98, 99, 100, 101, 76, 57, 58, 106, 54, 15, 65, 0};
        // Degrees are plain binary and minutes BCD: 0x37 is 55 degrees, and 45.1234 minutes are
        // 0.7520566 degree, the rest cut off. The course is BCD in tenths, so 0x3599 is 359.9 and
        // gives 359.
        QTest::newRow("valid") << nav(258, bcdTime(0), moscow(), 0x1234, 0x3599, 0x80) << 376250000 << 557520566 << 224 << 359 << base << 0.0f;
        QTest::newRow("no fix keeps position") << nav(258, bcdTime(0), moscow(), 0, 0, 0x00) << 111 << 222 << 0 << 0 << base << 0.0f;
        QTest::newRow("zero coordinates") << nav(258, bcdTime(0), QByteArray(8, '\0'), 0, 0, 0x80) << 111 << 222 << 0 << 0 << base << 0.0f;
        QTest::newRow("no-coordinate marker") << nav(258, bcdTime(0), QByteArray::fromHex("ff000000ff000000"), 0, 0, 0x80) << 111 << 222 << 0 << 0 << base << 0.0f;
        QTest::newRow("non-BCD minutes") << nav(258, bcdTime(0), QByteArray::fromHex("37AB1234" "25375000"), 0, 0, 0x80) << 111 << 222 << 0 << 0 << base << 0.0f;
        // A speed with a digit above 9 becomes 0 and costs the frame neither its position nor its
        // course: 0x0100 is 10.0 degrees.
        QTest::newRow("non-BCD speed") << nav(258, bcdTime(0), moscow(), 0x1A00, 0x0100, 0x80) << 376250000 << 557520566 << 0 << 10 << base << 0.0f;
        QTest::newRow("backup supply k=2") << nav(258, bcdTime(0), moscow(), 0, 0, 0xC0) << 376250000 << 557520566 << 0 << 0 << supply << 1.0f;
        QTest::newRow("k=1") << nav(258, bcdTime(0), moscow(), 0, 0, 0xA0) << 376250000 << 557520566 << 0 << 0 << supply << 1.0f;
        QTest::newRow("attack") << nav(258, bcdTime(0), moscow(), 0, 0, 0x80, 0, 0x01) << 376250000 << 557520566 << 0 << 0 << base << 1.0f;
        QTest::newRow("zone under guard") << nav(258, bcdTime(0), moscow(), 0, 0, 0x84, 0x20) << 376250000 << 557520566 << 0 << 0 << base << 1.0f;
        // The same zone bit as in the row above, but state 0x90 lacks bit 2, which is set in 0x84,
        // so there is no alarm.
        QTest::newRow("zone without guard") << nav(258, bcdTime(0), moscow(), 0, 0, 0x90, 0x20) << 376250000 << 557520566 << 0 << 0 << base << 0.0f;
        QTest::newRow("housing") << nav(258, bcdTime(0), moscow(), 0, 0, 0x80, 0, 0, 0, 0x20) << 376250000 << 557520566 << 0 << 0 << base << 1.0f;
    }
    void navigation()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QList<int>, types);
        const MobData r = one(payload);
        QCOMPARE(r.id, 1258);
        QTEST(r.sens_1, "x");
        QTEST(r.sens_2, "y");
        QTEST(r.sens_3, "speed");
        QTEST(r.sens_4, "course");
        QCOMPARE(r.time_unix, kBaseTime);
        QCOMPARE(sensorTypes(r), types);
        QTEST(findSensor(r, 15)->value, "alarm");
        QCOMPARE(float(findSensor(r, 15)->status), findSensor(r, 15)->value);
        // The stored state has no count, supply or status readings.
        const MobData& kept = dev(258)->lastState;
        QVERIFY(!findSensor(kept, 0) && !findSensor(kept, 65));
        // The stored position and time match the record sent, also in the rows where the position
        // itself was taken from the store.
        QCOMPARE(kept.sens_1, r.sens_1);
        QCOMPARE(kept.time_unix, r.time_unix);
    }

    void navigationBits()
    {
        // 0xC5 has bits 7, 6, 2 and 0 set: the fix, k=2, m=1 and n=1. The last byte is -128, the
        // lowest value a signed sensor 0 can have.
        const MobData r = one(nav(258, bcdTime(0), moscow(), 0, 0, 0xC5, 0xFF, 0xFF, 0x0C, 0x20, qint8(-128)));
        // k=2, m=1, n=1: backup, guard set, crew status 0.
        QCOMPARE(findSensor(r, 66)->value, 1.0f);
        QCOMPARE(int(findSensor(r, 66)->status), 1);
        QCOMPARE(findSensor(r, 49)->value, 3.0f);
        QCOMPARE(findSensor(r, 14)->value, 1.0f);
        QCOMPARE(findSensor(r, 50)->value, 0.0f);
        QCOMPARE(int(findSensor(r, 50)->status), 1);
        for (int t = 97; t <= 101; ++t) {
            QCOMPARE(findSensor(r, t)->value, 7.0f);
            QCOMPARE(int(findSensor(r, t)->status), 1);
        }
        QCOMPARE(findSensor(r, 57)->value, 1.0f);
        QCOMPARE(findSensor(r, 58)->value, 1.0f);
        QCOMPARE(findSensor(r, 106)->value, 1.0f);
        QCOMPARE(findSensor(r, 0)->value, -128.0f);
        QVERIFY(dev(258)->supply);
    }

    // Sensors 50 and 56 only when the crew status changes.
    void crewStatus()
    {
        // The low bits select the value of sensor 50: 0x80 gives 3 and 0x83 gives 2. The second
        // frame repeats the first and so carries neither sensor, while the fourth goes back to 3
        // and counts as a change again.
        const QList<quint8> states{0x80, 0x80, 0x83, 0x80};
        const QList<bool> carried{true, false, true, true};
        const QList<float> values{3, 3, 2, 3};
        for (int i = 0; i < states.size(); ++i) {
            const MobData r = one(nav(258, bcdTime(i), moscow(), 0, 0, states.at(i)));
            QCOMPARE(findSensor(r, 50) != nullptr, carried.at(i));
            QCOMPARE(findSensor(r, 56) != nullptr, carried.at(i));
            if (!carried.at(i))
                continue;
            QCOMPARE(findSensor(r, 50)->value, values.at(i));
            qint32 bits;
            const float v = findSensor(r, 56)->value;
            // Sensor 56 holds the time as raw integer bits in a float field. As a converted number
            // it would lose the seconds, since floats of this size are 128 apart, so the bits are
            // copied out and compared.
            std::memcpy(&bits, &v, sizeof bits);
            QCOMPARE(bits, kBaseTime + i);
        }
    }

    void statusMerge_data()
    {
        QTest::addColumn<int>("statusSecond");
        QTest::addColumn<int>("navSecond");
        QTest::addColumn<bool>("merged");
        // The status must be 0 to 19 seconds older than the fix. The rows try both edges: 19
        // merges and 20 does not, equal times merge, and a status one second newer does not.
        QTest::newRow("19 s before") << 0 << 19 << true;
        QTest::newRow("same second") << 5 << 5 << true;
        QTest::newRow("20 s before") << 0 << 20 << false;
        QTest::newRow("after the fix") << 10 << 9 << false;
    }
    void statusMerge()
    {
        QFETCH(int, statusSecond);
        QFETCH(int, navSecond);
        QFETCH(bool, merged);
        RadioSource src;
        const DecodeOutput st = feed(src, {buildFrame(status(258, bcdTime(statusSecond), 100000000, 240))});
        QVERIFY(st.records.isEmpty());
        // The navigation frame comes from another source than the status frame. They still meet
        // because the status record is kept on the device.
        const MobData r = one(nav(258, bcdTime(navSecond), moscow(), 0, 0, 0x80));
        QCOMPARE(findSensor(r, 20) != nullptr, merged);
        if (merged) {
            QCOMPARE(findSensor(r, 20)->value, 1000.0f);
            // State 0x80 makes no supply sensor of its own, so this reading comes from the status
            // frame: 240 units of 0.05 V are 12 V.
            QCOMPARE(findSensor(r, 65)->value, 12.0f);
        }
    }

    void statusValues_data()
    {
        QTest::addColumn<quint64>("counter");
        QTest::addColumn<quint16>("voltage");
        QTest::addColumn<float>("count");
        QTest::addColumn<float>("volts");
        QTest::addColumn<int>("low");
        QTest::newRow("one") << quint64(1) << quint16(240) << 0.00001f << 12.0f << 0;
        QTest::newRow("1000") << quint64(100000000) << quint16(180) << 1000.0f << 9.0f << 0;
        // 179 units are 8.95 V, just under the limit. The value is then sent as 0 with status 1,
        // while 180 units, exactly 9 V, still pass.
        QTest::newRow("below 9 V") << quint64(0) << quint16(179) << 0.0f << 0.0f << 1;
        // All five counter bytes are set, so a counter gathered in 32 bits would lose the highest
        // one. The count is the counter divided by 100000.
        QTest::newRow("40 bits") << quint64(0xFFFFFFFFFFull) << quint16(0) << float(0xFFFFFFFFFFull) / 100000.0f << 0.0f << 1;
    }
    void statusValues()
    {
        QFETCH(quint64, counter);
        QFETCH(quint16, voltage);
        RadioSource src;
        // Two frames one second apart show that the second replaces the first: the record has the
        // later time and still just one pair of sensors.
        feed(src, {buildFrame(status(258, bcdTime(0), counter, voltage)), buildFrame(status(258, bcdTime(1), counter, voltage))});
        const MobData& s = dev(258)->statusRecord;
        QCOMPARE(s.time_unix, kBaseTime + 1);
        QCOMPARE(sensorTypes(s), (QList<int>{20, 65}));
        QTEST(s.sensors.at(0).value, "count");
        QTEST(s.sensors.at(1).value, "volts");
        QTEST(int(s.sensors.at(1).status), "low");
    }

    // A fix time that is no date takes the receipt time; one ahead of the clock is brought back.
    void navTime()
    {
        // Month 13 is no date, so the clock's time is used.
        QCOMPARE(one(nav(258, QByteArray::fromHex("011324120000"), moscow(), 0, 0, 0x80)).time_unix, int(kNow));
        QCOMPARE(one(nav(258, QByteArray::fromHex("0105991200AA"), moscow(), 0, 0, 0x80)).time_unix, int(kNow));
        // This is a valid date one year ahead of the receipt time, so it is the comparison with
        // the clock and not the date check that brings it back.
        QCOMPARE(one(nav(258, QByteArray::fromHex("010525120000"), moscow(), 0, 0, 0x80)).time_unix, int(kNow));
    }
};

// The guiless main runs the tests on a core application, so no display is needed. The moc file is
// included below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestRadioDecoder)
#include "tst_radiodecoder.moc"
