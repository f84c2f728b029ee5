// Retranslator as a real program between peers played by this test's own sockets: relaying
// while the time-to-live lasts (three sites in a row), peers that move ("DynamicHost"), the
// paced "Force_Send_*" commands, the scheme as "Get_schema_retrans" gives and
// "Set_schema_retrans" takes it, "SavedCard" reloading one card, a peer's card stored while
// the objects server saves the same object's card, and a flood while the bus peer takes nothing.
//
// Absence is never waited for: after a step that must send nothing, a step that must send
// something follows on the same road, and once that arrives the first step is known to be done.

#include "receivers/skeleton/testing/receiverharness.h"
#include "servers/Retranslator/packet.h"
#include "servers/Retranslator/retranslator.h"
#include "common/records.h"
#include "testsupport/builders.h"
#include "testsupport/streambytes.h"
#include "testsupport/heldtransaction.h"
#include "testsupport/testdb.h"
#include "testsupport/testtime.h"

#include <QDataStream>
#include <QNetworkDatagram>
#include <QSqlError>
#include <QSqlQuery>
#include <QUdpSocket>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const QByteArray CarGuid = "{aaaaaaaa-0000-0000-0000-000000000001}";

// Another site: a socket on loopback that keeps every packet it gets.
class Site
{
public:
    Site()
    {
        socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
    }
    quint16 port() const { return socket.localPort(); }
    QList<Packet> packets;

    bool wait(int count, int ms = 10000)
    {
        return waitForCondition(
            [&] {
                while (socket.hasPendingDatagrams()) {
                    Packet p;
                    p.setData(socket.receiveDatagram().data());
                    packets << p;
                }
                return packets.size() >= count;
            },
            ms);
    }
    void send(const Packet& p, quint16 to) { socket.writeDatagram(p.getData(), QHostAddress::LocalHost, to); }

    QUdpSocket socket;
};

Packet navData(qint8 ttl, bool compressed, const MobData& record)
{
    Packet p;
    p.serverId = 1;
    p.serverName = QStringLiteral("Left");
    p.type = ptNavData;
    p.ttl = ttl;
    p.compressed = compressed ? 1 : 0;
    const QByteArray payload = streamBytes([&](QDataStream& s) { s << CarGuid << record << qint8('r'); });
    p.payload = compressed ? compressPayload(payload) : payload;
    return p;
}

Packet announcement(const QString& name, int padding = 0)
{
    Packet p;
    p.serverId = 7;
    p.serverName = name;
    p.type = ptCommand;
    p.compressed = 1;
    // Padding past the command inflates beyond what an announcement may be.
    p.payload = compressPayload(streamBytes([&](QDataStream& s) { s << QByteArray("isDinamicIP") << true; }) + QByteArray(padding, '\0'));
    return p;
}

// The command name and the byte arrays after it.
QList<QByteArray> command(const Packet& p)
{
    const QByteArray payload = p.compressed == 1 ? decompressPayload(p.payload, 1 << 20) : p.payload;
    QDataStream in(payload);
    in.setVersion(QDataStream::Qt_4_5);
    QList<QByteArray> out;
    QByteArray b;
    in >> b;
    out << b;
    if (b == "CardHash") {
        in >> b;
        out << b;
        in >> b;
        out << b;
    }
    return out;
}

MobData record(int objectId, int t)
{
    MobData m;
    m.id = objectId;
    m.time_unix = 1600000000 + t;
    m.sens_1 = -733000001;
    m.sens_2 = 557654321;
    return m;
}

// A scheme answer: the list, then the version when the server adds one.
QList<Setting> settingList(const QByteArray& data, QByteArray* version)
{
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    QList<Setting> l;
    in >> l >> *version;
    return l;
}

// A peer's "Card" command: the card of guid with its name row, and its device number when given.
Packet cardPacket(const QByteArray& guid, const QByteArray& name, const QByteArray& modem = QByteArray())
{
    Card card;
    card.guid = guid;
    CardRecord r;
    r.name = "name";
    r.type = 10;
    r.value = name;
    r.description = "Name of object";
    r.visible = "t";
    card.records << r;
    if (!modem.isEmpty()) {
        r.name = "modem";
        r.value = modem;
        r.description = "Device number";
        card.records << r;
    }
    Packet p;
    p.serverId = 1;
    p.serverName = QStringLiteral("Left");
    p.type = ptCommand;
    p.payload = streamBytes([&](QDataStream& s) { s << QByteArray("Card") << card; });
    return p;
}

// The process's resident memory in bytes (0 when unknown).
qint64 residentBytes(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

QList<Setting> settingList(const QByteArray& data)
{
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    QList<Setting> l;
    in >> l;
    return l;
}

} // namespace

class TestRetranslatorPeers : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void relayWhileTtlLasts_data();
    void relayWhileTtlLasts();
    void navDataTtlSetting_data();
    void navDataTtlSetting();
    void movingPeers_data();
    void movingPeers();
    void forcedHashes();
    void savedCardReloads();
    void cardWhileObjectsServerSaves();
    void newCardBesideAnotherInstance_data();
    void newCardBesideAnotherInstance();
    void peerCardKeepsDeviceNumbersUnique_data();
    void peerCardKeepsDeviceNumbersUnique();
    void schemeRead_data();
    void schemeRead();
    void schemeWrite_data();
    void schemeWrite();
    void schemeTwoEditors_data();
    void schemeTwoEditors();
    void floodWhileTheBusPeerTakesNothing();

