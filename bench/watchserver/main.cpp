// Monitoring server intake and client poll.
//
// The server kernel runs in this process with 10,000 objects in its live table. A copy of this
// program plays the supervisor (it takes every action the server sends) and a receiver that
// feeds live records over the bus as fast as the link takes them: one in ten repeats the
// object's previous record, about one in a hundred raises or clears an alarm, so repeats are
// dropped and events are raised and sent while the records flow. Objects have fuel sensors,
// and standstill and speed limits on some. Printed:
//   watchserver_intake_rate      records per second taken off the bus (dropped ones included)
//   watchserver_accepted_rate    records per second accepted and merged
//   watchserver_events           events raised during the run
//   watchserver_inprocess_rate   records per second handed to the kernel directly (no bus)
//   get_data_obj_build_10000     the "Objects_data" body for all objects, built from the table
//   get_data_obj_command_10000   the whole "Get_data_obj" command for a user holding all objects,
//                                rights read from the database (only with a test database:
//                                TESSIL_TEST_* as scripts/test exports them)

#include "bus/busframe.h"
#include "bus/tconnector.h"
#include "common/recordmessage.h"
#include "servers/Watchserver/tkernelwatchserver.h"
#include "testsupport/testdb.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kObjects = 10000;
constexpr int kRecords = 1000000;
constexpr int kBatch = 4000;
constexpr uchar kDoneType = 77;

QList<Sensor> objectSensors()
{
    return {Sensor(255, 13, 1.0f, 0),  Sensor(255, 54, 3.0f, 0),  Sensor(255, 49, 0.0f, 0),
            Sensor(255, 65, 0.0f, 0),  Sensor(255, 66, 0.0f, 0),  Sensor(255, 70, 0.0f, 0),
            Sensor(255, 14, 0.0f, 0),  Sensor(255, 20, 12.5f, 0), Sensor(255, 150, 80.0f, 0),
            Sensor(255, 55, 0.0f, 0)};
}

// Record number n of the run: object n mod 10,000, one round of all objects a second.
RecordMessage benchRecord(int n, qint64 base)
{
    RecordMessage m;
    m.packet = QByteArray(16, 'p');
    m.kind = RecordMessage::KindLive;
    const int obj = n % kObjects;
    const int round = n / kObjects;
    // One record in ten repeats the previous one of its object (same values, later time).
    const bool repeat = round % 10 == 9;
    const int step = repeat ? round - 1 : round;
    m.record.id = obj + 1;
    m.record.time_unix = int(base + round);
    m.record.sens_1 = 373000000 + step * 10 + obj;
    m.record.sens_2 = 557000000 + obj;
    m.record.sens_3 = (step % 7) * 10;
    m.record.sens_4 = step % 360;
    QList<Sensor> s = objectSensors();
    // Alarm inputs change now and then: about one record in a hundred raises an event (and the
    // next record of the object clears it with another).
    if ((obj + step) % 200 == 0)
        s[3].status = 1;
    if ((obj + step) % 397 == 0)
        s[5].status = 1;
    s[8].value = 80.0f - float(step % 20);
    m.record.sensors = s;
    return m;
}

// ---------------------------------------------------------------------------------------------
// The child: supervisor stand-in and record feeder

class Feeder : public QObject
{
    Q_OBJECT
public:
    Feeder(const QString& admin, const QString& server)
        : serverName(server)
    {
        hub.setTickInterval(10);
        hub.setWaitTimeout(2000);
        connect(&hub, SIGNAL(NewAction(QByteArray&,QByteArray&,QByteArray&,QColor&,int,TMyLocalSocket*)), this,
                SLOT(onAction(QByteArray&,QByteArray&,QByteArray&,QColor&,int,TMyLocalSocket*)));
        hub.SetServerName(admin);
        QTimer::singleShot(50, this, &Feeder::tryConnect);
        connect(&link, &QLocalSocket::bytesWritten, this, &Feeder::refill);
    }

private slots:
    void onAction(QByteArray& command, QByteArray&, QByteArray&, QColor&, int, TMyLocalSocket*)
    {
        if (command == "Alarm" || command == "Information")
            ++events;
    }

