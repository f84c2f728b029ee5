// Blockinlet as a real process over loopback UDP: a block stand-in that loses chosen datagrams
// and answers black-box reads, the bus stand-in as the supervisor and a peer, the test database.

#include "inputs/blockcore/blockcore.h"
#include "inputs/blockcore/tests/blocktestkit.h"

#include "receivers/skeleton/devicecommand.h"
#include "receivers/skeleton/testing/receiverharness.h"
#include "receivers/skeleton/testing/recordchecker.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QNetworkDatagram>
#include <QSettings>
#include <QSqlQuery>
#include <QSet>
#include <QUdpSocket>
#include <QtTest>

using namespace blockpkt;

namespace {

const quint32 kBlock = 70000;

quint32 nowSecs()
{
    return quint32(QDateTime::currentSecsSinceEpoch());
}

// A block on loopback: a black box holding its whole track, live packets sent on request, and
// answers to read requests; chosen datagrams in either direction are lost.
class BlockStandIn : public QObject
{
public:
    QUdpSocket socket;
    quint16 server = 0;
    QMap<quint32, QByteArray> blackBox; // time -> 22-byte record
    int dropDataAnswers = 0;            // data answers lost before the next one goes out
    QList<QByteArray> received;
    int readRequests = 0;
    quint8 counter = 0;                 // the block numbers every datagram it sends, lost ones too

    BlockStandIn()
    {
        socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
        connect(&socket, &QUdpSocket::readyRead, this, [this] { take(); });
    }
    // Numbers the datagram; a lost one is numbered and not sent.
    void send(QByteArray d, bool lose = false)
    {
        d[0] = char(++counter);
        if (!lose)
            socket.writeDatagram(d, QHostAddress(QHostAddress::LocalHost), server);
    }
    void take()
    {
        while (socket.hasPendingDatagrams()) {
            const QByteArray d = socket.receiveDatagram().data();
            received.append(d);
            if (d.size() == 19 && d.mid(7, 2) == QByteArray::fromHex("0806"))
                answerRead(d);
        }
    }
    void answerRead(const QByteArray& request)
    {
        ++readRequests;
        const QDateTime from = TUtils::getDateTime(request.mid(9, 6));
        const quint32 start = quint32(QDateTime(from.date(), from.time(), Qt::UTC).toSecsSinceEpoch());
        const int count = (quint8(request.at(15)) << 8) | quint8(request.at(16));
        send(flashAnswer(7, kBlock));
        QList<QByteArray> recs;
        for (auto it = blackBox.lowerBound(start); it != blackBox.end() && recs.size() < count; ++it)
            recs.append(it.value());
        send(flashData(7, kBlock, recs), dropDataAnswers-- > 0);
    }
};

QByteArray commandData(int objectId)
{
    DeviceCommand c;
    c.objectId = objectId;
    return c.encode();
}
} // namespace

