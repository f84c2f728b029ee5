// The SmsInlet program end to end: a GSM modem stand-in on a pseudo-terminal pair holding stored
// messages, a supervisor and a bus peer played by this test, a block's object in a test database.

#include "inputs/SmsInlet/tests/modemstandin.h"
#include "inputs/SmsInlet/tests/smspackets.h"
#include "receivers/skeleton/testing/receiverharness.h"
#include "receivers/skeleton/testing/recordchecker.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

using namespace smstest;

namespace {

// The modem stand-in on its end of a fresh pseudo-terminal pair; the program takes the other.
struct ModemLine
{
    QTemporaryDir dir;
    PtyPair line{dir.path()};
    ModemStandIn modem;

    bool open() { return line.start() && modem.open(line.standInEnd); }
};

} // namespace

// The modem road needs the database and socat for the pseudo-terminals.
#define REQUIRE_MODEM_LINE() \
    REQUIRE_TEST_DB(*tdb); \
    if (!PtyPair::available()) \
    QSKIP("socat is not installed (scripts/setup installs it)")

class TestSmsInlet : public QObject
{
    Q_OBJECT

    TestDatabase* tdb = nullptr;

    void configure(ReceiverHarness& h, const QString& port)
    {
        h.tcpDevicePort = false;
        h.main[QStringLiteral("ComPort")] = port;
        h.main[QStringLiteral("ListPeriod_ms")] = QStringLiteral("300");
        // The stand-in answers from this test's event loop, which a loaded machine can hold up
        // for a second: a shorter wait would take it for a dead modem.
        h.main[QStringLiteral("AnswerTimeout_s")] = QStringLiteral("5");
    }

private slots:
    void init() { tdb = new TestDatabase(QStringLiteral("sms_e2e")); }
    void cleanup()
    {
        delete tdb;
        tdb = nullptr;
    }

    void messagesBecomeRecords()
    {
        REQUIRE_MODEM_LINE();
        const int block = TestBuild::addObject(tdb->db(), QStringLiteral("Block 42"), QStringLiteral("42"));
        ModemLine rig;
        QVERIFY(rig.open());
        ModemStandIn& modem = rig.modem;
        modem.stored.insert(3, deliver(blockPacket(42, 1)));
        modem.stored.insert(12, deliver(blockPacket(42, 2)));
        modem.stored.insert(5, "0791ZZ");                                       // no PDU
        modem.stored.insert(7, sms::encodeDeliver("79161234567", "HELLO WORLD")); // no letter text
        modem.stored.insert(2, deliver(blockPacket(77, 1)));                     // a block of no object
        modem.stored.insert(8, deliver(rejectedPacket(42, 9)));                  // a malformed block packet

        ReceiverHarness h(*tdb, QStringLiteral("SmsInlet"));
        configure(h, rig.line.programEnd);
        QVERIFY(h.start());
        QVERIFY(h.bus.sendCommandTaken("Input_Data_On", QByteArray(), -1));
        QVERIFY(h.bus.waitRecords(2, 8000));
        const quint32 now = quint32(QDateTime::currentSecsSinceEpoch());
        for (const RecordMessage& m : qAsConst(h.bus.records))
            CHECK_RECORD(m, RecordExpect{'r', 0, now, 946684800, block});
        QVERIFY(waitForCondition([&] { return modem.stored.isEmpty(); }, 5000));
        QCOMPARE(h.bus.records.size(), 2);
        // Listed in index order: 3 (packet 1) before 12 (packet 2); the count runs per object.
        QCOMPARE(int(h.bus.records.at(1).packet.at(2)), 2);
        QCOMPARE(h.bus.records.at(1).record.sensors.at(h.bus.records.at(1).record.sensors.size() - 2).value, 2.0f);

        // Set-up once, PDU mode before every listing, one command at a time, index 12 as 12.
        QCOMPARE(modem.count("ATZ"), 1);
        QCOMPARE(modem.overlapping, 0);
        QVERIFY(modem.count("AT+CMGD=12") == 1 && modem.count("AT+CMGD=2") == 1);
        // Messages that do not decode go only after the second listing that read them.
        const int secondList = modem.commands.indexOf("AT+CMGL=4", modem.commands.indexOf("AT+CMGL=4") + 1);
        for (const QByteArray& unread : {QByteArray("AT+CMGD=8"), QByteArray("AT+CMGD=5"), QByteArray("AT+CMGD=7")}) {
            QCOMPARE(modem.count(unread), 1);
            QVERIFY2(modem.commands.indexOf(unread) > secondList, unread.constData());
        }
        const int firstList = modem.commands.indexOf("AT+CMGL=4");
        QCOMPARE(modem.commands.at(firstList - 1), QByteArray("AT+CMGF=0"));
        QVERIFY(h.bus.waitAction("InData", "Reseived SMS") >= 0);

        // A modem that stops answering is closed and set up again.
        modem.silent = true;
        QVERIFY(h.waitLog(QStringLiteral("did not answer"), 20000));
        modem.silent = false;
        QVERIFY(waitForCondition([&] { return modem.count("ATZ") == 2; }, 5000));
        modem.stored.insert(4, deliver(blockPacket(42, 3)));
        QVERIFY(h.bus.waitRecords(3, 5000));
    }

