// bench_relays [records, default 100000] [tcp] [http] [udp]   (no group named: all of them)
//
// For WialonRelay, EgtsRelay and TransNavigationRelay: the receiver program of the protocol
// (WialonInlet, EgtsInlet, TransNavigationInlet) runs on an SQLite database of 1,000 objects,
// and a bus tap behind it counts the records that arrive. "relayed": the relay program takes the
// records (16 sensors each) on its bus link as fast as it accepts them and sends them on.
// "after outage": the same with the receiver started only once every record waits in the relay's
// queue. "direct": this program sends the same packets to the receiver over one loopback
// connection, with the relay's window of unconfirmed packets and the same confirmations. The
// ratios are relayed / direct.
//
// For SoapRelay and Pellam: records per second answered by a loopback HTTP endpoint in this
// program, through the relay program ("relayed", "after outage": the endpoint listens only once
// every record waits in the queue; "50 ms endpoint": every answer comes 50 ms late, fewer
// records) beside this program posting the same bodies itself over six keep-alive connections,
// one write a request ("direct", "direct 50 ms endpoint"). "toolkit client" posts them with the
// toolkit's HTTP client instead (header and body in two writes), for comparison. The endpoint
// here is served without pauses (no sleeping waits), so that it answers as a real one would.
//
// For Retranslator: records per second reaching the bus tap behind a second Retranslator (B),
// sent by Retranslator A from its bus link ("relayed") beside this program sending A's
// datagrams to B itself ("direct"), each with at most a window of records not yet seen at the
// tap, as datagrams have no confirmations. Both sites read the same objects, so B holds every
// card and takes every record.

#include "receivers/skeleton/testing/receiverharness.h"
#include "servers/EgtsRelay/egtspacket.h"
#include "servers/Pellam/providerdocs.h"
#include "servers/Retranslator/packet.h"
#include "servers/SoapRelay/soaprelay.h"
#include "servers/relaycore/httpconnection.h"
#include "servers/relaycore/tests/httpstandin.h"
#include "servers/TransNavigationRelay/tnpacket.h"
#include "servers/WialonRelay/wialonpacket.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUdpSocket>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int Objects = 1000;
constexpr int Window = 64;

struct Case
{
    QString name;
    QString relay;
    QString receiver;
    QMap<QString, QString> relayMain;
    QMap<QString, QString> receiverMain;
    std::function<RelayProtocol*()> protocol;
    // The queued form of a record as the relay builds it (the identity in its packet field).
    std::function<RecordMessage(const RecordMessage&)> queued;
};

QString guidOf(int id)
{
    return QStringLiteral("{00000000-0000-0000-0000-%1}").arg(id, 12, 10, QLatin1Char('0'));
}