    // Once the records are out and the events have stopped coming, tells how many came.
    void finishWhenQuiet()
    {
        if (events != lastEvents) {
            lastEvents = events;
            quietTicks = 0;
        } else if (++quietTicks >= 5) {
            std::printf("events %lld\n", static_cast<long long>(events));
            std::fflush(stdout);
            QCoreApplication::exit(0);
            return;
        }
        QTimer::singleShot(200, this, &Feeder::finishWhenQuiet);
    }

    void tryConnect()
    {
        link.connectToServer(serverName);
        if (!link.waitForConnected(200)) {
            link.abort();
            QTimer::singleShot(20, this, &Feeder::tryConnect);
            return;
        }
        link.write(BusFrame::encodeHello("Feeder1"));
        link.flush();
        // Let the hello be read before the first record.
        QTimer::singleShot(100, this, &Feeder::refill);
    }

    void refill()
    {
        const qint64 base = startBase;
        if (sent >= kRecords) {
            if (!doneSent && link.bytesToWrite() == 0) {
                doneSent = true;
                link.write(BusFrame::encodeData(kDoneType, QByteArray("done")));
                link.flush();
                finishWhenQuiet();
            }
            return;
        }
        if (link.bytesToWrite() > 4 * 1024 * 1024)
            return;
        QByteArray buf;
        buf.reserve(kBatch * 200);
        for (int i = 0; i < kBatch && sent < kRecords; ++i, ++sent)
            buf += BusFrame::encodeData(BusDataRecord, benchRecord(sent, base).encode());
        link.write(buf);
    }

private:
    TConnector hub;
    QLocalSocket link;
    QString serverName;
    int sent = 0;
    const qint64 startBase = QDateTime::currentSecsSinceEpoch() - kRecords / kObjects - 10;
    bool doneSent = false;
    qint64 events = 0;
    qint64 lastEvents = -1;
    int quietTicks = 0;
};

int runFeeder(const QString& admin, const QString& server)
{
    Feeder feeder(admin, server);
    return QCoreApplication::exec();
}

// ---------------------------------------------------------------------------------------------
// The server side