private:
    // Site B between Left and Right; car is object `car` of B's database.
    bool startB(const QMap<QString, QString>& main = {}, const QMap<QString, QString>& other = {});

    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<ReceiverHarness> b;
    std::unique_ptr<Site> left;
    std::unique_ptr<Site> right;
    int car = 0;
    int van = 0;
    int bus = 0;
};

void TestRetranslatorPeers::init()
{
    db = std::make_unique<TestDatabase>(QStringLiteral("retranspeers"));
    left = std::make_unique<Site>();
    right = std::make_unique<Site>();
    if (!db->isOpen())
        return;
    TestBuild::Object o;
    o.name = QStringLiteral("Car");
    o.guid = CarGuid;
    car = TestBuild::addObject(db->db(), o);
    van = TestBuild::addObject(db->db(), QStringLiteral("Van"));
    bus = TestBuild::addObject(db->db(), QStringLiteral("Bus"));
}

void TestRetranslatorPeers::cleanup()
{
    b.reset();
    left.reset();
    right.reset();
    db.reset();
}

bool TestRetranslatorPeers::startB(const QMap<QString, QString>& main, const QMap<QString, QString>& other)
{
    b = std::make_unique<ReceiverHarness>(*db, QStringLiteral("Retranslator"), QStringLiteral("B"));
    b->tcpDevicePort = false;
    b->udp = true;
    b->main[QStringLiteral("Id")] = QStringLiteral("2");
    b->main[QStringLiteral("Name")] = QStringLiteral("SiteB");
    b->main[QStringLiteral("SendHashTmeout")] = QStringLiteral("3600");
    b->main[QStringLiteral("NavDataTTL")] = QStringLiteral("5");
    b->other[QStringLiteral("Left/Host")] = QStringLiteral("127.0.0.1");
    b->other[QStringLiteral("Left/Port")] = QString::number(left->port());
    b->other[QStringLiteral("Left/Objects")] = QString::number(car);
    b->other[QStringLiteral("Right/Host")] = QStringLiteral("127.0.0.1");
    b->other[QStringLiteral("Right/Port")] = QString::number(right->port());
    b->other[QStringLiteral("Right/Objects")] = QString::number(car);
    for (auto it = main.cbegin(); it != main.cend(); ++it)
        b->main[it.key()] = it.value();
    for (auto it = other.cbegin(); it != other.cend(); ++it)
        b->other[it.key()] = it.value();
    return b->start();
}

void TestRetranslatorPeers::relayWhileTtlLasts_data()
{
    QTest::addColumn<int>("ttl");
    QTest::addColumn<bool>("compressed");
    QTest::addColumn<int>("relayedTtl"); // -1: not relayed

    QTest::newRow("ttl 0: kept, not relayed") << 0 << false << -1;
    QTest::newRow("ttl 1: relayed with 0") << 1 << false << 0;
    QTest::newRow("ttl 2 compressed: relayed with 1") << 2 << true << 1;
    QTest::newRow("ttl 127: relayed with 126") << 127 << false << 126;
    QTest::newRow("ttl -1 on the wire: not relayed") << -1 << false << -1;
    QTest::newRow("ttl -128 on the wire: not relayed") << -128 << true << -1;
}

void TestRetranslatorPeers::relayWhileTtlLasts()
{
    QFETCH(int, ttl);
    QFETCH(bool, compressed);
    QFETCH(int, relayedTtl);
    REQUIRE_TEST_DB(*db);
    QVERIFY(startB());

    const Packet sent = navData(qint8(ttl), compressed, record(4242, 1));
    left->send(sent, b->port());
    QVERIFY2(b->bus.waitRecords(1), b->errorText().constData());
    const RecordMessage got = b->bus.records.at(0);
    QCOMPARE(got.record.id, car);
    QCOMPARE(got.flag, qint8(1));
    QCOMPARE(got.record.time_unix, 1600000001);

    // B's own record for the car goes to both neighbours after any relay.
    RecordMessage own;
    own.record = record(car, 2);
    QVERIFY(b->bus.sendData(0, own.encode()));
    QVERIFY2(left->wait(1), b->errorText().constData());
    QVERIFY(right->wait(relayedTtl >= 0 ? 2 : 1));
    QCOMPARE(left->packets.size(), 1); // never back to the source
    QCOMPARE(right->packets.size(), relayedTtl >= 0 ? 2 : 1);
    if (relayedTtl >= 0) {
        const Packet& relayed = right->packets.at(0);
        // The first sender's header and payload bytes, a lower time-to-live.
        QCOMPARE(int(relayed.ttl), relayedTtl);
        QCOMPARE(relayed.serverId, sent.serverId);
        QCOMPARE(relayed.serverName, sent.serverName);
        QCOMPARE(relayed.compressed, sent.compressed);
        QCOMPARE(relayed.payload, sent.payload);
    }
    const Packet& last = right->packets.last();
    QCOMPARE(last.serverName, QStringLiteral("SiteB"));
    QCOMPARE(int(last.ttl), 5);
}

void TestRetranslatorPeers::navDataTtlSetting_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("stamped");

    QTest::newRow("within the range") << QStringLiteral("3") << 3;
    QTest::newRow("past a signed byte") << QStringLiteral("300") << 127;
    QTest::newRow("128 would read as -128") << QStringLiteral("128") << 127;
    QTest::newRow("negative") << QStringLiteral("-5") << 0;
}

