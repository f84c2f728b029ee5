// The record road end to end: many Wialon devices on the real receiver, the Archive program (and in
// one case Watchserver between them) on a test database, every answer to a device counted, and a
// server (the receiver too) killed or stopped at a chosen moment. Every record a device saw
// acknowledged must be stored, and no record twice.

#include "receivers/skeleton/testing/ackdevices.h"
#include "receivers/skeleton/testing/receiverharness.h"
#include "servers/Archive/tests/busrig.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"
#include "testsupport/testprocess.h"
#include "testsupport/testtime.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// A server program of the road with its own ini, started and stopped by the test.
struct Program
{
    Program(const QString& path, QString ini)
        : path(path)
        , ini(std::move(ini))
    {
    }
    ~Program()
    {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(5000);
        }
    }
    bool start()
    {
        proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc.start(path, {QStringLiteral("-settings"), ini});
        return proc.waitForStarted(TestTime::deadline(10000));
    }
    void signal(int number) { ::kill(pid_t(proc.processId()), number); }
    bool waitEnd(int ms = 20000) { return proc.state() == QProcess::NotRunning || proc.waitForFinished(TestTime::deadline(ms)); }
    QString path;
    QString ini;
    TestProcess proc;
};

} // namespace

class TestArchiveRecordRoad : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void acknowledgedRecordsSurvive_data();
    void acknowledgedRecordsSurvive();

private:
    TestDatabase* tdb = nullptr;
    QList<int> objects;
};

void TestArchiveRecordRoad::init()
{
    tdb = new TestDatabase;
    if (!tdb->isOpen())
        return;
    objects.clear();
    for (int k = 0; k < 20; ++k)
        objects.append(TestBuild::addObject(tdb->db(), QStringLiteral("Van %1").arg(k), QString::number(7000 + k)));
}

void TestArchiveRecordRoad::cleanup()
{
    delete tdb;
    tdb = nullptr;
}

void TestArchiveRecordRoad::acknowledgedRecordsSurvive_data()
{
    QTest::addColumn<QString>("victim");
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<int>("heldMs"); // stopped by SIGSTOP this long before the signal
    QTest::newRow("archive killed") << "archive" << int(SIGKILL) << 0;
    QTest::newRow("archive held, then killed") << "archive" << int(SIGKILL) << 1500;
    QTest::newRow("archive terminated") << "archive" << int(SIGTERM) << 0;
    QTest::newRow("archive held, then terminated") << "archive" << int(SIGTERM) << 1500;
    QTest::newRow("monitoring server killed") << "watchserver" << int(SIGKILL) << 0;
    QTest::newRow("monitoring server held, then killed") << "watchserver" << int(SIGKILL) << 1500;
    // Records the Archive stored and the receiver never answered: each device sends its own again.
    QTest::newRow("receiver killed") << "receiver" << int(SIGKILL) << 0;
    QTest::newRow("receiver held, then killed") << "receiver" << int(SIGKILL) << 1500;
}

void TestArchiveRecordRoad::acknowledgedRecordsSurvive()
{
    QFETCH(QString, victim);
    QFETCH(int, signalNumber);
    QFETCH(int, heldMs);
    REQUIRE_TEST_DB(*tdb);
    static int serial = 0;
    const QString tag = QStringLiteral("road%1").arg(++serial);

    QTemporaryDir dir;
    BusRig bus(tag);
    const QString archiveName = bus.name(QStringLiteral("DOvariro1"));
    const QString archiveIni = dir.filePath(QStringLiteral("Archive.ini"));
    bus.writeIni(archiveIni, QStringLiteral("DOvariro1"), QString(), {{QStringLiteral("Main/WalSyncInterval_Ms"), 5}});
    {
        QSettings s(archiveIni, QSettings::IniFormat);
        tdb->writeBaseKeys(s);
    }
    Program archive(QStringLiteral(TESSIL_BIN_DIR "/Archive"), archiveIni);
    const QString journal = QStringLiteral(TESSIL_BIN_DIR "/Journal_") + archiveName;
    QDir(journal).removeRecursively();
    QVERIFY(archive.start());

    // The monitoring server between the receiver and the Archive, handing records on.
    std::unique_ptr<ReceiverHarness> watch;
    if (victim == QLatin1String("watchserver")) {
        watch = std::make_unique<ReceiverHarness>(*tdb, QStringLiteral("Watchserver"), tag + QStringLiteral("w"));
        watch->tcpDevicePort = false;
        watch->base.insert(QStringLiteral("Connections"), watch->bus.peerName() + QLatin1Char(' ') + archiveName);
        QVERIFY(watch->start());
    }
    ReceiverHarness h(*tdb, QStringLiteral("WialonInlet"), tag);
    h.main.insert(QStringLiteral("LogLevel"), QStringLiteral("0"));
    h.base.insert(QStringLiteral("Connections"),
                  h.bus.peerName() + QLatin1Char(' ') + (watch ? watch->bus.receiverName : archiveName));
    QVERIFY(h.start());

    constexpr int perDevice = 15;
    QList<QByteArray> logins;
    for (int k = 0; k < objects.size(); ++k)
        logins.append(QByteArray::number(7000 + k));
    AckDevices devices(h.port(), logins, perDevice);
    const int total = devices.total;

    // The moment: somewhere in the second quarter of the feed.
    const quint32 seed = QRandomGenerator::global()->generate();
    const int moment = total / 4 + int(seed % quint32(total / 4));
    qInfo("seed %u: %s gets signal %d after %d answers", seed, qPrintable(victim), signalNumber, moment);
    QVERIFY(waitForCondition([&] { return devices.acknowledged() >= moment; }, 60000));
    const bool receiver = victim == QLatin1String("receiver");
    const pid_t pid = pid_t(receiver ? h.processId() : watch ? watch->processId() : archive.proc.processId());
    if (heldMs > 0) {
        ::kill(pid, SIGSTOP);
        QTest::qWait(heldMs);
    }
    ::kill(pid, signalNumber);
    if (heldMs > 0)
        ::kill(pid, SIGCONT);
    if (receiver)
        QVERIFY(waitForCondition([&] { return !h.running(); }, 20000));
    else if (watch)
        QVERIFY(waitForCondition([&] { return !watch->running(); }, 20000));
    else
        QVERIFY(archive.waitEnd());
    const int atStop = devices.acknowledged();
    QTest::qWait(300);
    if (receiver) {
        // Again on the same port, where the devices come back.
        h.fixedPort = h.port();
        QVERIFY(h.start());
    } else {
        QVERIFY(watch ? watch->start() : archive.start());
    }
    QVERIFY2(waitForCondition([&] { return devices.acknowledged() >= total; }, 90000),
             qPrintable(QStringLiteral("%1 of %2 answered (%3 at the stop)").arg(devices.acknowledged()).arg(total).arg(atStop)));
    QString why;
    QVERIFY2(devices.storedOnce(*tdb, objects, &why), qPrintable(why));

    archive.signal(SIGTERM);
    QVERIFY(archive.waitEnd());
    QDir(journal).removeRecursively();
}

QTEST_GUILESS_MAIN(TestArchiveRecordRoad)
#include "tst_archive_recordroad.moc"
