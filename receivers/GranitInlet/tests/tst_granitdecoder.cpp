// The Granit decoder fed bytes directly: live and archive messages with their acknowledgements,
// the position block table, the configuration answer, and every record through the shared
// record checker.

#include "receivers/GranitInlet/granitdecoder.h"
#include "receivers/skeleton/testing/decodertest.h"
#include "receivers/skeleton/testing/recordchecker.h"

#include <QDateTime>
#include <QtEndian>
#include <QtTest>

namespace {

const quint32 Now = 1714565000;
const int LastX = 300000000;
const int LastY = 500000000;
const int LastTime = 1714560000;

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

struct Block
{
    int flags = 0xC0;
    int xDeg = 37, yDeg = 55, xMin = 37500, yMin = 45000;
    int speed = 100, course = 104;
    int a = 204, b = 0, c = 205;
};

QByteArray block(const Block& k)
{
    QByteArray b(20, '\0');
    b[0] = char(k.flags);
    b[2] = char(k.xDeg);
    b[3] = char(k.yDeg);
    b.replace(4, 2, le16(k.xMin));
    b.replace(6, 2, le16(k.yMin));
    b[8] = char(k.speed);
    b[9] = char(k.course);
    b[12] = char(k.a & 0xFF);
    b[14] = char(k.b & 0xFF);
    b[15] = char(k.c & 0xFF);
    b[16] = char(((k.a >> 8) & 3) | (((k.b >> 8) & 3) << 4) | (((k.c >> 8) & 3) << 6));
    return b;
}

const QByteArray Empty(20, char(0xFE));

QByteArray live(int modem, qint64 time, const QByteArray& blk, int length = 26)
{
    QByteArray m = "+RRCB~" + le16(length) + le16(modem) + le32(time) + blk + '*';
    return m + GranitDecoder::checksumText(m.constData(), 34) + "\r\n";
}

QByteArray archive(int modem, qint64 base, const QList<QByteArray>& blocks, int interval, int ref = 0x0102)
{
    QByteArray m = "+DDAT~" + le16(132) + le16(modem) + le16(0) + le16(ref) + le32(base);
    for (const QByteArray& b : blocks)
        m += b;
    m += le16(interval) + '*';
    return m + GranitDecoder::checksumText(m.constData(), 140) + "\r\n";
}

QByteArray liveAck(const QByteArray& m)
{
    const QByteArray a = "BB+UGRC~" + QByteArray("\x06\x00", 2) + m.mid(10, 4) + m.mid(8, 2) + '*';
    return a + GranitDecoder::checksumText(a.constData(), 16) + "\r\n";
}

QByteArray archiveAck(const QByteArray& m)
{
    const QByteArray a = "BB+ARCF~" + QByteArray("\x04\x00", 2) + m.mid(12, 2) + m.mid(8, 2) + '*';
    return a + GranitDecoder::checksumText(a.constData(), 14) + "\r\n";
}

struct Fixture
{
    GranitTable table;
    GranitDecoder decoder{table};
    ConnectionState conn;
    DecodeEnv env;

    Fixture()
    {
        GranitObj d;
        d.objectId = 7;
        d.modem = "512";
        d.lastState = lastState();
        table.insert(512, d);
        conn.peerAddress = QHostAddress(QStringLiteral("10.1.2.3"));
        conn.peerPort = 5555;
        env.now = Now;
    }
    static MobData lastState()
    {
        MobData m;
        m.id = 7;
        m.sens_1 = LastX;
        m.sens_2 = LastY;
        m.time_unix = LastTime;
        return m;
    }
    GranitObj* dev() { return table.find(512); }
};

const QString Tail = QStringLiteral("0=%1/0 54=1/0 49=0/0");
const QString Plain = QStringLiteral("13=1/0 65=8/0 66=0/0 76=0/0 145=1/0 15=0/0");

} // namespace

class TestGranitDecoder : public QObject
{
    Q_OBJECT

private slots:
    void messages_data();
    void messages();
    void blocks_data();
    void blocks();
    void voltageIsTheValueToOneDecimal();
    void acknowledgementsAsWritten();
    void configuration_data();
    void configuration();
};

