// The Granit414Inlet program end to end on a test database, with a supervisor and a bus peer
// played by this test and devices on loopback TCP: identification, data blocks with one record
// message per position, the answers, and the About text.

#include "receivers/Granit414Inlet/granit414decoder.h"
#include "receivers/skeleton/testing/receiverharness.h"
#include "receivers/skeleton/testing/recordchecker.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QDateTime>
#include <QtEndian>
#include <QtTest>

using namespace granit414;

namespace {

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

QByteArray packet(const QByteArray& body)
{
    QByteArray h(15, '\0');
    h[0] = h[1] = char(0x7E);
    h.replace(2, 2, le16(body.size()));
    h.replace(6, 2, le16(GetShortCrc(reinterpret_cast<const uchar*>(body.constData()), body.size())));
    h[8] = char(2);
    h.replace(13, 2, le16(0x0102));
    return h + body;
}

QByteArray record(qint64 t, qint32 x, qint32 y)
{
    QByteArray r(28, '\0');
    r.replace(2, 4, le32(t));
    r.replace(6, 4, le32(x));
    r.replace(10, 4, le32(y));
    r[14] = char(0x80);
    r[15] = char(200);
    r.replace(18, 2, le16(40));
    r.replace(20, 2, le16(90));
    return r;
}

// Built at run time: the CRC table is not there yet while globals are initialised.
QByteArray ident()
{
    return packet(le16(0) + le16(100) + le16(0) + le32(5) + le32(0) + le16(0) + le32(41414));
}

QByteArray data(int type, const QList<QByteArray>& records)
{
    QByteArray b = le16(1) + le16(type) + le16(0) + le32(9);
    for (const QByteArray& r : records)
        b += r;
    return packet(b);
}

qint64 nowSecs()
{
    return QDateTime::currentSecsSinceEpoch();
}

} // namespace

class TestGranit414Inlet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void blocksOverLoopback();
    void about();

private:
    TestDatabase* tdb = nullptr;
    int unit = 0;
};

void TestGranit414Inlet::init()
{
    tdb = new TestDatabase(QStringLiteral("granit414_e2e"));
    if (!tdb->isOpen())
        return;
    unit = TestBuild::addObject(tdb->db(), QStringLiteral("Unit"), QStringLiteral("41414"));
    TestBuild::addObject(tdb->db(), QStringLiteral("Other"), QStringLiteral("41415"));
}

void TestGranit414Inlet::cleanup()
{
    delete tdb;
    tdb = nullptr;
}

void TestGranit414Inlet::blocksOverLoopback()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("Granit414Inlet"));
    QVERIFY(h.start());
    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    QVERIFY(dev.sendInPieces(ident(), 2));
    QCOMPARE(dev.readAnswer(29), Granit414Decoder::answer(ident()));
    // A stored block of three positions and a live one in one write.
    const qint64 t = nowSecs() - 600;
    const QByteArray stored = data(100, {record(t, 376250000, 557500000), record(t + 10, 376250001, 557500001),
                                         record(t + 20, -376250002, -557500002)});
    const QByteArray live = data(101, {record(nowSecs() - 5, 376250003, 557500003)});
    QVERIFY(dev.send(stored + live));
    QCOMPARE(dev.readAnswer(58), Granit414Decoder::answer(stored) + Granit414Decoder::answer(live));
    QVERIFY(h.bus.waitRecords(4));
    QTest::qWait(100);
    QCOMPARE(h.bus.records.size(), 4);
    const quint32 now = quint32(nowSecs());
    QString kinds;
    for (const RecordMessage& m : h.bus.records) {
        CHECK_RECORD(m, RecordExpect{m.kind, 0, now, 946684800, unit});
        kinds += QChar(m.kind);
    }
    QCOMPARE(kinds, QStringLiteral("aaar"));
    QCOMPARE(h.bus.records.at(1).record.time_unix, int(t + 10));
    QCOMPARE(h.bus.records.at(2).record.sens_1, -376250002);
    QCOMPARE(h.bus.records.at(0).packet, stored);
    // An unknown device is not answered.
    DeviceStandIn stranger;
    QVERIFY(stranger.connectTo(h.port()));
    QVERIFY(stranger.send(packet(le16(0) + le16(100) + le16(0) + le32(5) + le32(0) + le16(0) + le32(999))));
    QVERIFY(stranger.readAnswer(1, 300).isEmpty());
}

void TestGranit414Inlet::about()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("Granit414Inlet"));
    QVERIFY(h.start());
    DeviceStandIn bound;
    QVERIFY(bound.connectTo(h.port()));
    QVERIFY(bound.send(ident()));
    QCOMPARE(bound.readAnswer(29), Granit414Decoder::answer(ident()));
    DeviceStandIn idle;
    QVERIFY(idle.connectTo(h.port()));
    QTest::qWait(200);
    QVERIFY(h.bus.sendCommand("About", QByteArray(), 6));
    const int about = h.bus.waitAction("About");
    QVERIFY(about >= 0);
    const QString text = QString::fromUtf8(h.bus.actions.at(about).second);
    QVERIFY2(text.contains(QStringLiteral("Версия модуля: Unknown\n")), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("Загружено объектов: 2\nАктивных подключений: 1\nНеопределенных подключений: 1")),
             qPrintable(text));
}

QTEST_GUILESS_MAIN(TestGranit414Inlet)
#include "tst_granit414inlet.moc"