void TestRetranslatorPeers::navDataTtlSetting()
{
    QFETCH(QString, setting);
    QFETCH(int, stamped);
    REQUIRE_TEST_DB(*db);
    QVERIFY(startB({{QStringLiteral("NavDataTTL"), setting}}));
    RecordMessage own;
    own.record = record(car, 3);
    QVERIFY(b->bus.sendData(0, own.encode()));
    QVERIFY2(left->wait(1), b->errorText().constData());
    QCOMPARE(int(left->packets.at(0).ttl), stamped);
}

void TestRetranslatorPeers::movingPeers_data()
{
    QTest::addColumn<QString>("dynamicHost");
    QTest::addColumn<QString>("announcedName");
    QTest::addColumn<int>("padding");
    QTest::addColumn<bool>("moves");

    QTest::newRow("may move, own name") << QStringLiteral("1") << QStringLiteral("Left") << 0 << true;
    QTest::newRow("fixed peer: a hijack") << QStringLiteral("0") << QStringLiteral("Left") << 0 << false;
    QTest::newRow("key missing: fixed") << QString() << QStringLiteral("Left") << 0 << false;
    QTest::newRow("may move, other name") << QStringLiteral("1") << QStringLiteral("Nobody") << 0 << false;
    QTest::newRow("may move, announcement too large") << QStringLiteral("1") << QStringLiteral("Left") << 4096 << false;
}

void TestRetranslatorPeers::movingPeers()
{
    QFETCH(QString, dynamicHost);
    QFETCH(QString, announcedName);
    QFETCH(int, padding);
    QFETCH(bool, moves);
    REQUIRE_TEST_DB(*db);
    QMap<QString, QString> other;
    if (!dynamicHost.isEmpty())
        other[QStringLiteral("Left/DynamicHost")] = dynamicHost;
    QVERIFY(startB({}, other));

    Site moved;
    moved.send(announcement(announcedName, padding), b->port());
    // A record from the moved address is taken only when the move was followed; one from
    // Right after it marks that both datagrams were read.
    moved.send(navData(0, false, record(0, 10)), b->port());
    Packet fromRight = navData(0, false, record(0, 11));
    right->send(fromRight, b->port());
    QVERIFY2(b->bus.waitRecords(moves ? 2 : 1), b->errorText().constData());
    QCOMPARE(b->bus.records.size(), moves ? 2 : 1);
    QCOMPARE(b->bus.records.last().record.time_unix, 1600000011);

    // B's next record for the car: to the new address, or still to the old one.
    RecordMessage own;
    own.record = record(car, 12);
    QVERIFY(b->bus.sendData(0, own.encode()));
    Site& expected = moves ? moved : *left;
    Site& other2 = moves ? *left : moved;
    QVERIFY2(expected.wait(1), b->errorText().constData());
    QVERIFY(right->wait(1));
    QCOMPARE(other2.packets.size(), 0);
    QCOMPARE(expected.packets.at(0).serverName, QStringLiteral("SiteB"));
    if (moves)
        QVERIFY(b->waitLog(QStringLiteral("Peer Left moves from 127.0.0.1:%1 to 127.0.0.1:%2").arg(left->port()).arg(moved.port())));
    else
        QVERIFY(!b->errorText().contains("moves from"));
}

void TestRetranslatorPeers::forcedHashes()
{
    REQUIRE_TEST_DB(*db);
    const int user = TestBuild::addUser(db->db(), QStringLiteral("oper"), QStringLiteral("pw"));
    // Left is offered three cards, Right one of them.
    QVERIFY(startB({}, {{QStringLiteral("Left/Cards"), QStringLiteral("%1 %2 %3").arg(car).arg(van).arg(bus)},
                        {QStringLiteral("Right/Cards"), QString::number(van)}}));

    // Not for operators.
    QVERIFY(b->bus.sendCommand("Force_Send_All_New_Cards", QByteArray(), user));
    QVERIFY(b->waitLog(QStringLiteral("\"Force_Send_All_New_Cards\" from user %1 refused").arg(user)));
    QVERIFY(b->bus.sendCommand("Force_Send_Card", streamBytes([&](QDataStream& s) { s << qint32(car); }), user));
    QVERIFY(b->waitLog(QStringLiteral("\"Force_Send_Card\" from user %1 refused").arg(user)));

    // Twice at once: each card still goes once, paced, and the server keeps answering between.
    QVERIFY(b->bus.sendCommand("Force_Send_All_New_Cards", QByteArray(), -1));
    QVERIFY(b->bus.sendCommand("Force_Send_All_New_Cards", QByteArray(), -1));
    QVERIFY2(left->wait(3), b->errorText().constData());
    QVERIFY(right->wait(1));
    QSet<QByteArray> guids;
    for (const Packet& p : qAsConst(left->packets)) {
        const QList<QByteArray> c = command(p);
        QCOMPARE(c.at(0), QByteArray("CardHash"));
        QCOMPARE(c.at(2).size(), 16);
        guids.insert(c.at(1));
    }
    QCOMPARE(guids.size(), 3);
    QVERIFY(guids.contains(CarGuid));

    // All sent: a further pass sends nothing, and a forced card goes at once.
    QVERIFY(b->bus.sendCommand("Force_Send_All_New_Cards", QByteArray(), -1));
    QVERIFY(b->bus.sendCommand("Force_Send_Card", streamBytes([&](QDataStream& s) { s << qint32(car); }), -1));
    QVERIFY(left->wait(4));
    QCOMPARE(command(left->packets.at(3)).at(1), CarGuid);
    // A forced card that no peer is offered sends nothing; the next forced one marks the spot.
    QVERIFY(b->bus.sendCommand("Force_Send_Card", streamBytes([&](QDataStream& s) { s << qint32(999999); }), -1));
    QVERIFY(b->bus.sendCommand("Force_Send_Card", streamBytes([&](QDataStream& s) { s << qint32(van); }), -1));
    QVERIFY(left->wait(5));
    QVERIFY(right->wait(2));
    QCOMPARE(left->packets.size(), 5);
    QCOMPARE(right->packets.size(), 2);
    QVERIFY(command(left->packets.at(4)).at(1) != CarGuid);
}

