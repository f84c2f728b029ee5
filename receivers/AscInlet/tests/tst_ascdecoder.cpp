// The ASC decoder fed bytes directly: packets built from the protocol's tables, the records
// expected field by field, every record through the shared record checker, and the fuel
// calibration on its own.

#include "receivers/AscInlet/ascdecoder.h"
#include "receivers/AscInlet/tests/ascpackets.h"
#include "receivers/skeleton/testing/decodertest.h"
#include "receivers/skeleton/testing/recordchecker.h"

#include <QtTest>

#include <limits>

using namespace asc;

namespace {

// "object kind x y speed course time | sensors"
QString describe(const RecordMessage& m)
{
    return describeObjectRecord(m);
}

const quint32 Now = 1714565000; // 2024-05-01 12:03:20 UTC
const quint32 T = Now - 600;
const QByteArray Dev1("861234567890123");
const QByteArray Dev2("861234567890124");

Data report(int k = 0)
{
    Data d;
    d.time = T + quint32(k);
    d.number = quint16(7 + k);
    return d;
}

QString rec(int object, int k = 0, const QString& middle = QStringLiteral("13=1/0 65=12.345/0 66=0/0"))
{
    return QStringLiteral("%1 r 375000000 557500000 60 359 %2 | 0=%3/0 %4 49=0/0 54=1/0 15=0/0")
        .arg(object)
        .arg(T + quint32(k))
        .arg(7 + k)
        .arg(middle);
}

struct Fixture
{
    AscTable table;
    AscDecoder decoder{table};
    std::unique_ptr<ConnectionState> connection = decoder.newConnection();
    ConnectionState& conn = *connection;
    DecodeEnv env;

    Fixture()
    {
        ascObj& a = add(Dev1, 7);
        a.fuelTable1 = asc::table({{100, 10}, {200, 60}});
        a.fuelTable2 = asc::table({{100, 10}, {200, 60}});
        ascObj& b = add(Dev2, 8);
        b.fuelTable1 = asc::table({{0, 0}, {1000, 1000}});
        b.fuelTable2 = asc::table({{0, 0}, {1000, 1000}});
        conn.peerAddress = QHostAddress(QStringLiteral("10.1.2.3"));
        conn.peerPort = 5555;
        env.now = Now;
    }

    ascObj& add(const QByteArray& number, int object)
    {
        ascObj d;
        d.objectId = object;
        d.modem = number;
        d.lastState.id = object;
        d.lastState.sens_1 = 301000000;
        d.lastState.sens_2 = 591000000;
        d.lastState.time_unix = int(Now - 7200);
        return *table.insert(number, d);
    }

    DecodeOutput feed(const QList<QByteArray>& reads) { return feedReads(decoder, conn, env, reads, false); }

    QString one(const Data& d, const QByteArray& device = Dev1)
    {
        const DecodeOutput out = feed({identification(device), d.bytes()});
        if (out.records.size() != 1)
            return QStringLiteral("%1 records").arg(out.records.size());
        return describe(out.records.at(0).message);
    }
};

// Every record through the shared checker, then described.
void recordsOf(const DecodeOutput& out, QStringList& got)
{
    for (const OutRecord& r : out.records) {
        got << describe(r.message);
        CHECK_RECORD(r.message, RecordExpect{'r', 0, Now, 946684800, r.device->objectId});
    }
}

} // namespace

class TestAscDecoder : public QObject
{
    Q_OBJECT

private slots:
    void packets_data();
    void packets();
    void fields_data();
    void fields();
    void calibration_data();
    void calibration();
    void fuelSensors_data();
    void fuelSensors();
    void rawAndLastState();
    void liveView();
};

