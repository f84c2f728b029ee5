// The GranitInlet program end to end on a test database, with a supervisor and a bus peer played
// by this test and devices on loopback TCP: records and acknowledgements, and the configuration
// exchange for a connected device and for one that is away when the operator asks.

#include "receivers/GranitInlet/granitdecoder.h"
#include "receivers/skeleton/devicecommand.h"
#include "receivers/skeleton/testing/receiverharness.h"
#include "receivers/skeleton/testing/recordchecker.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QDateTime>
#include <QtEndian>
#include <QtTest>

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

// 37 deg 37.5', 55 deg 45', fix, speed byte 100, course 90.
QByteArray block()
{
    QByteArray b(20, '\0');
    b[0] = char(0x80);
    b[2] = char(37);
    b[3] = char(55);
    b.replace(4, 2, le16(37500));
    b.replace(6, 2, le16(45000));
    b[8] = char(100);
    b[9] = char(90);
    b[12] = char(0xFF);
    return b;
}

QByteArray live(int modem, qint64 time)
{
    QByteArray m = "+RRCB~" + le16(26) + le16(modem) + le32(time) + block() + '*';
    return m + GranitDecoder::checksumText(m.constData(), 34) + "\r\n";
}

QByteArray archive(int modem, qint64 base)
{
    QByteArray m = "+DDAT~" + le16(132) + le16(modem) + le16(0) + le16(7) + le32(base);
    for (int k = 0; k < 6; ++k)
        m += k == 2 ? QByteArray(20, char(0xFE)) : block();
    m += le16(30) + '*';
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

QByteArray commandData(int objectId, const QList<QPair<QByteArray, QByteArray>>& params)
{
    DeviceCommand c;
    c.objectId = objectId;
    c.params = params;
    return c.encode();
}

qint64 nowSecs()
{
    return QDateTime::currentSecsSinceEpoch();
}

const QByteArray Answer = "+PRIP: 1,10.0.0.5,1111,60\r\n";

} // namespace

class TestGranitInlet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void recordsAndAcknowledgements();
    void configurationOfAConnectedDevice();
    void configurationWaitsForTheDevice();
    void about();

private:
    TestDatabase* tdb = nullptr;
    int granit = 0;
    int admin = 0;
};

void TestGranitInlet::init()
{
    tdb = new TestDatabase(QStringLiteral("granit_e2e"));
    if (!tdb->isOpen())
        return;
    granit = TestBuild::addObject(tdb->db(), QStringLiteral("Granit"), QStringLiteral("512"));
    TestBuild::addObject(tdb->db(), QStringLiteral("Other"), QStringLiteral("513"));
    admin = TestBuild::addUserStored(tdb->db(), QStringLiteral("boss"), QStringLiteral("x"), true);
    TestBuild::addCommand(tdb->db(), granit, QStringLiteral("configure_ip"), 1, QStringLiteral("Server address"));
}

void TestGranitInlet::cleanup()
{
    delete tdb;
    tdb = nullptr;
}

void TestGranitInlet::recordsAndAcknowledgements()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("GranitInlet"));
    QVERIFY(h.start());
    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    const QByteArray l = live(512, nowSecs() - 30);
    QVERIFY(dev.sendInPieces(l, 3));
    QCOMPARE(dev.readAnswer(21), liveAck(l));
    // An archive message and a live one in one write: both acknowledged, five stored records.
    const QByteArray a = archive(512, nowSecs() - 3600);
    const QByteArray l2 = live(512, nowSecs() - 20);
    QVERIFY(dev.send(a + l2));
    QCOMPARE(dev.readAnswer(40), archiveAck(a) + liveAck(l2));
    QVERIFY(h.bus.waitRecords(7));
    QTest::qWait(100);
    QCOMPARE(h.bus.records.size(), 7);
    const quint32 now = quint32(nowSecs());
    QString kinds;
    for (const RecordMessage& m : h.bus.records) {
        CHECK_RECORD(m, RecordExpect{m.kind, 0, now, 946684800, granit});
        kinds += QChar(m.kind);
        QCOMPARE(m.record.sens_1, 376250000);
    }
    QCOMPARE(kinds, QStringLiteral("raaaaar"));
    // Block 4 of the archive (the third one sent) is base + 4 x 30.
    QCOMPARE(h.bus.records.at(3).record.time_unix, h.bus.records.at(1).record.time_unix + 90);
}

