// The Granit 4-14 decoder fed bytes directly: identification and data blocks, one record per
// position, the answers the device expects, resynchronisation after bytes out of step, and every
// record through the shared record checker.

#include "receivers/Granit414Inlet/granit414decoder.h"
#include "receivers/skeleton/testing/decodertest.h"
#include "receivers/skeleton/testing/recordchecker.h"

#include <QtEndian>
#include <QtTest>

using namespace granit414;

namespace {

const quint32 Now = 1714565000;
const int LastX = 300000000;
const int LastY = 500000000;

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

QByteArray packet(const QByteArray& body, int ref = 0x0304, int cls = 2)
{
    QByteArray h(15, '\0');
    h[0] = h[1] = char(0x7E);
    h.replace(2, 2, le16(body.size()));
    h.replace(6, 2, le16(GetShortCrc(reinterpret_cast<const uchar*>(body.constData()), body.size())));
    h[8] = char(cls);
    h.replace(13, 2, le16(ref));
    return h + body;
}

QByteArray ident(quint32 number, int flags = 0)
{
    return packet(le16(0) + le16(100) + le16(0) + le32(0xA1B2C3D4) + le32(0) + le16(flags) + le32(number));
}

QByteArray record(qint64 t, qint32 x, qint32 y, int status = 0x80, int level = 200, int speed = 40, int course = 90,
                  int v20 = 12999, int v5 = 7, int v22 = 9)
{
    QByteArray r(28, '\0');
    r.replace(2, 4, le32(t));
    r.replace(6, 4, le32(x));
    r.replace(10, 4, le32(y));
    r[14] = char(status);
    r[15] = char(level);
    r.replace(18, 2, le16(speed));
    r.replace(20, 2, le16(course));
    r.replace(22, 2, le16(v20));
    r.replace(24, 2, le16(v5));
    r[27] = char(v22);
    return r;
}

QByteArray data(int type, const QList<QByteArray>& parts, quint32 value = 77)
{
    QByteArray b = le16(1) + le16(type) + le16(0) + le32(value);
    for (const QByteArray& s : parts)
        b += s;
    return packet(b);
}

struct Fixture
{
    GranitTable table;
    Granit414Decoder decoder{table};
    std::unique_ptr<ConnectionState> conn = decoder.newConnection();
    DecodeEnv env;

    Fixture()
    {
        GranitObj d;
        d.objectId = 41;
        d.modem = "41414";
        d.lastState.id = 41;
        d.lastState.sens_1 = LastX;
        d.lastState.sens_2 = LastY;
        d.lastState.time_unix = 1714560000;
        table.insert(41414, d);
        conn->peerAddress = QHostAddress(QStringLiteral("10.1.2.3"));
        conn->peerPort = 5555;
        env.now = Now;
    }
};

const QString Tail = QStringLiteral("0=77/0 49=0/0 54=1/0");

} // namespace

class TestGranit414Decoder : public QObject
{
    Q_OBJECT

private slots:
    void crc();
    void packets_data();
    void packets();
    void answerCarriesTheRequest();
};

void TestGranit414Decoder::crc()
{
    // CRC-16/MODBUS of "123456789" is 0x4B37: stored high byte first, so the word reads 0x374B.
    const QByteArray check = "123456789";
    QCOMPARE(GetShortCrc(reinterpret_cast<const uchar*>(check.constData()), check.size()), quint16(0x374B));
    QCOMPARE(GetShortCrc(nullptr, 0), quint16(0));
}