// The tables the relays and receivers read, with one "modem" row per object.
bool makeDatabase(const QString& path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_setup"));
    db.setDatabaseName(path);
    bool ok = db.open();
    {
        QSqlQuery q(db);
        const QStringList tables{
            QStringLiteral("\"Objects\" (\"Id\" INTEGER PRIMARY KEY, \"guid\" TEXT)"),
            QStringLiteral("\"Objects_property\" (\"Id\" INTEGER PRIMARY KEY, \"Id_objects\" INTEGER, \"Name\" TEXT, "
                           "\"Description\" TEXT, \"Type\" INTEGER, \"Value\" BLOB, \"Visible\" TEXT)"),
            QStringLiteral("\"Sensors\" (\"Id\" INTEGER PRIMARY KEY, \"Id_objects\" INTEGER, \"Name\" TEXT, \"Measure\" TEXT, "
                           "\"Type\" INTEGER, \"Calculate\" TEXT, \"Vid\" TEXT, \"Quality\" INTEGER, \"Enum\" TEXT, \"Rate\" BLOB)")};
        for (const QString& t : tables)
            ok = ok && q.exec(QStringLiteral("CREATE TABLE ") + t);
        ok = ok && q.exec(QStringLiteral("CREATE TABLE \"Groups\" (\"Id\" INTEGER PRIMARY KEY, \"Name\" TEXT, \"IsRoot\" BOOLEAN)"))
             && q.exec(QStringLiteral("CREATE TABLE \"Groups_objects\" (\"Id\" INTEGER PRIMARY KEY, \"Id_group\" INTEGER, \"Id_object\" INTEGER)"));
        ok = ok && db.transaction()
             && q.prepare(QStringLiteral("INSERT INTO \"Objects_property\" (\"Id_objects\", \"Name\", \"Value\") VALUES (?, ?, ?)"));
        for (int i = 1; ok && i <= Objects; ++i) {
            q.addBindValue(i);
            q.addBindValue(QStringLiteral("modem"));
            q.addBindValue(QByteArray::number(200000 + i));
            ok = q.exec();
            q.addBindValue(i);
            q.addBindValue(QStringLiteral("soap_id"));
            q.addBindValue(QByteArray::number(200000 + i));
            ok = ok && q.exec();
        }
        QSqlQuery sq(db);
        ok = ok && sq.prepare(QStringLiteral("INSERT INTO \"Sensors\" (\"Id_objects\", \"Name\", \"Type\", \"Vid\") VALUES (?, 'Fuel', 150, 'd')"));
        for (int i = 1; ok && i <= Objects; ++i) {
            sq.addBindValue(i);
            ok = sq.exec();
        }
        QSqlQuery o(db);
        ok = ok && o.prepare(QStringLiteral("INSERT INTO \"Objects\" (\"Id\", \"guid\") VALUES (?, ?)"));
        for (int i = 1; ok && i <= Objects; ++i) {
            o.addBindValue(i);
            o.addBindValue(guidOf(i));
            ok = o.exec();
        }
        ok = ok && db.commit();
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("bench_setup"));
    return ok;
}

QList<RecordMessage> makeRecords(int count)
{
    QList<RecordMessage> out;
    out.reserve(count);
    const int base = int(QDateTime::currentSecsSinceEpoch()) - 3000;
    for (int i = 0; i < count; ++i) {
        RecordMessage m;
        m.record.id = 1 + i % Objects;
        m.record.time_unix = base + i / Objects;
        m.record.sens_1 = 373456789 + i;
        m.record.sens_2 = -557654321 + i;
        m.record.sens_3 = 40;
        m.record.sens_4 = 90;
        for (int s = 0; s < 16; ++s)
            m.record.sensors.append(Sensor(255, qint16(100 + s), float(s)));
        m.record.sensors.append(Sensor(255, 13, 1));
        out.append(m);
    }
    return out;
}

void setDb(ReceiverHarness& h, const QString& dbPath)
{
    h.base.insert(QStringLiteral("DBType"), QStringLiteral("sqlite3"));
    h.base.insert(QStringLiteral("BaseName"), dbPath);
    h.base.insert(QStringLiteral("Log"), QStringLiteral("0"));
}

// Runs the event loop until done() holds or ms pass, checking every millisecond and never
// sleeping: the bus taps and the endpoint live on this thread, and a receiver answers its
// device only once its tap has taken the records.
bool serveUntil(const std::function<bool()>& done, int ms)
{
    QEventLoop loop;
    QElapsedTimer t;
    t.start();
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || t.elapsed() > ms)
            loop.quit();
    });
    poll.start();
    if (!done())
        loop.exec();
    return done();
}

// Waits while count() still grows; gives up, saying so, once it stood still for a minute.
bool waitCount(const QString& what, const std::function<qint64()>& count, qint64 total)
{
    while (count() < total) {
        const qint64 seen = count();
        if (!serveUntil([&] { return count() >= total || count() != seen; }, 60000)) {
            std::printf("# %s gave up: %lld of %lld records after a minute without one\n", qPrintable(what), count(), total);
            std::fflush(stdout);
            return false;
        }
    }
    return true;
}

