// The Retranslator's wire forms: the datagram, the payload compression and its bound, the
// card's hash input and stream form.

#include "servers/Retranslator/packet.h"

#include <QCryptographicHash>
#include <QtTest>

// Pins the Retranslator's byte formats by encoding and decoding in memory, with no socket or
// database. Fixed hex strings and digests catch a layout change that a round trip alone would
// miss, since writer and reader could change together. Qt Test runs each private slot as a test,
// and a slot ending in _data fills the table its namesake reads with QFETCH. The metatype
// declarations let lists of these records be table columns.
Q_DECLARE_METATYPE(CardRecord)
Q_DECLARE_METATYPE(SensorRecord)

class TestRetranslatorWire : public QObject
{
    Q_OBJECT
private slots:
    void datagram();
    void shortDatagram();
    void compression_data();
    void compression();
    void cardHash_data();
    void cardHash();
    void cardStream();
};

void TestRetranslatorWire::datagram()
{
    Packet p;
    p.serverId = 7;
    p.serverName = QStringLiteral("A");
    p.type = ptNavData;
    p.ttl = 2;
    p.payload = "xyz";
    // Big-endian: 0007 is the server id, 00000001 41 the name's length and its single byte, and
    // the tail 00000003 78797a the payload's length and bytes.
    QCOMPARE(p.getData().toHex(), QByteArray("00070000000141000000000102000000000378797a"));
    Packet back;
    back.setData(p.getData());
    QCOMPARE(back.serverId, qint16(7));
    QCOMPARE(back.serverName, QStringLiteral("A"));
    QCOMPARE(back.ttl, qint8(2));
    QCOMPARE(back.payload, QByteArray("xyz"));
}

void TestRetranslatorWire::shortDatagram()
{
    Packet p;
    // The bytes end one byte after the name "A": what was read before the cut stays, and the
    // payload is empty.
    p.setData(QByteArray::fromHex("0007000000014100"));
    QCOMPARE(p.serverId, qint16(7));
    QCOMPARE(p.type, qint8(0));
    QVERIFY(p.payload.isEmpty());
}

void TestRetranslatorWire::compression_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("whole");
    QTest::newRow("small") << QByteArray("hello hello hello") << 256 << true;
    QTest::newRow("empty") << QByteArray() << 256 << true;
    // 64 KB of zeros would inflate past an announcement's bound: nothing of it is taken.
    QTest::newRow("over the bound") << QByteArray(65536, '\0') << 256 << false;
    QTest::newRow("within a peer's bound") << QByteArray(65536, '\0') << 4 * 1024 * 1024 << true;
}

void TestRetranslatorWire::compression()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, limit);
    QFETCH(bool, whole);
    const QByteArray z = compressPayload(bytes);
    // Output of qCompress kept whole would fail here: it puts a four-byte length before the zlib
    // stream, so 17 bytes of input would start with 00.
    QCOMPARE(uchar(z.at(0)), uchar(0x78)); // a zlib stream
    bool ok = false;
    const QByteArray back = decompressPayload(z, limit, &ok);
    if (whole) {
        // An empty result alone cannot tell an empty payload from a refused one; ok does.
        QVERIFY(ok);
        QCOMPARE(back, bytes);
    } else {
        QVERIFY(back.isEmpty());
    }
    QVERIFY(decompressPayload("not zlib", limit, &ok).isEmpty());
    // In the rows that fit, ok is still true from the call before, so this also proves that a
    // failure resets it.
    QVERIFY(!ok);
}

void TestRetranslatorWire::cardHash_data()
{
    QTest::addColumn<QList<CardRecord>>("records");
    QTest::addColumn<QList<SensorRecord>>("sensors");
    QTest::addColumn<QByteArray>("md5");
    // This is the MD5 of zero bytes: an empty card adds nothing to the hash input, not even a
    // record count.
    QTest::newRow("empty card") << QList<CardRecord>() << QList<SensorRecord>() << QByteArray("d41d8cd98f00b204e9800998ecf8427e");
    CardRecord r;
    r.name = "modem";
    r.type = 1;
    r.value = "42";
    r.visible = "t";
    SensorRecord s;
    s.name = "Fuel";
    s.measure = "l";
    s.quality = 2;
    s.type = 150;
    s.vid = "d";
    QTest::newRow("record and sensor") << QList<CardRecord>{r} << QList<SensorRecord>{s}
                                       << QByteArray("6a33d7b4cc7efa04fb3e66f1a6645751");
}

void TestRetranslatorWire::cardHash()
{
    QFETCH(QList<CardRecord>, records);
    QFETCH(QList<SensorRecord>, sensors);
    QFETCH(QByteArray, md5);
    Card c;
    c.records = records;
    c.sensors = sensors;
    c.guid = "{a}";
    QCOMPARE(c.hash().toHex(), md5);
    c.guid = "{b}";
    c.id = 9;
    QCOMPARE(c.hash().toHex(), md5); // neither id nor guid count
}

void TestRetranslatorWire::cardStream()
{
    Card c;
    c.id = 5;
    c.guid = "{g}";
    CardRecord r;
    r.name = "name";
    r.value = "Car";
    c.records << r;
    c.offered = true;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << c;
    QCOMPARE(bytes.left(4).toHex(), QByteArray("00000005"));
    Card back;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_5);
    in >> back;
    QCOMPARE(back.guid, c.guid);
    // QCOMPARE leaves the test on a mismatch, so at(0) below is not reached with an empty list.
    QCOMPARE(back.records.size(), 1);
    QCOMPARE(back.records.at(0).value, QByteArray("Car"));
    // The flag was true when written, so it does not travel in the stream.
    QVERIFY(!back.offered);
    // A count the bytes cannot hold reads what is there.
    QByteArray lying = QByteArray::fromHex("00000001") + QByteArray::fromHex("00000000") + QByteArray::fromHex("7fffffff");
    // The bytes give id 1, an empty guid and a count of 2147483647 with nothing after it.
    Card short_;
    QDataStream in2(lying);
    in2.setVersion(QDataStream::Qt_4_5);
    in2 >> short_;
    QVERIFY(short_.records.isEmpty());
}

QTEST_MAIN(TestRetranslatorWire)
#include "tst_retranslatorwire.moc"
