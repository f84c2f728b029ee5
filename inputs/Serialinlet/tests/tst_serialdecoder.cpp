// "$" frames: gathering per source with resynchronisation, and the record of a frame.

#include "inputs/Serialinlet/serialdecoder.h"
#include "inputs/Serialinlet/tests/dollarframes.h"
#include "receivers/skeleton/testing/recordchecker.h"

#include <QtTest>

using dollartest::frame;

namespace {
constexpr quint32 kNow = 1714564800;
} // namespace

// Two paths are tested: gathering sends chunks through decode and checks which frames are found,
// while record gives newData one ready frame and checks the fields.
class TestSerialDecoder : public QObject
{
    Q_OBJECT

    SerialTable table;
    SerialDecoder decoder{table};
    DecodeEnv env;

    // Plays the receiver's part around decode: appends a chunk, decodes, collects. The caller owns
    // conn, so an unfinished frame lives on into the next chunk. A rest above maxPending (18
    // bytes) is cleared, since no unfinished frame is that long.
    QVector<OutRecord> feed(ConnectionState& conn, const QList<QByteArray>& chunks)
    {
        QVector<OutRecord> records;
        for (const QByteArray& c : chunks) {
            conn.buffer.append(c);
            DecodeOutput out;
            decoder.decode(conn, env, out);
            records += out.records;
            if (conn.buffer.size() > decoder.maxPending())
                conn.buffer.clear();
        }
        return records;
    }

private slots:
    // QtTest runs this before every data row. newData updates the device's last state, so without
    // a refilled table the rows that keep the position would see the fix of an earlier row.
    void init()
    {
        table.clear();
        // 36 is 0x24, the "$" character itself, so the modem byte can look like a frame start. 300
        // does not fit that byte. The object ids become 105, 136 and 400.
        for (quint32 modem : {5u, 36u, 300u}) {
            DeviceRecord d;
            d.objectId = 100 + int(modem);
            d.lastState.id = d.objectId;
            // 111 and 222 match no position in the frames; finding them in a record shows that the
            // last position was kept.
            d.lastState.sens_1 = 111;
            d.lastState.sens_2 = 222;
            table.insert(modem, d);
        }
        env.now = kNow;
    }