    // A message leaves the modem only once the peer that keeps its record has taken it: until
    // then a kill of both would lose it. Listings meanwhile neither delete it nor send it again.
    void messageStaysUntilItsRecordIsTaken()
    {
        REQUIRE_MODEM_LINE();
        const int block = TestBuild::addObject(tdb->db(), QStringLiteral("Block 42"), QStringLiteral("42"));
        ModemLine rig;
        QVERIFY(rig.open());
        ModemStandIn& modem = rig.modem;
        ReceiverHarness h(*tdb, QStringLiteral("SmsInlet"));
        configure(h, rig.line.programEnd);
        QVERIFY(h.start());
        QVERIFY(h.bus.waitLinked());
        QVERIFY(waitForCondition([&] { return modem.count("AT+CMGL=4") >= 1; }, 10000));

        h.bus.stallPeer(true);
        modem.stored.insert(3, deliver(blockPacket(42, 1)));
        const int listed = modem.count("AT+CMGL=4");
        QVERIFY(waitForCondition([&] { return modem.count("AT+CMGL=4") >= listed + 4; }, 20000));
        QCOMPARE(modem.count("AT+CMGD=3"), 0);
        QCOMPARE(modem.stored.keys(), QList<int>{3});

        h.bus.stallPeer(false);
        QVERIFY(waitForCondition([&] { return modem.stored.isEmpty(); }, 20000));
        QCOMPARE(modem.count("AT+CMGD=3"), 1);
        QCOMPARE(h.bus.records.size(), 1);
        QCOMPARE(h.bus.records.first().record.id, block);
    }

    // Without objects (the database was down at start) the messages stay on the modem.
    void keptWithoutObjects()
    {
        REQUIRE_MODEM_LINE();
        ModemLine rig;
        QVERIFY(rig.open());
        ModemStandIn& modem = rig.modem;
        modem.stored.insert(1, deliver(blockPacket(42, 1)));
        modem.stored.insert(9, "0791ZZ");
        ReceiverHarness h(*tdb, QStringLiteral("SmsInlet"));
        configure(h, rig.line.programEnd);
        QVERIFY(h.start());
        QVERIFY(waitForCondition([&] { return modem.count("AT+CMGL=4") >= 3; }, 5000));
        QCOMPARE(modem.stored.keys(), QList<int>{1});
        QVERIFY(h.bus.records.isEmpty());
        QVERIFY(h.errorText().contains("stays on the modem"));
    }

    void missingPortAndAbout()
    {
        REQUIRE_TEST_DB(*tdb);
        ReceiverHarness h(*tdb, QStringLiteral("SmsInlet"));
        configure(h, QStringLiteral("/nonexistent/ttyGsm"));
        h.main[QStringLiteral("BaudRate")] = QStringLiteral("14400");
        QVERIFY(h.start());
        QVERIFY(h.waitLog(QStringLiteral("cannot be opened")));
        QTest::qWait(700);
        QCOMPARE(h.errorText().count("cannot be opened"), 1);
        QVERIFY(h.bus.sendCommand("About", QByteArray(), 4));
        const int about = h.bus.waitAction("About");
        QVERIFY(about >= 0);
        const QString text = QString::fromUtf8(h.bus.actions.at(about).second);
        QVERIFY2(text.contains(QStringLiteral("COM порт: /nonexistent/ttyGsm\nСкорость: 14400\nЗагружено объектов: 0")), qPrintable(text));
        QVERIFY(h.bus.sendCommand("QuitSignal", QByteArray(), -1));
        QCOMPARE(h.waitFinished(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSmsInlet)
#include "tst_smsinlet.moc"
