// Naviset datagrams: identifiers, framing checks, position and alarm reports, answers.

#include "common/tutils.h"
#include "inputs/NavisetInlet/navisetdecoder.h"
#include "inputs/NavisetInlet/tests/navisetframes.h"
#include "receivers/skeleton/testing/recordchecker.h"

#include <QtTest>

using namespace navisettest;

namespace {
constexpr quint32 kNow = 1714564900;
const QHostAddress Peer(QStringLiteral("10.1.2.3"));
} // namespace

class TestNavisetDecoder : public QObject
{
    Q_OBJECT

    NavisetTable table;
    NavisetDecoder decoder{table};
    DecodeEnv env;

    DecodeOutput parse(const QByteArray& d, quint16 port = 4000, bool* handled = nullptr)
    {
        DecodeOutput out;
        const bool ok = decoder.ParseBuffer(d, Peer, port, env, out);
        if (handled)
            *handled = ok;
        for (const OutRecord& r : out.records)
            [&] { CHECK_RECORD(r.message, RecordExpect::live(kNow)); }();
        return out;
    }

private slots:
    void init()
    {
        table.clear();
        NavisetDevice d;
        d.objectId = 70;
        d.deviceId = 305;
        d.lastState.id = 70;
        table.insert(305, d);
        env.now = kNow;
    }