double medianMs(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("--feeder"))
        return runFeeder(args.at(2), args.at(3));

    QTemporaryDir dir;
    const QString prefix = QStringLiteral("wb%1_").arg(QCoreApplication::applicationPid());
    const QString admin = prefix + QStringLiteral("Admin");
    const QString server = prefix + QStringLiteral("Watchserver1");

    std::unique_ptr<TestDatabase> tdb;
    if (TestDatabase::available()) {
        tdb.reset(new TestDatabase(QStringLiteral("benchdb")));
        if (!tdb->isOpen())
            tdb.reset();
    }
    if (tdb) {
        // One user holding every object.
        tdb->exec(QStringLiteral("INSERT INTO \"Person_Setup\" (\"Type\", \"Id_connect\", \"Id_object\", \"Id_PersProp\") "
                                 "SELECT 1, 1, g, 201 FROM generate_series(1, %1) g")
                      .arg(kObjects));
    }

    const QString ini = dir.filePath(QStringLiteral("Watchserver.ini"));
    {
        QSettings s(ini, QSettings::IniFormat);
        s.beginGroup(QStringLiteral("Base"));
        s.setValue(QStringLiteral("ServerName"), server);
        s.setValue(QStringLiteral("AdminServerName"), admin);
        s.setValue(QStringLiteral("Connections"), QString());
        s.setValue(QStringLiteral("Log"), 0);
        s.setValue(QStringLiteral("BusTickInterval"), 10);
        s.setValue(QStringLiteral("BusWaitTimeout"), 2000);
        if (!tdb) {
            s.setValue(QStringLiteral("DBType"), QStringLiteral("postgres"));
            s.setValue(QStringLiteral("SqlHostName"), QStringLiteral("127.0.0.1"));
            s.setValue(QStringLiteral("SqlPort"), 1);
        }
        s.endGroup();
        if (tdb)
            tdb->writeBaseKeys(s);
    }

    QProcess feeder;
    feeder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    feeder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--feeder"), admin, server});
    if (!feeder.waitForStarted(5000)) {
        std::fprintf(stderr, "feeder did not start\n");
        return 1;
    }

    TKernelWatchserver kernel;
    kernel.setExitOnStop(false);
    kernel.LoadSettings(ini);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (int i = 1; i <= kObjects; ++i) {
        MobData st;
        st.id = i;
        st.time_unix = int(now - 60);
        st.sensors = objectSensors();
        KalmoObj obj(st, i, QStringLiteral("Объект %1").arg(i), 120, 600, i % 3 == 0 ? 600 : 0, i % 2 == 0 ? 90 : 0, now);
        obj.actual = true;
        kernel.putObject(obj);
    }

    QObject::connect(kernel.connector, &TConnector::NewData, [&](uchar type, QByteArray&, TMyLocalSocket*) {
        if (type == kDoneType)
            QCoreApplication::exit(0);
    });
    QElapsedTimer clock;
    quint64 firstSeen = 0;
    quint64 acceptedBefore = 0;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!clock.isValid() && kernel.totalReceived() > 0) {
            clock.start();
            firstSeen = kernel.totalReceived();
            acceptedBefore = kernel.totalAccepted();
        }
    });
    poll.start();
    QTimer::singleShot(120000, [&] {
        std::fprintf(stderr, "timed out with %llu records\n", static_cast<unsigned long long>(kernel.totalReceived()));
        QCoreApplication::exit(1);
    });
    if (QCoreApplication::exec() != 0)
        return 1;
    const double secs = double(clock.nsecsElapsed()) / 1e9;
    const quint64 received = kernel.totalReceived() - firstSeen;
    const quint64 accepted = kernel.totalAccepted() - acceptedBefore;
    std::printf("watchserver_intake_rate: %.0f records/s\n", double(received) / secs);
    std::printf("watchserver_accepted_rate: %.0f records/s\n", double(accepted) / secs);

    // The same work without the bus: the kernel's own share of the cost.
    {
        const int n = 200000;
        const qint64 base = QDateTime::currentSecsSinceEpoch() - n / kObjects - 10;
        std::vector<QByteArray> payloads;
        payloads.reserve(n);
        for (int i = 0; i < n; ++i)
            payloads.push_back(benchRecord(kRecords + i, base).encode());
        QElapsedTimer t;
        t.start();
        for (QByteArray& p : payloads)
            kernel.NewData(BusDataRecord, p, nullptr);
        std::printf("watchserver_inprocess_rate: %.0f records/s\n", double(n) / (double(t.nsecsElapsed()) / 1e9));
    }

    // The client poll: the body for all objects, then the whole command.
    QVector<quint32> all;
    for (int i = 1; i <= kObjects; ++i)
        all.append(quint32(i));
    std::vector<double> build;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        const QByteArray body = kernel.objectsData(all);
        build.push_back(double(t.nsecsElapsed()) / 1e6);
        if (body.size() < kObjects * 32)
            return 1;
    }
    std::printf("get_data_obj_build_10000: %.3f ms\n", medianMs(build));
    if (tdb) {
        std::vector<double> full;
        for (int i = 0; i < 20; ++i) {
            QByteArray command("Get_data_obj");
            QByteArray data;
            QElapsedTimer t;
            t.start();
            kernel.AdminCommand(command, data, 1, nullptr);
            full.push_back(double(t.nsecsElapsed()) / 1e6);
            QCoreApplication::processEvents();
        }
        std::printf("get_data_obj_command_10000: %.3f ms\n", medianMs(full));
    }
    // The events the supervisor stand-in took, once the link has carried everything.
    while (kernel.connector->adminConnection->bytesToWrite() > 0)
        kernel.connector->adminConnection->waitForBytesWritten(1000);
    if (feeder.waitForFinished(30000)) {
        const QByteArray out = feeder.readAllStandardOutput().trimmed();
        if (out.startsWith("events "))
            std::printf("watchserver_events: %s events\n", out.mid(7).constData());
    } else {
        feeder.kill();
        feeder.waitForFinished(5000);
    }
    return 0;
}

#include "main.moc"