void TestRetranslatorPeers::savedCardReloads()
{
    REQUIRE_TEST_DB(*db);
    QVERIFY(startB({}, {{QStringLiteral("Left/Cards"), QStringLiteral("%1 %2").arg(car).arg(van)}}));
    QVERIFY(b->bus.sendCommand("Force_Send_All_New_Cards", QByteArray(), -1));
    QVERIFY2(left->wait(2), b->errorText().constData());
    QByteArray before;
    for (const Packet& p : qAsConst(left->packets)) {
        if (command(p).at(1) == CarGuid)
            before = command(p).at(2);
    }
    QCOMPARE(before.size(), 16);

    // An operator renames the car; its card changes only when the objects server says so.
    QVERIFY(db->exec(QStringLiteral("UPDATE \"Objects_property\" SET \"Value\" = 'Car 2'::bytea WHERE \"Id_objects\" = ? AND \"Name\" = 'name'"),
                     {car}));
    // Only servers announce saved cards.
    const QByteArray id = streamBytes([&](QDataStream& s) { s << qint32(car); });
    QVERIFY(b->bus.sendCommand("SavedCard", id, 5));
    QVERIFY(b->waitLog(QStringLiteral("\"SavedCard\" from user 5 refused")));
    QVERIFY(b->bus.sendCommand("Force_Send_Card", id, -1));
    QVERIFY(left->wait(3));
    QCOMPARE(command(left->packets.at(2)).at(2), before);

    QVERIFY(b->bus.sendCommand("Input_Data_On", QByteArray(), -1));
    QVERIFY(b->bus.sendCommand("SavedCard", id, 0));
    QByteArray shownHash;
    QVERIFY(waitForCondition(
        [&] {
            for (const CollectedAction& a : qAsConst(b->bus.actions)) {
                if (a.command == "InData" && a.second.startsWith("Cart updated. New hash: "))
                    shownHash = a.second.mid(24);
            }
            return !shownHash.isEmpty();
        },
        10000));
    // The saved card counts as not yet sent: the next pass offers it, and only it.
    QVERIFY(b->bus.sendCommand("Force_Send_All_New_Cards", QByteArray(), -1));
    QVERIFY(left->wait(4));
    const QList<QByteArray> c = command(left->packets.at(3));
    QCOMPARE(c.at(1), CarGuid);
    QVERIFY(c.at(2) != before);
    QCOMPARE(c.at(2).toHex(), shownHash);
    // The object keeps its guid.
    QCOMPARE(db->scalar(QStringLiteral("SELECT guid FROM \"Objects\" WHERE \"Id\" = ?"), {car}).toByteArray(), CarGuid);
    QVERIFY(b->bus.sendCommand("Force_Send_Card", streamBytes([&](QDataStream& s) { s << qint32(van); }), -1));
    QVERIFY(left->wait(5));
    QCOMPARE(left->packets.size(), 5);
}

// A peer's card arrives while the objects server is saving a card of the same object (its
// statements, its row lock, its transaction held open here): the object keeps one card.
void TestRetranslatorPeers::cardWhileObjectsServerSaves()
{
    REQUIRE_TEST_DB(*db);
    const QByteArray guid = "{bbbbbbbb-0000-0000-0000-000000000002}";
    QVERIFY(startB());
    const quint16 port = b->port();
    const auto nameRows = [&](int id) {
        QStringList names;
        QSqlQuery q(db->db());
        q.prepare(QStringLiteral("SELECT convert_from(\"Value\", 'UTF8') FROM \"Objects_property\" "
                                 "WHERE \"Id_objects\" = ? AND \"Name\" = 'name' ORDER BY \"Id\""));
        q.addBindValue(id);
        q.exec();
        while (q.next())
            names << q.value(0).toString();
        return names;
    };
    left->send(cardPacket(guid, "Peer car"), port);
    int id = 0;
    QVERIFY2(waitForCondition(
                 [&] {
                     id = db->scalar(QStringLiteral("SELECT \"Id\" FROM \"Objects\" WHERE guid = ?"), {QString::fromUtf8(guid)}).toInt();
                     return id != 0 && nameRows(id) == QStringList{QStringLiteral("Peer car")};
                 },
                 10000),
             b->errorText().constData());

    QSqlDatabase saver = QSqlDatabase::cloneDatabase(db->db(), QStringLiteral("objects_server_save"));
    QVERIFY2(saver.open(), qPrintable(saver.lastError().text()));
    {
        QSqlQuery q(saver);
        QVERIFY(saver.transaction());
        QVERIFY(q.exec(QStringLiteral("SELECT 1 FROM \"Objects\" WHERE \"Id\" = %1 FOR UPDATE").arg(id)));
        QVERIFY(q.exec(QStringLiteral("DELETE FROM \"Objects_property\" WHERE \"Id_objects\" = %1").arg(id)));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO \"Objects_property\" (\"Id_objects\", \"Name\", \"Type\", \"Value\", "
                                      "\"Description\", \"Visible\") VALUES (%1, 'name', 10, 'Edited here', 'Name of object', 't')")
                           .arg(id)));

        left->send(cardPacket(guid, "Peer car 2"), port);
        // The retranslator's statement waits for the saver's locks.
        QVERIFY2(waitForCondition(
                     [&] {
                         return db->scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                                          "AND wait_event_type = 'Lock'"))
                                    .toInt()
                             > 0;
                     },
                     10000),
                 b->errorText().constData());
        QVERIFY(saver.commit());
    }
    saver.close();
    saver = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("objects_server_save"));

    QVERIFY2(waitForCondition([&] { return nameRows(id).contains(QStringLiteral("Peer car 2")); }, 10000),
             b->errorText().constData());
    QCOMPARE(nameRows(id).join(QStringLiteral(" | ")), QStringLiteral("Peer car 2"));
}

