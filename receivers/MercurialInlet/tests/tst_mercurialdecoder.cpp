// The Mercurial decoder fed bytes directly: frames built from the protocol's table, the records
// expected field by field and every record through the shared record checker.

#include "receivers/MercurialInlet/mercurialdecoder.h"
#include "receivers/MercurialInlet/tests/mercurialpackets.h"
#include "receivers/skeleton/testing/decodertest.h"
#include "receivers/skeleton/testing/recordchecker.h"

#include <QtTest>

using namespace mercurial;

namespace {

// "object kind x y speed course time | sensors"
QString describe(const RecordMessage& m)
{
    return describeObjectRecord(m);
}

const quint32 Now = 1714565000; // 2024-05-01 12:03:20 UTC
const quint32 T = Now - 600;

Frame frame(int k = 0, quint64 number = 864209)
{
    Frame f;
    f.time = T + quint32(k);
    f.number = number;
    return f;
}

QString rec(int object, int k = 0, char kind = 'r', const QString& sensors = QStringLiteral("13=1/0 21=9/0 145=0/0"))
{
    return QStringLiteral("%1 %2 375000000 557500000 60 359 %3 | %4").arg(object).arg(QChar(kind)).arg(T + quint32(k)).arg(sensors);
}

struct Fixture
{
    AscTable table;
    MercurialDecoder decoder{table};
    std::unique_ptr<ConnectionState> connection = decoder.newConnection();
    ConnectionState& conn = *connection;
    DecodeEnv env;

    Fixture()
    {
        add("864209", 7);
        add("864210", 8);
        conn.peerAddress = QHostAddress(QStringLiteral("10.1.2.3"));
        conn.peerPort = 5555;
        env.now = Now;
    }

    void add(const QByteArray& number, int object)
    {
        ascObj d;
        d.objectId = object;
        d.modem = number;
        d.lastState.id = object;
        d.lastState.sens_1 = 301000000;
        d.lastState.sens_2 = 591000000;
        d.lastState.time_unix = int(Now - 7200);
        table.insert(number, d);
    }

    DecodeOutput feed(const QList<QByteArray>& reads) { return feedReads(decoder, conn, env, reads, false); }
};

// Every record through the shared checker, then described.
void recordsOf(const DecodeOutput& out, QStringList& got)
{
    for (const OutRecord& r : out.records) {
        got << describe(r.message);
        CHECK_RECORD(r.message, RecordExpect{0, 0, Now, 946684800, r.device->objectId});
    }
}

} // namespace

class TestMercurialDecoder : public QObject
{
    Q_OBJECT

private slots:
    void frames_data();
    void frames();
    void fields_data();
    void fields();
    void rawAndLog();
};

void TestMercurialDecoder::frames_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<int>("bound");   // object the connection is bound to, 0 none
    QTest::addColumn<int>("pending"); // bytes left in the buffer

    const QByteArray f0 = frame(0).bytes();
    const QByteArray f1 = frame(1).bytes();
    QTest::newRow("one frame") << QList<QByteArray>{f0} << QStringList{rec(7)} << 7 << 0;
    QTest::newRow("two frames in one read") << QList<QByteArray>{f0 + f1} << QStringList{rec(7), rec(7, 1)} << 7 << 0;
    QTest::newRow("frame in pieces") << QList<QByteArray>{f0.left(3), f0.mid(3, 30), f0.mid(33)} << QStringList{rec(7)}
                                     << 7 << 0;
    QTest::newRow("41 bytes: wait for the course") << QList<QByteArray>{f0.left(41)} << QStringList{} << 0 << 41;
    QTest::newRow("garbage before a frame") << QList<QByteArray>{QByteArray("\x10\x10\x03xyz", 6) + f0}
                                            << QStringList{rec(7)} << 7 << 0;
    QTest::newRow("a longer frame runs to the next start")
        << QList<QByteArray>{[] { Frame f = frame(0); f.tail = QByteArray("\x01\x02\x03\x10\x03", 5); return f.bytes(); }() + f1}
        << QStringList{rec(7), rec(7, 1)} << 7 << 0;
    QTest::newRow("the tail of a longer frame in the next read is skipped")
        << QList<QByteArray>{f0, QByteArray("\x01\x02\x03", 3) + f1} << QStringList{rec(7), rec(7, 1)} << 7 << 0;
    QTest::newRow("stored frame") << QList<QByteArray>{[] { Frame f = frame(0); f.type = 0x81; return f.bytes(); }()}
                                  << QStringList{rec(7, 0, 'a')} << 7 << 0;
    QTest::newRow("type 0x02 passed over, the next frame read")
        << QList<QByteArray>{[] { Frame f = frame(0); f.type = 0x02; return f.bytes(); }() + f1}
        << QStringList{rec(7, 1)} << 7 << 0;
    QTest::newRow("type 0x00 passed over") << QList<QByteArray>{[] { Frame f = frame(0); f.type = 0x00; return f.bytes(); }()}
                                           << QStringList{} << 0 << 0;
    QTest::newRow("unknown device") << QList<QByteArray>{frame(0, 999).bytes() + f1} << QStringList{rec(7, 1)} << 7 << 0;
    QTest::newRow("device number 0 is nobody") << QList<QByteArray>{frame(0, 0).bytes()} << QStringList{} << 0 << 0;
    QTest::newRow("start mark split across reads")
        << QList<QByteArray>{f0 + QByteArray(1, '\x10'), f1.mid(1)} << QStringList{rec(7), rec(7, 1)} << 7 << 0;
    // A frame cut short runs into the next one: the start of a known device's frame inside the
    // first 42 bytes ends it, and the cut frame is dropped.
    QTest::newRow("a cut frame, then a whole one") << QList<QByteArray>{f0.left(20) + f1} << QStringList{rec(7, 1)} << 7 << 0;
    QTest::newRow("a cut frame, then a whole one in pieces")
        << QList<QByteArray>{f0.left(30) + f1.left(14), f1.mid(14)} << QStringList{rec(7, 1)} << 7 << 0;
    QTest::newRow("a cut frame, then another device's") << QList<QByteArray>{f0.left(38) + frame(1, 864210).bytes()}
                                                         << QStringList{rec(8, 1)} << 8 << 0;
    // A start mark in a frame's data whose number is no device of ours is data.
    QTest::newRow("a start mark inside a frame's data")
        << QList<QByteArray>{QByteArray(f0).replace(32, 6, hex("10 02 00 2A 01 00")) + f1} << QStringList{rec(7), rec(7, 1)}
        << 7 << 0;
    QTest::newRow("two devices on one connection")
        << QList<QByteArray>{f0 + frame(1, 864210).bytes()} << QStringList{rec(7), rec(8, 1)} << 8 << 0;
}

