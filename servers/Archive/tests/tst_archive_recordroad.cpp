// The record road end to end: many Wialon devices on the real receiver, the Archive program (and in
// one case Watchserver between them) on a test database, every answer to a device counted, and a
// server (the receiver too) killed or stopped at a chosen moment. Every record a device saw
// acknowledged must be stored, and no record twice.

#include "receivers/skeleton/testing/receiverharness.h"
#include "servers/Archive/tests/busrig.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"
#include "testsupport/testprocess.h"
#include "testsupport/testtime.h"

#include <QDateTime>
#include <QDir>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <memory>
#include <vector>

namespace {

// One second apart from T0 on: record j of a device is dated T0 + j.
qint64 baseTime()
{
    static const qint64 t = QDateTime::currentSecsSinceEpoch() / 60 * 60 - 3600;
    return t;
}

QByteArray wialonData(int j)
{
    const QDateTime t = QDateTime::fromSecsSinceEpoch(baseTime() + j, Qt::UTC);
    return "#D#" + t.toString(QStringLiteral("ddMMyy;hhmmss")).toLatin1() + ";5530.0000;N;03730.0000;E;"
        + QByteArray::number(j % 100) + ";90;150;8;1;0;0;;NA;\r\n";
}

// A device with a black box: sends its records one at a time, the next once the last is
// acknowledged; after a lost connection it logs in again and sends the unanswered one again.
class Device : public QObject
{
public:
    Device(quint16 port, QByteArray login, int records)
        : port(port)
        , login(std::move(login))
        , records(records)
    {
        connect(&socket, &QTcpSocket::connected, this, [this] { socket.write("#L#" + this->login + ";x\r\n"); });
        connect(&socket, &QTcpSocket::readyRead, this, &Device::read);
        // A lost connection, or none at all while the receiver is away: try again shortly.
        retry.setSingleShot(true);
        retry.setInterval(200);
        connect(&retry, &QTimer::timeout, this, &Device::open);
        connect(&socket, &QTcpSocket::disconnected, &retry, qOverload<>(&QTimer::start));
        connect(&socket, &QAbstractSocket::errorOccurred, &retry, qOverload<>(&QTimer::start));
        open();
    }

    void open()
    {
        if (socket.state() != QAbstractSocket::UnconnectedState)
            socket.abort();
        loggedIn = false;
        pending.clear();
        socket.connectToHost(QHostAddress::LocalHost, port);
    }

    void read()
    {
        pending += socket.readAll();
        int end;
        while ((end = pending.indexOf("\r\n")) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 2);
            if (line == "#AL#1") {
                loggedIn = true;
                sendNext();
            } else if (line == "#AD#1") {
                ++acknowledged;
                sendNext();
            }
        }
    }

    void sendNext()
    {
        if (loggedIn && acknowledged < records)
            socket.write(wialonData(acknowledged));
    }

    bool done() const { return acknowledged >= records; }

    quint16 port;
    QByteArray login;
    int records;
    int acknowledged = 0;
    bool loggedIn = false;
    QByteArray pending;
    QTcpSocket socket;
    QTimer retry;
};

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

int totalAcknowledged(const std::vector<std::unique_ptr<Device>>& devices)
{
    int n = 0;
    for (const auto& d : devices)
        n += d->acknowledged;
    return n;
}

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
    void verifyStored(const std::vector<std::unique_ptr<Device>>& devices);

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
    std::vector<std::unique_ptr<Device>> devices;
    for (int k = 0; k < objects.size(); ++k)
        devices.push_back(std::make_unique<Device>(h.port(), QByteArray::number(7000 + k), perDevice));
    const int total = objects.size() * perDevice;

    // The moment: somewhere in the second quarter of the feed.
    const quint32 seed = QRandomGenerator::global()->generate();
    const int moment = total / 4 + int(seed % quint32(total / 4));
    qInfo("seed %u: %s gets signal %d after %d answers", seed, qPrintable(victim), signalNumber, moment);
    QVERIFY(waitForCondition([&] { return totalAcknowledged(devices) >= moment; }, 60000));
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
    const int atStop = totalAcknowledged(devices);
    QTest::qWait(300);
    if (receiver) {
        // Again on the same port, where the devices come back.
        h.fixedPort = h.port();
        QVERIFY(h.start());
    } else {
        QVERIFY(watch ? watch->start() : archive.start());
    }
    QVERIFY2(waitForCondition([&] { return totalAcknowledged(devices) >= total; }, 90000),
             qPrintable(QStringLiteral("%1 of %2 answered (%3 at the stop)").arg(totalAcknowledged(devices)).arg(total).arg(atStop)));
    verifyStored(devices);

    archive.signal(SIGTERM);
    QVERIFY(archive.waitEnd());
    QDir(journal).removeRecursively();
}

void TestArchiveRecordRoad::verifyStored(const std::vector<std::unique_ptr<Device>>& devices)
{
    // Every acknowledged record once; nothing twice.
    for (int k = 0; k < objects.size(); ++k) {
        const int object = objects.at(k);
        const int acked = devices[size_t(k)]->acknowledged;
        QVERIFY2(waitForCondition(
                     [&] {
                         return tdb->scalar(QStringLiteral("SELECT count(DISTINCT time_unix) FROM archive.master_table "
                                                           "WHERE id_object = ? AND time_unix >= ? AND time_unix < ?"),
                                            {object, baseTime(), baseTime() + acked})
                                    .toInt()
                             == acked;
                     },
                     30000),
                 qPrintable(QStringLiteral("object %1: %2 of %3 acknowledged records stored")
                                .arg(object)
                                .arg(tdb->scalar(QStringLiteral("SELECT count(DISTINCT time_unix) FROM archive.master_table "
                                                                "WHERE id_object = ? AND time_unix >= ? AND time_unix < ?"),
                                                 {object, baseTime(), baseTime() + acked})
                                         .toInt())
                                .arg(acked)));
    }
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM archive.master_table "
                                        "GROUP BY id_object, time_unix HAVING count(*) > 1) d"))
                 .toInt(),
             0);
}

QTEST_GUILESS_MAIN(TestArchiveRecordRoad)
#include "tst_archive_recordroad.moc"