// Runs the event loop until the socket has bytes to read: the bus stand-in lives on this
// thread, and the receiver answers the device only once the stand-in has taken the records.
bool readyRead(QTcpSocket& s, int ms)
{
    if (s.bytesAvailable() > 0)
        return true;
    QEventLoop loop;
    QObject::connect(&s, &QTcpSocket::readyRead, &loop, &QEventLoop::quit);
    QObject::connect(&s, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return s.bytesAvailable() > 0;
}

void figure(const QString& name, double value)
{
    std::printf("%s: %.0f records/s\n", qPrintable(name), value);
    std::fflush(stdout);
}

// Through the relay program; outage: the receiver starts once all records wait in the queue.
double relayed(const Case& c, const QString& dbPath, const QList<RecordMessage>& records, bool outage)
{
    // Before the programs: the tap's record sink below uses them until the receiver is gone.
    QElapsedTimer t;
    bool first = true;
    const quint16 port = freeTcpPort();
    ReceiverHarness relay(c.relay, c.name + (outage ? QStringLiteral("o") : QStringLiteral("r")));
    setDb(relay, dbPath);
    relay.tcpDevicePort = false;
    relay.main = c.relayMain;
    relay.main.insert(QStringLiteral("RemotePort"), QString::number(port));
    relay.main.insert(QStringLiteral("ReconnectInterval"), QStringLiteral("100"));
    relay.main.insert(QStringLiteral("Window"), QString::number(Window));
    ReceiverHarness receiver(c.receiver, c.name + (outage ? QStringLiteral("O") : QStringLiteral("R")));
    setDb(receiver, dbPath);
    receiver.fixedPort = port;
    receiver.main = c.receiverMain;
    receiver.main.insert(QStringLiteral("LogLevel"), QStringLiteral("0"));
    receiver.bus.keepRecords = false;
    if (!relay.start() || (!outage && !receiver.start()))
        return -1;
    t.start();
    for (const RecordMessage& m : records) {
        relay.bus.sendData(0, m.encode());
        QCoreApplication::processEvents();
    }
    if (outage) {
        // The relay sends as soon as the device port listens, before start() has seen it open:
        // the time runs from the first record at the tap.
        receiver.bus.recordSink = [&](const QByteArray&) {
            if (first)
                t.restart();
            first = false;
        };
        QTest::qWait(500);
        if (!receiver.start())
            return -1;
    }
    if (!waitCount(c.name + (outage ? QStringLiteral(" after outage") : QStringLiteral(" relayed")),
                   [&] { return receiver.bus.recordFrames; }, records.size()))
        return -1;
    return double(receiver.bus.recordFrames) / (double(t.nsecsElapsed()) / 1e9);
}

// The same packets straight from here, the same window and confirmations.
double direct(const Case& c, const QString& dbPath, const QList<RecordMessage>& records)
{
    ReceiverHarness receiver(c.receiver, c.name + QStringLiteral("D"));
    setDb(receiver, dbPath);
    receiver.main = c.receiverMain;
    receiver.main.insert(QStringLiteral("LogLevel"), QStringLiteral("0"));
    receiver.bus.keepRecords = false;
    if (!receiver.start())
        return -1;
    std::unique_ptr<RelayProtocol> proto(c.protocol());
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, receiver.port());
    if (!s.waitForConnected(5000))
        return -1;
    QByteArray in;
    const QByteArray opening = proto->handshake();
    if (!opening.isEmpty()) {
        s.write(opening);
        bool done = false;
        waitForCondition([&] {
            in += s.readAll();
            RelayAnswers a;
            proto->parse(in, a);
            done = done || a.handshakeDone;
            return done;
        }, 5000);
        if (!done) {
            std::printf("# %s direct gave up: no answer to the opening\n", qPrintable(c.name));
            return -1;
        }
    }
    QElapsedTimer t;
    t.start();
    int sent = 0;
    qint64 confirmed = 0;
    int outstanding = 0;
    while (confirmed < records.size()) {
        while (outstanding < Window && sent < records.size()) {
            quint32 key = 0;
            s.write(proto->encode(c.queued(records.at(sent++)), key));
            ++outstanding;
        }
        s.flush();
        if (!readyRead(s, 60000)) {
            std::printf("# %s direct gave up: %lld of %d records confirmed, none for a minute\n", qPrintable(c.name),
                        confirmed, records.size());
            return -1;
        }
        in += s.readAll();
        RelayAnswers a;
        proto->parse(in, a);
        const int got = a.inOrder + a.keys.size();
        confirmed += got;
        outstanding -= got;
    }
    if (!waitCount(c.name + QStringLiteral(" direct"), [&] { return receiver.bus.recordFrames; }, records.size()))
        return -1;
    return double(receiver.bus.recordFrames) / (double(t.nsecsElapsed()) / 1e9);
}