void TestMercurialDecoder::frames()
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
    QVERIFY(out.answers.isEmpty());
    QCOMPARE(fx.conn.device ? fx.conn.device->objectId : 0, bound);
    QCOMPARE(fx.conn.buffer.size(), pending);
}

void TestMercurialDecoder::fields_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    auto with = [](const std::function<void(Frame&)>& change) {
        Frame f = frame(0);
        change(f);
        return f.bytes();
    };
    const QString last = QStringLiteral("7 r 301000000 591000000 60 359 %1 | 13=0/1 21=9/0 145=0/0").arg(T);
    // As the table gives them: number 00 00 00 00 00 0D 2F D1, latitude 00 55 11 58, longitude
    // FF C6 C7 90, speed 02 5D, course 0E 0F.
    QTest::newRow("hand-written") << hex("10 02 00 2A 01 00 00 00 00 00 00 00 0D 2F D1 80")
                                         + be(T, 4) + hex("00 55 11 58 FF C6 C7 90 00 00 02 5D 00 00 00 00 00 00 F6 02 0E 0F")
                                  << QStringLiteral("7 r -375000000 557500000 60 359 %1 | 13=1/0 21=-10/0 145=1/0").arg(T);
    QTest::newRow("no fix") << with([](Frame& f) { f.state = 0x00; }) << rec(7, 0, 'r', QStringLiteral("13=0/1 21=9/0 145=0/0"));
    QTest::newRow("latitude beyond 90") << with([](Frame& f) { f.lat = 9000001; }) << last;
    QTest::newRow("longitude would overflow") << with([](Frame& f) { f.lon = 0x7FFFFFFF; }) << last;
    QTest::newRow("south-west limits") << with([](Frame& f) { f.lat = -9000000; f.lon = -18000000; })
                                       << QStringLiteral("7 r -1800000000 -900000000 60 359 %1 | 13=1/0 21=9/0 145=0/0").arg(T);
    QTest::newRow("time ahead: the receipt time")
        << with([](Frame& f) { f.time = Now + 60; })
        << QStringLiteral("7 r 375000000 557500000 60 359 %1 | 13=1/0 21=9/0 145=0/0").arg(Now);
    QTest::newRow("stored frame without a time is dropped") << with([](Frame& f) { f.time = 0; f.type = 0x81; })
                                                            << QString();
}

void TestMercurialDecoder::fields()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    Fixture fx;
    const DecodeOutput out = fx.feed({bytes});
    QStringList got;
    recordsOf(out, got);
    QCOMPARE(got, expected.isEmpty() ? QStringList() : QStringList{expected});
}

void TestMercurialDecoder::rawAndLog()
{
    Fixture fx;
    fx.env.inputData = true;
    const QByteArray f0 = frame(0).bytes();
    const DecodeOutput out = fx.feed({f0 + frame(1, 999).bytes()});
    QCOMPARE(out.records.size(), 1);
    QCOMPARE(out.records.at(0).message.packet, f0);
    QCOMPARE(out.warnings, (QStringList{"ok", "error"}));
    QCOMPARE(out.display.size(), 2);
    QCOMPARE(out.display.at(0).text, QStringLiteral("Reseved data from 10.1.2.3:5555"));
    QCOMPARE(out.display.at(0).bytes, f0);
    QCOMPARE(fx.table.find("864209")->lastState, out.records.at(0).message.record);
}

QTEST_GUILESS_MAIN(TestMercurialDecoder)
#include "tst_mercurialdecoder.moc"