void TestAscDecoder::packets_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<int>("bound");   // object the connection is bound to, 0 none
    QTest::addColumn<int>("pending"); // bytes left in the buffer

    const QByteArray id1 = identification(Dev1);
    const QByteArray d0 = report(0).bytes();
    const QByteArray d1 = report(1).bytes();
    Data blocks = report(0);
    blocks.control = 0x3C;
    blocks.second = 5001;
    blocks.fuel[0] = 150;
    const QByteArray full = blocks.bytes();

    QTest::newRow("identification, then data") << QList<QByteArray>{id1, d0} << QStringList{rec(7)} << 7 << 0;
    QTest::newRow("identification and data in one read")
        << QList<QByteArray>{id1 + d0} << QStringList{rec(7)} << 7 << 0;
    QTest::newRow("two data packets in one read")
        << QList<QByteArray>{id1, d0 + d1} << QStringList{rec(7), rec(7, 1)} << 7 << 0;
    QTest::newRow("data in pieces") << QList<QByteArray>{id1 + d0.left(20), d0.mid(20, 13), d0.mid(33)}
                                    << QStringList{rec(7)} << 7 << 0;
    QTest::newRow("33 bytes: nothing yet") << QList<QByteArray>{id1 + d0.left(33)} << QStringList{} << 7 << 33;
    QTest::newRow("blocks not all there: wait for them")
        << QList<QByteArray>{id1 + full.left(40)} << QStringList{} << 7 << 40;
    QTest::newRow("blocks completed by the next read")
        << QList<QByteArray>{id1 + full.left(40), full.mid(40) + d1}
        << QStringList{rec(7, 0, QStringLiteral("13=1/0 65=12.345/0 66=0/0 145=1/0 150=35/0 151=0/31")), rec(7, 1)} << 7
        << 0;
    QTest::newRow("data before any identification") << QList<QByteArray>{d0} << QStringList{} << 0 << 0;
    QTest::newRow("unknown device, its data passed over")
        << QList<QByteArray>{identification("000000000000000") + d0} << QStringList{} << 0 << 0;
    QByteArray kind1 = d0;
    kind1[3] = char(0x21); // kind 1: 34 bytes, whatever the block bits say
    QTest::newRow("kinds 1 and 2 passed over, framing kept")
        << QList<QByteArray>{id1 + kind1 + d1} << QStringList{rec(7, 1)} << 7 << 0;
    QTest::newRow("another device on the connection")
        << QList<QByteArray>{id1 + d0, identification(Dev2) + d1}
        << QStringList{rec(7), rec(8, 1)} << 8 << 0;
}

void TestAscDecoder::packets()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QStringList, records);
    QFETCH(int, bound);
    QFETCH(int, pending);

    Fixture fx;
    const DecodeOutput out = fx.feed(reads);
    QStringList got;
    recordsOf(out, got);
    QCOMPARE(got, records);
    QVERIFY(out.answers.isEmpty()); // the protocol has no answers
    QVERIFY(!out.close);
    QCOMPARE(fx.conn.device ? fx.conn.device->objectId : 0, bound);
    QCOMPARE(fx.conn.buffer.size(), pending);
}

void TestAscDecoder::fields_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QString>("expected");

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto with = [](const std::function<void(Data&)>& change) {
        Data d = report(0);
        change(d);
        return d.bytes();
    };
    const QString last = QStringLiteral("7 r 301000000 591000000 60 359 %1 | 0=7/0 13=0/1 65=12.345/0 66=0/0 49=0/0 54=1/0 15=0/0")
                             .arg(T);
    QTest::newRow("plain") << report(0).bytes() << rec(7);
    QTest::newRow("southern, western")
        << with([](Data& d) { d.lat = -55.75f; d.lon = -37.5f; })
        << QStringLiteral("7 r -375000000 -557500000 60 359 %1 | 0=7/0 13=1/0 65=12.345/0 66=0/0 49=0/0 54=1/0 15=0/0").arg(T);
    QTest::newRow("no fix (F bit 5)") << with([](Data& d) { d.flags = 0x0020; })
                                      << rec(7, 0, QStringLiteral("13=0/1 65=12.345/0 66=0/0"));
    QTest::newRow("F bit 4") << with([](Data& d) { d.flags = 0x0010; })
                             << rec(7, 0, QStringLiteral("13=1/0 65=12.345/0 66=1/15"));
    QTest::newRow("F 128 and up") << with([](Data& d) { d.flags = 0x0080; })
                                  << rec(7, 0, QStringLiteral("13=1/0 65=12.345/15 66=0/0"));
    QTest::newRow("second block at 38: 5000")
        << with([](Data& d) { d.control = 0x0C; d.second = 5000; })
        << rec(7, 0, QStringLiteral("13=1/0 65=12.345/0 66=0/0 145=0/0"));
    QTest::newRow("second block: 5001") << with([](Data& d) { d.control = 0x08; d.second = 5001; })
                                        << rec(7, 0, QStringLiteral("13=1/0 65=12.345/0 66=0/0 145=1/0"));
    QTest::newRow("latitude not a number") << with([nan](Data& d) { d.lat = nan; }) << last;
    QTest::newRow("longitude infinite") << with([inf](Data& d) { d.lon = -inf; }) << last;
    QTest::newRow("latitude beyond 90") << with([](Data& d) { d.lat = 90.5f; }) << last;
    QTest::newRow("longitude far out of range") << with([](Data& d) { d.lon = 3e9f; }) << last;
    QTest::newRow("time 0: the receipt time")
        << with([](Data& d) { d.time = 0; })
        << QStringLiteral("7 r 375000000 557500000 60 359 %1 | 0=7/0 13=1/0 65=12.345/0 66=0/0 49=0/0 54=1/0 15=0/0").arg(Now);
    QTest::newRow("time ahead: the receipt time")
        << with([](Data& d) { d.time = Now + 500; })
        << QStringLiteral("7 r 375000000 557500000 60 359 %1 | 0=7/0 13=1/0 65=12.345/0 66=0/0 49=0/0 54=1/0 15=0/0").arg(Now);
}