// ---- HTTP relays

struct HttpCase
{
    QString name;
    QString relay;
    QMap<QString, QString> relayMain;
    QByteArray marker; // in every position document, in no other
    std::function<QByteArray(const RecordMessage&)> body;
};

// Counts the position documents an endpoint took, forgetting the bodies as it goes.
struct PositionCount
{
    HttpStandIn& endpoint;
    QByteArray marker;
    qint64 n = 0;
    qint64 take()
    {
        for (const QByteArray& b : qAsConst(endpoint.bodies)) {
            if (b.contains(marker))
                ++n;
        }
        endpoint.bodies.clear();
        endpoint.headers.clear();
        return n;
    }
};

// serveUntil() while the count still grows; gives up, saying so, once it stood still for a minute.
bool serveCount(const QString& what, const std::function<qint64()>& count, qint64 total,
                const std::function<bool()>& answered)
{
    auto done = [&] { return count() >= total && answered(); };
    while (!done()) {
        const qint64 seen = count();
        if (!serveUntil([&] { return done() || count() != seen; }, 60000)) {
            std::printf("# %s gave up: %lld of %lld records after a minute without one\n", qPrintable(what), count(), total);
            std::fflush(stdout);
            return false;
        }
    }
    return true;
}

void slowEndpoint(HttpStandIn& endpoint, int latencyMs)
{
    if (latencyMs > 0) {
        endpoint.mode = HttpStandIn::Slow;
        endpoint.slowMs = latencyMs;
    }
}

double httpRelayed(const HttpCase& c, const QString& dbPath, const QList<RecordMessage>& records, bool outage,
                   int latencyMs = 0)
{
    HttpStandIn endpoint;
    slowEndpoint(endpoint, latencyMs);
    const quint16 port = freeTcpPort();
    if (!outage && !endpoint.listen(port))
        return -1;
    ReceiverHarness relay(c.relay, c.name + (outage ? QStringLiteral("o") : QStringLiteral("r")));
    setDb(relay, dbPath);
    relay.tcpDevicePort = false;
    relay.main = c.relayMain;
    relay.main.insert(QStringLiteral("URL"), QStringLiteral("http://127.0.0.1:%1/gate").arg(port));
    relay.main.insert(QStringLiteral("ReconnectInterval"), QStringLiteral("100"));
    if (!relay.start())
        return -1;
    PositionCount count{endpoint, c.marker};
    QElapsedTimer t;
    t.start();
    for (const RecordMessage& m : records) {
        relay.bus.sendData(0, m.encode());
        QCoreApplication::processEvents();
        count.take();
    }
    if (outage) {
        QTest::qWait(500);
        if (!endpoint.listen(port))
            return -1;
        t.restart();
    }
    if (!serveCount(c.name + (outage ? QStringLiteral(" after outage") : QStringLiteral(" relayed")),
                    [&] { return count.take(); }, records.size(), [] { return true; }))
        return -1;
    return double(count.n) / (double(t.nsecsElapsed()) / 1e9);
}

// The same bodies posted from here over six keep-alive connections, one write a request.
double httpDirect(const HttpCase& c, const QList<RecordMessage>& records, int latencyMs = 0)
{
    HttpStandIn endpoint;
    slowEndpoint(endpoint, latencyMs);
    if (!endpoint.listen())
        return -1;
    PositionCount count{endpoint, c.marker};
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/gate").arg(endpoint.port()));
    const QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "text/xml; charset=utf-8"}};
    int next = 0;
    qint64 answered = 0;
    std::vector<std::unique_ptr<HttpConnection>> conns;
    std::function<void(HttpConnection*)> post = [&](HttpConnection* h) {
        if (next < records.size())
            h->post(url, HttpConnection::buildRequest(url, headers, c.body(records.at(next++))), 30000);
    };
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 6; ++i) {
        conns.push_back(std::make_unique<HttpConnection>());
        HttpConnection* h = conns.back().get();
        QObject::connect(h, &HttpConnection::answered, h, [&, h] {
            ++answered;
            post(h);
        });
        post(h);
    }
    const qint64 total = records.size();
    if (!serveCount(c.name + QStringLiteral(" direct"), [&] { return count.take(); }, total, [&] { return answered >= total; }))
        return -1;
    return double(count.n) / (double(t.nsecsElapsed()) / 1e9);
}

