// The Radioinlet program end to end: a base station stand-in on a pseudo-terminal pair and on
// loopback UDP, a supervisor and a bus peer played by this test, a test database.

#include "inputs/Radioinlet/tests/ptypair.h"
#include "inputs/Radioinlet/tests/radioframes.h"
#include "receivers/skeleton/testing/receiverharness.h"
#include "receivers/skeleton/testing/recordchecker.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

using namespace radiotest;

namespace {

quint32 nowSecs()
{
    return quint32(QDateTime::currentSecsSinceEpoch());
}

} // namespace

// Each test starts the program against a database of its own and judges it by what reaches the bus
// peer and the log.
class TestRadioInlet : public QObject
{
    Q_OBJECT

    TestDatabase* tdb = nullptr;
    int objA = 0;
    int objB = 0;

    void configure(ReceiverHarness& h, const QString& comPort, quint16 udpPort)
    {
        h.tcpDevicePort = false;
        h.main[QStringLiteral("ComPort")] = comPort;
        h.main[QStringLiteral("UDP_Port")] = QString::number(udpPort);
        h.main[QStringLiteral("LogLevel")] = QStringLiteral("1");
    }

private slots:
    // QtTest runs this before every test and cleanup after it. When the database does not open, no
    // objects are added, and REQUIRE_TEST_DB at the top of each test deals with that case.
    void init()
    {
        tdb = new TestDatabase(QStringLiteral("radio_e2e"));
        if (!tdb->isOpen())
            return;
        objA = TestBuild::addObject(tdb->db(), QStringLiteral("Car A"), QStringLiteral("258"));
        objB = TestBuild::addObject(tdb->db(), QStringLiteral("Car B"), QStringLiteral("7"));
        // 65538 is 65536 + 2, too large for 16 bits. Cut short it would pass for modem 2, so the
        // program has to refuse it: one test waits for the log line, the other expects two loaded
        // objects, not three.
        TestBuild::addObject(tdb->db(), QStringLiteral("Alias"), QStringLiteral("65538"));
    }
    void cleanup()
    {
        delete tdb;
        tdb = nullptr;
    }

    // Takes one program through three stages: a frame on the serial line, split frames from two
    // UDP senders, and a line that breaks and returns. The record count runs on across the stages,
    // so waitRecords takes 1, 3 and then 4.
    void serialAndUdp()
    {
        REQUIRE_TEST_DB(*tdb);
        if (!PtyPair::available())
            QSKIP("socat is not installed (scripts/setup installs it)");
        QTemporaryDir dir;
        PtyPair line(dir.path());
        QVERIFY(line.start());
        const quint16 udpPort = freeUdpPort();
        ReceiverHarness h(*tdb, QStringLiteral("Radioinlet"));
        configure(h, line.programEnd, udpPort);
        QVERIFY(h.start());
        QVERIFY(h.waitLog(QStringLiteral("\"65538\" is no device number")));

        // The serial port opens on a control tick after the bus is up.
        LineEnd station;
        QVERIFY(station.open(line.standInEnd));
        QTest::qWait(1500);
        const QByteArray a = radio::buildFrame(newData(258, 'A', 37, 54000, 55, 0));
        // Junk ahead of the frame and a write in pieces make the program find the frame start and
        // gather over several reads.
        QVERIFY(station.writeInPieces(QByteArray("noise") + a, 3));
        QVERIFY(h.bus.waitRecords(1));
        CHECK_RECORD(h.bus.records.at(0), RecordExpect{'r', 0, nowSecs(), 946684800, objA});
        // 37 degrees and 54.000 minutes: 54 / 60 = 0.9, so 37.9 degrees, in units of 1e-7 degree.
        QCOMPARE(h.bus.records.at(0).record.sens_1, 379000000);
        QCOMPARE(h.bus.records.at(0).packet, a);

        // Two stations on UDP, their frames in halves and interleaved.
        const QByteArray b = radio::buildFrame(newData(7, 'A', 38, 0, 56, 0));
        QUdpSocket s1, s2;
        // Both senders share the loopback address, so the port that bind picks is what tells them
        // apart.
        QVERIFY(s1.bind(QHostAddress(QHostAddress::LocalHost), 0) && s2.bind(QHostAddress(QHostAddress::LocalHost), 0));
        // In one common buffer the first 14 bytes of b would land in the middle of a.
        s1.writeDatagram(a.left(9), QHostAddress::LocalHost, udpPort);
        s2.writeDatagram(b.left(14), QHostAddress::LocalHost, udpPort);
        QTest::qWait(50);
        s1.writeDatagram(a.mid(9), QHostAddress::LocalHost, udpPort);
        s2.writeDatagram(b.mid(14), QHostAddress::LocalHost, udpPort);
        QVERIFY(h.bus.waitRecords(3));
        QCOMPARE(h.bus.records.at(1).record.id, objA);
        QCOMPARE(h.bus.records.at(2).record.id, objB);
        QVERIFY(!h.errorText().contains("CRC is incorrect"));

        // The line fails (socat ends): the port is closed, reopened once the line is back.
        station.close();
        line.stop();
        // The failure has to be logged before the line comes back; otherwise the break might pass
        // unnoticed and the reopening would go untested.
        QVERIFY(h.waitLog(QStringLiteral("failed")));
        QVERIFY(line.start());
        QVERIFY(station.open(line.standInEnd));
        QTest::qWait(1500);
        QVERIFY(station.write(a));
        QVERIFY(h.bus.waitRecords(4, 5000));
        QCOMPARE(h.bus.records.at(3).record.id, objA);
        QVERIFY(h.running());
    }