void TestAscDecoder::fields()
{
    QFETCH(QByteArray, packet);
    QFETCH(QString, expected);
    Fixture fx;
    const DecodeOutput out = fx.feed({identification(Dev1), packet});
    QStringList got;
    recordsOf(out, got);
    QCOMPARE(got, QStringList{expected});
}

void TestAscDecoder::calibration_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<int>("raw");
    QTest::addColumn<int>("result");

    const QByteArray t = table({{100, 10}, {200, 60}});
    QTest::newRow("between") << t << 150 << 35;
    QTest::newRow("truncated") << t << 151 << 35;
    QTest::newRow("first point") << t << 100 << 10;
    QTest::newRow("last point") << t << 200 << 60;
    QTest::newRow("below") << t << 99 << -1;
    QTest::newRow("above") << t << 201 << -1;
    QTest::newRow("empty") << QByteArray() << 5 << -1;
    QTest::newRow("half a point") << QByteArray("\x01\x00", 2) << 1 << -1;
    QTest::newRow("0 at a first point of 0") << table({{0, 5}, {10, 15}}) << 0 << -1;
    QTest::newRow("falling output") << table({{0, 100}, {100, 0}}) << 25 << 75;
    QByteArray many;
    for (int i = 0; i < 256; ++i)
        many += table({{quint16(i * 10), quint16(i)}});
    // 256 and 257 points once counted as none and one: every point counts.
    QTest::newRow("256 points") << many << 2545 << 254;
    QTest::newRow("257 points") << many + table({{2560, 300}}) << 2555 << 277;
}

void TestAscDecoder::calibration()
{
    QFETCH(QByteArray, table);
    QFETCH(int, raw);
    QFETCH(int, result);
    QCOMPARE(AscDecoder::CalibrFuel(table, quint32(raw)), result);
}

void TestAscDecoder::fuelSensors_data()
{
    QTest::addColumn<QByteArray>("device");
    QTest::addColumn<QList<int>>("readings");
    QTest::addColumn<QString>("fuel");

    QTest::newRow("150, 0, 0 on (100,10)-(200,60)") << Dev1 << QList<int>{150, 0, 0}
                                                   << QStringLiteral("150=35/0 151=0/31");
    QTest::newRow("0, 120, 0") << Dev2 << QList<int>{0, 120, 0} << QStringLiteral("150=120/0 151=0/31");
    QTest::newRow("0, 70, 90") << Dev2 << QList<int>{0, 70, 90} << QStringLiteral("150=70/0 151=90/0");
    QTest::newRow("50, 0, 60") << Dev2 << QList<int>{50, 0, 60} << QStringLiteral("150=50/0 151=60/0");
    QTest::newRow("50, 40, 60") << Dev2 << QList<int>{50, 40, 60} << QStringLiteral("150=50/0 151=40/0");
}

void TestAscDecoder::fuelSensors()
{
    QFETCH(QByteArray, device);
    QFETCH(QList<int>, readings);
    QFETCH(QString, fuel);
    Data d = report(0);
    d.control = 0x20;
    for (int i = 0; i < 3; ++i)
        d.fuel[i] = quint16(readings.at(i));
    Fixture fx;
    const QString got = fx.one(d, device);
    QVERIFY2(got.contains(QStringLiteral("66=0/0 ") + fuel + QStringLiteral(" 49=0/0")), qPrintable(got));
}

void TestAscDecoder::rawAndLastState()
{
    Fixture fx;
    Data d = report(0);
    d.control = 0x04;
    const QByteArray p = d.bytes();
    const DecodeOutput out = fx.feed({identification(Dev1), p + report(1).bytes()});
    QCOMPARE(out.records.size(), 2);
    QCOMPARE(out.records.at(0).message.packet, p); // the packet's own bytes, blocks included
    const ascObj* dev = fx.table.find(Dev1);
    QCOMPARE(dev->lastState, out.records.at(1).message.record);
    QCOMPARE(dev->recordCount, 2u);
    QCOMPARE(out.binds.size(), 2); // the identification, then one refresh for the two packets of a read
}

void TestAscDecoder::liveView()
{
    Fixture fx;
    fx.env.inputData = true;
    const QByteArray id1 = identification(Dev1);
    DecodeOutput out = fx.feed({id1});
    QCOMPARE(out.display.size(), 1);
    QCOMPARE(out.display.at(0).text, QStringLiteral("Reseved data from 10.1.2.3:5555"));
    QCOMPARE(out.display.at(0).bytes, id1);
    fx.env.inputData = false;
    fx.env.logLevel = 2;
    out = fx.feed({report(0).bytes()});
    QVERIFY(out.display.isEmpty());
    QCOMPARE(out.log, QStringList{QStringLiteral("Reseved data from 10.1.2.3:5555")});
}

QTEST_GUILESS_MAIN(TestAscDecoder)
#include "tst_ascdecoder.moc"