void TestGranitInlet::configurationOfAConnectedDevice()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("GranitInlet"));
    QVERIFY(h.start());
    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    const QByteArray l = live(512, nowSecs() - 30);
    QVERIFY(dev.send(l));
    QCOMPARE(dev.readAnswer(21), liveAck(l));

    QVERIFY(h.bus.sendCommand("configure_ip", commandData(granit, {{"host", "10.1.2.3"}, {"port", "1212"}}), admin));
    QCOMPARE(dev.readAnswer(10), GranitDecoder::ConfigRequest);
    QVERIFY(h.bus.waitInformation(1));
    QCOMPARE(QString::fromUtf8(h.bus.information.first().text),
             QString::fromUtf8("Пользователь 'boss' отправил команду 'Server address'{263}"));
    QVERIFY(h.bus.sendCommand("configure_timeout", commandData(granit, {{"timeout", "120"}}), admin));
    QCOMPARE(dev.readAnswer(10), GranitDecoder::ConfigRequest);
    // Both changes in one text, from the device's answer.
    QVERIFY(dev.send(Answer));
    QCOMPARE(dev.readAnswer(27), QByteArray("BB+PRIP=10.1.2.3,1212,120\r\n"));
    // A host that would change the command text is refused, and nothing reaches the device.
    QVERIFY(h.bus.sendCommand("configure_ip", commandData(granit, {{"host", "10.1.2.3,9\r\n"}, {"port", "1212"}}), admin));
    QVERIFY(h.waitLog(QStringLiteral("Command configure_ip for object %1 not sent").arg(granit)));
    QVERIFY(h.bus.sendCommand("configure_timeout", commandData(granit, {{"timeout", "70000"}}), admin));
    QVERIFY(h.waitLog(QStringLiteral("Command configure_timeout for object %1 not sent").arg(granit)));
    QVERIFY(h.bus.sendCommand("alarm_off", commandData(granit, {}), admin));
    QVERIFY(dev.readAnswer(1, 300).isEmpty());
}

void TestGranitInlet::configurationWaitsForTheDevice()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("GranitInlet"));
    QVERIFY(h.start());
    // The device is away when the operator asks.
    QVERIFY(h.bus.sendCommand("configure_timeout", commandData(granit, {{"timeout", "45"}}), admin));
    QVERIFY(h.bus.waitInformation(1));
    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    const QByteArray l = live(512, nowSecs() - 30);
    QVERIFY(dev.send(l));
    QCOMPARE(dev.readAnswer(31), liveAck(l) + GranitDecoder::ConfigRequest);
    // The answer arrives in two pieces.
    QVERIFY(dev.sendInPieces(Answer, 2));
    QCOMPARE(dev.readAnswer(26), QByteArray("BB+PRIP=10.0.0.5,1111,45\r\n"));
    // Done: the next connection is not asked again.
    dev.socket.abort();
    DeviceStandIn again;
    QVERIFY(again.connectTo(h.port()));
    const QByteArray l2 = live(512, nowSecs() - 10);
    QVERIFY(again.send(l2));
    QCOMPARE(again.readAnswer(21), liveAck(l2));
    QVERIFY(again.readAnswer(1, 300).isEmpty());
}

void TestGranitInlet::about()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("GranitInlet"));
    QVERIFY(h.start());
    DeviceStandIn bound;
    QVERIFY(bound.connectTo(h.port()));
    const QByteArray l = live(512, nowSecs() - 30);
    QVERIFY(bound.send(l));
    QCOMPARE(bound.readAnswer(21), liveAck(l));
    DeviceStandIn idle;
    QVERIFY(idle.connectTo(h.port()));
    QTest::qWait(200);
    QVERIFY(h.bus.sendCommand("About", QByteArray(), 9));
    const int about = h.bus.waitAction("About");
    QVERIFY(about >= 0);
    QCOMPARE(h.bus.actions.at(about).id, 9);
    const QString text = QString::fromUtf8(h.bus.actions.at(about).second);
    QVERIFY2(text.contains(QStringLiteral("Версия модуля: 5.4.53:5c0ab28a431b")), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("Загружено объектов: 2\nАктивных подключений: 1\nНеопределенных подключений: 1")),
             qPrintable(text));
}

QTEST_GUILESS_MAIN(TestGranitInlet)
#include "tst_granitinlet.moc"