// The same with the toolkit's HTTP client, six requests outstanding.
double httpToolkit(const HttpCase& c, const QList<RecordMessage>& records)
{
    HttpStandIn endpoint;
    if (!endpoint.listen())
        return -1;
    PositionCount count{endpoint, c.marker};
    QNetworkAccessManager network;
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/gate").arg(endpoint.port()));
    int next = 0;
    int inFlight = 0;
    qint64 answered = 0;
    std::function<void()> post = [&] {
        while (inFlight < 6 && next < records.size()) {
            QNetworkRequest rq(url);
            rq.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/xml; charset=utf-8"));
            QNetworkReply* r = network.post(rq, c.body(records.at(next++)));
            ++inFlight;
            QObject::connect(r, &QNetworkReply::finished, r, [&, r] {
                r->deleteLater();
                --inFlight;
                ++answered;
                post();
            });
        }
    };
    QElapsedTimer t;
    t.start();
    post();
    const qint64 total = records.size();
    if (!serveCount(c.name + QStringLiteral(" toolkit client"), [&] { return count.take(); }, total,
                    [&] { return answered >= total; }))
        return -1;
    return double(count.n) / (double(t.nsecsElapsed()) / 1e9);
}

// ---- Retranslator

constexpr int DatagramWindow = 256;

// Site B on the objects, taking datagrams from the peer "A" at port peerPort.
bool startSiteB(ReceiverHarness& b, const QString& dbPath, quint16 peerPort)
{
    setDb(b, dbPath);
    b.tcpDevicePort = false;
    b.udp = true;
    b.main.insert(QStringLiteral("Id"), QStringLiteral("2"));
    b.main.insert(QStringLiteral("Name"), QStringLiteral("B"));
    b.main.insert(QStringLiteral("SendHashTmeout"), QStringLiteral("3600"));
    b.other.insert(QStringLiteral("A/Host"), QStringLiteral("127.0.0.1"));
    b.other.insert(QStringLiteral("A/Port"), QString::number(peerPort));
    b.bus.keepRecords = false;
    return b.start();
}

// At most a window of records on the way; those not seen a second later count as lost.
void throttle(ReceiverHarness& b, qint64 sent, qint64* givenUp)
{
    if (b.bus.recordFrames + *givenUp + DatagramWindow >= sent)
        return;
    if (!waitForCondition([&] { return b.bus.recordFrames + *givenUp + DatagramWindow >= sent; }, 1000))
        *givenUp = sent - DatagramWindow - b.bus.recordFrames;
}

// Waits while records still arrive; the rate is taken at the last arrival.
double arrivalRate(ReceiverHarness& b, qint64 total, const QElapsedTimer& t, qint64* lost)
{
    qint64 seen = -1;
    qint64 at = t.nsecsElapsed();
    while (b.bus.recordFrames < total) {
        waitForCondition([&] { return b.bus.recordFrames >= total; }, 1000);
        if (b.bus.recordFrames == seen)
            break; // nothing for a second: the rest was lost on the way
        seen = b.bus.recordFrames;
        at = t.nsecsElapsed();
    }
    if (b.bus.recordFrames >= total)
        at = t.nsecsElapsed();
    *lost = total - b.bus.recordFrames;
    return double(b.bus.recordFrames) / (double(at) / 1e9);
}

