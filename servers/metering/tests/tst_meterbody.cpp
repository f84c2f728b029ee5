// What a metering site sends, read as the metering servers read it: site frames off a byte
// stream, "tempdb" readings and "tempdb_t" clocks records, "keyd" bodies and arrival lists. The
// records are laid out by hand here (44 bytes, little-endian), so a reader that drifts from the
// wire fails; cut and oversized input must be refused or left, never read past.

#include <QtTest>

#include "servers/metering/meterbody.h"

namespace {

// Shifts instead of copying memory, so the bytes come out lowest first on a machine of either byte
// order: 0x0102 becomes 02 01 00 00.
QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xff);
    return b;
}

// The text must not be longer than width, or the record built from it would lose its fixed length.
QByteArray latin(const char* text, int width)
{
    QByteArray b(text);
    b.append(QByteArray(width - b.size(), '\0'));
    return b;
}

// Object 7; registers 1.5 (0x3fc00000), 0, 0, 0, -2 (0xc0000000); 2024-05-01 12:30:00; status 0x0102.
QByteArray readingRecord()
{
    // Six words make 24 bytes, the date and time bring them to 42 and the status to 44. The status
    // bytes 02 01 read as 0x0102, low byte first.
    return le32(7) + le32(0x3fc00000u) + le32(0) + le32(0) + le32(0) + le32(0xc0000000u) + latin("2024-05-01", 10)
           + latin("12:30:00", 8) + QByteArray("\x02\x01", 2);
}

} // namespace

// Each test slot runs once for each row its _data partner adds; a row holds the input and the
// outcome expected of it.
class TestMeterBody : public QObject
{
    Q_OBJECT

private slots:
    void readings_data();
    void readings();
    void frames_data();
    void frames();
    void keyedBodies_data();
    void keyedBodies();
    void arrivals_data();
    void arrivals();
};

void TestMeterBody::readings_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("records");

    const QByteArray r = readingRecord();
    QTest::newRow("tag alone") << QByteArray("tempdb") << 0;
    QTest::newRow("shorter than the tag") << QByteArray("temp") << 0;
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("one record") << QByteArray("tempdb") + r << 1;
    QTest::newRow("two records") << QByteArray("tempdb") + r + r << 2;
    // 43 bytes are one short of a record, the narrowest cut there is.
    QTest::newRow("a cut second record is left") << QByteArray("tempdb") + r + r.left(43) << 1;
    QTest::newRow("a cut record alone") << QByteArray("tempdb") + r.left(1) << 0;
}

// One body serves two readers. The readings are checked field by field, then the same records go
// behind the clocks tag; mid(6) of a body shorter than its own tag is empty, which again means 0
// records.
void TestMeterBody::readings()
{
    QFETCH(QByteArray, body);
    QFETCH(int, records);

    const QVector<MeterReading> got = parseReadings(body);
    QCOMPARE(got.size(), records);
    for (const MeterReading& m : got) {
        // Registers 0 and 4 are the ones that are not zero, so a reader that starts at a wrong
        // offset shows up. Both values are exact in binary.
        QCOMPARE(m.objectId, 7u);
        QCOMPARE(m.registers[0], 1.5f);
        QCOMPARE(m.registers[4], -2.0f);
        QCOMPARE(m.date, QStringLiteral("2024-05-01"));
        QCOMPARE(m.time, QStringLiteral("12:30:00"));
        QCOMPARE(m.status, quint16(0x0102));
        QCOMPARE(m.stamp(), QDateTime(QDate(2024, 5, 1), QTime(12, 30, 0)));
    }
    // Clocks records are as long, behind a longer tag: the same records read as clocks never
    // reach past the body either.
    QCOMPARE(parseClocks(QByteArray("tempdb_t") + body.mid(6)).size(), records);
}