void TestGranit414Decoder::packets_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<int>("answers");
    QTest::addColumn<bool>("bound");

    const qint64 t = Now - 100;
    const QByteArray id = ident(41414);
    const QString plain = QStringLiteral("13=1/0 76=0/0 66=0/0 20=12/0 5=7/0 22=9/0 15=0/0 ");
    const QByteArray one = data(101, {record(t, 376250000, 557500000)});
    const QString oneRec = recordText('r', 376250000, 557500000, 40, 90, int(t), plain + Tail);

    QTest::newRow("identification then a live block") << QList<QByteArray>{id + one} << QStringList{oneRec} << 2 << true;
    QTest::newRow("identification alone is answered") << QList<QByteArray>{id} << QStringList{} << 1 << true;
    QTest::newRow("a stored block of three records: three messages, one answer")
        << QList<QByteArray>{id, data(100, {record(t, 1, 2), record(t + 1, -376250000, -557500000, 0x04), record(t + 2, 5, 6, 0x80, 100)})}
        << QStringList{recordText('a', 1, 2, 40, 90, int(t), plain + Tail),
                       recordText('a', -376250000, -557500000, 40, 90, int(t + 1),
                                  QStringLiteral("13=0/15 76=1/15 66=0/0 20=12/0 5=7/0 22=9/0 15=1/15 ") + Tail),
                       // The alarm of the record before carries on in the block's summary.
                       recordText('a', 5, 6, 40, 90, int(t + 2),
                                  QStringLiteral("13=1/0 76=0/0 66=1/15 20=12/0 5=7/0 22=9/0 15=1/15 ") + Tail)}
        << 2 << true;
    QTest::newRow("zero position takes the last one")
        << QList<QByteArray>{id + data(101, {record(t, 0, 0)})}
        << QStringList{recordText('r', LastX, LastY, 40, 90, int(t), plain + Tail)} << 2 << true;
    QTest::newRow("empty slots are skipped, an end marker stops")
        << QList<QByteArray>{id + data(101, {QByteArray(28, char(2)), record(t, 1, 2), QByteArray(1, char(3)) + QByteArray(27, 'x'), record(t, 3, 4)})}
        << QStringList{recordText('r', 1, 2, 40, 90, int(t), plain + Tail)} << 2 << true;
    QTest::newRow("a block without records is answered and forwards nothing")
        << QList<QByteArray>{id + data(101, {QByteArray(28, char(2))})} << QStringList{} << 2 << true;
    QTest::newRow("a refused block is not answered")
        << QList<QByteArray>{id + data(101, {record(t, 1, 2), QByteArray(28, char(1))})} << QStringList{} << 1 << true;
    QTest::newRow("a record cut before its last field is dropped")
        << QList<QByteArray>{id + data(101, {record(t, 1, 2), record(t, 3, 4).left(26)})}
        << QStringList{recordText('r', 1, 2, 40, 90, int(t), plain + Tail)} << 2 << true;
    QTest::newRow("data without identification") << QList<QByteArray>{one} << QStringList{} << 0 << false;
    QTest::newRow("identification not to be answered, then data")
        << QList<QByteArray>{ident(41414, 1), one} << QStringList{oneRec} << 1 << true;
    QTest::newRow("unknown device") << QList<QByteArray>{ident(41415) + data(101, {record(t, 1, 2)})} << QStringList{}
                                    << 0 << false;
    QTest::newRow("packet class other than 2") << QList<QByteArray>{packet(id.mid(15), 1, 3)} << QStringList{} << 0
                                               << false;
    QTest::newRow("split over three reads")
        << QList<QByteArray>{(id + one).left(10), (id + one).mid(10, 30), (id + one).mid(40)} << QStringList{oneRec} << 2
        << true;
    QTest::newRow("bytes out of step before each packet")
        << QList<QByteArray>{"\x01\x7e" + id + "zz~" + one} << QStringList{oneRec} << 2 << true;
    QByteArray bad = one;
    bad[bad.size() - 1] = char(bad.at(bad.size() - 1) ^ 1);
    QTest::newRow("CRC mismatch drops the packet, the next is still read")
        << QList<QByteArray>{id + bad + data(101, {record(t + 5, 1, 2)})}
        << QStringList{recordText('r', 1, 2, 40, 90, int(t + 5), plain + Tail)} << 2 << true;
    QTest::newRow("sensor thresholds: level 164 and 165, 999 and 65535")
        << QList<QByteArray>{id + data(101, {record(t, 1, 2, 0x80, 164, 1, 2, 999), record(t, 1, 2, 0x80, 165, 1, 2, 65535)})}
        << QStringList{recordText('r', 1, 2, 1, 2, int(t), QStringLiteral("13=1/0 76=0/0 66=1/15 20=0/0 5=7/0 22=9/0 15=1/15 ") + Tail),
                       recordText('r', 1, 2, 1, 2, int(t), QStringLiteral("13=1/0 76=0/0 66=0/0 20=65/0 5=7/0 22=9/0 15=1/15 ") + Tail)}
        << 2 << true;
}

void TestGranit414Decoder::packets()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QStringList, records);
    QFETCH(int, answers);
    QFETCH(bool, bound);

    Fixture fx;
    const DecodeOutput out = feedReads(fx.decoder, *fx.conn, fx.env, reads);
    QStringList got;
    for (const OutRecord& r : out.records) {
        CHECK_RECORD(r.message, RecordExpect{r.message.kind, 0, Now, 946684800, 41});
        QVERIFY(r.message.packet.startsWith("\x7e\x7e"));
        got << describeRecord(r.message);
    }
    QCOMPARE(got, records);
    QCOMPARE(out.answers.size(), answers);
    QCOMPARE(fx.conn->device != nullptr, bound);
}

void TestGranit414Decoder::answerCarriesTheRequest()
{
    Fixture fx;
    const QByteArray d = data(101, {record(Now - 10, 1, 2)}, 0x01020304);
    const DecodeOutput out = feedReads(fx.decoder, *fx.conn, fx.env, {ident(41414), d});
    QCOMPARE(out.answers.size(), 2);
    const QByteArray a = out.answers.at(1);
    QCOMPARE(a.size(), 29);
    QCOMPARE(a.left(2), QByteArray("\x7e\x7e"));
    QCOMPARE(a.mid(2, 2), le16(14));
    QCOMPARE(int(a.at(8)), 2);
    QCOMPARE(a.mid(13, 2), d.mid(13, 2));
    QCOMPARE(a.mid(15, 2), le16(1));
    QCOMPARE(a.mid(21, 4), le32(0x01020304));
    QCOMPARE(a.mid(17, 4), QByteArray(4, '\0'));
    QCOMPARE(a.mid(25, 4), QByteArray(4, '\0'));
    const QByteArray body = a.mid(15);
    QCOMPARE(a.mid(6, 2), le16(GetShortCrc(reinterpret_cast<const uchar*>(body.constData()), body.size())));
    QCOMPARE(out.answers.at(0).mid(15, 2), le16(0));
}

QTEST_GUILESS_MAIN(TestGranit414Decoder)
#include "tst_granit414decoder.moc"