double udpRelayed(const QString& dbPath, const QList<RecordMessage>& records, qint64* lost)
{
    const quint16 portA = freeUdpPort();
    ReceiverHarness b(QStringLiteral("Retranslator"), QStringLiteral("udpB"));
    if (!startSiteB(b, dbPath, portA))
        return -1;
    ReceiverHarness a(QStringLiteral("Retranslator"), QStringLiteral("udpA"));
    setDb(a, dbPath);
    a.tcpDevicePort = false;
    a.udp = true;
    a.fixedPort = portA;
    a.main.insert(QStringLiteral("Id"), QStringLiteral("1"));
    a.main.insert(QStringLiteral("Name"), QStringLiteral("A"));
    a.main.insert(QStringLiteral("SendHashTmeout"), QStringLiteral("3600"));
    QStringList ids;
    for (int i = 1; i <= Objects; ++i)
        ids << QString::number(i);
    a.other.insert(QStringLiteral("B/Host"), QStringLiteral("127.0.0.1"));
    a.other.insert(QStringLiteral("B/Port"), QString::number(b.port()));
    a.other.insert(QStringLiteral("B/Objects"), ids.join(QLatin1Char(' ')));
    if (!a.start())
        return -1;
    QElapsedTimer t;
    t.start();
    qint64 sent = 0;
    qint64 given = 0;
    for (const RecordMessage& m : records) {
        a.bus.sendData(0, m.encode());
        QCoreApplication::processEvents();
        throttle(b, ++sent, &given);
    }
    return arrivalRate(b, records.size(), t, lost);
}