    // A serial port that cannot open must not stop the rest: UDP frames still become records, and
    // bus commands are answered.
    void missingPortAndCommands()
    {
        REQUIRE_TEST_DB(*tdb);
        const quint16 udpPort = freeUdpPort();
        ReceiverHarness h(*tdb, QStringLiteral("Radioinlet"));
        configure(h, QStringLiteral("/nonexistent/ttyRadio"), udpPort);
        h.main[QStringLiteral("BaudRate")] = QStringLiteral("57600");
        QVERIFY(h.start());
        QVERIFY(h.waitLog(QStringLiteral("cannot be opened")));
        QTest::qWait(2200); // two more attempts, silent
        // One line for several attempts: repeats of the same failure stay out of the log.
        QCOMPARE(h.errorText().count("cannot be opened"), 1);

        QUdpSocket s;
        s.writeDatagram(radio::buildFrame(newData(7, 'A', 38, 0, 56, 0)), QHostAddress::LocalHost, udpPort);
        QVERIFY(h.bus.waitRecords(1));

        QVERIFY(h.bus.sendCommand("About", QByteArray(), 42));
        const int about = h.bus.waitAction("About");
        QVERIFY(about >= 0);
        const QString text = QString::fromUtf8(h.bus.actions.at(about).second);
        QVERIFY2(text.contains(QStringLiteral("UDP порт: %1").arg(udpPort)), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Скорость порта: 57600")));
        QVERIFY(text.contains(QStringLiteral("Загружено объектов: 2")));
        QCOMPARE(h.bus.actions.at(about).id, 42);

        // Only the supervisor stops the program.
        QVERIFY(h.bus.sendCommand("QuitSignal", QByteArray(), 5));
        QVERIFY(h.waitLog(QStringLiteral("QuitSignal from user 5 refused")));
        QVERIFY(h.running());
        // The same command with id -1 is obeyed, and waitFinished must give 0.
        QVERIFY(h.bus.sendCommand("QuitSignal", QByteArray(), -1));
        QCOMPARE(h.waitFinished(), 0);
    }
};

QTEST_GUILESS_MAIN(TestRadioInlet)
#include "tst_radioinlet.moc"
