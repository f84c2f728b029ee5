// Bus throughput and command round trip between two processes.
//
// This program starts a copy of itself as the receiving server. For each payload size it sends
// data frames over the bus (SetOutDataAll on a peer link) and, between the same two processes,
// the very same frame bytes over a plain QLocalSocket (write + flush per frame, as the bus does);
// each run lasts until the receiver acknowledges the last byte. The ratio compares those two.
// Then it measures command -> answer round trips over the supervisor link.

#include "bus/busframe.h"
#include "bus/tconnector.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr uchar kDataType = 10;
constexpr uchar kEndType = 11;
constexpr uchar kAckType = 12;

// ----------------------------------------------------------------------------------------------
// Receiver

class Receiver : public QObject
{
    Q_OBJECT
public:
    Receiver(const QString& admin, const QString& name, const QString& rawName)
    {
        hub.adminConnection->peerName = admin.toUtf8();
        hub.setTickInterval(20);
        hub.setWaitTimeout(2000);
        connect(&hub, &TConnector::NewData, this, &Receiver::onData);
        connect(&hub, &TConnector::NewCommand, this, &Receiver::onCommand);
        hub.SetServerName(name);
        raw.setSocketOptions(QLocalServer::UserAccessOption);
        QLocalServer::removeServer(rawName);
        raw.listen(rawName);
        connect(&raw, &QLocalServer::newConnection, this, &Receiver::onRawConnection);
    }

private slots:
    void onData(uchar type, QByteArray& data, TMyLocalSocket* link)
    {
        if (type == kEndType) {
            hub.writeFrame(link, BusFrame::encodeData(kAckType, QByteArray::number(frames)));
            frames = 0;
            return;
        }
        ++frames;
        bytes += data.size();
    }
    void onCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket*)
    {
        hub.writeAction(command, command, data, QColor(Qt::black), id);
    }
    void onRawConnection()
    {
        while (QLocalSocket* s = raw.nextPendingConnection()) {
            auto* state = new RawState;
            connect(s, &QLocalSocket::readyRead, this, [s, state] {
                static char sink[1 << 16];
                for (;;) {
                    if (state->expected < 0) {
                        if (s->bytesAvailable() < 8)
                            return;
                        qint64 total = 0;
                        s->read(reinterpret_cast<char*>(&total), 8);
                        state->expected = total;
                        state->got = 0;
                    }
                    const qint64 n = s->read(sink, sizeof(sink));
                    if (n <= 0)
                        return;
                    state->got += n;
                    if (state->got >= state->expected) {
                        state->expected = -1;
                        s->write("k", 1);
                        s->flush();
                    }
                }
            });
            connect(s, &QLocalSocket::disconnected, s, [s, state] {
                delete state;
                s->deleteLater();
            });
        }
    }

private:
    struct RawState
    {
        qint64 expected = -1;
        qint64 got = 0;
    };
    TConnector hub;
    QLocalServer raw;
    qint64 frames = 0;
    qint64 bytes = 0;
};

// ----------------------------------------------------------------------------------------------
// Sender

bool waitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void line(const QString& name, double value, const char* unit)
{
    std::printf("%s: %.6g %s\n", qPrintable(name), value, unit);
    std::fflush(stdout);
}

void ratioLine(const QString& name, double value)
{
    std::printf("%s ratio: %.3f\n", qPrintable(name), value);
    std::fflush(stdout);
}

QString sizeName(int size)
{
    return size >= 1024 ? QStringLiteral("%1KiB").arg(size / 1024) : QStringLiteral("%1B").arg(size);
}