void TestGranitDecoder::messages_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QList<QByteArray>>("answers");
    QTest::addColumn<bool>("bound");
    QTest::addColumn<bool>("lastChanged");

    const qint64 t = Now - 100;
    const QByteArray l = live(512, t, block(Block()));
    // 37 deg 37.5' = 37.625 deg; 55 deg 45' = 55.75 deg; speed 100 x 1.82; course 104 + 256
    const QString lRec = recordText('r', 376250000, 557500000, 182, 360, int(t), Plain + ' ' + Tail.arg(0));
    QTest::newRow("live") << QList<QByteArray>{l} << QStringList{lRec} << QList<QByteArray>{liveAck(l)} << true << true;
    Block south;
    south.flags = 0xC1;
    const QByteArray s = live(512, t, block(south));
    QTest::newRow("sign bit makes both negative")
        << QList<QByteArray>{s} << QStringList{recordText('r', -376250000, -557500000, 182, 360, int(t), Plain + ' ' + Tail.arg(0))}
        << QList<QByteArray>{liveAck(s)} << true << true;
    Block zero;
    zero.xDeg = zero.yDeg = zero.xMin = zero.yMin = 0;
    zero.flags = 0x00;
    zero.course = 10;
    const QByteArray z = live(512, t, block(zero));
    QTest::newRow("zero position takes the last one")
        << QList<QByteArray>{z}
        << QStringList{recordText('r', LastX, LastY, 182, 10, int(t),
                                  QStringLiteral("13=0/15 65=8/0 66=0/0 76=0/0 145=1/0 15=0/0 ") + Tail.arg(0))}
        << QList<QByteArray>{liveAck(z)} << true << true;
    Block far;
    far.xDeg = 255;
    far.xMin = 65535;
    const QByteArray f = live(512, t, block(far));
    QTest::newRow("degrees beyond the globe take the last position")
        << QList<QByteArray>{f} << QStringList{recordText('r', LastX, LastY, 182, 360, int(t), Plain + ' ' + Tail.arg(0))}
        << QList<QByteArray>{liveAck(f)} << true << true;
    const QByteArray e = live(512, t, Empty);
    QTest::newRow("empty block: acknowledged, nothing sent, last state kept")
        << QList<QByteArray>{e} << QStringList{} << QList<QByteArray>{liveAck(e)} << true << false;
    const QByteArray l2 = live(512, t + 1, block(Block()));
    QTest::newRow("two messages in one read")
        << QList<QByteArray>{l + l2}
        << QStringList{lRec, recordText('r', 376250000, 557500000, 182, 360, int(t + 1), Plain + ' ' + Tail.arg(1))}
        << QList<QByteArray>{liveAck(l), liveAck(l2)} << true << true;
    QTest::newRow("one message in two reads") << QList<QByteArray>{l.left(20), l.mid(20)} << QStringList{lRec}
                                              << QList<QByteArray>{liveAck(l)} << true << true;
    QTest::newRow("garbage and a broken start before")
        << QList<QByteArray>{"\r\nxx+RR+RRCB~" + le16(99) + QByteArray(31, 'q') + l} << QStringList{lRec}
        << QList<QByteArray>{liveAck(l)} << true << true;
    QByteArray bad = l;
    bad[36] = bad.at(36) == 'A' ? 'B' : 'A';
    QTest::newRow("wrong checksum") << QList<QByteArray>{bad} << QStringList{} << QList<QByteArray>{} << false << false;
    // A message cut short (a lost piece) runs into the next one; the checksum of the window
    // fails and the search goes on at the next start inside it, so the whole message behind is read.
    const QString l2Rec = recordText('r', 376250000, 557500000, 182, 360, int(t + 1), Plain + ' ' + Tail.arg(0));
    QTest::newRow("cut live message, then a whole one")
        << QList<QByteArray>{l.left(25) + l2} << QStringList{l2Rec} << QList<QByteArray>{liveAck(l2)} << true << true;
    QTest::newRow("cut live message, then a whole one in pieces")
        << QList<QByteArray>{l.left(25), l2.left(10), l2.mid(10)} << QStringList{l2Rec} << QList<QByteArray>{liveAck(l2)}
        << true << true;
    QTest::newRow("cut live message of an unknown modem, then a whole one")
        << QList<QByteArray>{live(513, t, block(Block())).left(30) + l2} << QStringList{l2Rec}
        << QList<QByteArray>{liveAck(l2)} << true << true;
    QTest::newRow("unknown modem") << QList<QByteArray>{live(513, t, block(Block()))} << QStringList{}
                                   << QList<QByteArray>{} << false << false;
    QTest::newRow("live time from the future is the receipt time")
        << QList<QByteArray>{live(512, Now + 500, block(Block()))}
        << QStringList{recordText('r', 376250000, 557500000, 182, 360, int(Now), Plain + ' ' + Tail.arg(0))}
        << QList<QByteArray>{liveAck(live(512, Now + 500, block(Block())))} << true << true;

    // Archive: blocks 2 and 5 empty; block k carries base + k x interval.
    const qint64 base = Now - 3600;
    const QByteArray a = archive(512, base, {block(Block()), Empty, block(Block()), block(Block()), Empty, block(Block())}, 60);
    const QString stored = Plain + QStringLiteral(" 54=4/0 49=3/0");
    QStringList aRecs;
    for (int k : {1, 3, 4, 6})
        aRecs << recordText('a', 376250000, 557500000, 182, 360, int(base + k * 60), stored);
    QTest::newRow("archive with empty blocks") << QList<QByteArray>{a} << aRecs << QList<QByteArray>{archiveAck(a)} << true
                                               << false;
    const QByteArray noInterval =
        archive(512, base, {block(Block()), block(Block()), block(Block()), block(Block()), block(Block()), block(Block())}, 0xFEFE);
    QTest::newRow("archive without interval: acknowledged only")
        << QList<QByteArray>{noInterval} << QStringList{} << QList<QByteArray>{archiveAck(noInterval)} << true << false;
    const QByteArray zeroArchive = archive(512, base, {block(zero), Empty, Empty, Empty, Empty, block(Block())}, 10);
    QTest::newRow("archive position at zero is skipped")
        << QList<QByteArray>{zeroArchive}
        << QStringList{recordText('a', 376250000, 557500000, 182, 360, int(base + 60), stored)}
        << QList<QByteArray>{archiveAck(zeroArchive)} << true << false;
    QTest::newRow("archive and live in one read, in pieces")
        << QList<QByteArray>{(a + l).left(100), (a + l).mid(100, 70), (a + l).mid(170)} << (QStringList(aRecs) << lRec)
        << QList<QByteArray>{archiveAck(a), liveAck(l)} << true << true;
    QTest::newRow("cut archive message, then two live ones")
        << QList<QByteArray>{a.left(100) + l, l2}
        << QStringList{lRec, recordText('r', 376250000, 557500000, 182, 360, int(t + 1), Plain + ' ' + Tail.arg(1))}
        << QList<QByteArray>{liveAck(l), liveAck(l2)} << true << true;
    QTest::newRow("archive with a wrong length field is no message")
        << QList<QByteArray>{QByteArray(a).replace(6, 2, le16(131))} << QStringList{} << QList<QByteArray>{} << false
        << false;
}