double udpDirect(const QString& dbPath, const QList<RecordMessage>& records, qint64* lost)
{
    QUdpSocket a;
    if (!a.bind(QHostAddress(QHostAddress::LocalHost), 0))
        return -1;
    ReceiverHarness b(QStringLiteral("Retranslator"), QStringLiteral("udpD"));
    if (!startSiteB(b, dbPath, a.localPort()))
        return -1;
    QElapsedTimer t;
    t.start();
    qint64 sent = 0;
    qint64 given = 0;
    for (const RecordMessage& m : records) {
        Packet p;
        p.serverId = 1;
        p.serverName = QStringLiteral("A");
        p.type = ptNavData;
        QDataStream out(&p.payload, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_5);
        out << guidOf(m.record.id).toUtf8() << m.record << m.kind;
        a.writeDatagram(p.getData(), QHostAddress::LocalHost, b.port());
        throttle(b, ++sent, &given);
    }
    return arrivalRate(b, records.size(), t, lost);
}
} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    QTemporaryDir dir;
    const QString dbPath = dir.path() + QStringLiteral("/objects.sqlite");
    if (!makeDatabase(dbPath)) {
        std::printf("# no SQLite database\n");
        return 1;
    }
    const QList<RecordMessage> records = makeRecords(count);

    using Keys = QMap<QString, QString>;
    const QString all = QStringLiteral("*");
    auto identity4 = [](const RecordMessage& m) {
        RecordMessage q = m;
        q.packet.resize(4);
        qToLittleEndian<quint32>(quint32(200000 + m.record.id), q.packet.data());
        return q;
    };
    const QList<Case> cases{
        {QStringLiteral("wialon"), QStringLiteral("WialonRelay"), QStringLiteral("WialonInlet"),
         Keys{{QStringLiteral("Objects"), all}, {QStringLiteral("IdFieldName"), QStringLiteral("modem")}}, Keys(),
         [] { return static_cast<RelayProtocol*>(new wialonrelay::Protocol); },
         [](const RecordMessage& m) {
             RecordMessage q = m;
             q.packet = QByteArray::number(200000 + m.record.id);
             return q;
         }},
        {QStringLiteral("egts"), QStringLiteral("EgtsRelay"), QStringLiteral("EgtsInlet"),
         Keys{{QStringLiteral("Objects"), all}, {QStringLiteral("DispatcherId"), QStringLiteral("4242")}},
         Keys{{QStringLiteral("AllowedDispatchers"), QStringLiteral("4242")}},
         [] {
             auto* p = new egtsrelay::Protocol;
             p->dispatcherId = 4242;
             return static_cast<RelayProtocol*>(p);
         },
         identity4},
        {QStringLiteral("transnavigation"), QStringLiteral("TransNavigationRelay"), QStringLiteral("TransNavigationInlet"),
         Keys{{QStringLiteral("Objects"), all}}, Keys(), [] { return static_cast<RelayProtocol*>(new tnrelay::Protocol); },
         [](const RecordMessage& m) {
             tnrelay::Identity id;
             id.deviceNumber = quint32(200000 + m.record.id);
             RecordMessage q = m;
             q.packet = tnrelay::packIdentity(id);
             return q;
         }},
    };
    QStringList groups;
    for (int i = 2; i < argc; ++i)
        groups << QString::fromLocal8Bit(argv[i]);
    auto wanted = [&](const char* g) { return groups.isEmpty() || groups.contains(QLatin1String(g)); };
    for (const Case& c : qAsConst(cases)) {
        if (!wanted("tcp"))
            break;
        const double d = direct(c, dbPath, records);
        const double r = relayed(c, dbPath, records, false);
        const double o = relayed(c, dbPath, records, true);
        if (d <= 0 || r <= 0 || o <= 0) {
            std::printf("# %s skipped: a program did not start or a wait gave up\n", qPrintable(c.name));
            continue;
        }
        figure(c.name + QStringLiteral(" direct"), d);
        figure(c.name + QStringLiteral(" relayed"), r);
        figure(c.name + QStringLiteral(" after outage"), o);
        std::printf("%s relayed ratio: %.2f\n%s after outage ratio: %.2f\n", qPrintable(c.name), r / d, qPrintable(c.name), o / d);
        std::fflush(stdout);
    }

    const QList<HttpCase> httpCases{
        {QStringLiteral("soap"), QStringLiteral("SoapRelay"), Keys{{QStringLiteral("Objects"), all}}, QByteArray("PutCoord"),
         [](const RecordMessage& m) { return SoapRelay::putCoord(QByteArray::number(200000 + m.record.id), m.record); }},
        {QStringLiteral("provider"), QStringLiteral("Pellam"), Keys(), QByteArray("add-measurement-request"),
         [](const RecordMessage& m) {
             QHash<quint16, QString> texts;
             texts.insert(150, QString());
             return Monitoring::Measurement(m.record, texts);
         }},
    };
    for (const HttpCase& c : qAsConst(httpCases)) {
        if (!wanted("http"))
            break;
        const double d = httpDirect(c, records);
        const double r = httpRelayed(c, dbPath, records, false);
        const double o = httpRelayed(c, dbPath, records, true);
        // 50 ms an answer: six connections take at most 120 a second; 1,200 records, ten seconds.
        const QList<RecordMessage> few = records.mid(0, 1200);
        const double dl = httpDirect(c, few, 50);
        const double rl = httpRelayed(c, dbPath, few, false, 50);
        const double k = httpToolkit(c, records.mid(0, 600));
        if (d <= 0 || r <= 0 || o <= 0 || dl <= 0 || rl <= 0 || k <= 0) {
            std::printf("# %s skipped: a program did not start or a wait gave up\n", qPrintable(c.name));
            continue;
        }
        figure(c.name + QStringLiteral(" direct"), d);
        figure(c.name + QStringLiteral(" relayed"), r);
        figure(c.name + QStringLiteral(" after outage"), o);
        figure(c.name + QStringLiteral(" direct 50 ms endpoint"), dl);
        figure(c.name + QStringLiteral(" relayed 50 ms endpoint"), rl);
        figure(c.name + QStringLiteral(" toolkit client"), k);
        std::printf("%s relayed ratio: %.2f\n%s after outage ratio: %.2f\n%s relayed 50 ms endpoint ratio: %.2f\n",
                    qPrintable(c.name), r / d, qPrintable(c.name), o / d, qPrintable(c.name), rl / dl);
        std::fflush(stdout);
    }

    if (wanted("udp")) {
        qint64 lostDirect = 0;
        qint64 lostRelayed = 0;
        const double d = udpDirect(dbPath, records, &lostDirect);
        const double r = udpRelayed(dbPath, records, &lostRelayed);
        if (d <= 0 || r <= 0) {
            std::printf("# retranslator skipped: a program did not start\n");
        } else {
            figure(QStringLiteral("retranslator direct"), d);
            figure(QStringLiteral("retranslator relayed"), r);
            std::printf("retranslator direct lost: %lld records\nretranslator relayed lost: %lld records\n", lostDirect, lostRelayed);
            std::printf("retranslator relayed ratio: %.2f\n", r / d);
            std::fflush(stdout);
        }
    }
    return 0;
}