void TestRetranslatorPeers::newCardBesideAnotherInstance_data()
{
    const QString guid = QStringLiteral("{cccccccc-0000-0000-0000-000000000003}");
    QTest::addColumn<QStringList>("other");
    QTest::newRow("the peer's group added")
        << QStringList{QStringLiteral("LOCK TABLE \"Groups\" IN SHARE ROW EXCLUSIVE MODE"),
                       QStringLiteral("INSERT INTO \"Groups\" (\"Id\", \"Name\", \"IsRoot\") VALUES (90000, 'Left', TRUE)")};
    QTest::newRow("the same object added")
        << QStringList{QStringLiteral("INSERT INTO \"Objects\" (\"guid\") VALUES ('%1')").arg(guid)};
}

// Another instance for the same peer stores the peer's group or the same new object in a
// transaction not yet committed when a new card of the peer arrives here: this one waits for it
// and then uses that group or object, so that neither is stored twice.
void TestRetranslatorPeers::newCardBesideAnotherInstance()
{
    QFETCH(QStringList, other);
    REQUIRE_TEST_DB(*db);
    const QByteArray guid = "{cccccccc-0000-0000-0000-000000000003}";
    QVERIFY(startB());
    bool waited = false;
    {
        HeldTransaction instance(*db, other);
        QVERIFY(instance.waitHeld());
        left->send(cardPacket(guid, "Peer car"), b->port());
        waited = instance.finish();
    }
    const auto stored = [&] {
        return db->scalar(QStringLiteral("SELECT count(*) FROM \"Objects_property\" p JOIN \"Objects\" o ON o.\"Id\" = p.\"Id_objects\" "
                                         "WHERE o.guid = ? AND p.\"Name\" = 'name'"),
                          {QString::fromUtf8(guid)})
                   .toInt()
            > 0;
    };
    QVERIFY2(waitForCondition(stored, 10000), b->errorText().constData());
    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM \"Objects\" WHERE guid = ?"), {QString::fromUtf8(guid)}).toInt(), 1);
    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM \"Groups\" WHERE \"Name\" = 'Left'")).toInt(), 1);
    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM \"Groups_objects\" g JOIN \"Objects\" o ON o.\"Id\" = g.\"Id_object\" "
                                       "JOIN \"Groups\" n ON n.\"Id\" = g.\"Id_group\" WHERE o.guid = ? AND n.\"Name\" = 'Left'"),
                        {QString::fromUtf8(guid)})
                 .toInt(),
             1);
    QVERIFY(waited);
}

void TestRetranslatorPeers::peerCardKeepsDeviceNumbersUnique_data()
{
    QTest::addColumn<QByteArray>("modem");
    QTest::addColumn<bool>("stored");
    QTest::newRow("the van's number") << QByteArray("555") << false;
    QTest::newRow("a number of its own") << QByteArray("556") << true;
}

// The van has device number 555. A peer's card giving its object the van's number is not stored
// (the van's records would go to it); a card with a number of its own is.
void TestRetranslatorPeers::peerCardKeepsDeviceNumbersUnique()
{
    QFETCH(QByteArray, modem);
    QFETCH(bool, stored);
    REQUIRE_TEST_DB(*db);
    QVERIFY(db->exec(QStringLiteral("INSERT INTO \"Objects_property\" (\"Id_objects\", \"Name\", \"Type\", \"Value\", \"Description\") "
                                    "VALUES (?, 'modem', 10, '555', 'Device number')"),
                     {van}));
    QVERIFY(startB());
    const QByteArray guid = "{dddddddd-0000-0000-0000-000000000004}";
    const QByteArray after = "{dddddddd-0000-0000-0000-000000000005}";
    left->send(cardPacket(guid, "Peer car", modem), b->port());
    // The peer's next card is stored after this one was judged.
    left->send(cardPacket(after, "Peer van"), b->port());
    const auto named = [&](const QByteArray& g) {
        return db->scalar(QStringLiteral("SELECT count(*) FROM \"Objects_property\" p JOIN \"Objects\" o ON o.\"Id\" = p.\"Id_objects\" "
                                         "WHERE o.guid = ? AND p.\"Name\" = 'name'"),
                          {QString::fromUtf8(g)})
            .toInt();
    };
    QVERIFY2(waitForCondition([&] { return named(after) > 0; }, 10000), b->errorText().constData());
    QCOMPARE(named(guid), stored ? 1 : 0);
    QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM \"Objects_property\" WHERE \"Name\" = 'modem' AND \"Value\" = ?"),
                        {modem})
                 .toInt(),
             1);
    if (!stored)
        QVERIFY(b->waitLog(QStringLiteral("its device number is that of object %1").arg(van)));
}