void TestGranitDecoder::messages()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QStringList, records);
    QFETCH(QList<QByteArray>, answers);
    QFETCH(bool, bound);
    QFETCH(bool, lastChanged);

    Fixture fx;
    const DecodeOutput out = feedReads(fx.decoder, fx.conn, fx.env, reads);
    QStringList got;
    for (const OutRecord& r : out.records) {
        CHECK_RECORD(r.message, RecordExpect{r.message.kind, 0, Now, 946684800, 7});
        QVERIFY(r.message.packet.size() == GranitDecoder::LiveSize || r.message.packet.size() == GranitDecoder::ArchiveSize);
        got << describeRecord(r.message);
    }
    QCOMPARE(got, records);
    QCOMPARE(out.answers.toList(), answers);
    QCOMPARE(fx.conn.device != nullptr, bound);
    QCOMPARE(fx.dev()->lastState != Fixture::lastState(), lastChanged);
    QCOMPARE(fx.conn.buffer.size(), 0);
}

void TestGranitDecoder::blocks_data()
{
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("c");
    QTest::addColumn<QString>("sensors");
    QTest::newRow("A 204: 8.0, no alarm") << 204 << 0 << 0 << QStringLiteral("13=1/0 65=8/0 66=0/0 76=0/0 145=0/0 15=0/0");
    QTest::newRow("A 203: 7.9, alarm") << 203 << 0 << 0 << QStringLiteral("13=1/0 65=7.9/15 66=0/0 76=0/0 145=0/0 15=1/15");
    QTest::newRow("A 94: 3.7 is not low") << 94 << 0 << 0 << QStringLiteral("13=1/0 65=3.7/15 66=0/0 76=0/0 145=0/0 15=1/15");
    QTest::newRow("A 93: 3.6 is low") << 93 << 0 << 0 << QStringLiteral("13=1/0 65=3.6/15 66=1/15 76=0/0 145=0/0 15=1/15");
    QTest::newRow("B 26 presses the button") << 300 << 26 << 0
                                             << QStringLiteral("13=1/0 65=11.7/0 66=0/0 76=1.01563/15 145=0/0 15=1/15");
    QTest::newRow("B 25 does not") << 300 << 25 << 0 << QStringLiteral("13=1/0 65=11.7/0 66=0/0 76=0.976563/0 145=0/0 15=0/0");
    QTest::newRow("C 205 and 204") << 300 << 0 << 205 << QStringLiteral("13=1/0 65=11.7/0 66=0/0 76=0/0 145=1/0 15=0/0");
    QTest::newRow("C 204") << 300 << 0 << 204 << QStringLiteral("13=1/0 65=11.7/0 66=0/0 76=0/0 145=0/0 15=0/0");
    QTest::newRow("ten-bit values") << 1023 << 1023 << 1023
                                    << QStringLiteral("13=1/0 65=40/0 66=0/0 76=39.9609/15 145=1/0 15=1/15");
}