int runSender(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 pid = QCoreApplication::applicationPid();
    const QString admin = QStringLiteral("bbus%1_admin").arg(pid);
    const QString recv = QStringLiteral("bbus%1_recv").arg(pid);
    const QString rawName = QStringLiteral("bbus%1_raw").arg(pid);
    const QString self = QStringLiteral("bbus%1_send").arg(pid);

    TConnector adminHub;
    adminHub.setTickInterval(20);
    QEventLoop* waiting = nullptr;
    qint64 answered = -1;
    QObject::connect(&adminHub, &TConnector::NewAction, &adminHub,
            [&](QByteArray&, QByteArray&, QByteArray&, QColor&, int id, TMyLocalSocket*) {
                answered = id;
                if (waiting)
                    waiting->quit();
            });
    adminHub.SetServerName(admin);

    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--receiver"), admin, recv, rawName});
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    if (!child.waitForStarted(5000)) {
        std::fprintf(stderr, "bench_bus: cannot start the receiver\n");
        return 1;
    }
    if (!waitUntil([&] { return !adminHub.links(recv).isEmpty(); }, 10000)) {
        std::fprintf(stderr, "bench_bus: receiver did not link\n");
        return 1;
    }

    TConnector dataHub;
    dataHub.setTickInterval(20);
    dataHub.addOutServerName(recv);
    QByteArray ack;
    QObject::connect(&dataHub, &TConnector::NewData, &dataHub, [&](uchar type, QByteArray& data, TMyLocalSocket*) {
        if (type == kAckType) {
            ack = data;
            if (waiting)
                waiting->quit();
        }
    });
    dataHub.SetServerName(self);
    if (!waitUntil([&] { return dataHub.outConnections.first()->state() == QLocalSocket::ConnectedState; }, 10000)) {
        std::fprintf(stderr, "bench_bus: peer link did not come up\n");
        return 1;
    }

    auto waitFor = [&](const std::function<bool()>& done) {
        QEventLoop loop;
        waiting = &loop;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        guard.start(60000);
        while (!done() && guard.isActive())
            loop.exec();
        waiting = nullptr;
        return done();
    };

    // "--only SIZE" measures one payload size (for profiling); the round trip always runs.
    QList<int> sizes = {64, 1024, 65536};
    const QStringList args = QCoreApplication::arguments();
    const int only = args.indexOf(QStringLiteral("--only"));
    if (only > 0 && only + 1 < args.size())
        sizes = {args.at(only + 1).toInt()};
    for (int size : qAsConst(sizes)) {
        const QByteArray payload(size, 'b');
        const QByteArray frame = BusFrame::encodeData(kDataType, payload);
        const qint64 target = size <= 64 ? 8 * 1000 * 1000 : size <= 1024 ? 128 * 1000 * 1000 : 256 * 1000 * 1000;
        const int count = int(qMax<qint64>(1000, target / size));
        const qint64 payloadBytes = qint64(count) * size;

        double bestBus = 1e99;
        double bestRaw = 1e99;
        for (int round = 0; round < 3; ++round) {
            // Over the bus.
            ack.clear();
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < count; ++i)
                dataHub.SetOutDataAll(kDataType, payload);
            dataHub.SetOutDataAll(kEndType, QByteArray("end"));
            if (!waitFor([&] { return !ack.isEmpty(); }) || ack.toLongLong() != count) {
                std::fprintf(stderr, "bench_bus: bus run incomplete (%s)\n", ack.constData());
                return 1;
            }
            bestBus = std::min(bestBus, t.nsecsElapsed() / 1e9);

            // The same bytes over a plain local socket.
            QLocalSocket raw;
            raw.connectToServer(rawName);
            if (!raw.waitForConnected(5000)) {
                std::fprintf(stderr, "bench_bus: raw connect failed\n");
                return 1;
            }
            bool rawDone = false;
            QObject::connect(&raw, &QLocalSocket::readyRead, &raw, [&] {
                raw.readAll();
                rawDone = true;
                if (waiting)
                    waiting->quit();
            });
            const qint64 total = qint64(count) * frame.size();
            t.restart();
            raw.write(reinterpret_cast<const char*>(&total), 8);
            for (int i = 0; i < count; ++i) {
                raw.write(frame);
                raw.flush();
            }
            if (!waitFor([&] { return rawDone; })) {
                std::fprintf(stderr, "bench_bus: raw run incomplete\n");
                return 1;
            }
            bestRaw = std::min(bestRaw, t.nsecsElapsed() / 1e9);
            raw.disconnectFromServer();
        }
        const QString n = sizeName(size);
        line(QStringLiteral("bus_data_%1_rate").arg(n), count / bestBus, "frames/s");
        line(QStringLiteral("bus_data_%1_throughput").arg(n), payloadBytes / bestBus / 1e6, "MB/s");
        line(QStringLiteral("raw_localsocket_%1_rate").arg(n), count / bestRaw, "frames/s");
        line(QStringLiteral("raw_localsocket_%1_throughput").arg(n), payloadBytes / bestRaw / 1e6, "MB/s");
        ratioLine(QStringLiteral("bus_data_%1").arg(n), bestRaw / bestBus);
    }

    // Command -> answer round trips on the supervisor link.
    const int trips = 10000;
    std::vector<double> us;
    us.reserve(trips);
    const QByteArray data(16, 'c');
    for (int i = 0; i < trips + 200; ++i) {
        answered = -1;
        QElapsedTimer t;
        t.start();
        adminHub.SetCommand(recv, QByteArrayLiteral("Ping"), data, i);
        if (!waitFor([&] { return answered == i; })) {
            std::fprintf(stderr, "bench_bus: no answer to command %d\n", i);
            return 1;
        }
        if (i >= 200) // warm-up left out
            us.push_back(t.nsecsElapsed() / 1e3);
    }
    std::sort(us.begin(), us.end());
    line(QStringLiteral("bus_command_roundtrip_p50"), us[us.size() / 2], "us");
    line(QStringLiteral("bus_command_roundtrip_p99"), us[us.size() * 99 / 100], "us");

    // Closing the supervisor side ends the receiver (exit code 5).
    for (TMyLocalSocket* link : adminHub.links(recv))
        link->abort();
    if (!child.waitForFinished(5000))
        child.kill();
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc >= 5 && QByteArray(argv[1]) == "--receiver") {
        QCoreApplication app(argc, argv);
        Receiver r(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
        return app.exec();
    }
    return runSender(argc, argv);
}

#include "bench_bus.moc"