void TestRetranslatorPeers::schemeRead_data()
{
    QTest::addColumn<QStringList>("peers"); // group|key|value
    QTest::addColumn<QStringList>("expected"); // key=value, in order

    QTest::newRow("only the server's own groups") << QStringList() << QStringList();
    QTest::newRow("lists as written")
        << QStringList{QStringLiteral("Zeta|Host|10.0.0.2"), QStringLiteral("Zeta|Port|5051"), QStringLiteral("Zeta|Objects|1 2"),
                       QStringLiteral("Zeta|Cards|3"), QStringLiteral("Alpha|Host|10.0.0.1"), QStringLiteral("Alpha|Port|5050")}
        << QStringList{QStringLiteral("Alpha//Host=10.0.0.1"), QStringLiteral("Alpha//Port=5050"), QStringLiteral("Alpha//Objects="),
                       QStringLiteral("Alpha//Cards="),        QStringLiteral("Zeta//Host=10.0.0.2"), QStringLiteral("Zeta//Port=5051"),
                       QStringLiteral("Zeta//Objects=1 2"),    QStringLiteral("Zeta//Cards=3")};
    QTest::newRow("lists from queries replace the written ones")
        << QStringList{QStringLiteral("Q|Host|10.0.0.3"), QStringLiteral("Q|Port|5052"), QStringLiteral("Q|Objects|9"),
                       QStringLiteral("Q|ObjectsFromSQL|SELECT x FROM (VALUES (7), (5)) v(x) ORDER BY x"),
                       QStringLiteral("Q|Cards|9"), QStringLiteral("Q|CardsFromSQL|SELECT no_such_column FROM \"Objects\"")}
        << QStringList{QStringLiteral("Q//Host=10.0.0.3"), QStringLiteral("Q//Port=5052"), QStringLiteral("Q//Objects=5 7 "),
                       QStringLiteral("Q//Cards=")};
}

void TestRetranslatorPeers::schemeRead()
{
    QFETCH(QStringList, peers);
    QFETCH(QStringList, expected);
    REQUIRE_TEST_DB(*db);
    b = std::make_unique<ReceiverHarness>(*db, QStringLiteral("Retranslator"), QStringLiteral("B"));
    b->tcpDevicePort = false;
    b->udp = true;
    b->other[QStringLiteral("Keldrun/Host")] = QStringLiteral("127.0.0.1");
    for (const QString& p : qAsConst(peers)) {
        const QStringList f = p.split(QLatin1Char('|'));
        b->other[f.at(0) + QLatin1Char('/') + f.at(1)] = f.at(2);
    }
    QVERIFY(b->start());
    QVERIFY(b->bus.sendCommand("Get_schema_retrans", QByteArray(), -1));
    const int at = b->bus.waitAction("Get_schema_retrans");
    QVERIFY2(at >= 0, b->errorText().constData());
    QStringList got;
    for (const Setting& s : settingList(b->bus.actions.at(at).data))
        got << s.key + QLatin1Char('=') + s.value;
    QCOMPARE(got, expected);
}

void TestRetranslatorPeers::schemeWrite_data()
{
    QTest::addColumn<QStringList>("keys"); // key=value, sent in this order
    QTest::addColumn<QStringList>("groups"); // the peer groups afterwards
    QTest::addColumn<QStringList>("refused");

    QTest::newRow("empty list removes every peer") << QStringList() << QStringList() << QStringList();
    QTest::newRow("a peer named inside another's name is removed")
        << QStringList{QStringLiteral("BA//Host=10.1.1.1"), QStringLiteral("BA//Port=6000")} << QStringList{QStringLiteral("BA")}
        << QStringList();
    QTest::newRow("new peer, old one kept by its keys")
        << QStringList{QStringLiteral("A//Host=10.2.2.2"), QStringLiteral("New//Host=10.3.3.3"), QStringLiteral("New//Objects=1 2"),
                       QStringLiteral("New//Cards=2")}
        << QStringList{QStringLiteral("A"), QStringLiteral("New")} << QStringList();
    QTest::newRow("queries, other keys and the server's groups refused")
        << QStringList{QStringLiteral("A//Host=10.2.2.2"), QStringLiteral("A//CardsFromSQL=SELECT 1"),
                       QStringLiteral("Base//Database=x"), QStringLiteral("A/B//Host=1.1.1.1"), QStringLiteral("A//DynamicHost=1"),
                       QStringLiteral("NoSeparator=1")}
        << QStringList{QStringLiteral("A")}
        << QStringList{QStringLiteral("A//CardsFromSQL"), QStringLiteral("Base//Database"), QStringLiteral("A/B//Host"),
                       QStringLiteral("A//DynamicHost"), QStringLiteral("NoSeparator")};
}

