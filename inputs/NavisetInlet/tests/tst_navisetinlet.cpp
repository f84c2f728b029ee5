// The NavisetInlet program end to end: a tracker stand-in on loopback UDP, a supervisor and a
// bus peer played by this test, trackers and a user with rights in a test database.

#include "common/recordmessage.h"
#include "inputs/NavisetInlet/tests/navisetframes.h"
#include "receivers/skeleton/devicecommand.h"
#include "receivers/skeleton/testing/receiverharness.h"
#include "receivers/skeleton/testing/recordchecker.h"
#include "common/tutils.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"
#include "testsupport/testtime.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QUdpSocket>
#include <QtTest>

using namespace navisettest;

namespace {

// A tracker on loopback: sends reports, collects what the server sends back.
struct Tracker
{
    QUdpSocket socket;
    // Stays 0 until the test fills in the port the program listens on, which has to happen before
    // the first send().
    quint16 server = 0;
    bool open() { return socket.bind(QHostAddress(QHostAddress::LocalHost), 0); }
    void send(const QByteArray& d) { socket.writeDatagram(d, QHostAddress::LocalHost, server); }
    // Polls until count datagrams have arrived or the deadline passes, so the list can be shorter
    // than asked. It can also be longer, because the inner loop drains all that is pending.
    // Callers read it with value(0), which turns a missing answer into a failed comparison instead
    // of an index out of range.
    QList<QByteArray> receive(int count, int ms = 3000)
    {
        QList<QByteArray> got;
        QElapsedTimer t;
        t.start();
        while (got.size() < count && t.elapsed() < TestTime::deadline(ms)) {
            QTest::qWait(10);
            while (socket.hasPendingDatagrams()) {
                // The buffer takes the size of the waiting datagram, since a UDP read into a
                // smaller one throws the rest away.
                QByteArray d(int(socket.pendingDatagramSize()), '\0');
                socket.readDatagram(d.data(), d.size());
                got.append(d);
            }
        }
        return got;
    }
};

// Encodes a command body for one object; without pairs the parameter list is empty, as
// get_coordinates is sent here.
QByteArray commandData(qint32 objectId, const QList<QPair<QByteArray, QByteArray>>& pairs = {})
{
    DeviceCommand c;
    c.objectId = objectId;
    c.params = pairs;
    return c.encode();
}

} // namespace

// Each test gets its own database and starts the program against it through ReceiverHarness, then
// watches three sides: the bus peer's lists, the program's log and the tracker's socket.
class TestNavisetInlet : public QObject
{
    Q_OBJECT

    TestDatabase* tdb = nullptr;
    int car = 0;
    int operatorId = 0;
    int strangerId = 0;

private slots:
    // Runs before each test. When the database cannot be opened the ids stay as they are, and
    // REQUIRE_TEST_DB at the head of the test deals with that.
    void init()
    {
        tdb = new TestDatabase(QStringLiteral("naviset_e2e"));
        if (!tdb->isOpen())
            return;
        car = TestBuild::addObject(tdb->db(), QStringLiteral("Car"), QStringLiteral("305"));
        TestBuild::addCommand(tdb->db(), car, QStringLiteral("get_coordinates"), 3, QStringLiteral("Where are you"));
        TestBuild::addCommand(tdb->db(), car, QStringLiteral("alarm_configure"), 4, QStringLiteral("Alarm setup"));
        operatorId = TestBuild::addUser(tdb->db(), QStringLiteral("dispatcher"), QStringLiteral("pw"));
        strangerId = TestBuild::addUser(tdb->db(), QStringLiteral("stranger"), QStringLiteral("pw"));
        // Both rights go to the dispatcher alone. The stranger is a valid user without rights, so
        // a refusal of his command is about rights and not about an unknown user id.
        TestBuild::addRight(tdb->db(), operatorId, car, 203);
        TestBuild::addRight(tdb->db(), operatorId, car, 204);
    }
    // Qt Test calls this after a failed test too, so the database object does not outlive its
    // test.
    void cleanup()
    {
        delete tdb;
        tdb = nullptr;
    }