void TestGranitDecoder::blocks()
{
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, c);
    QFETCH(QString, sensors);
    Block k;
    k.a = a;
    k.b = b;
    k.c = c;
    MobData r;
    QVERIFY(GranitDecoder::ParseBlock(block(k).constData(), r));
    QCOMPARE(describeSensors(r.sensors), sensors);
    // Speeds and courses of the table.
    k.speed = 255;
    k.flags = 0x40;
    k.course = 104;
    MobData s;
    QVERIFY(GranitDecoder::ParseBlock(block(k).constData(), s));
    QCOMPARE(s.sens_3, 464);
    QCOMPARE(s.sens_4, 360);
    // Three 0xFE anywhere make an empty block; two do not.
    QByteArray e = block(k);
    e[17] = e[18] = char(0xFE);
    MobData u;
    QVERIFY(GranitDecoder::ParseBlock(e.constData(), u));
    e[19] = char(0xFE);
    MobData v;
    QVERIFY(!GranitDecoder::ParseBlock(e.constData(), v));
    QCOMPARE(v.sensors.size(), 0);
}

void TestGranitDecoder::voltageIsTheValueToOneDecimal()
{
    // Every 10-bit value: the same as the value written with one decimal and read back.
    for (int a = 0; a < 1024; ++a) {
        const float text = QString::number(double(float(a) * 40.0f * (1.0f / 1024.0f)), 'f', 1).toFloat();
        QVERIFY2(GranitDecoder::voltage(a) == text, qPrintable(QString::number(a)));
    }
}