void TestRetranslatorPeers::schemeWrite()
{
    QFETCH(QStringList, keys);
    QFETCH(QStringList, groups);
    QFETCH(QStringList, refused);
    REQUIRE_TEST_DB(*db);
    QVERIFY(startB({}, {{QStringLiteral("A/Host"), QStringLiteral("10.0.0.1")},
                        {QStringLiteral("A/Port"), QStringLiteral("5050")},
                        {QStringLiteral("BA/Host"), QStringLiteral("10.0.0.2")}}));
    QList<Setting> list;
    for (const QString& k : qAsConst(keys)) {
        const int eq = k.indexOf(QLatin1Char('='));
        list.append({k.left(eq), k.mid(eq + 1)});
    }
    QVERIFY(b->bus.sendCommand("Set_schema_retrans", streamBytes([&](QDataStream& s) { s << list; }), -1));
    // The next read shows what the file holds.
    QVERIFY(b->bus.sendCommand("Get_schema_retrans", QByteArray(), -1));
    const int at = b->bus.waitAction("Get_schema_retrans");
    QVERIFY2(at >= 0, b->errorText().constData());
    QStringList got;
    QMap<QString, QString> values;
    for (const Setting& s : settingList(b->bus.actions.at(at).data)) {
        const QString g = s.key.left(s.key.indexOf(QStringLiteral("//")));
        if (!got.contains(g))
            got << g;
        values[s.key] = s.value;
    }
    QCOMPARE(got, groups);
    for (const QString& k : qAsConst(keys)) {
        const int eq = k.indexOf(QLatin1Char('='));
        if (!refused.contains(k.left(eq)))
            QCOMPARE(values.value(k.left(eq)), k.mid(eq + 1));
    }
    for (const QString& r : qAsConst(refused))
        QVERIFY(b->errorText().contains(QStringLiteral("Scheme key \"%1\" refused").arg(r).toUtf8()));
    QSettings ini(b->iniPath(), QSettings::IniFormat);
    QVERIFY(!ini.contains(QStringLiteral("A/CardsFromSQL")));
    QVERIFY(!ini.contains(QStringLiteral("A/DynamicHost")));
    QVERIFY(ini.contains(QStringLiteral("Main/UDP_Port")));
    QVERIFY(ini.contains(QStringLiteral("Base/ServerName")));
}

void TestRetranslatorPeers::schemeTwoEditors_data()
{
    QTest::addColumn<bool>("versioned"); // the second editor sends the version it loaded
    QTest::addColumn<QString>("why");
    QTest::addColumn<bool>("firstKept"); // the file holds the first editor's "Right" at the end
    QTest::addColumn<QString>("leftHost");

    QTest::newRow("stale version: refused, the first editor's change kept")
        << true << QStringLiteral("the scheme was changed by someone else since it was loaded") << true
        << QStringLiteral("127.0.0.1");
    QTest::newRow("no version, as from an older editor: stored as before")
        << false << QString() << false << QStringLiteral("10.9.9.9");
}

// Two administrators load the scheme, the first saves twice (the version his save answered lets
// him save again), then the second saves what he loaded with one edit of his own.
void TestRetranslatorPeers::schemeTwoEditors()
{
    QFETCH(bool, versioned);
    QFETCH(QString, why);
    QFETCH(bool, firstKept);
    QFETCH(QString, leftHost);
    REQUIRE_TEST_DB(*db);
    const int first = TestBuild::addUser(db->db(), QStringLiteral("first"), QStringLiteral("pw"), true);
    const int second = TestBuild::addUser(db->db(), QStringLiteral("second"), QStringLiteral("pw"), true);
    QVERIFY(startB());
    int from = 0;
    auto load = [&](int user, QByteArray* version) {
        if (!b->bus.sendCommand("Get_schema_retrans", QByteArray(), user))
            return QList<Setting>();
        const int at = b->bus.waitAction("Get_schema_retrans", QByteArray(), TestTime::deadline(10000), from);
        if (at < 0)
            return QList<Setting>();
        from = at + 1;
        return settingList(b->bus.actions.at(at).data, version);
    };
    // The answer's reason and version, or "no answer". Commands are taken in order: the answer
    // to a load sent after the save comes only once the save is done.
    auto save = [&](int user, QList<Setting> list, const QByteArray& version, QByteArray* stored) {
        const QByteArray data = streamBytes([&](QDataStream& s) {
            s << list;
            if (!version.isEmpty())
                s << version;
        });
        if (!b->bus.sendCommand("Set_schema_retrans", data, user) || !b->bus.sendCommand("Get_schema_retrans", QByteArray(), user))
            return QStringLiteral("not sent");
        const int loaded = b->bus.waitAction("Get_schema_retrans", QByteArray(), TestTime::deadline(10000), from);
        if (loaded < 0)
            return QStringLiteral("no load after the save");
        int at = from;
        while (at < loaded && b->bus.actions.at(at).command != "Set_schema_retrans")
            ++at;
        from = loaded + 1;
        if (at == loaded)
            return QStringLiteral("no answer");
        if (b->bus.actions.at(at).id != user)
            return QStringLiteral("answered to %1").arg(b->bus.actions.at(at).id);
        QDataStream in(b->bus.actions.at(at).data);
        in.setVersion(QDataStream::Qt_4_5);
        QByteArray reason;
        in >> reason >> *stored;
        return QString::fromUtf8(reason);
    };
    auto edited = [](QList<Setting> list, const QString& key, const QString& value) {
        for (Setting& e : list)
            if (e.key == key)
                e.value = value;
        return list;
    };
    auto stored = [&](const QString& key) { return QSettings(b->iniPath(), QSettings::IniFormat).value(key).toString(); };

    QByteArray firstVersion;
    QByteArray secondVersion;
    const QList<Setting> firstList = load(first, &firstVersion);
    const QList<Setting> secondList = load(second, &secondVersion);
    QCOMPARE(firstList.size(), 8);
    QCOMPARE(secondVersion, firstVersion);

    QByteArray after;
    const QString firstWhy =
        save(first, edited(firstList, QStringLiteral("Right//Objects"), QString::number(van)), firstVersion, &after);
    QByteArray again;
    const QString againWhy = save(first,
                                  edited(edited(firstList, QStringLiteral("Right//Objects"), QString::number(van)),
                                         QStringLiteral("Right//Port"), QStringLiteral("5999")),
                                  after, &again);
    QByteArray last;
    const QString secondWhy = save(second, edited(secondList, QStringLiteral("Left//Host"), QStringLiteral("10.9.9.9")),
                                   versioned ? secondVersion : QByteArray(), &last);
    // What is stored first, then what each editor was told.
    QCOMPARE(stored(QStringLiteral("Right/Objects")), QString::number(firstKept ? van : car));
    QCOMPARE(stored(QStringLiteral("Right/Port")), firstKept ? QStringLiteral("5999") : QString::number(right->port()));
    QCOMPARE(stored(QStringLiteral("Left/Host")), leftHost);
    QCOMPARE(firstWhy, QString());
    QVERIFY(!firstVersion.isEmpty());
    QVERIFY(!after.isEmpty() && after != firstVersion);
    QCOMPARE(againWhy, QString());
    QCOMPARE(secondWhy, why);
    // Whatever the outcome, the answer's version is the one a fresh load gives.
    QByteArray fresh;
    load(second, &fresh);
    QCOMPARE(last, fresh);
    if (!why.isEmpty())
        QVERIFY(b->waitLog(QStringLiteral("\"Set_schema_retrans\" from user %1 refused: %2").arg(second).arg(why)));
}