    void reportsCommandsAnswers()
    {
        REQUIRE_TEST_DB(*tdb);
        const quint16 port = freeUdpPort();
        ReceiverHarness h(*tdb, QStringLiteral("NavisetInlet"));
        h.tcpDevicePort = false;
        // The setting has to be in place before start(), because the port is chosen here and the
        // tracker sends to the same number.
        h.main[QStringLiteral("UDP_Port")] = QString::number(port);
        QVERIFY(h.start());
        Tracker tracker;
        QVERIFY(tracker.open());
        tracker.server = port;

        // The port is bound on the watchdog's first tick after the bus is up, not minutes later.
        QElapsedTimer bound;
        bound.start();
        // A datagram sent before the program has bound its port is lost, so the report is repeated
        // about every 300 ms for up to 5 seconds. More than one copy may get through, which is why
        // later steps count from the records already there.
        while (h.bus.records.isEmpty() && bound.elapsed() < 5000) {
            tracker.send(position(305, rmc()));
            h.bus.waitRecords(1, 300);
        }
        QVERIFY(!h.bus.records.isEmpty());
        const quint32 now = quint32(QDateTime::currentSecsSinceEpoch());
        CHECK_RECORD(h.bus.records.at(0), RecordExpect{'r', 0, now, 946684800, car});

        // An alarm: its record, and a coordinates request to where the alarm came from.
        const int before = h.bus.records.size();
        tracker.send(alarm(305));
        QVERIFY(h.bus.waitRecords(before + 1));
        QVERIFY(TUtils::isAlarm(h.bus.records.last().record));
        const QList<QByteArray> asked = tracker.receive(1);
        QCOMPARE(asked.value(0), naviset::coordinatesRequest(305));

        // Commands: a user without the right reaches nothing; one with it does.
        QVERIFY(h.bus.sendCommand("get_coordinates", commandData(car), strangerId));
        // Waiting for the refusal before the next command keeps the order clear. Had the
        // stranger's request been forwarded, its datagram would be the first one received below
        // and the comparison with the alarm setup would fail.
        QVERIFY(h.waitLog(QStringLiteral("refused")));
        // The value 7 for "c" is out of range on purpose: the datagram expected below carries 1, 2
        // and 3.
        QVERIFY(h.bus.sendCommand("alarm_configure", commandData(car, {{"sos", "1"}, {"b", "2"}, {"c", "7"}}), operatorId));
        const QList<QByteArray> setup = tracker.receive(1);
        QCOMPARE(setup.value(0), naviset::alarmConfiguration(305, 1, 2, 3));
        QVERIFY(h.bus.waitInformation(1));
        // The information message names both the user and the command's description from the
        // database, each in single quotes.
        QVERIFY(QString::fromUtf8(h.bus.information.last().text).contains(QStringLiteral("'dispatcher'")));
        QVERIFY(QString::fromUtf8(h.bus.information.last().text).contains(QStringLiteral("'Alarm setup'")));

        // The tracker confirms the setup, and the confirmation has to surface on the bus as an
        // Information action whose text ends with its code.
        tracker.send(configured(305, 1));
        const int info = h.bus.waitAction("Information", QByteArray());
        QVERIFY(info >= 0);
        QVERIFY(h.bus.actions.at(info).second.endsWith("{105}"));

        QVERIFY(h.bus.sendCommand("About", QByteArray(), 9));
        const int about = h.bus.waitAction("About");
        QVERIFY(about >= 0);
        const QString text = QString::fromUtf8(h.bus.actions.at(about).second);
        QVERIFY(text.contains(QStringLiteral("Слушается порт: %1\n").arg(port)));
        QVERIFY(text.contains(QStringLiteral("Сервер базы данных: \n")));
        // One object is loaded, the single car added in init().
        QVERIFY(text.endsWith(QStringLiteral("Загружено объектов: 1")));

        QVERIFY(h.bus.sendCommand("QuitSignal", QByteArray(), 9));
        // A quit request from user 9 must be ignored. The pause gives a wrong exit time to happen
        // before running() is checked; the same signal from -1 then ends the program with exit
        // code 0.
        QTest::qWait(200);
        QVERIFY(h.running());
        QVERIFY(h.bus.sendCommand("QuitSignal", QByteArray(), -1));
        QCOMPARE(h.waitFinished(), 0);
    }

    // A port held by another program: one log line, the program keeps running and takes the
    // port once it is free.
    void portHeldByAnotherProgramIsRetried()
    {
        REQUIRE_TEST_DB(*tdb);
        QUdpSocket holder;
        // Port 0 lets the system pick a free port, and DontShareAddress makes the hold exclusive,
        // so the program's own bind on that number fails.
        QVERIFY(holder.bind(QHostAddress(QHostAddress::AnyIPv4), 0, QAbstractSocket::DontShareAddress));
        const quint16 taken = holder.localPort();
        ReceiverHarness h(*tdb, QStringLiteral("NavisetInlet"));
        h.tcpDevicePort = false;
        h.main[QStringLiteral("UDP_Port")] = QString::number(taken);
        QVERIFY(h.start());
        QVERIFY(h.waitLog(QStringLiteral("Cannot open UDP port")));
        QTest::qWait(1500); // more attempts, silent
        QVERIFY(h.running());
        // The pause covers further failed attempts, so a count of exactly one shows that repeats
        // stay out of the log.
        QCOMPARE(h.errorText().count("Cannot open UDP port"), 1);
        QVERIFY(!h.errorText().contains("Error in UDP-socket"));
        holder.close();
        // The log line is awaited before anything is sent, because a report to a port not yet
        // bound would be lost. The report after it proves that the port really receives.
        QVERIFY(h.waitLog(QStringLiteral("UDP port %1 open").arg(taken)));
        Tracker tracker;
        QVERIFY(tracker.open());
        tracker.server = taken;
        tracker.send(position(305, rmc()));
        QVERIFY(h.bus.waitRecords(1));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestNavisetInlet)
#include "tst_navisetinlet.moc"
