// Blockinlet as a real process over loopback UDP: a block stand-in that loses chosen datagrams
// and answers black-box reads, the bus stand-in as the supervisor and a peer, the test database.

#include "inputs/blockcore/blockcore.h"
#include "inputs/blockcore/tests/blocktestkit.h"

#include "receivers/skeleton/devicecommand.h"
#include "receivers/skeleton/testing/receiverharness.h"
#include "receivers/skeleton/testing/recordchecker.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"
#include "testsupport/testtime.h"

#include <QNetworkDatagram>
#include <QSettings>
#include <QSqlQuery>
#include <QSet>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <csignal>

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
        d = numbered(d);
        if (!lose)
            deliver(d);
    }
    QByteArray numbered(QByteArray d)
    {
        d[0] = char(++counter);
        return d;
    }
    // As it is: a repeat, or a datagram overtaken by a later one.
    void deliver(const QByteArray& d) { socket.writeDatagram(d, QHostAddress(QHostAddress::LocalHost), server); }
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

Live trackPoint(quint32 t, int i)
{
    Live l;
    l.block = kBlock;
    l.time = QDateTime::fromSecsSinceEpoch(t, Qt::UTC);
    l.latMin = 450000 + i * 10;
    return l;
}

int storedCount(const QList<RecordMessage>& records)
{
    int n = 0;
    for (const RecordMessage& m : records)
        n += m.kind == RecordMessage::KindStored ? 1 : 0;
    return n;
}

// The track points 1 to count, ten seconds apart after base, into the black box.
void fillBlackBox(BlockStandIn& block, quint32 base, int count)
{
    for (int i = 1; i <= count; ++i) {
        const Live l = trackPoint(base + 10 * i, i);
        block.blackBox.insert(base + 10 * i, motion(l.time, l.latDeg, l.latMin, l.lonDeg, l.lonMin, 100, 900));
    }
}

// Reads start on live packets: the block goes on reporting, one second apart from after, until
// the bus holds want records read back (or ms passed). Returns the reports sent.
int reportUntilStored(BlockStandIn& block, const BusStandIn& bus, int want, quint32 after, int ms = 20000)
{
    int extra = 0;
    QElapsedTimer waited;
    waited.start();
    while (storedCount(bus.records) < want && waited.elapsed() < TestTime::deadline(ms)) {
        QTest::qWait(300);
        block.send(trackPoint(after + ++extra, 0).bytes());
    }
    QTest::qWait(500);
    return extra;
}

// Blockinlet on the test database with a block stand-in on its port; reads retried after 1 s.
bool startWithBlock(ReceiverHarness& h, BlockStandIn& block)
{
    h.udp = true;
    h.main.insert(QStringLiteral("FlashRetryTimeout"), QStringLiteral("1"));
    if (!h.start())
        return false;
    block.server = h.port();
    return true;
}