// A peer site floods B while B's bus peer (the monitoring server hung, or waiting for a keeper
// that is away) takes nothing: B holds the datagrams back past a few MiB of records instead of
// growing with the flood, and takes them again once the peer does.
void TestRetranslatorPeers::floodWhileTheBusPeerTakesNothing()
{
    REQUIRE_TEST_DB(*db);
    QVERIFY(startB());
    // Records of 12 KiB that travel as small compressed datagrams: 4,000 are 48 MiB on the bus.
    MobData big = record(4242, 1);
    for (int i = 0; i < 1000; ++i) {
        Sensor s;
        s.type = qint16(i);
        s.value = 1.0f;
        big.sensors << s;
    }
    left->send(navData(0, true, big), b->port());
    QVERIFY2(b->bus.waitRecords(1), b->errorText().constData());
    b->bus.stallPeer(true);
    const qint64 before = residentBytes(b->processId());
    QVERIFY(before > 0);
    constexpr int Flood = 4000;
    int sent = 0;
    const auto flood = [&] {
        for (int i = 0; i < Flood; ++i, ++sent) {
            big.time_unix = 1600000100 + sent;
            left->send(navData(0, true, big), b->port());
            if (i % 50 == 0)
                QTest::qWait(5); // paced a little: the system's buffer holds only so many
        }
    };
    flood();
    QVERIFY2(b->waitLog(QStringLiteral("datagrams wait until they take some"), TestTime::deadline(30000)),
             qPrintable(QStringLiteral("%1 MiB more resident, no hold").arg((residentBytes(b->processId()) - before) >> 20)));
    QTest::qWait(500);
    const qint64 atHold = residentBytes(b->processId());
    // What the allocator keeps beside the held records depends on the build (a sanitized one
    // keeps freed blocks aside for a while), so the bounds are the flood's own size, which a
    // server holding it would pass in any build, and the bus backlog the server holds back at.
    const qint64 floodBytes = qint64(Flood) * 12 * 1024;
    qInfo("resident memory grew by %lld KiB up to the hold, for %d records of 12 KiB", (atHold - before) / 1024, Flood);
    QVERIFY2(atHold - before < floodBytes,
             qPrintable(QStringLiteral("%1 MiB more resident for a flood of %2 MiB").arg((atHold - before) >> 20).arg(floodBytes >> 20)));
    // Held back: another flood as large costs next to nothing.
    flood();
    QTest::qWait(500);
    const qint64 grown = residentBytes(b->processId()) - atHold;
    qInfo("resident memory grew by %lld KiB after the hold, for %d more records of 12 KiB", grown / 1024, Flood);
    QVERIFY2(grown < Retranslator::BusBacklogBytes,
             qPrintable(QStringLiteral("%1 MiB more resident after the hold").arg(grown >> 20)));

    // The peer reads again: what waited comes, and so does a record sent after it.
    const int held = b->bus.records.size();
    b->bus.stallPeer(false);
    QVERIFY(b->bus.waitRecords(held + 1, TestTime::deadline(30000)));
    big.time_unix = 1600900000;
    QTest::qWait(200);
    left->send(navData(0, true, big), b->port());
    QVERIFY(waitForCondition([&] {
        return !b->bus.records.isEmpty() && b->bus.records.last().record.time_unix == 1600900000;
    }, TestTime::deadline(30000)));
}

QTEST_MAIN(TestRetranslatorPeers)
#include "tst_retranslatorpeers.moc"