void TestGranitDecoder::configuration_data()
{
    QTest::addColumn<QByteArray>("host");    // pending address; empty: none
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("timeout");        // pending time-out; -1: none
    QTest::addColumn<QByteArray>("answer");  // the device's answer after a live message
    QTest::addColumn<QList<QByteArray>>("sent");
    QTest::addColumn<bool>("stillPending");

    const QByteArray ans = "+PRIP: 1,10.0.0.5,1111,60\r\n";
    QTest::newRow("address") << QByteArray("10.1.2.3") << 1212 << -1 << ans
                             << QList<QByteArray>{"BB+PRIP=10.1.2.3,1212,60\r\n"} << false;
    QTest::newRow("time-out") << QByteArray() << 0 << 120 << ans << QList<QByteArray>{"BB+PRIP=10.0.0.5,1111,120\r\n"}
                              << false;
    QTest::newRow("both in one text") << QByteArray("gps.example.org") << 4046 << 30 << ans
                                      << QList<QByteArray>{"BB+PRIP=gps.example.org,4046,30\r\n"} << false;
    QTest::newRow("answer without line end, ended by the next message")
        << QByteArray("10.1.2.3") << 1212 << -1 << QByteArray("+PRIP: 1,10.0.0.5,1111,60")
        << QList<QByteArray>{"BB+PRIP=10.1.2.3,1212,60\r\n"} << false;
    QTest::newRow("time-out that is no number: nothing sent")
        << QByteArray("10.1.2.3") << 1212 << -1 << QByteArray("+PRIP: 1,10.0.0.5,1111,6x\r\n") << QList<QByteArray>{}
        << true;
    QTest::newRow("address with a comma in the answer: nothing sent")
        << QByteArray() << 0 << 120 << QByteArray("+PRIP: 1,10.0.0.5;x,1111,60\r\n") << QList<QByteArray>{} << true;
    QTest::newRow("too few fields") << QByteArray() << 0 << 120 << QByteArray("+PRIP: 1,10.0.0.5,1111\r\n")
                                    << QList<QByteArray>{} << true;
    QTest::newRow("nothing pending") << QByteArray() << 0 << -1 << ans << QList<QByteArray>{} << false;
}

void TestGranitDecoder::configuration()
{
    QFETCH(QByteArray, host);
    QFETCH(int, port);
    QFETCH(int, timeout);
    QFETCH(QByteArray, answer);
    QFETCH(QList<QByteArray>, sent);
    QFETCH(bool, stillPending);

    Fixture fx;
    GranitObj* d = fx.dev();
    d->pendingAddress = !host.isEmpty();
    d->newHost = host;
    d->newPort = quint16(port);
    d->pendingTimeout = timeout >= 0;
    d->newTimeout = quint16(qMax(timeout, 0));
    const QByteArray l = live(512, Now - 10, block(Block()));
    // A device with a change waiting is asked on its new connection, after the acknowledgement.
    DecodeOutput out = feedReads(fx.decoder, fx.conn, fx.env, {l});
    QList<QByteArray> expected{liveAck(l)};
    if (d->pendingAddress || d->pendingTimeout)
        expected << GranitDecoder::ConfigRequest;
    QCOMPARE(out.answers.toList(), expected);
    // The answer; then a message after it, which also ends an answer without a line end.
    const QByteArray l2 = live(512, Now - 5, block(Block()));
    out = feedReads(fx.decoder, fx.conn, fx.env, {answer, l2});
    QCOMPARE(out.answers.toList(), QList<QByteArray>(sent) << liveAck(l2));
    QCOMPARE(d->pendingAddress || d->pendingTimeout, stillPending);
    QCOMPARE(out.warnings.isEmpty(), sent.size() == 1 || (!stillPending && sent.isEmpty()));
    // An answer on a connection no device reported on changes nothing.
    Fixture other;
    other.dev()->pendingTimeout = true;
    other.dev()->newTimeout = 5;
    QVERIFY(feedReads(other.decoder, other.conn, other.env, {QByteArray("+PRIP: 1,10.0.0.5,1111,60\r\n")}).answers.isEmpty());
}

void TestGranitDecoder::acknowledgementsAsWritten()
{
    // Written out by hand: the time and modem bytes as received, then '*', the upper-case
    // exclusive-or of the bytes before it and CR LF.
    Fixture fx;
    QList<QByteArray> six;
    for (int k = 0; k < 6; ++k)
        six << block(Block());
    const DecodeOutput out = feedReads(fx.decoder, fx.conn, fx.env,
                                       {live(512, 1000000000, block(Block())), archive(512, Now - 600, six, 30, 0x0102)});
    QCOMPARE(hexList(out.answers),
             (QStringList{QStringLiteral("42 42 2b 55 47 52 43 7e 06 00 00 ca 9a 3b 00 02 2a 33 39 0d 0a"),
                          QStringLiteral("42 42 2b 41 52 43 46 7e 04 00 02 01 00 02 2a 34 36 0d 0a")}));
}

QTEST_GUILESS_MAIN(TestGranitDecoder)
#include "tst_granitdecoder.moc"