class TestBlockinlet : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        tdb = new TestDatabase(QStringLiteral("blockinlet_e2e"));
        if (!tdb->isOpen())
            return;
        object = TestBuild::addObject(tdb->db(), QStringLiteral("Truck"), QString::number(kBlock));
    }
    void cleanup()
    {
        delete tdb;
        tdb = nullptr;
    }

    void lostPacketsComeBackFromTheBlackBoxOnce()
    {
        REQUIRE_TEST_DB(*tdb);
        ReceiverHarness h(*tdb, QStringLiteral("Blockinlet"));
        h.udp = true;
        h.main.insert(QStringLiteral("FlashRetryTimeout"), QStringLiteral("1"));
        QVERIFY(h.start());
        BlockStandIn block;
        block.server = h.port();

        // A track of 31 points ten seconds apart, all of them in the black box.
        const quint32 base = nowSecs() - 1000;
        QList<Live> track;
        for (int i = 1; i <= 31; ++i) {
            Live l;
            l.number = quint8(i);
            l.block = kBlock;
            l.time = QDateTime::fromSecsSinceEpoch(base + 10 * i, Qt::UTC);
            l.latMin = 450000 + i * 10;
            track.append(l);
            block.blackBox.insert(base + 10 * i, motion(l.time, l.latDeg, l.latMin, l.lonDeg, l.lonMin, 100, 900));
        }
        // Live packets 8 to 11 and 20 to 21 are lost on the way; the first data answer too.
        const QSet<int> lost{8, 9, 10, 11, 20, 21};
        block.dropDataAnswers = 1;
        for (const Live& l : qAsConst(track)) {
            block.send(l.bytes(), lost.contains(l.number));
            QTest::qWait(20);
        }
        // Reads start on live packets: the block goes on reporting (each report a record of its own)
        // until every lost point is back.
        int extra = 0;
        auto stored = [&] {
            int n = 0;
            for (const RecordMessage& m : qAsConst(h.bus.records))
                n += m.kind == RecordMessage::KindStored ? 1 : 0;
            return n;
        };
        QElapsedTimer waited;
        waited.start();
        while (stored() < lost.size() && waited.elapsed() < 20000) {
            QTest::qWait(300);
            Live l;
            l.block = kBlock;
            l.time = QDateTime::fromSecsSinceEpoch(base + 320 + ++extra, Qt::UTC);
            block.send(l.bytes());
        }
        QTest::qWait(500);
        QCOMPARE(stored(), lost.size());
        QCOMPARE(h.bus.records.size(), 31 + extra);

        QMap<quint32, qint8> seen;
        const quint32 now = nowSecs();
        for (const RecordMessage& m : qAsConst(h.bus.records)) {
            CHECK_RECORD(m, RecordExpect{0, 0, now, 946684800, object});
            const quint32 t = quint32(m.record.time_unix);
            QVERIFY2(!seen.contains(t), "a record reached the bus twice");
            seen.insert(t, m.kind);
        }
        for (int i = 1; i <= 31; ++i) {
            const quint32 t = base + 10 * i;
            // an extra report's seconds never meet a track point's
            QVERIFY2(seen.contains(t), qPrintable(QStringLiteral("point %1 missing").arg(i)));
            QCOMPARE(seen.value(t), lost.contains(i) ? RecordMessage::KindStored : RecordMessage::KindLive);
        }
        QVERIFY(block.readRequests >= 3); // two reads and one retry of the lost answer
    }

    void commandsNeedTheRightAndTheBlocksAnswer()
    {
        REQUIRE_TEST_DB(*tdb);
        const QSqlDatabase db = tdb->db();
        QVERIFY(TestBuild::addCommand(db, object, QStringLiteral("out1_on"), 3, QStringLiteral("Output 1 on")) > 0);
        const int admin = TestBuild::addUserStored(db, QStringLiteral("admin"), QStringLiteral("x"), true);
        const int stranger = TestBuild::addUserStored(db, QStringLiteral("stranger"), QStringLiteral("x"));
        ReceiverHarness h(*tdb, QStringLiteral("Blockinlet"));
        h.udp = true;
        QVERIFY(h.start());
        BlockStandIn block;
        block.server = h.port();
        Live l;
        l.time = QDateTime::fromSecsSinceEpoch(nowSecs() - 5, Qt::UTC);
        block.send(l.bytes());
        QVERIFY(h.bus.waitRecords(1));

        QVERIFY(h.bus.sendCommand("out1_on", commandData(object), stranger));
        QVERIFY(h.waitLog(QStringLiteral("refused")));
        QTest::qWait(200);
        QVERIFY(block.received.isEmpty());

        QVERIFY(h.bus.sendCommand("out1_on", commandData(object), admin));
        QVERIFY(waitForCondition([&] { return !block.received.isEmpty(); }, 5000));
        QCOMPARE(block.received.at(0), setOutputPacket(kBlock, 0, 1));
        // A forged answer from another socket confirms nothing; the block's own does.
        QUdpSocket forger;
        forger.writeDatagram(longAck(kBlock, QByteArray::fromHex("016686")), QHostAddress(QHostAddress::LocalHost), h.port());
        QTest::qWait(300);
        QCOMPARE(h.bus.waitAction("Information", QByteArray(), 100), -1);
        block.send(longAck(kBlock, QByteArray::fromHex("016686")));
        const int i = h.bus.waitAction("Information");
        QVERIFY(i >= 0);
        QVERIFY(h.bus.actions.at(i).second.endsWith("{260}"));
        QVERIFY(QString::fromUtf8(h.bus.actions.at(i).second).contains(QLatin1String("Output 1 on")));
        QVERIFY(h.bus.waitInformation(2));
        bool userEvent = false;
        for (const InformationMessage& m : qAsConst(h.bus.information))
            userEvent = userEvent || (m.text.endsWith("{263}") && m.text.contains("admin"));
        QVERIFY(userEvent);

        QVERIFY(h.bus.sendCommand("About", QByteArray(), admin));
        const int about = h.bus.waitAction("About");
        QVERIFY(about >= 0);
        QVERIFY(QString::fromUtf8(h.bus.actions.at(about).second).contains(QString::number(h.port())));

        // The template rows of the block type exist once.
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM \"TemplatesFirm-KVB\" WHERE \"Class\" = 'c'")) && q.next());
        QCOMPARE(q.value(0).toInt(), 2);
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM \"ExampleControls\" WHERE \"Owner\" = -2 AND \"Name\" LIKE 'powersave%'")) && q.next());
        QCOMPARE(q.value(0).toInt(), 2);
    }

    void iniCompleted()
    {
        REQUIRE_TEST_DB(*tdb);
        ReceiverHarness h(*tdb, QStringLiteral("Blockinlet"));
        h.udp = true;
        QVERIFY(h.start());
        QSettings ini(h.iniPath(), QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("Main"));
        QCOMPARE(ini.value(QStringLiteral("SilentAcknowledgment")).toString(), QStringLiteral("true"));
        QCOMPARE(ini.value(QStringLiteral("EnableAcknowledgment")).toString(), QStringLiteral("true"));
        QCOMPARE(ini.value(QStringLiteral("Subdivision")).toString(), QStringLiteral("*"));
        QVERIFY(!ini.contains(QStringLiteral("TCP_Port")));
        ini.endGroup();
    }

    void portHeldByAnotherProgramIsRetried()
    {
        REQUIRE_TEST_DB(*tdb);
        QUdpSocket holder;
        QVERIFY(holder.bind(QHostAddress(QHostAddress::AnyIPv4), 0, QAbstractSocket::DontShareAddress));
        const quint16 taken = holder.localPort();
        ReceiverHarness h(*tdb, QStringLiteral("Blockinlet"));
        h.udp = true;
        h.main.insert(QStringLiteral("UDP_Port"), QString::number(taken));
        h.start(1000); // waits for a port of its own choosing, which the program never takes
        QVERIFY(h.waitLog(QStringLiteral("Cannot open UDP port")));
        QVERIFY(h.running());
        holder.close();
        QVERIFY(h.waitLog(QStringLiteral("UDP port %1 open").arg(taken), 5000));
        BlockStandIn block;
        block.server = taken;
        Live l;
        l.time = QDateTime::fromSecsSinceEpoch(nowSecs() - 5, Qt::UTC);
        block.send(l.bytes());
        QVERIFY(h.bus.waitRecords(1));
    }

private:
    TestDatabase* tdb = nullptr;
    int object = 0;
};

QTEST_GUILESS_MAIN(TestBlockinlet)
#include "tst_blockinlet.moc"
