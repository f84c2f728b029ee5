/*
 * Pins down the byte form of RecordMessage and InformationMessage, each a record followed by a
 * tail of further fields. Encoding is compared with bytes written by hand, and decoding is fed
 * tails cut at different places, since a missing trailing field reads as its default while a cut
 * record is refused.
 */
#include "common/recordmessage.h"

#include <QtTest>

namespace {

MobData sample()
{
    // Each integer has its own value, so two fields swapped on the wire show up in the bytes.
    MobData m;
    m.id = 1;
    m.sens_1 = 2;
    m.sens_2 = 3;
    m.sens_3 = 4;
    m.sens_4 = 5;
    m.time_unix = 6;
    m.sensors.append(Sensor(255, 20, 1.0f, 0));
    return m;
}

// Six integers and the sensor count in big-endian order, 28 bytes, then the 12-byte sensor image
// in little-endian order: mark ff, a padding byte, type 20 as 1400, value 1.0 as 0000803f, the
// status and three padding bytes.
const QByteArray kRecordBytes = QByteArray::fromHex(
    "00000001 00000002 00000003 00000004 00000005 00000006"
    "00000001"
    "ff00 1400 0000803f 00 000000");

} // namespace

class TstRecordMessage : public QObject
{
    Q_OBJECT

private slots:
    void encodeIsByteExact_data()
    {
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("packet") << QByteArray("AB") << QByteArray::fromHex("00000002 4142 61 01");
        QTest::newRow("empty packet") << QByteArray("") << QByteArray::fromHex("00000000 61 01");
        // A null QByteArray is written with the length ffffffff, an empty one with length 0.
        QTest::newRow("no packet") << QByteArray() << QByteArray::fromHex("ffffffff 61 01");
    }

    void encodeIsByteExact()
    {
        QFETCH(QByteArray, packet);
        QFETCH(QByteArray, tail);
        RecordMessage m;
        m.record = sample();
        m.packet = packet;
        m.kind = RecordMessage::KindStored;
        m.flag = 1;
        QCOMPARE(m.encode().toHex(), (kRecordBytes + tail).toHex());
    }

    void decodeTails_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("flag");
        QTest::newRow("whole") << QByteArray::fromHex("00000002 4142 72 05") << true << QByteArray("AB") << 114 << 5;
        // The tail ends after the kind 0x7a, which is 122, so the flag falls back to 0.
        QTest::newRow("no flag") << QByteArray::fromHex("00000002 4142 7a") << true << QByteArray("AB") << 122 << 0;
        QTest::newRow("no kind") << QByteArray::fromHex("00000002 4142") << true << QByteArray("AB") << 0 << 0;
        QTest::newRow("no packet") << QByteArray() << true << QByteArray() << 0 << 0;
        QTest::newRow("extra bytes ignored") << QByteArray::fromHex("00000000 61 00 ffffffff") << true << QByteArray()
                                             << 97 << 0;
    }
    void decodeTails()
    {
        QFETCH(QByteArray, tail);
        QFETCH(bool, ok);
        QFETCH(QByteArray, packet);
        QFETCH(int, kind);
        QFETCH(int, flag);
        RecordMessage m;
        QCOMPARE(RecordMessage::decode(kRecordBytes + tail, m), ok);
        QCOMPARE(m.record, sample());
        QCOMPARE(m.packet, packet);
        QCOMPARE(int(m.kind), kind);
        QCOMPARE(int(m.flag), flag);
    }

    void truncatedRecordIsRefused()
    {
        RecordMessage m;
        // 30 bytes hold the integers and the count but just 2 of the sensor's 12 bytes.
        QVERIFY(!RecordMessage::decode(kRecordBytes.left(30), m));
        QVERIFY(!RecordMessage::decode(QByteArray(), m));
    }

    void information()
    {
        InformationMessage i;
        i.record = sample();
        i.text = QStringLiteral("Связь потеряна {104}").toUtf8();
        i.level = 3;
        const QByteArray bytes = i.encode();
        QVERIFY(bytes.startsWith(kRecordBytes));
        InformationMessage back;
        QVERIFY(InformationMessage::decode(bytes, back));
        QCOMPARE(back.text, i.text);
        QCOMPARE(int(back.level), 3);
        // back still holds level 3 from the read before, so the 0 shows that decode resets a field
        // that is missing.
        QVERIFY(InformationMessage::decode(bytes.left(bytes.size() - 1), back));
        QCOMPARE(int(back.level), 0);
        QCOMPARE(back.rule, 0);
        // A route event's rule trails the older form, which older readers still read.
        i.rule = 10;
        // The rule adds four big-endian bytes after the level; bytes, made before the rule was
        // set, has none.
        const QByteArray ruled = i.encode();
        QCOMPARE(ruled.left(bytes.size()), bytes);
        QCOMPARE(ruled.mid(bytes.size()).toHex(), QByteArray("0000000a"));
        QVERIFY(InformationMessage::decode(ruled, back));
        QCOMPARE(back.rule, 10);
        QCOMPARE(int(back.level), 3);
    }
};

QTEST_GUILESS_MAIN(TstRecordMessage)
#include "tst_recordmessage.moc"