    void identifiers_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<quint32>("id");
        QTest::newRow("305") << QByteArray::fromHex("305fffffffffff") << 305u;
        QTest::newRow("0") << QByteArray::fromHex("ffffffffffffff") << 0u;
        QTest::newRow("nibble 10 counts") << QByteArray::fromHex("1affffffffffff") << 20u;
        QTest::newRow("six bytes") << QByteArray::fromHex("305fffffffff") << 0u;
        QTest::newRow("eight bytes") << QByteArray::fromHex("305fffffffffffff") << 0u;
        QTest::newRow("ten digits") << QByteArray::fromHex("4294967295ffff") << 4294967295u;
    }
    void identifiers()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(quint32, id);
        QCOMPARE(naviset::DecodeID(bytes), id);
        if (bytes.size() == 7 && !bytes.contains(char(0x1A)))
            QCOMPARE(naviset::CodeID(id), bytes);
    }

    void serverFrames()
    {
        const QByteArray req = naviset::coordinatesRequest(305);
        QCOMPARE(req.size(), 19);
        QCOMPARE(req.left(4), QByteArray::fromHex("40400011"));
        QCOMPARE(req.mid(11, 2), QByteArray::fromHex("4101"));
        QCOMPARE(req.right(4), QByteArray("\r\n\0\0", 4));
        QCOMPARE(CRC_CCITT(req.left(13), false), quint16((quint8(req.at(13)) << 8) | quint8(req.at(14))));
        const QByteArray conf = naviset::alarmConfiguration(305, 1, 2, 7);
        QCOMPARE(conf.size(), 22);
        QCOMPARE(conf.mid(2, 2), QByteArray::fromHex("0014"));
        QCOMPARE(conf.mid(13, 3), QByteArray("123"));
        QCOMPARE(naviset::alarmConfiguration(305, 0xFF, 0, 4).mid(13, 3), QByteArray("300"));
    }

    // Datagrams that carry no report: nothing comes out and the sender is not stored.
    void rejected_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        const QByteArray good = position(305, rmc());
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("wrong start") << QByteArray("@@") + good.mid(2);
        QTest::newRow("length below 17") << QByteArray::fromHex("24240010") + good.mid(4);
        QTest::newRow("shorter than length") << good.left(good.size() - 1);
        QTest::newRow("bad checksum") << good.left(20) + char(good.at(20) ^ 1) + good.mid(21);
        QTest::newRow("unknown tracker") << position(306, rmc());
        QTest::newRow("just the start") << QByteArray("$$\x00", 3);
    }
    void rejected()
    {
        QFETCH(QByteArray, datagram);
        bool handled = true;
        const DecodeOutput out = parse(datagram, 4000, &handled);
        QVERIFY(!handled);
        QVERIFY(out.records.isEmpty() && out.answers.isEmpty() && out.actions.isEmpty());
        QCOMPARE(table.find(305)->peerPort, 0u);
    }

    void positions_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("course");
        QTest::addColumn<int>("time");
        QTest::addColumn<float>("fix");
        QTest::newRow("valid") << position(305, rmc()) << 376250000 << 557500000 << 18 << 90 << 1714564800 << 1.0f;
        QTest::newRow("extra bytes after the frame") << position(305, rmc()) + "tail" << 376250000 << 557500000 << 18 << 90 << 1714564800 << 1.0f;
        QTest::newRow("south west") << position(305, rmc("A", "S", "W")) << -376250000 << -557500000 << 18 << 90 << 1714564800 << 1.0f;
        QTest::newRow("no fix keeps the last") << position(305, rmc("V")) << 11 << 22 << 33 << 44 << int(kNow) << 0.0f;
        QTest::newRow("bad date takes now") << position(305, "120000.000,A,5545.0000,N,03737.5000,E,10.0,90.5,321324,,")
                                            << 376250000 << 557500000 << 18 << 90 << int(kNow) << 1.0f;
        // Status "A" with coordinates that are no place on the globe: no fix, the last position.
        QTest::newRow("no number keeps the last, no fix") << position(305, "120000.000,A,55xx.0000,N,03737.5000,E,10.0,90.5,010524,,")
                                                          << 11 << 22 << 33 << 44 << int(kNow) << 0.0f;
        QTest::newRow("empty coordinates, no fix") << position(305, "120000.000,A,,N,,E,10.0,90.5,010524,,")
                                                   << 11 << 22 << 33 << 44 << int(kNow) << 0.0f;
        QTest::newRow("latitude past 90, no fix") << position(305, "120000.000,A,9145.0000,N,03737.5000,E,10.0,90.5,010524,,")
                                                  << 11 << 22 << 33 << 44 << int(kNow) << 0.0f;
        QTest::newRow("longitude past 180, no fix") << position(305, "120000.000,A,5545.0000,N,18137.5000,E,10.0,90.5,010524,,")
                                                    << 11 << 22 << 33 << 44 << int(kNow) << 0.0f;
        QTest::newRow("60 minutes, no fix") << position(305, "120000.000,A,5560.0000,N,03737.5000,E,10.0,90.5,010524,,")
                                            << 11 << 22 << 33 << 44 << int(kNow) << 0.0f;
        // 90 degrees = 900 000 000; 180 degrees = 1 800 000 000 (1e-7 degree).
        QTest::newRow("the poles and the date line") << position(305, "120000.000,A,9000.0000,S,18000.0000,W,10.0,90.5,010524,,")
                                                     << -1800000000 << -900000000 << 18 << 90 << 1714564800 << 1.0f;
    }
    void positions()
    {
        QFETCH(QByteArray, datagram);
        NavisetDevice* dev = table.find(305);
        dev->lastState.sens_1 = 11;
        dev->lastState.sens_2 = 22;
        dev->lastState.sens_3 = 33;
        dev->lastState.sens_4 = 44;
        const DecodeOutput out = parse(datagram, 4001);
        QCOMPARE(out.records.size(), 1);
        const RecordMessage& m = out.records.at(0).message;
        QCOMPARE(m.packet, datagram);
        QCOMPARE(m.record.id, 70);
        QTEST(m.record.sens_1, "x");
        QTEST(m.record.sens_2, "y");
        QTEST(m.record.sens_3, "speed");
        QTEST(m.record.sens_4, "course");
        QTEST(m.record.time_unix, "time");
        QCOMPARE(sensorTypes(m.record), (QList<int>{13, 54, 49, 76, 15, 0}));
        QTEST(findSensor(m.record, 13)->value, "fix");
        QCOMPARE(int(findSensor(m.record, 13)->status), findSensor(m.record, 13)->value == 1.0f ? 0 : 15);
        QCOMPARE(findSensor(m.record, 54)->value, 1.0f);
        QCOMPARE(findSensor(m.record, 0)->value, 1.0f);
        QCOMPARE(dev->peerAddress, Peer);
        QCOMPARE(dev->peerPort, 4001u);
        QCOMPARE(dev->lastState.sens_1, m.record.sens_1);
    }

    void tooFewFields()
    {
        bool handled = false;
        const DecodeOutput out = parse(position(305, "120000.000,A,5545.0000"), 4000, &handled);
        QVERIFY(handled);
        QVERIFY(out.records.isEmpty());
    }

    // Alarm, the position after it with the alarm marks, the next one without.
    void alarmSequence()
    {
        DecodeOutput out = parse(alarm(305), 4100);
        QCOMPARE(out.records.size(), 1);
        const MobData& a = out.records.at(0).message.record;
        QCOMPARE(a.id, 70);
        QCOMPARE(a.sens_1, 0);
        QCOMPARE(a.time_unix, int(kNow));
        QCOMPARE(sensorTypes(a), (QList<int>{15, 76}));
        QCOMPARE(int(findSensor(a, 76)->status), 15);
        // The request goes to the address of this very datagram.
        QCOMPARE(out.answers, (QVector<QByteArray>{naviset::coordinatesRequest(305)}));
        QCOMPARE(table.find(305)->peerPort, 4100u);

        for (float expected : {1.0f, 0.0f}) {
            out = parse(position(305, rmc()));
            QCOMPARE(out.records.size(), 1);
            const MobData& p = out.records.at(0).message.record;
            QCOMPARE(findSensor(p, 76)->value, expected);
            QCOMPARE(findSensor(p, 15)->value, expected);
            QCOMPARE(int(findSensor(p, 15)->status), expected == 1.0f ? 15 : 0);
        }
        QCOMPARE(findSensor(out.records.at(0).message.record, 0)->value, 2.0f);

        // An alarm after a position keeps the position and marks its sensor 76.
        out = parse(alarm(305));
        const MobData& b = out.records.at(0).message.record;
        QCOMPARE(b.sens_1, 376250000);
        QCOMPARE(sensorTypes(b), (QList<int>{13, 54, 49, 76, 15, 0}));
        QCOMPARE(findSensor(b, 76)->value, 1.0f);
        QVERIFY(TUtils::isAlarm(b));
        QCOMPARE(table.find(305)->lastState.time_unix, 1714564800); // the last record is unchanged
    }

    void configurationAnswers_data()
    {
        QTest::addColumn<char>("result");
        QTest::addColumn<QByteArray>("code");
        QTest::newRow("done") << char(1) << QByteArray("{105}");
        QTest::newRow("not done") << char(0) << QByteArray("{106}");
        QTest::newRow("other") << char(2) << QByteArray();
    }
    void configurationAnswers()
    {
        QFETCH(char, result);
        QFETCH(QByteArray, code);
        const DecodeOutput out = parse(configured(305, result));
        QVERIFY(out.records.isEmpty());
        QCOMPARE(out.actions.size(), code.isEmpty() ? 0 : 1);
        if (code.isEmpty())
            return;
        QCOMPARE(out.actions.at(0).command, QByteArray("Information"));
        QVERIFY(out.actions.at(0).second.endsWith(code));
        QCOMPARE(out.actions.at(0).colour, QColor(Qt::red));
    }
};

QTEST_GUILESS_MAIN(TestNavisetDecoder)
#include "tst_navisetdecoder.moc"