// The monitoring server's notice of a lost connection, as the supervisor relays it.
QByteArray lostNotice(int objectId, quint32 t)
{
    MobData m;
    m.id = objectId;
    m.time_unix = int(t);
    m.sens_1 = units(37, 371234);
    m.sens_2 = units(55, 450100);
    QByteArray notice;
    QDataStream s(&notice, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    s << m << false;
    return notice;
}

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
        BlockStandIn block;
        QVERIFY(startWithBlock(h, block));

        // A track of 31 points ten seconds apart, all of them in the black box.
        const quint32 base = nowSecs() - 1000;
        fillBlackBox(block, base, 31);
        // Live packets 8 to 11 and 20 to 21 are lost on the way; the first data answer too.
        const QSet<int> lost{8, 9, 10, 11, 20, 21};
        block.dropDataAnswers = 1;
        for (int i = 1; i <= 31; ++i) {
            block.send(trackPoint(base + 10 * i, i).bytes(), lost.contains(i));
            QTest::qWait(20);
        }
        // Each report a record of its own.
        const int extra = reportUntilStored(block, h.bus, lost.size(), base + 320);
        QCOMPARE(storedCount(h.bus.records), lost.size());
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

    // A 200 s outage: the block's packets of it are lost on the way, the monitoring server's
    // notice comes 120 s after the last one, and the block comes back with one packet repeated
    // and two overtaking each other. Every point reaches the bus once, the outage's twenty from
    // the black box.
    void outageComesBackOnceWithRepeatsAndReordering()
    {
        REQUIRE_TEST_DB(*tdb);
        ReceiverHarness h(*tdb, QStringLiteral("Blockinlet"));
        BlockStandIn block;
        QVERIFY(startWithBlock(h, block));
        const quint32 base = nowSecs() - 1000;
        fillBlackBox(block, base, 41);
        for (int i = 1; i <= 30; ++i) {
            block.send(trackPoint(base + 10 * i, i).bytes(), i > 10); // 11 .. 30: the outage
            QTest::qWait(20);
        }
        QVERIFY(h.bus.waitRecords(10));
        QVERIFY(h.bus.sendCommand("Connection_state_changed", lostNotice(object, base + 100 + 120), 0));
        QTest::qWait(300);
        const QByteArray p31 = block.numbered(trackPoint(base + 310, 31).bytes());
        const QByteArray p32 = block.numbered(trackPoint(base + 320, 32).bytes());
        const QByteArray p33 = block.numbered(trackPoint(base + 330, 33).bytes());
        for (const QByteArray& d : {p31, p31, p33, p32, p33}) {
            block.deliver(d);
            QTest::qWait(20);
        }
        for (int i = 34; i <= 41; ++i) {
            block.send(trackPoint(base + 10 * i, i).bytes());
            QTest::qWait(20);
        }
        const int extra = reportUntilStored(block, h.bus, 20, base + 410);
        QMap<quint32, qint8> seen;
        for (const RecordMessage& m : qAsConst(h.bus.records)) {
            const quint32 t = quint32(m.record.time_unix);
            QVERIFY2(!seen.contains(t), qPrintable(QStringLiteral("%1 reached the bus twice").arg(t - base)));
            seen.insert(t, m.kind);
        }
        QCOMPARE(seen.size(), 41 + extra);
        // Point 32 comes live, or from the read of its gap when that read overtakes it.
        const bool read32 = seen.value(base + 320) == RecordMessage::KindStored;
        QCOMPARE(storedCount(h.bus.records), read32 ? 21 : 20);
        for (int i = 1; i <= 41; ++i) {
            const quint32 t = base + 10 * i;
            QVERIFY2(seen.contains(t), qPrintable(QStringLiteral("point %1 missing").arg(i)));
            if (i != 32)
                QCOMPARE(seen.value(t), i > 10 && i <= 30 ? RecordMessage::KindStored : RecordMessage::KindLive);
        }
    }

    // One datagram dated a month ahead is passed on but leaves the last state alone: the
    // next genuine packets still find their lost one and read it back.
    // The archive writes its last-state table only now and then. After a restart the gap to read
    // from the black box starts at the newest stored record, not at that table's older row, or
    // the read brings back what is already stored.
    void restartReadsOnlyWhatTheArchiveLacks()
    {
        REQUIRE_TEST_DB(*tdb);
        const quint32 base = nowSecs() - 1000;
        auto state = [&](int i) {
            MobData m;
            m.id = object;
            m.time_unix = int(base + 10 * i);
            return m;
        };
        QVERIFY(TestBuild::storeState(tdb->db(), QStringLiteral("archive.lastdata"), state(1), true));
        QVERIFY(TestBuild::storeState(tdb->db(), QStringLiteral("archive.master_table"), state(50)));
        ReceiverHarness h(*tdb, QStringLiteral("Blockinlet"));
        BlockStandIn block;
        fillBlackBox(block, base, 60);
        QVERIFY(startWithBlock(h, block));
        block.send(trackPoint(base + 610, 61).bytes());
        reportUntilStored(block, h.bus, 10, base + 620);
        QTest::qWait(TestTime::deadline(1000)); // a longer read would still be coming
        QCOMPARE(storedCount(h.bus.records), 10); // points 51 to 60
        for (const RecordMessage& m : qAsConst(h.bus.records)) {
            if (m.kind == RecordMessage::KindStored)
                QVERIFY2(quint32(m.record.time_unix) > base + 500, qPrintable(QString::number(m.record.time_unix - base)));
        }
    }

    void farAheadDatagramLeavesTheLastStateAlone()
    {
        REQUIRE_TEST_DB(*tdb);
        ReceiverHarness h(*tdb, QStringLiteral("Blockinlet"));
        BlockStandIn block;
        QVERIFY(startWithBlock(h, block));
        const quint32 base = nowSecs() - 1000;
        fillBlackBox(block, base, 6);
        block.send(trackPoint(base + 10, 1).bytes());
        block.send(trackPoint(base + 20, 2).bytes());
        QVERIFY(h.bus.waitRecords(2));
        block.send(trackPoint(nowSecs() + 30 * 86400, 0).bytes()); // a clock glitch
        QVERIFY(h.bus.waitRecords(3));
        block.send(trackPoint(base + 30, 3).bytes());
        block.send(trackPoint(base + 40, 4).bytes(), true); // lost
        block.send(trackPoint(base + 50, 5).bytes());
        block.send(trackPoint(base + 60, 6).bytes());
        reportUntilStored(block, h.bus, 1, base + 60, 10000);
        QCOMPARE(storedCount(h.bus.records), 1);
        for (const RecordMessage& m : qAsConst(h.bus.records)) {
            if (m.kind == RecordMessage::KindStored)
                QCOMPARE(quint32(m.record.time_unix), base + 40);
        }
        QVERIFY(h.waitLog(QStringLiteral("ahead")));
    }

    // A black box holding a supply loss (status record) and then the supply back (a sensor
    // record of kind 2): the points read after the return carry no power alarm.
    void blackBoxSupplyRecordRestoresPower()
    {
        REQUIRE_TEST_DB(*tdb);
        ReceiverHarness h(*tdb, QStringLiteral("Blockinlet"));
        BlockStandIn block;
        QVERIFY(startWithBlock(h, block));
        const quint32 base = nowSecs() - 1000;
        fillBlackBox(block, base, 5);
        auto time = [base](int s) { return QDateTime::fromSecsSinceEpoch(base + quint32(s), Qt::UTC); };
        const QByteArray pos = coordinate(55, 450300) + coordinate(37, 371234);
        block.blackBox.insert(base + 20, bbRecord(35, time(20), QByteArray::fromHex("A0"))); // fix, supply lost
        block.blackBox.insert(base + 30, bbRecord(31, time(30), pos + QByteArray::fromHex("82000000"))); // supply back
        block.send(trackPoint(base + 10, 1).bytes());
        for (int i = 2; i <= 4; ++i)
            block.send(trackPoint(base + 10 * i, i).bytes(), true);
        block.send(trackPoint(base + 50, 5).bytes());
        reportUntilStored(block, h.bus, 3, base + 50, 10000);
        QCOMPARE(storedCount(h.bus.records), 3);
        // second after base -> whether the point carries the power alarm (sensor 15); once the
        // supply is back, sensor 65 holds the voltage from before the loss again
        const QMap<int, bool> alarmed{{20, true}, {30, false}, {40, false}};
        for (const RecordMessage& m : qAsConst(h.bus.records)) {
            if (m.kind != RecordMessage::KindStored)
                continue;
            const int second = int(quint32(m.record.time_unix) - base);
            QVERIFY2(alarmed.contains(second), qPrintable(QString::number(second)));
            const bool alarm = alarmed.value(second);
            QVERIFY(findSensor(m.record, 15) && findSensor(m.record, 65));
            QCOMPARE(int(findSensor(m.record, 15)->value), alarm ? 1 : 0);
            if (!alarm) {
                QCOMPARE(findSensor(m.record, 65)->value, 12.0f);
                QCOMPARE(int(findSensor(m.record, 65)->status), 0);
            }
        }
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

    // A stop signal from the service manager ends either build as "QuitSignal" does.
    void stopSignalEndsCleanly_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("Blockinlet, SIGTERM") << "Blockinlet" << int(SIGTERM);
        QTest::newRow("Blockinlet, SIGINT") << "Blockinlet" << int(SIGINT);
        QTest::newRow("Trackinlet, SIGTERM") << "Trackinlet" << int(SIGTERM);
    }
    void stopSignalEndsCleanly()
    {
        QFETCH(QString, program);
        QFETCH(int, signalNumber);
        REQUIRE_TEST_DB(*tdb);
        ReceiverHarness h(*tdb, program);
        h.udp = true;
        QVERIFY(h.start());
        ::kill(pid_t(h.processId()), signalNumber);
        QCOMPARE(h.waitFinished(), 0);
        QVERIFY(h.waitLog(QStringLiteral("Stop signal %1 received").arg(signalNumber)));
    }

    // The block sends one live datagram at a time and the next once it is acknowledged (again
    // after half a second without an answer); the Archive program is killed mid-feed and started
    // again. Every datagram the block saw acknowledged is stored, once.
    void acknowledgedDatagramsSurviveAnArchiveKill()
    {
        REQUIRE_TEST_DB(*tdb);
        QTemporaryDir dir;
        ReceiverHarness h(*tdb, QStringLiteral("Blockinlet"));
        const QString archiveName = h.bus.receiverName + QStringLiteral("_DOvariro1");
        const QString ini = dir.filePath(QStringLiteral("Archive.ini"));
        {
            QSettings s(ini, QSettings::IniFormat);
            tdb->writeBaseKeys(s);
            s.setValue(QStringLiteral("Base/ServerName"), archiveName);
            s.setValue(QStringLiteral("Base/AdminServerName"), h.bus.adminName());
            s.setValue(QStringLiteral("Base/Connections"), QString());
            s.setValue(QStringLiteral("Base/BusTickInterval"), 20);
            s.setValue(QStringLiteral("Base/BusWaitTimeout"), 2000);
            s.setValue(QStringLiteral("Main/WalSyncInterval_Ms"), 5);
        }
        const QString journal = QStringLiteral(TESSIL_BIN_DIR "/Journal_") + archiveName;
        QDir(journal).removeRecursively();
        TestProcess archive;
        archive.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        archive.start(QStringLiteral(TESSIL_BIN_DIR "/Archive"), {QStringLiteral("-settings"), ini});
        QVERIFY(archive.waitForStarted(TestTime::deadline(10000)));

        BlockStandIn block;
        h.base.insert(QStringLiteral("Connections"), h.bus.peerName() + QLatin1Char(' ') + archiveName);
        QVERIFY(startWithBlock(h, block));

        const quint32 base = nowSecs() - 3600;
        constexpr int total = 120;
        auto datagram = [&](int i) {
            Live l;
            l.number = quint8(i + 1);
            l.time = QDateTime::fromSecsSinceEpoch(base + quint32(i), Qt::UTC);
            l.presence[2] = 0x01; // a sensor area, whose header the acknowledgement repeats
            l.fields = QByteArray(1, char(0x80 | (i & 0x7F))) + char((i >> 7) & 0x7F) + char(1) + QByteArray::fromHex("02000000");
            return l.bytes();
        };
        auto ackOf = [&](int i) {
            return confirmMesPacket(kBlock, QByteArray(1, char(0x80 | (i & 0x7F))) + char((i >> 7) & 0x7F), 0);
        };
        int acknowledged = 0;
        int seen = 0;
        QElapsedTimer sentAt;
        QByteArray unanswered; // sent again as it was
        auto step = [&] {
            for (; seen < block.received.size(); ++seen) {
                if (acknowledged < total && block.received.at(seen) == ackOf(acknowledged)) {
                    ++acknowledged;
                    sentAt.invalidate();
                    unanswered.clear();
                }
            }
            if (acknowledged < total && (!sentAt.isValid() || sentAt.elapsed() > 500)) {
                if (unanswered.isEmpty())
                    unanswered = block.numbered(datagram(acknowledged));
                block.deliver(unanswered);
                sentAt.start();
            }
        };
        auto feedUntil = [&](int count, int ms) {
            return waitForCondition([&] { step(); return acknowledged >= count; }, ms);
        };
        QVERIFY(feedUntil(40, 30000));
        ::kill(pid_t(archive.processId()), SIGKILL);
        QVERIFY(archive.waitForFinished(TestTime::deadline(10000)));
        feedUntil(total, 300); // on, while the Archive is away
        archive.start(QStringLiteral(TESSIL_BIN_DIR "/Archive"), {QStringLiteral("-settings"), ini});
        QVERIFY(archive.waitForStarted(TestTime::deadline(10000)));
        QVERIFY2(feedUntil(total, 60000), qPrintable(QStringLiteral("%1 of %2 acknowledged").arg(acknowledged).arg(total)));

        const QString stored = QStringLiteral("SELECT count(DISTINCT time_unix) FROM archive.master_table "
                                              "WHERE id_object = ? AND time_unix >= ? AND time_unix < ?");
        QVERIFY2(waitForCondition([&] { return tdb->scalar(stored, {object, base, base + total}).toInt() == total; }, 30000),
                 qPrintable(QStringLiteral("%1 of %2 acknowledged datagrams stored")
                                .arg(tdb->scalar(stored, {object, base, base + total}).toInt())
                                .arg(total)));
        QCOMPARE(tdb->scalar(QStringLiteral("SELECT count(*) - count(DISTINCT time_unix) FROM archive.master_table "
                                            "WHERE id_object = ? AND time_unix >= ? AND time_unix < ?"),
                             {object, base, base + total})
                     .toInt(),
                 0);
        archive.terminate();
        archive.waitForFinished(TestTime::deadline(20000));
        QDir(journal).removeRecursively();
    }

    // The bus peer reads nothing: the records held for it and the answers held behind them grow
    // to the bound, then no datagram is read (the block sends unanswered ones again), logged once.
    // Once the peer reads again every record read reaches it, each answered, and input goes on.
    void heldAnswersAreBoundedWhileTheBusPeerTakesNothing()
    {
        REQUIRE_TEST_DB(*tdb);
        ReceiverHarness h(*tdb, QStringLiteral("Blockinlet"));
        BlockStandIn block;
        QVERIFY(startWithBlock(h, block));
        const quint32 base = nowSecs() - 7200;
        // Padded past the sensor area to 8 KiB: the bound (4 MiB) is some 500 records.
        auto datagram = [&](int i) {
            Live l;
            l.time = QDateTime::fromSecsSinceEpoch(base + quint32(i), Qt::UTC);
            l.presence[2] = 0x01;
            l.fields = QByteArray(1, char(0x80 | (i & 0x7F))) + char((i >> 7) & 0x7F) + char(1)
                       + QByteArray::fromHex("02000000") + QByteArray(8192, '\0');
            return l.bytes();
        };
        QSet<QByteArray> acks;
        for (int i = 0; i <= 2001; ++i)
            acks.insert(confirmMesPacket(kBlock, QByteArray(1, char(0x80 | (i & 0x7F))) + char((i >> 7) & 0x7F), 0));
        auto answers = [&] {
            int n = 0;
            for (const QByteArray& d : qAsConst(block.received))
                n += acks.contains(d) ? 1 : 0;
            return n;
        };
        // One answered first: the peer has said what it takes, so only its word counts.
        block.send(datagram(0));
        QVERIFY(h.bus.waitRecords(1));
        QVERIFY(waitForCondition([&] { return answers() == 1; }, 10000));
        h.bus.stallPeer(true);

        constexpr int sent = 2000;
        for (int i = 1; i <= sent; ++i) {
            block.send(datagram(i));
            if (i % 10 == 0)
                QTest::qWait(5);
        }
        // Time to decode them all.
        QTest::qWait(TestTime::deadline(2000));
        QCOMPARE(answers(), 1);

        h.bus.stallPeer(false);
        int arrived = 0;
        QVERIFY(waitForCondition([&] {
            const int before = h.bus.records.size();
            QTest::qWait(TestTime::deadline(1000));
            arrived = h.bus.records.size() - 1;
            return arrived == before - 1 && answers() == 1 + arrived;
        }, 60000));
        QVERIFY2(qint64(arrived) * 8192 <= 2 * 4 * 1024 * 1024,
                 qPrintable(QStringLiteral("%1 of %2 datagrams read while the bus peer took nothing").arg(arrived).arg(sent)));
        QVERIFY(h.waitLog(QStringLiteral("no datagram is read until they take some")));
        QCOMPARE(h.errorText().count("no datagram is read until they take some"), 1);
        // Input goes on, answered.
        block.send(datagram(sent + 1));
        QVERIFY(waitForCondition([&] { return answers() == 2 + arrived; }, 10000));
        QCOMPARE(h.bus.records.last().record.time_unix, int(base + sent + 1));
    }

private:
    TestDatabase* tdb = nullptr;
    int object = 0;
};

QTEST_GUILESS_MAIN(TestBlockinlet)
#include "tst_blockinlet.moc"
