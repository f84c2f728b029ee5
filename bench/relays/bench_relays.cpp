// bench_relays [records, default 100000]
//
// For WialonRelay, EgtsRelay and TransNavigationRelay: the receiver program of the protocol
// (WialonInlet, EgtsInlet, TransNavigationInlet) runs on an SQLite database of 1,000 objects,
// and a bus tap behind it counts the records that arrive. "relayed": the relay program takes the
// records (16 sensors each) on its bus link as fast as it accepts them and sends them on.
// "after outage": the same with the receiver started only once every record waits in the relay's
// queue. "direct": this program sends the same packets to the receiver over one loopback
// connection, with the relay's window of unconfirmed packets and the same confirmations. The
// ratios are relayed / direct.

#include "receivers/skeleton/testing/receiverharness.h"
#include "servers/EgtsRelay/egtspacket.h"
#include "servers/TransNavigationRelay/tnpacket.h"
#include "servers/WialonRelay/wialonpacket.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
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
        ok = ok && db.transaction()
             && q.prepare(QStringLiteral("INSERT INTO \"Objects_property\" (\"Id_objects\", \"Name\", \"Value\") VALUES (?, 'modem', ?)"));
        for (int i = 1; ok && i <= Objects; ++i) {
            q.addBindValue(i);
            q.addBindValue(QByteArray::number(200000 + i));
            ok = q.exec();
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

void figure(const QString& name, double value)
{
    std::printf("%s: %.0f records/s\n", qPrintable(name), value);
    std::fflush(stdout);
}

// Through the relay program; outage: the receiver starts once all records wait in the queue.
double relayed(const Case& c, const QString& dbPath, const QList<RecordMessage>& records, bool outage)
{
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
    QElapsedTimer t;
    t.start();
    for (const RecordMessage& m : records) {
        relay.bus.sendData(0, m.encode());
        QCoreApplication::processEvents();
    }
    if (outage) {
        QTest::qWait(500);
        if (!receiver.start())
            return -1;
        t.restart();
    }
    const qint64 total = records.size();
    waitForCondition([&] { return receiver.bus.recordFrames >= total; }, 600000);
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
        if (!s.waitForReadyRead(10000))
            break;
        in += s.readAll();
        RelayAnswers a;
        proto->parse(in, a);
        const int got = a.inOrder + a.keys.size();
        confirmed += got;
        outstanding -= got;
    }
    const qint64 total = records.size();
    waitForCondition([&] { return receiver.bus.recordFrames >= total; }, 600000);
    return double(receiver.bus.recordFrames) / (double(t.nsecsElapsed()) / 1e9);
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
    for (const Case& c : qAsConst(cases)) {
        const double d = direct(c, dbPath, records);
        const double r = relayed(c, dbPath, records, false);
        const double o = relayed(c, dbPath, records, true);
        if (d <= 0 || r <= 0 || o <= 0) {
            std::printf("# %s skipped: a program did not start\n", qPrintable(c.name));
            continue;
        }
        figure(c.name + QStringLiteral(" direct"), d);
        figure(c.name + QStringLiteral(" relayed"), r);
        figure(c.name + QStringLiteral(" after outage"), o);
        std::printf("%s relayed ratio: %.2f\n%s after outage ratio: %.2f\n", qPrintable(c.name), r / d, qPrintable(c.name), o / d);
        std::fflush(stdout);
    }
    return 0;
}