// bodies lists the frames to be taken in order, ok is the value returned and left the number of
// bytes that stay in the stream.
void TestMeterBody::frames_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QStringList>("bodies");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("left");

    QTest::newRow("two whole frames") << le32(4) + "live" + le32(5) + "error" << QStringList{"live", "error"} << true
                                      << 0;
    // The first frame is consumed and the two bytes of the next length wait for more input, which
    // is no error.
    QTest::newRow("a length cut") << le32(4) + "live" + QByteArray("\x05\x00", 2) << QStringList{"live"} << true << 2;
    // The length stays together with the partial body, 4 + 3 = 7 bytes, so a later call can read
    // the frame from its start.
    QTest::newRow("a body cut") << le32(4) + "live" + le32(5) + "err" << QStringList{"live"} << true << 7;
    // A length of zero is a complete frame with an empty body, not a sign to wait.
    QTest::newRow("an empty body") << le32(0) << QStringList{""} << true << 0;
    QTest::newRow("over the limit: refused, left as it was")
        << le32(4) + "live" + le32(101) + "x" << QStringList{"live"} << false << 5;
    // Read as a signed number this length is -1, and adding the four length bytes to it wraps in
    // 32 bits; either slip would let it pass the limit.
    QTest::newRow("the largest length") << le32(0xffffffffu) + "x" << QStringList{} << false << 5;
}

void TestMeterBody::frames()
{
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, bodies);
    QFETCH(bool, ok);
    QFETCH(int, left);

    QList<QByteArray> got;
    // The limit is 100, so the row with 101 is one above it. stream is changed in place, and its
    // remaining size is checked last.
    QCOMPARE(takeSiteFrames(stream, got, 100), ok);
    QStringList texts;
    for (const QByteArray& b : got)
        texts << QString::fromLatin1(b);
    QCOMPARE(texts, bodies);
    QCOMPARE(stream.size(), left);
}

// A keyed frame is a mark of 4 bytes, a key of 32 and then the body, which may be empty.
void TestMeterBody::keyedBodies_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("keyed");
    QTest::addColumn<QByteArray>("body");

    const QByteArray key(32, 'k');
    QTest::newRow("key and body") << QByteArray("keyd") + key + "tempdb" << true << QByteArray("tempdb");
    QTest::newRow("key alone") << QByteArray("keyd") + key << true << QByteArray();
    // With 31 key bytes the frame is one byte short of the smallest valid one.
    QTest::newRow("key cut") << QByteArray("keyd") + key.left(31) << false << QByteArray();
    QTest::newRow("no mark") << QByteArray("tempdb") + key << false << QByteArray();
}

void TestMeterBody::keyedBodies()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, keyed);
    QFETCH(QByteArray, body);

    QByteArray k;
    QByteArray b;
    QCOMPARE(splitKeyedBody(frame, &k, &b), keyed);
    // After a refusal the contents of k and b are left unchecked, so no test depends on them.
    if (keyed) {
        QCOMPARE(k, QByteArray(32, 'k'));
        QCOMPARE(b, body);
    }
}

void TestMeterBody::arrivals_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("pairs");

    // Big-endian qint32 pairs: (7, 1714566600), (-1, -1).
    const QByteArray one = QByteArray::fromHex("00000007663235c8");
    // All bits set must come back as -1, which an unsigned or widened read would miss.
    const QByteArray two = QByteArray::fromHex("ffffffffffffffff");
    QTest::newRow("two pairs") << one + two << 2;
    QTest::newRow("a cut pair is left") << one + two.left(7) << 1;
    QTest::newRow("nothing") << QByteArray() << 0;
}

void TestMeterBody::arrivals()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, pairs);

    const QList<QPair<qint32, qint32>> got = decodeArrivals(bytes);
    QCOMPARE(got.size(), pairs);
    // first() and at(1) need their elements, so they are read just for rows that promise them.
    if (pairs > 0)
        QCOMPARE(got.first(), qMakePair(qint32(7), qint32(1714566600)));
    if (pairs > 1)
        QCOMPARE(got.at(1), qMakePair(qint32(-1), qint32(-1)));
}

QTEST_GUILESS_MAIN(TestMeterBody)
#include "tst_meterbody.moc"