    void gathering_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QList<int>>("objects");
        const QByteArray a = frame(5, 0x41);
        // "$" and "#" as data inside the packet (the BCD pairs 24 and 23).
        const QByteArray withMarks = frame(36, 0x24, "02324123", "03723000");
        QTest::newRow("one") << QList<QByteArray>{a} << QList<int>{105};
        // Once byte 18 turns out to be "#", the search jumps behind the whole frame, so the marks
        // inside start nothing.
        QTest::newRow("marks inside") << QList<QByteArray>{withMarks} << QList<int>{136};
        QTest::newRow("back to back") << QList<QByteArray>{a + withMarks} << QList<int>{105, 136};
        // Pieces of 7, 5 and 7 bytes: the buffer holds 7, then 12, and the frame comes out at 19.
        QTest::newRow("split") << QList<QByteArray>{a.left(7), a.mid(7, 5), a.mid(12)} << QList<int>{105};
        // Each stray "$" is tried as a start, but 18 bytes on stand 0x00 and 0x55 of the real
        // frame, not "#", so the search goes on to the next "$".
        QTest::newRow("garbage between") << QList<QByteArray>{QByteArray("xx#") + a + QByteArray("#$$") + a} << QList<int>{105, 105};
        // The short frame leaves 18 bytes waiting. After the next chunk its byte 18 is that
        // chunk's "$", not "#", so the damaged frame is given up and the new one is found whole.
        QTest::newRow("lost byte resyncs") << QList<QByteArray>{a.left(10) + a.mid(11), withMarks} << QList<int>{136};
        QTest::newRow("extra byte resyncs") << QList<QByteArray>{a.left(10) + "z" + a.mid(10) + a} << QList<int>{105};
        QTest::newRow("unknown modem") << QList<QByteArray>{frame(6, 0x41), a} << QList<int>{105};
        // 300 & 0xFF is 44, which is no key in the table.
        QTest::newRow("modem above a byte never matches") << QList<QByteArray>{frame(300 & 0xFF, 0x41)} << QList<int>{};
    }
    void gathering()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<int>, objects);
        ConnectionState conn;
        const QVector<OutRecord> records = feed(conn, chunks);
        QList<int> got;
        for (const OutRecord& r : records) {
            CHECK_RECORD(r.message, RecordExpect::live(kNow));
            QCOMPARE(r.message.packet.size(), 19);
            got.append(r.message.record.id);
        }
        QCOMPARE(got, objects);
        QVERIFY(conn.buffer.size() <= decoder.maxPending());
    }

    void record_data()
    {
        QTest::addColumn<QByteArray>("f");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("course");
        QTest::addColumn<float>("nav");
        QTest::addColumn<float>("work");
        QTest::addColumn<float>("alarm");
        QTest::addColumn<float>("s0");
        // Y 05545123 is 55 degrees 45.123 minutes; 45.123 / 60 = 0.75205, hence 557520500. Speed
        // and course share the middle byte of 012027: speed reads 0120, drops the last digit and
        // gives 12 x 1.82 = 21.84, cut to 21; course reads 2027, and 2027 % 1000 = 27.
        QTest::newRow("valid") << frame(5, 0x41) << 375000000 << 557520500 << 21 << 27 << 1.0f << 0.0f << 0.0f << 0.0f;
        QTest::newRow("no navigation keeps position") << frame(5, 0x56) << 111 << 222 << 21 << 27 << 0.0f << 0.0f << 0.0f << 0.0f;
        QTest::newRow("working") << frame(5, 0x42) << 375000000 << 557520500 << 21 << 27 << 1.0f << 3.0f << 0.0f << 0.0f;
        QTest::newRow("alarm") << frame(5, 0x53) << 375000000 << 557520500 << 21 << 27 << 1.0f << 0.0f << 1.0f << 0.0f;
        // The A spoils only the first speed byte; course starts one byte later and stays 27.
        QTest::newRow("non-BCD speed") << frame(5, 0x41, "05545123", "03730000", "1A2027") << 375000000 << 557520500 << 0 << 27 << 1.0f << 0.0f << 0.0f << 0.0f;
        QTest::newRow("non-BCD X keeps position") << frame(5, 0x41, "05545123", "0373A000") << 111 << 222 << 21 << 27 << 0.0f << 0.0f << 0.0f << 0.0f;
        QTest::newRow("signed byte") << frame(5, 0x41, "05545123", "03730000", "012027", qint8(-128)) << 375000000 << 557520500 << 21 << 27 << 1.0f << 0.0f << 0.0f << -128.0f;
        QTest::newRow("zero Y keeps position") << frame(5, 0x41, "00000000", "03730000") << 111 << 222 << 21 << 27 << 0.0f << 0.0f << 0.0f << 0.0f;
        // DDDMMmmm past the globe or with 60 minutes or more is no fix: the last position stays.
        QTest::newRow("latitude past 90") << frame(5, 0x41, "09100000", "03730000") << 111 << 222 << 21 << 27 << 0.0f << 0.0f << 0.0f << 0.0f;
        // 90 degrees pass only with zero minutes; here 0.100 minutes are left over.
        QTest::newRow("latitude 90 and a minute fraction") << frame(5, 0x41, "09000100", "03730000") << 111 << 222 << 21 << 27 << 0.0f << 0.0f << 0.0f << 0.0f;
        QTest::newRow("longitude past 180") << frame(5, 0x41, "05545123", "18100000") << 111 << 222 << 21 << 27 << 0.0f << 0.0f << 0.0f << 0.0f;
        QTest::newRow("60 minutes of latitude") << frame(5, 0x41, "05560000", "03730000") << 111 << 222 << 21 << 27 << 0.0f << 0.0f << 0.0f << 0.0f;
        QTest::newRow("75 minutes of longitude") << frame(5, 0x41, "05545123", "03775000") << 111 << 222 << 21 << 27 << 0.0f << 0.0f << 0.0f << 0.0f;
        // The limits themselves: 90 degrees = 900 000 000, 180 degrees = 1 800 000 000, and
        // 59.999 minutes = 5 999 900 x 1 000 000 / 600 000 = 9 999 833 past the degree.
        QTest::newRow("90 and 180 degrees") << frame(5, 0x41, "09000000", "18000000") << 1800000000 << 900000000 << 21 << 27 << 1.0f << 0.0f << 0.0f << 0.0f;
        QTest::newRow("59.999 minutes") << frame(5, 0x41, "05559999", "03759999") << 379999833 << 559999833 << 21 << 27 << 1.0f << 0.0f << 0.0f << 0.0f;
        // The nibble A turns the status into 0, which is none of 56, 42 and 53: the position is
        // taken, work and alarm stay 0.
        QTest::newRow("non-BCD status") << frame(5, 0xA3) << 375000000 << 557520500 << 21 << 27 << 1.0f << 0.0f << 0.0f << 0.0f;
    }
    void record()
    {
        QFETCH(QByteArray, f);
        DecodeOutput out;
        decoder.newData(f, env, out);
        QCOMPARE(out.records.size(), 1);
        CHECK_RECORD(out.records.at(0).message, RecordExpect::live(kNow));
        const MobData& r = out.records.at(0).message.record;
        QCOMPARE(r.id, 105);
        QTEST(r.sens_1, "x");
        QTEST(r.sens_2, "y");
        QTEST(r.sens_3, "speed");
        QTEST(r.sens_4, "course");
        QCOMPARE(r.time_unix, int(kNow));
        QCOMPARE(r.sensors.size(), 6);
        QTEST(findSensor(r, 13)->value, "nav");
        QTEST(findSensor(r, 49)->value, "work");
        QTEST(findSensor(r, 76)->value, "alarm");
        QTEST(findSensor(r, 15)->value, "alarm");
        QCOMPARE(float(findSensor(r, 15)->status), findSensor(r, 15)->value);
        QTEST(findSensor(r, 0)->value, "s0");
        QCOMPARE(findSensor(r, 54)->value, 3.0f);
        // The record's position has become the device's last one; in rows without a fix that is
        // the kept 111 again.
        QCOMPARE(table.find(5)->lastState.sens_1, r.sens_1);
    }
};

QTEST_GUILESS_MAIN(TestSerialDecoder)
#include "tst_serialdecoder.moc"
