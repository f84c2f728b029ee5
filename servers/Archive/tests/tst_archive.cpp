// The archive writer against the test database over real bus links: record kinds and sensor
// columns, columns added on first use, the kept last state, and the "Logs" rows of its three
// writers with the rights checks on client lines.

#include "servers/Archive/tests/archiverig.h"

#include "testsupport/builders.h"
#include "testsupport/clientaccount.h"
#include "testsupport/writerguards.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

QList<Sensor> parseSensors(const QString& text)
{
    QList<Sensor> out;
    const QStringList items = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& item : items) {
        const QStringList f = item.split(QLatin1Char(':'));
        const QString v = f.value(1);
        const float max = std::numeric_limits<float>::max();
        const float inf = std::numeric_limits<float>::infinity();
        const float value = v == QLatin1String("nan") ? std::numeric_limits<float>::quiet_NaN()
            : v == QLatin1String("inf")               ? inf
            : v == QLatin1String("-inf")              ? -inf
            : v == QLatin1String("max")               ? max
            : v == QLatin1String("-max")              ? -max
                                                      : v.toFloat();
        out.append(Sensor(255, qint16(f.value(0).toInt()), value, qint8(f.value(2).toInt())));
    }
    return out;
}

bool columnExists(TestDatabase& tdb, const QString& table, const QString& column)
{
    return tdb.scalar(QStringLiteral("SELECT count(*) FROM information_schema.columns WHERE table_schema = 'archive' "
                                     "AND table_name = ? AND column_name = ?"),
                      {table, column})
               .toInt()
        == 1;
}

constexpr int T0 = 1700000000;

} // namespace

class TestArchive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyCommandIsPlaced();
    void cleanupTestCase();
    void kinds_data();
    void kinds();
    void sensors_data();
    void sensors();
    void columnsAddedOnFirstUse();
    void fixedSensorColumns();
    void newColumnWhileAClientReads();
    void columnsOfAnotherType();
    void malformedFramesKeepTheRest();
    void lastStateNewestByTime();
    void lastStateNeverFarAhead_data();
    void lastStateNeverFarAhead();
    void about();
    void logs_data();
    void logs();
    void shortCommands();
    void storedRecordsTakenOnce_data();
    void storedRecordsTakenOnce();
    void oneRecordSeveralRoads_data();
    void oneRecordSeveralRoads();
    void recordsOfOneSecond_data();
    void recordsOfOneSecond();
    void manyRecordsOfOneSecond();
    void stampedCopiesOfOneSecond_data();
    void stampedCopiesOfOneSecond();
    void extremeReadingsOfOneSecond_data();
    void extremeReadingsOfOneSecond();
    // Last: its kernel takes over the process log.
    void lastDataEveryInterval();

private:
    // Sends a live marker record of the object and waits until it is stored: everything sent
    // before it for that object has been handled (one object, one worker, one order).
    bool settle(int objectId, int time, TConnector* via = nullptr);
    bool settleLog(int objectId);

    std::unique_ptr<TestDatabase> tdb;
    std::unique_ptr<ArchiveRig> rig;
    QMap<QString, int> users;
    int nextMarker = 0;
};

// A record is stored once however often and from however many senders it comes, live or read
// back from a black box or the archive ('a'); one at another position is another record.
void TestArchive::storedRecordsTakenOnce_data()
{
    QTest::addColumn<int>("objectId");
    QTest::addColumn<char>("kind");
    QTest::addColumn<bool>("twoSenders");
    QTest::addColumn<int>("expected");
    // 20 records, each written twice (every one of the second ten also at another position).
    QTest::newRow("one dump from two desks at once") << 610 << 'a' << true << 30;
    QTest::newRow("one dump twice from one desk") << 611 << 'a' << false << 30;
    QTest::newRow("live records twice") << 612 << 'r' << false << 30;
    QTest::newRow("live records from two senders at once") << 613 << 'r' << true << 30;
}

void TestArchive::storedRecordsTakenOnce()
{
    QFETCH(int, objectId);
    QFETCH(char, kind);
    QFETCH(bool, twoSenders);
    QFETCH(int, expected);
    TConnector* second = rig->device;
    if (twoSenders) {
        second = rig->bus.addPeer(QStringLiteral("Desk%1").arg(objectId), {rig->archiveName()});
        QVERIFY(BusRig::waitLinked(second, rig->archiveName()));
    }
    const int t0 = 1700000000;
    auto dumpRecord = [&](int k, int shift) {
        RecordMessage m = ArchiveRig::record(objectId, t0 + k, {}, qint8(kind));
        m.record.sens_1 = 371234567 + shift;
        m.record.sens_2 = 554512345;
        m.record.sens_3 = k;
        return m.encode();
    };
    for (int k = 0; k < 20; ++k) {
        rig->device->SetOutDataAll(BusDataRecord, dumpRecord(k, 0));
        second->SetOutDataAll(BusDataRecord, dumpRecord(k, k >= 10 ? 5 : 0));
    }
    BusRig::drain(rig->device);
    BusRig::drain(second);
    QVERIFY(settle(objectId, t0 + 1000));
    QVERIFY(settle(objectId, t0 + 1001));
    // 20 records and 10 more at another position, and the two markers.
    QTRY_COMPARE_WITH_TIMEOUT(countRows(*tdb, QStringLiteral("WHERE id_object = ?"), {objectId}), qint64(expected + 2), 20000);
    QCOMPARE(countRows(*tdb, QStringLiteral("WHERE id_object = ? AND time_unix = ?"), {objectId, t0 + 15}),
             qint64(2));
}

// The same 20 records sent live by the device (through the receiver's link) and written from
// its black box (the player's dump, handed on by the monitoring server on a link of its own):
// every record once, whichever comes first, both at once, while the archive is held, or with a
// restart of the archive between the two.
void TestArchive::oneRecordSeveralRoads_data()
{
    QTest::addColumn<int>("objectId");
    QTest::addColumn<QString>("order");
    QTest::addColumn<bool>("dumpDiffers"); // the dump's speed and course are not the live ones
    int id = 620;
    for (const char* order : {"live first", "dump first", "same turn", "archive held", "live, archive restarted, live",
                              "dump, archive restarted, live"}) {
        QTest::addRow("%s", order) << id++ << QString::fromLatin1(order) << false;
        QTest::addRow("%s, dump with its own speed and course", order) << id++ << QString::fromLatin1(order) << true;
    }
}

void TestArchive::oneRecordSeveralRoads()
{
    QFETCH(int, objectId);
    QFETCH(QString, order);
    QFETCH(bool, dumpDiffers);
    TConnector* watch = rig->bus.addPeer(QStringLiteral("Watch%1").arg(objectId), {rig->archiveName()});
    QVERIFY(BusRig::waitLinked(watch, rig->archiveName()));
    const int t0 = T0 + 100;
    auto copy = [&](int k, bool dump) {
        RecordMessage m = ArchiveRig::record(objectId, t0 + k, parseSensors("20:1.5:0"), dump ? 'a' : 'r');
        m.record.sens_1 = 371234567 + 10 * k;
        m.record.sens_2 = 554512345 - 10 * k;
        m.record.sens_3 = 40 + k + (dump && dumpDiffers ? 1 : 0);
        m.record.sens_4 = 2 * k + (dump && dumpDiffers ? 1 : 0);
        return m.encode();
    };
    auto send = [&](bool live, bool dump) {
        for (int k = 0; k < 20; ++k) {
            if (live)
                rig->device->SetOutDataAll(BusDataRecord, copy(k, false));
            if (dump)
                watch->SetOutDataAll(BusDataRecord, copy(k, true));
        }
        BusRig::drain(rig->device);
        BusRig::drain(watch);
    };

    // Held: the writers wait on the table until both copies of every record are in their queue.
    QSqlDatabase hold = QSqlDatabase::cloneDatabase(tdb->db(), QStringLiteral("hold%1").arg(objectId));
    if (order == QLatin1String("archive held")) {
        QVERIFY(hold.open());
        QSqlQuery q(hold);
        QVERIFY(q.exec(QStringLiteral("BEGIN")));
        QVERIFY(q.exec(QStringLiteral("LOCK TABLE archive.master_table IN ACCESS EXCLUSIVE MODE")));
        send(true, true);
        QTest::qWait(300);
        QVERIFY(q.exec(QStringLiteral("ROLLBACK")));
        hold.close();
    } else if (order == QLatin1String("same turn")) {
        send(true, true);
    } else if (order.contains(QLatin1String("restarted"))) {
        // The second copy meets a kernel that has not seen the object yet.
        const bool dumpFirst = order.startsWith(QLatin1String("dump"));
        send(!dumpFirst, dumpFirst);
        QVERIFY(settle(objectId, t0 + 1000, dumpFirst ? watch : rig->device));
        QVERIFY(rig->quit());
        QVERIFY(rig->start(*tdb, 2));
        QVERIFY(BusRig::waitLinked(watch, rig->archiveName()));
        send(true, false);
    } else {
        const bool liveFirst = order == QLatin1String("live first");
        send(liveFirst, !liveFirst);
        QVERIFY(settle(objectId, t0 + 1000, liveFirst ? rig->device : watch));
        send(!liveFirst, liveFirst);
    }
    QVERIFY(settle(objectId, t0 + 1001));
    QVERIFY(settle(objectId, t0 + 1002, watch));
    QCOMPARE(countRows(*tdb, QStringLiteral("WHERE id_object = ? AND time_unix < ?"), {objectId, t0 + 1000}), qint64(20));
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT count(DISTINCT time_unix) FROM archive.master_table "
                                        "WHERE id_object = ? AND time_unix < ?"),
                         {objectId, t0 + 1000})
                 .toInt(),
             20);
}

// Two records of one object, second and position: one record when a row of the first holds
// every reading the device measured of the second, whatever packet carried each (sent again
// alone or grouped anew after a reconnect, a kill or a lost answer, through another site, its
// count or stamps made anew on the way), or when one is the black box's copy of the other; two
// records when they differ in a reading, in one packet too. Alike in one batch, one after the other (the second told from
// the newest second's rows in memory), and with a newer record between (the second looked up in
// the table, as a record sent again after a receiver's restart is).
void TestArchive::recordsOfOneSecond_data()
{
    QTest::addColumn<int>("objectId");
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("expected");
    struct Case
    {
        const char* name;
        const char* first;
        const char* second;
        int expected;
    };
    // kind, speed, course, sensors, the device packet (none: "-") and a move of the position
    const Case cases[] = {
        {"identical copies", "r 0 0 0:-10:0,13:1:0,54:3:0 P1", "r 0 0 0:-10:0,13:1:0,54:3:0 P1", 1},
        {"two packets, another value", "r 0 0 0:-10:0,13:1:0,54:3:0 P1", "r 0 0 0:-10:0,13:1:0,54:4:0 P2", 2},
        {"sent again in another packet, counted anew", "r 0 0 0:-10:0,13:1:0,54:3:0 P1", "r 0 0 0:-9:0,13:1:0,54:3:0 P2", 1},
        {"sent again in another packet, its position time stamped anew", "r 40 90 0:4:0,13:1:0,55:200:0 P1",
         "r 40 90 0:4:0,13:1:0,55:207:0 P2", 1},
        {"one packet holding two records of one second", "r 40 90 0:5:0,13:1:0,20:7.25:0 P1", "r 40 90 0:5:0,13:1:0,20:8:0 P1", 2},
        {"one packet holding two records of one second, another speed", "r 40 90 0:5:0,13:1:0 P1", "r 41 90 0:5:0,13:1:0 P1", 2},
        {"two packets, another status", "r 0 0 13:1:0,54:3:0 P1", "r 0 0 13:0:1,54:3:1 P2", 2},
        {"one packet sent again, its count and position time stamped anew", "r 40 90 0:17:0,13:1:0,55:200:0 P1",
         "r 40 90 0:3:0,13:1:0,55:207:0 P1", 1},
        {"the same readings sent again in another packet", "r 40 90 13:1:0,20:7.25:0 P1", "r 40 90 13:1:0,20:7.25:0 P2", 1},
        {"no packet, another value", "r 0 0 21:-10:0 -", "r 0 0 21:-9:0 -", 2},
        // A copy without its device packet came another road (another site's relay), whose
        // receiver counted it in sensor 0 on its own.
        {"no packet, counted anew", "r 40 90 0:17:0,13:1:0,20:7.25:0 -", "r 40 90 0:3:0,13:1:0,20:7.25:0 -", 1},
        {"no packet, counted anew, another value", "r 40 90 0:17:0,13:1:0 -", "r 40 90 0:3:0,13:0:0 -", 2},
        {"the device's packet, then relayed with a reading fewer and counted anew",
         "r 40 90 0:17:0,13:1:0,20:7.25:0 P1", "r 40 90 0:5:0,13:1:0 -", 1},
        {"relayed first, then the device's packet counted anew", "r 40 90 0:5:0,13:1:0,20:7.25:0 -",
         "r 40 90 0:17:0,13:1:0,20:7.25:0 P1", 1},
        {"relayed with a reading under another number", "r 40 90 0:17:0,20:7.25:0 P1", "r 40 90 0:5:0,120:7.25:0 -", 2},
        {"no packet, the second with a reading the first lacks", "r 0 0 0:-10:0 -", "r 0 0 0:-10:0,20:7.25:0 -", 2},
        {"no packet, the second with fewer readings, all held", "r 0 0 0:-10:0,20:7.25:0 -", "r 0 0 20:7.25:0 -", 1},
        {"no packet, another speed", "r 40 90 13:1:0 -", "r 41 90 13:1:0 -", 2},
        {"no packet, another course", "r 40 90 13:1:0 -", "r 40 92 13:1:0 -", 2},
        // What a row keeps is compared: a number once (its first entry), none without a column.
        {"no packet, identical copies with a number twice", "r 40 90 13:1:0,20:7.25:0,20:8:0 -",
         "r 40 90 13:1:0,20:7.25:0,20:8:0 -", 1},
        {"no packet, the receiver's count in a sensor without a column, counted anew", "r 40 90 13:1:0,-1:17:0 -",
         "r 40 90 13:1:0,-1:3:0 -", 1},
        // Readings the table shows in words or at the edge of the type are readings too.
        {"no packet, identical copies with readings not a number", "r 40 90 13:1:0,20:nan:0 -", "r 40 90 13:1:0,20:nan:0 -", 1},
        {"no packet, identical copies with infinite readings", "r 40 90 21:inf:0,22:-inf:0 -", "r 40 90 21:inf:0,22:-inf:0 -", 1},
        {"no packet, identical copies with the largest reading", "r 40 90 20:max:0,21:-max:0 -", "r 40 90 20:max:0,21:-max:0 -", 1},
        {"no packet, a reading not a number and a number", "r 40 90 20:nan:0 -", "r 40 90 20:0:0 -", 2},
        {"no packet, a number's first entry differs", "r 40 90 13:1:0,20:7.25:0 -", "r 40 90 13:1:0,20:9:0,20:7.25:0 -", 2},
        {"a dump with its own readings", "r 40 90 13:1:0,20:7.25:0 P1", "a 38 90 13:1:0,20:7.5:0,106:0:0 D1", 1},
        {"two dump records, another value", "a 38 90 13:1:0,20:7.25:0 D1", "a 38 90 13:1:0,20:7.5:0 D2", 2},
        {"a dump record regrouped, counted anew", "a 38 90 0:4:0,13:1:0,20:7.25:0 D1", "a 38 90 0:9:0,13:1:0,20:7.25:0 D2", 1},
        // Without a fix (sensor 13 at 0) the receiver puts in the last position it knows, which
        // has moved on when the device sends the record again after newer ones ("@": moved by).
        {"no fix, sent again at the position known then", "r 0 0 0:3:0,13:0:1,20:7.25:0 P1",
         "r 0 0 0:8:0,13:0:1,20:7.25:0 P2 @1000", 1},
        {"no fix elsewhere, another value", "r 0 0 13:0:1,20:7.25:0 P1", "r 0 0 13:0:1,20:8:0 P2 @1000", 2},
        {"a fix at two positions", "r 0 0 13:1:0,20:7.25:0 P1", "r 0 0 13:1:0,20:7.25:0 P2 @1000", 2},
        {"a fix, then no fix elsewhere", "r 0 0 13:1:0,20:7.25:0 P1", "r 0 0 13:0:1,20:7.25:0 P2 @1000", 2},
        {"no fix, then a fix elsewhere", "r 0 0 13:0:1,20:7.25:0 P1", "r 0 0 13:1:0,20:7.25:0 P2 @1000", 2},
    };
    int id = 1000;
    for (const char* road : {"one batch", "one after the other", "a newer record between"}) {
        for (const Case& c : cases)
            QTest::addRow("%s, %s", c.name, road) << id++ << QString::fromLatin1(road) << QString::fromLatin1(c.first)
                                                  << QString::fromLatin1(c.second) << c.expected;
    }
}

void TestArchive::recordsOfOneSecond()
{
    QFETCH(int, objectId);
    QFETCH(QString, road);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, expected);
    const int t = T0 + 200;
    auto copy = [&](const QString& text) {
        const QStringList f = text.split(QLatin1Char(' '));
        const QByteArray packet = f.value(4) == QLatin1String("-") ? QByteArray() : "#D#" + f.value(4).toLatin1() + "\r\n";
        RecordMessage m = ArchiveRig::record(objectId, t, parseSensors(f.value(3)), qint8(f.value(0).at(0).toLatin1()), packet);
        const int moved = f.value(5).mid(1).toInt();
        m.record.sens_1 = 379000000 + moved;
        m.record.sens_2 = 559833000 - moved;
        m.record.sens_3 = f.value(1).toInt();
        m.record.sens_4 = f.value(2).toInt();
        return m;
    };
    rig->send(copy(first));
    if (road == QLatin1String("one after the other")) {
        QVERIFY(settle(objectId, t - 1));
    } else if (road == QLatin1String("a newer record between")) {
        QVERIFY(settle(objectId, t + 5));
    }
    rig->send(copy(second));
    QVERIFY(settle(objectId, t + 1));
    QCOMPARE(countRows(*tdb, QStringLiteral("WHERE id_object = ? AND time_unix = ?"), {objectId, t}), qint64(expected));
}

// A record reaches the archive from its receiver and again from the route check, which stamps
// the route state (sensor 52) into the monitoring server's merged state of the object: its
// configured sensors only (not 65 here), their statuses its own (20 cleared), and the time of the
// last position (55). Whichever comes first, one row holds what the device measured and the route
// state; a later copy with another route state leaves that one; a second record of the same
// second, another in a reading, is a row of its own with its own route state. Rows as
// "route state:status 20's value:status 65's value", alike in one batch, the first stored before
// the others come in one batch, one after the other and with a newer record between.
void TestArchive::stampedCopiesOfOneSecond_data()
{
    QTest::addColumn<int>("objectId");
    QTest::addColumn<QString>("road");
    QTest::addColumn<QStringList>("copies");
    QTest::addColumn<QStringList>("rows");
    const QString device = QStringLiteral("r 40 90 0:17:0,13:1:0,20:7.25:1,65:1:0 P1");
    const QString stamped = QStringLiteral("r 40 90 13:1:0,20:7.25:0,52:3:1,55:200:0 P1");
    const QString restamped = QStringLiteral("r 40 90 13:1:0,20:7.25:0,52:0:2,55:201:0 P1");
    const QString other = QStringLiteral("r 40 90 0:18:0,13:1:0,20:8:1,65:1:0 P1");
    const QString otherStamped = QStringLiteral("r 40 90 13:1:0,20:8:0,52:4:1,55:200:0 P1");
    struct Case
    {
        const char* name;
        QStringList copies;
        QStringList rows;
    };
    const Case cases[] = {
        {"the receiver's, then the route check's", {device, stamped}, {QStringLiteral("3:1 7.25:1 1")}},
        {"the route check's, then the receiver's", {stamped, device}, {QStringLiteral("3:1 7.25:1 1")}},
        {"the receiver's, the route check's, the receiver's again in another packet",
         {device, stamped, QString(device).replace(QLatin1String("0:17:0"), QLatin1String("0:30:0")).replace(QLatin1String("P1"), QLatin1String("P2"))},
         {QStringLiteral("3:1 7.25:1 1")}},
        {"the route state changed between the route check's copies", {device, stamped, restamped}, {QStringLiteral("0:2 7.25:1 1")}},
        {"the route check's copies first, its route state changed", {stamped, restamped, device}, {QStringLiteral("0:2 7.25:1 1")}},
        {"the route check's, the receiver's, the route check's with its route state changed", {stamped, device, restamped},
         {QStringLiteral("0:2 7.25:1 1")}},
        {"two records of one second, the receiver's copies first", {device, other, stamped, otherStamped},
         {QStringLiteral("3:1 7.25:1 1"), QStringLiteral("4:1 8:1 1")}},
        {"two records of one second, the route check's copies first", {stamped, otherStamped, device, other},
         {QStringLiteral("3:1 7.25:1 1"), QStringLiteral("4:1 8:1 1")}},
        {"two records of one second, each after its own", {device, stamped, other, otherStamped},
         {QStringLiteral("3:1 7.25:1 1"), QStringLiteral("4:1 8:1 1")}},
    };
    int id = 1300;
    for (const char* road : {"one batch", "the first stored, the others in one batch", "one after the other", "a newer record between"}) {
        for (const Case& c : cases)
            QTest::addRow("%s, %s", c.name, road) << id++ << QString::fromLatin1(road) << c.copies << c.rows;
    }
}

void TestArchive::stampedCopiesOfOneSecond()
{
    QFETCH(int, objectId);
    QFETCH(QString, road);
    QFETCH(QStringList, copies);
    QFETCH(QStringList, rows);
    const int t = T0 + 500;
    int newer = t;
    int older = t;
    for (const QString& text : qAsConst(copies)) {
        const QStringList f = text.split(QLatin1Char(' '));
        RecordMessage m = ArchiveRig::record(objectId, t, parseSensors(f.value(3)), 'r', "#D#" + f.value(4).toLatin1() + "\r\n");
        m.record.sens_1 = 379000000;
        m.record.sens_2 = 559833000;
        m.record.sens_3 = f.value(1).toInt();
        m.record.sens_4 = f.value(2).toInt();
        rig->send(m);
        if (road == QLatin1String("one after the other") || (road.startsWith(QLatin1String("the first stored")) && older == t))
            QVERIFY(settle(objectId, --older));
        else if (road == QLatin1String("a newer record between"))
            QVERIFY(settle(objectId, ++newer));
    }
    QVERIFY(settle(objectId, newer + 1));
    QSqlQuery q(tdb->db());
    QVERIFY(q.prepare(QStringLiteral(
        "SELECT coalesce(sens_52::text, '-') || ':' || coalesce(status_52::text, '-') || ' ' || coalesce(sens_20::text, '-') "
        "|| ':' || coalesce(status_20::text, '-') || ' ' || coalesce(sens_65::text, '-') FROM archive.master_table "
        "WHERE id_object = ? AND time_unix = ? ORDER BY 1")));
    q.addBindValue(objectId);
    q.addBindValue(t);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    QStringList stored;
    while (q.next())
        stored << q.value(0).toString();
    QCOMPARE(stored, rows);
}

void TestArchive::initTestCase()
{
    tdb = std::make_unique<TestDatabase>();
    REQUIRE_TEST_DB(*tdb);
    rig = std::make_unique<ArchiveRig>(QStringLiteral("arch"));
    QVERIFY(rig->start(*tdb, 2));

    const QSqlDatabase db = tdb->db();
    users[QStringLiteral("admin")] = TestBuild::addUser(db, QStringLiteral("chief"), QStringLiteral("x"), true);
    users[QStringLiteral("holder")] = TestBuild::addUser(db, QStringLiteral("o'brien"), QStringLiteral("x"));
    users[QStringLiteral("stranger")] = TestBuild::addUser(db, QStringLiteral("stranger"), QStringLiteral("x"));
    users[QStringLiteral("other right")] = TestBuild::addUser(db, QStringLiteral("viewer"), QStringLiteral("x"));
    for (const int id : qAsConst(users))
        QVERIFY(id > 0);
    users[QStringLiteral("server")] = 0;
    users[QStringLiteral("supervisor")] = -1;
    users[QStringLiteral("unknown")] = 999999;
    // The holder watches object 500; the viewer has a right of another kind on it.
    QVERIFY(TestBuild::addRight(db, users[QStringLiteral("holder")], 500, 201, 1));
    QVERIFY(TestBuild::addRight(db, users[QStringLiteral("other right")], 500, 201, 3));
    QVERIFY(TestBuild::addRight(db, users[QStringLiteral("other right")], 500, 202, 1));
}

void TestArchive::cleanupTestCase()
{
    rig.reset();
    tdb.reset();
}

// A device whose clock stands still puts thousands of records at one second and position, past
// the rows of a second kept in memory: each is still stored once, told from the batch and then
// from the table. 1,500 records with readings of their own; the same readings in other packets;
// each with a reading fewer; 500 with another value and 500 with a reading the rows lack; then
// all of it again from the black box.
void TestArchive::manyRecordsOfOneSecond()
{
    const int objectId = 790;
    const int t = T0 + 300;
    auto copy = [&](const QString& sensors, const QByteArray& packet, qint8 kind = 'r') {
        RecordMessage m = ArchiveRig::record(objectId, t, parseSensors(sensors), kind, packet);
        m.record.sens_1 = 379000000;
        m.record.sens_2 = 559833000;
        m.record.sens_3 = 0;
        m.record.sens_4 = 0;
        return m;
    };
    QList<RecordMessage> all;
    for (int i = 0; i < 1500; ++i)
        all << copy(QStringLiteral("20:%1:0,21:7:0").arg(i), "#D#A" + QByteArray::number(i));
    for (int i = 0; i < 1500; ++i)
        all << copy(QStringLiteral("20:%1:0,21:7:0").arg(i), "#D#B" + QByteArray::number(i));
    for (const RecordMessage& m : qAsConst(all))
        rig->send(m);
    QVERIFY(settle(objectId, t + 1));
    QCOMPARE(countRows(*tdb, QStringLiteral("WHERE id_object = ? AND time_unix = ?"), {objectId, t}), qint64(1500));

    QList<RecordMessage> more;
    for (int i = 0; i < 1500; ++i)
        more << copy(QStringLiteral("20:%1:0").arg(i), QByteArray());
    for (int i = 0; i < 500; ++i)
        more << copy(QStringLiteral("20:%1:0,21:8:0").arg(i), QByteArray());
    for (int i = 0; i < 500; ++i)
        more << copy(QStringLiteral("20:%1:0,22:1:0").arg(i), QByteArray());
    for (const RecordMessage& m : qAsConst(more))
        rig->send(m);
    QVERIFY(settle(objectId, t + 2));
    QCOMPARE(countRows(*tdb, QStringLiteral("WHERE id_object = ? AND time_unix = ?"), {objectId, t}), qint64(2500));

    for (RecordMessage m : all + more) {
        m.kind = 'a';
        rig->send(m);
    }
    QVERIFY(settle(objectId, t + 3));
    QCOMPARE(countRows(*tdb, QStringLiteral("WHERE id_object = ? AND time_unix = ?"), {objectId, t}), qint64(2500));
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT count(DISTINCT (sens_20, sens_21, sens_22)) FROM archive.master_table "
                                        "WHERE id_object = ? AND time_unix = ?"),
                         {objectId, t})
                 .toInt(),
             2500);
}

// Speeds, courses and readings at the ends of what a record can hold, many at one second (told
// through the readings' index): each record once, the one with another reading too, alike in
// one batch and when looked up in the table.
void TestArchive::extremeReadingsOfOneSecond_data()
{
    QTest::addColumn<int>("objectId");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("course");
    const int least = std::numeric_limits<qint32>::min();
    const int most = std::numeric_limits<qint32>::max();
    QTest::newRow("speed and course -1") << 795 << -1 << -1;
    QTest::newRow("speed and course at their least") << 796 << least << least;
    QTest::newRow("speed and course at their greatest") << 797 << most << most;
    QTest::newRow("speed at its least, course at its greatest") << 798 << least << most;
}

void TestArchive::extremeReadingsOfOneSecond()
{
    QFETCH(int, objectId);
    QFETCH(int, speed);
    QFETCH(int, course);
    const int t = T0 + 400;
    auto copy = [&](int i, const char* other, const QByteArray& packet) {
        RecordMessage m = ArchiveRig::record(
            objectId, t, parseSensors(QStringLiteral("0:%1:0,20:%2:-128,21:%3:-1,22:-inf:127,23:nan:-128").arg(-i).arg(-i).arg(QLatin1String(other))),
            'r', packet + QByteArray::number(i));
        m.record.sens_1 = -1800000000;
        m.record.sens_2 = -900000000;
        m.record.sens_3 = speed;
        m.record.sens_4 = course;
        return m;
    };
    QList<RecordMessage> all;
    for (int i = 0; i < 12; ++i) {
        all << copy(i, "-max", "#D#A") << copy(i, "-max", "#D#B");
        all << copy(i, "-1", "#D#C");
    }
    for (const RecordMessage& m : qAsConst(all))
        rig->send(m);
    QVERIFY(settle(objectId, t + 1));
    QCOMPARE(countRows(*tdb, QStringLiteral("WHERE id_object = ? AND time_unix = ?"), {objectId, t}), qint64(24));
    for (const RecordMessage& m : qAsConst(all))
        rig->send(m);
    QVERIFY(settle(objectId, t + 2));
    QCOMPARE(countRows(*tdb, QStringLiteral("WHERE id_object = ? AND time_unix = ?"), {objectId, t}), qint64(24));
    QCOMPARE(countRows(*tdb, QStringLiteral("WHERE id_object = ? AND time_unix = ? AND sens_3 = ? AND sens_4 = ?"),
                       {objectId, t, speed, course}),
             qint64(24));
}

bool TestArchive::settle(int objectId, int time, TConnector* via)
{
    (via ? via : rig->device)->SetOutDataAll(BusDataRecord, ArchiveRig::record(objectId, time).encode());
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000) {
        if (countRows(*tdb, QStringLiteral("WHERE id_object = ? AND time_unix = ?"), {objectId, time}) >= 1)
            return true;
        QTest::qWait(10);
    }
    return false;
}

bool TestArchive::settleLog(int objectId)
{
    const QByteArray marker = "marker " + QByteArray::number(++nextMarker);
    InformationMessage info;
    info.record.id = objectId;
    info.record.time_unix = 1;
    info.text = marker;
    rig->sendRaw(BusDataInformation, info.encode());
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000) {
        if (tdb->scalar(QStringLiteral("SELECT count(*) FROM archive.\"Logs\" WHERE \"Text\" = ?"), {QString::fromUtf8(marker)})
                .toInt()
            == 1)
            return true;
        QTest::qWait(10);
    }
    return false;
}

void TestArchive::kinds_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("type"); // stored "type", empty: no row

    auto full = [](int id, qint8 kind, qint8 flag) {
        RecordMessage m = ArchiveRig::record(id, T0, parseSensors("7:1:0"), kind, QByteArray("\x01\x02'\\\x00", 5));
        m.flag = flag;
        return m.encode();
    };
    // A payload that ends after the packet, or after the kind.
    auto cut = [](int id, int fields, qint8 kind) {
        return stream11([&](QDataStream& s) {
            MobData rec;
            rec.id = id;
            rec.time_unix = T0;
            rec.sensors = parseSensors("7:1:0");
            s << rec << QByteArray("\x01\x02'\\\x00", 5);
            if (fields > 0)
                s << kind;
        });
    };
    QTest::newRow("live r") << full(101, 'r', 0) << "r";
    QTest::newRow("stored a") << full(102, 'a', 0) << "a";
    QTest::newRow("stored a with flag") << full(103, 'a', 1) << "a";
    QTest::newRow("last state z") << full(104, 'z', 0) << "";
    QTest::newRow("other kind x") << full(105, 'x', 0) << "r";
    QTest::newRow("kind 0") << full(106, 0, 0) << "r";
    QTest::newRow("ends before kind") << cut(107, 0, 0) << "r";
    QTest::newRow("ends before flag") << cut(108, 1, 'a') << "a";
}

void TestArchive::kinds()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, type);
    RecordMessage decoded;
    QVERIFY(RecordMessage::decode(payload, decoded));
    const int id = decoded.record.id;
    rig->sendRaw(BusDataRecord, payload);
    QVERIFY(settle(id, T0 + 1));

    QSqlQuery q(tdb->db());
    QVERIFY(q.prepare(QStringLiteral("SELECT * FROM archive.master_table WHERE id_object = ? AND time_unix = ?")));
    q.addBindValue(id);
    q.addBindValue(T0);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    if (type.isEmpty()) {
        QVERIFY(!q.next());
        MobData state;
        QVERIFY(rig->kernel->lastState(id, &state));
        return;
    }
    QVERIFY(q.next());
    // The player reads rows by position: time_unix at 1, id_object at 3.
    QCOMPARE(q.value(1).toInt(), T0);
    QCOMPARE(q.value(3).toInt(), id);
    QCOMPARE(q.value(QStringLiteral("type")).toString(), type);
    QCOMPARE(q.value(QStringLiteral("source_packet")).toByteArray(), QByteArray("\x01\x02'\\\x00", 5));
    QCOMPARE(q.value(QStringLiteral("sens_7")).toFloat(), 1.0f);
    QVERIFY(!q.next());
}

void TestArchive::sensors_data()
{
    QTest::addColumn<QString>("sensors");
    // Expected columns: "N=value/status", "N=null" (column there, no value in this row),
    // "N=none" (no such column).
    QTest::addColumn<QString>("expected");
    QTest::newRow("value and status") << "20:12.5:1" << "20=12.5/1";
    QTest::newRow("same number twice: the first counts") << "21:1.5:0,21:2.5:1" << "21=1.5/0";
    QTest::newRow("negative number: no column") << "-1:17:0,22:2:0" << "22=2/0";
    QTest::newRow("1 to 4: base values stay") << "1:99:0,3:99:0,23:3:0" << "23=3/0";
    QTest::newRow("zero has a column") << "0:4.25:2" << "0=4.25/2";
    QTest::newRow("highest number") << "767:1:0" << "767=1/0";
    QTest::newRow("above the range: refused") << "768:1:0,24:2:0" << "768=none,24=2/0";
    QTest::newRow("status byte 255") << "30:40:-1" << "30=40/-1";
    QTest::newRow("tenth keeps its float") << "25:0.1:0" << "25=0.1/0";
    QTest::newRow("negative value") << "26:-273.15:0" << "26=-273.15/0";
    QTest::newRow("not a number") << "27:nan:0" << "27=nan/0";
    QTest::newRow("sensor of another record left null") << "28:1:0" << "28=1/0,20=null";
}

void TestArchive::sensors()
{
    QFETCH(QString, sensors);
    QFETCH(QString, expected);
    static int next = 200;
    const int id = next++;
    RecordMessage m = ArchiveRig::record(id, T0, parseSensors(sensors));
    m.record.sens_1 = 11;
    m.record.sens_2 = 22;
    m.record.sens_3 = 33;
    m.record.sens_4 = 44;
    rig->send(m);
    QVERIFY(settle(id, T0 + 1));

    QSqlQuery q(tdb->db());
    QVERIFY(q.prepare(QStringLiteral("SELECT * FROM archive.master_table WHERE id_object = ? AND time_unix = ?")));
    q.addBindValue(id);
    q.addBindValue(T0);
    QVERIFY(q.exec() && q.next());
    QCOMPARE(q.value(QStringLiteral("sens_1")).toInt(), 11);
    QCOMPARE(q.value(QStringLiteral("sens_2")).toInt(), 22);
    QCOMPARE(q.value(QStringLiteral("sens_3")).toInt(), 33);
    QCOMPARE(q.value(QStringLiteral("sens_4")).toInt(), 44);
    const QStringList checks = expected.split(QLatin1Char(','));
    for (const QString& check : checks) {
        const QString n = check.section(QLatin1Char('='), 0, 0);
        const QString want = check.section(QLatin1Char('='), 1);
        const QString sens = QStringLiteral("sens_") + n;
        const QString status = QStringLiteral("status_") + n;
        if (want == QLatin1String("none")) {
            QVERIFY2(!columnExists(*tdb, QStringLiteral("master_table"), sens), qPrintable(sens));
            continue;
        }
        QVERIFY2(q.record().indexOf(sens) >= 0, qPrintable(sens));
        if (want == QLatin1String("null")) {
            QVERIFY(q.value(sens).isNull());
            QVERIFY(q.value(status).isNull());
            continue;
        }
        const float value = want.section(QLatin1Char('/'), 0, 0).toFloat();
        const float got = q.value(sens).toFloat();
        if (std::isnan(value))
            QVERIFY(std::isnan(got));
        else
            QCOMPARE(got, value);
        QCOMPARE(q.value(status).toInt(), want.section(QLatin1Char('/'), 1).toInt());
    }
    if (expected.contains(QStringLiteral("none")))
        QTRY_VERIFY(rig->logText().contains(QStringLiteral("Sensor number 768")));
}

void TestArchive::columnsAddedOnFirstUse()
{
    QVERIFY(!columnExists(*tdb, QStringLiteral("master_table"), QStringLiteral("sens_321")));
    QVERIFY(!columnExists(*tdb, QStringLiteral("lastdata"), QStringLiteral("sens_321")));
    rig->send(ArchiveRig::record(300, T0, parseSensors("321:5.5:3,322:6:0")));
    // An older marker, so that the kept last state stays the record above.
    QVERIFY(settle(300, T0 - 1));
    for (const QString& c : {QStringLiteral("sens_321"), QStringLiteral("status_321"), QStringLiteral("sens_322"),
                             QStringLiteral("status_322")})
        QVERIFY2(columnExists(*tdb, QStringLiteral("master_table"), c), qPrintable(c));
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT data_type FROM information_schema.columns WHERE table_schema = 'archive' "
                                        "AND table_name = 'master_table' AND column_name = 'sens_321'"))
                 .toString(),
             QStringLiteral("real"));
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT status_321 FROM archive.master_table WHERE id_object = 300 AND time_unix = ?"),
                         {T0})
                 .toInt(),
             3);
    // The last state carries the sensor into lastdata too, which gets its columns the same way.
    rig->kernel->flushLastStates();
    QTRY_COMPARE_WITH_TIMEOUT(tdb->scalar(QStringLiteral("SELECT sens_321 FROM archive.lastdata WHERE id_object = 300")).toFloat(),
                              5.5f, 20000);
    QVERIFY(columnExists(*tdb, QStringLiteral("lastdata"), QStringLiteral("status_322")));
    QTRY_VERIFY(rig->logText().contains(QStringLiteral("Sensor columns 321,322 added to archive.master_table")));
}

// A client's login keeps a read of the archive open, its own timeouts lifted: the column of a
// sensor the archive has not met waits, its object's records with it; every other object's
// records are stored meanwhile. Once the read ends, the waiting record is stored too.
void TestArchive::newColumnWhileAClientReads()
{
    ClientAccount client(tdb.get(), QStringLiteral("reader"));
    QString error;
    QVERIFY2(client.open(&error), qPrintable(error));
    QSqlDatabase db = client.db();
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("SET idle_in_transaction_session_timeout = 0")));
    QVERIFY(db.transaction());
    QVERIFY2(q.exec(QStringLiteral("SELECT count(*) FROM archive.master_table")), qPrintable(q.lastError().text()));
    // Both objects on one of the two writers.
    rig->send(ArchiveRig::record(351, T0, parseSensors("361:3.5:0")));
    for (int i = 0; i < 20; ++i)
        rig->send(ArchiveRig::record(353, T0 + i, {}));
    QTRY_COMPARE_WITH_TIMEOUT(tdb->scalar(QStringLiteral("SELECT count(*) FROM archive.master_table WHERE id_object = 353")).toInt(),
                              20, 30000);
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT count(*) FROM archive.master_table WHERE id_object = 351")).toInt(), 0);
    db.rollback();
    QTRY_COMPARE_WITH_TIMEOUT(
        tdb->scalar(QStringLiteral("SELECT sens_361 FROM archive.master_table WHERE id_object = 351 AND time_unix = ?"), {T0})
            .toFloat(),
        3.5f, 60000);
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT count(*) FROM archive.master_table WHERE id_object = 351")).toInt(), 1);
    QVERIFY(rig->logText().contains(QStringLiteral("wait behind the queue until their sensor columns can be added")));
}

void TestArchive::fixedSensorColumns()
{
    // The pairs that report and check statements name exist before any record has them.
    const QList<int> master = {6, 13, 14, 15, 20, 49, 50, 52, 53, 54, 55, 65, 66, 72, 76, 97, 98, 99, 100, 101,
                               106, 117, 118, 119, 121, 122, 123, 143, 145, 150, 151, 162, 163, 164, 165, 172, 173, 174};
    auto typeOf = [&](const QString& table, const QString& column) {
        return tdb->scalar(QStringLiteral("SELECT data_type FROM information_schema.columns WHERE table_schema = 'archive' "
                                          "AND table_name = ? AND column_name = ?"),
                           {table, column})
            .toString();
    };
    for (const int n : master) {
        QCOMPARE(typeOf(QStringLiteral("master_table"), QStringLiteral("sens_%1").arg(n)), QStringLiteral("real"));
        QCOMPARE(typeOf(QStringLiteral("master_table"), QStringLiteral("status_%1").arg(n)), QStringLiteral("smallint"));
    }
    QCOMPARE(typeOf(QStringLiteral("lastdata"), QStringLiteral("sens_55")), QStringLiteral("real"));
    QCOMPARE(typeOf(QStringLiteral("lastdata"), QStringLiteral("status_55")), QStringLiteral("smallint"));
    // A statement naming them runs on an archive that has never met them.
    QVERIFY(tdb->exec(QStringLiteral("SELECT sens_150, status_174, sens_6 FROM archive.master_table WHERE id_object = -1")));
    QVERIFY(tdb->exec(QStringLiteral("SELECT time_unix, sens_55 FROM archive.lastdata WHERE id_object = -1")));

    // The writer takes them as its own: values stored, nothing added.
    rig->send(ArchiveRig::record(335, T0, parseSensors("150:41.5:1,55:7:0,174:2:3")));
    QVERIFY(settle(335, T0 - 1));
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT sens_150 FROM archive.master_table WHERE id_object = 335 AND time_unix = ?"),
                         {T0})
                 .toFloat(),
             41.5f);
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT status_174 FROM archive.master_table WHERE id_object = 335 AND time_unix = ?"),
                         {T0})
                 .toInt(),
             3);
    rig->kernel->flushLastStates();
    QTRY_COMPARE_WITH_TIMEOUT(tdb->scalar(QStringLiteral("SELECT sens_55 FROM archive.lastdata WHERE id_object = 335")).toFloat(),
                              7.0f, 20000);
    const QString log = rig->logText();
    QVERIFY2(!log.contains(QRegularExpression(QStringLiteral("Sensor columns [0-9,]*\\b(150|55|174)\\b[0-9,]* added to archive.master_table"))),
             qPrintable(log));
}

void TestArchive::columnsOfAnotherType()
{
    // Columns made by hand with other types than the writer's own still take their values.
    QVERIFY(tdb->exec(QStringLiteral("ALTER TABLE archive.master_table ADD COLUMN sens_51 double precision, "
                                     "ADD COLUMN status_51 integer")));
    rig->send(ArchiveRig::record(320, T0, parseSensors("51:2.25:7,20:1:0")));
    QVERIFY(settle(320, T0 - 1));
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT sens_51 FROM archive.master_table WHERE id_object = 320 AND time_unix = ?"),
                         {T0})
                 .toDouble(),
             2.25);
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT status_51 FROM archive.master_table WHERE id_object = 320 AND time_unix = ?"),
                         {T0})
                 .toInt(),
             7);
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT sens_20 FROM archive.master_table WHERE id_object = 320 AND time_unix = ?"),
                         {T0})
                 .toFloat(),
             1.0f);

    // A type changed under the running writer: the next batch still gets through.
    QVERIFY(tdb->exec(QStringLiteral("ALTER TABLE archive.master_table ALTER COLUMN sens_21 TYPE double precision, "
                                     "ALTER COLUMN status_21 TYPE integer")));
    rig->send(ArchiveRig::record(321, T0, parseSensors("21:3.5:2")));
    QVERIFY(settle(321, T0 - 1));
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT sens_21 FROM archive.master_table WHERE id_object = 321 AND time_unix = ?"),
                         {T0})
                 .toDouble(),
             3.5);
}

void TestArchive::malformedFramesKeepTheRest()
{
    // A record cut inside the MobData, and an information message cut the same way.
    const QByteArray good = ArchiveRig::record(310, T0).encode();
    rig->sendRaw(BusDataRecord, good.left(10));
    rig->sendRaw(BusDataInformation, QByteArray("\x00\x00", 2));
    rig->sendRaw(7, QByteArray("unrelated"));
    rig->send(ArchiveRig::record(310, T0 + 5));
    QVERIFY(settle(310, T0 + 6));
    QCOMPARE(countRows(*tdb, QStringLiteral("WHERE id_object = 310")), qint64(2));
    QTRY_VERIFY(rig->logText().contains(QStringLiteral("Record frame of 10 bytes")));
}

void TestArchive::lastStateNewestByTime()
{
    // Live record at T0+100, then an older black-box record: the last state stays at T0+100.
    rig->send(ArchiveRig::record(400, T0 + 100, parseSensors("40:1:0"), 'r'));
    rig->send(ArchiveRig::record(400, T0 + 50, parseSensors("40:2:0"), 'a'));
    // A 'z' record newer than both moves it on without a master_table row.
    rig->send(ArchiveRig::record(401, T0 + 10, parseSensors("40:3:0"), 'r'));
    rig->send(ArchiveRig::record(401, T0 + 20, parseSensors("40:4:0"), 'z'));
    QVERIFY(settle(400, T0 + 1));
    QVERIFY(settle(401, T0 + 1));
    QCOMPARE(countRows(*tdb, QStringLiteral("WHERE id_object = 400")), qint64(3));
    QCOMPARE(countRows(*tdb, QStringLiteral("WHERE id_object = 401")), qint64(2));
    MobData state;
    QVERIFY(rig->kernel->lastState(400, &state));
    QCOMPARE(state.time_unix, T0 + 100);
    QVERIFY(rig->kernel->lastState(401, &state));
    QCOMPARE(state.time_unix, T0 + 20);

    // A newer state already in lastdata (written by an earlier run) is not moved back.
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO archive.lastdata (id_object, time_unix) VALUES (402, ?)"), {T0 + 1000}));
    rig->send(ArchiveRig::record(402, T0 + 500, parseSensors("40:5:0")));
    QVERIFY(settle(402, T0 + 501));

    rig->kernel->flushLastStates();
    QTRY_COMPARE_WITH_TIMEOUT(
        tdb->scalar(QStringLiteral("SELECT time_unix FROM archive.lastdata WHERE id_object = 400")).toInt(), T0 + 100, 20000);
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT sens_40 FROM archive.lastdata WHERE id_object = 400")).toFloat(), 1.0f);
    QTRY_COMPARE(tdb->scalar(QStringLiteral("SELECT time_unix FROM archive.lastdata WHERE id_object = 401")).toInt(), T0 + 20);
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT sens_40 FROM archive.lastdata WHERE id_object = 401")).toFloat(), 4.0f);
    QTRY_VERIFY(rig->kernel->writer()->storedStates() >= 3);
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT time_unix FROM archive.lastdata WHERE id_object = 402")).toInt(), T0 + 1000);
}

void TestArchive::lastStateNeverFarAhead_data()
{
    // Times relative to now; the stored row (if any) is written before the records come.
    QTest::addColumn<QVariant>("storedRow");
    QTest::addColumn<QList<qint64>>("times");
    QTest::addColumn<qint64>("kept");
    const qint64 year = 365 * 86400;
    QTest::newRow("ten years ahead, then now") << QVariant() << QList<qint64>{10 * year, -10} << qint64(-10);
    QTest::newRow("now, then ten years ahead") << QVariant() << QList<qint64>{-100, 10 * year} << qint64(-100);
    QTest::newRow("a minute ahead is kept") << QVariant() << QList<qint64>{-100, 60} << qint64(60);
    QTest::newRow("a day ahead is the bound") << QVariant() << QList<qint64>{-100, 86400 - 30} << qint64(86400 - 30);
    QTest::newRow("two days ahead") << QVariant() << QList<qint64>{-100, 2 * 86400} << qint64(-100);
    QTest::newRow("stored row far ahead is replaced") << QVariant(10 * year) << QList<qint64>{-5} << qint64(-5);
    QTest::newRow("stored newer row stays") << QVariant(-1) << QList<qint64>{-5} << qint64(-1);
}

void TestArchive::lastStateNeverFarAhead()
{
    QFETCH(QVariant, storedRow);
    QFETCH(QList<qint64>, times);
    QFETCH(qint64, kept);
    static int object = 800;
    ++object;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (storedRow.isValid())
        QVERIFY(tdb->exec(QStringLiteral("INSERT INTO archive.lastdata (id_object, time_unix) VALUES (?, ?)"),
                          {object, now + storedRow.toLongLong()}));
    for (int i = 0; i < times.size(); ++i)
        rig->send(ArchiveRig::record(object, int(now + times.at(i)), parseSensors(QStringLiteral("42:%1:0").arg(i + 1))));
    QVERIFY(settle(object, T0));
    // Every record is archived, whatever its time.
    QCOMPARE(countRows(*tdb, QStringLiteral("WHERE id_object = ?"), {object}), qint64(times.size() + 1));
    MobData state;
    QVERIFY(rig->kernel->lastState(object, &state));
    if (!storedRow.isValid())
        QCOMPARE(qint64(state.time_unix), now + kept);
    const qint64 before = rig->kernel->writer()->storedStates();
    rig->kernel->flushLastStates();
    QTRY_VERIFY_WITH_TIMEOUT(rig->kernel->writer()->storedStates() > before, 20000);
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT time_unix FROM archive.lastdata WHERE id_object = ?"), {object}).toLongLong(),
             now + kept);
}

void TestArchive::about()
{
    rig->command("About", QByteArray(), 31);
    QTRY_VERIFY_WITH_TIMEOUT(!rig->bus.actions.isEmpty() && rig->bus.actions.last().command == "About", 10000);
    const RigAction a = rig->bus.actions.last();
    QCOMPARE(a.id, 31);
    QVERIFY(a.data.isEmpty());
    const QString text = QString::fromUtf8(a.second);
    QVERIFY2(text.startsWith(QString::fromUtf8("----\nИнформация о сборке.\nВерсия модуля: 5.4.")), qPrintable(text));
    QVERIFY2(text.contains(getTessilVersion()), qPrintable(text));
}

void TestArchive::lastDataEveryInterval()
{
    // Its own writer, whose "SaveLastDataInterval_Sec" is shortened for the test.
    TestDatabase own(QStringLiteral("interval"));
    REQUIRE_TEST_DB(own);
    ArchiveRig other(QStringLiteral("interval"));
    QVERIFY(other.start(own, 1, {}, 100));
    QCOMPARE(other.kernel->lastDataIntervalSec(), 1800);
    other.send(ArchiveRig::record(600, T0, parseSensors("41:7:0")));
    QTRY_COMPARE_WITH_TIMEOUT(own.scalar(QStringLiteral("SELECT sens_41 FROM archive.lastdata WHERE id_object = 600")).toFloat(),
                              7.0f, 20000);
    other.send(ArchiveRig::record(600, T0 + 1, parseSensors("41:8:0")));
    QTRY_COMPARE_WITH_TIMEOUT(own.scalar(QStringLiteral("SELECT sens_41 FROM archive.lastdata WHERE id_object = 600")).toFloat(),
                              8.0f, 20000);
    // Unchanged states are not written again.
    const qint64 written = other.kernel->writer()->storedStates();
    QTest::qWait(350);
    QCOMPARE(other.kernel->writer()->storedStates(), written);
}

void TestArchive::logs_data()
{
    QTest::addColumn<QString>("writer"); // "info", "info rule", "write_log", "accepted"
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("object");
    QTest::addColumn<bool>("stored");

    QTest::newRow("information message") << "info" << "server" << 500 << true;
    // A route event's line keeps its rule (negated, apart from users' ids) for the layer's readers.
    QTest::newRow("information message of a rule") << "info rule" << "server" << 500 << true;
    QTest::newRow("Write_Log: holder") << "write_log" << "holder" << 500 << true;
    QTest::newRow("Write_Log: administrator") << "write_log" << "admin" << 500 << true;
    QTest::newRow("Write_Log: server") << "write_log" << "server" << 500 << true;
    QTest::newRow("Write_Log: supervisor") << "write_log" << "supervisor" << 500 << true;
    QTest::newRow("Write_Log: stranger refused") << "write_log" << "stranger" << 500 << false;
    QTest::newRow("Write_Log: right of another kind refused") << "write_log" << "other right" << 500 << false;
    QTest::newRow("Write_Log: unknown user refused") << "write_log" << "unknown" << 500 << false;
    // Object 0 holds system messages: administrators and servers only. A user's own line there
    // is his request log: stored under his id with a kind of its own.
    QTest::newRow("Write_Log: stranger, object 0, his request line") << "write_log" << "stranger" << 0 << true;
    QTest::newRow("Write_Log: holder, object 0, his request line") << "write_log" << "holder" << 0 << true;
    QTest::newRow("Write_Log: unknown user, object 0 refused") << "write_log" << "unknown" << 0 << false;
    QTest::newRow("Write_Log: administrator, object 0, his own request line") << "write_log" << "admin" << 0 << true;
    QTest::newRow("Write_Log: server, object 0") << "write_log" << "server" << 0 << true;
    QTest::newRow("Write_Log: supervisor, object 0") << "write_log" << "supervisor" << 0 << true;
    QTest::newRow("information message, object 0") << "info" << "server" << 0 << true;
    QTest::newRow("accepted: holder") << "accepted" << "holder" << 500 << true;
    QTest::newRow("accepted: administrator") << "accepted" << "admin" << 500 << true;
    QTest::newRow("accepted: stranger refused") << "accepted" << "stranger" << 500 << false;
    QTest::newRow("accepted: stranger, object 0 refused") << "accepted" << "stranger" << 0 << false;
    QTest::newRow("accepted: holder, object 0 refused") << "accepted" << "holder" << 0 << false;
    QTest::newRow("accepted: administrator, object 0") << "accepted" << "admin" << 0 << true;
}

void TestArchive::logs()
{
    QFETCH(QString, writer);
    QFETCH(QString, user);
    QFETCH(int, object);
    QFETCH(bool, stored);
    static int serial = 0;
    ++serial;
    const int userId = users.value(user);
    const int time = T0 + 1000 + serial;
    const qint64 sentFrom = QDateTime::currentSecsSinceEpoch();
    // Texts from devices and clients carry apostrophes, backslashes and text in any script.
    // "%1" and "%2" in a client text stay as they are.
    const QString text = QString::fromUtf8("Дверь 'открыта' \\ %1 %2 №") + QString::number(serial) + QStringLiteral(" {105}");
    QString expectedText = text;
    int expectedTime = time;
    int expectedType = 0;

    int expectedPlugins = 0;
    if (writer.startsWith(QLatin1String("info"))) {
        InformationMessage info;
        info.record.id = object;
        info.record.time_unix = time;
        info.text = text.toUtf8();
        info.level = 200;
        if (writer == QLatin1String("info rule")) {
            info.rule = 10;
            expectedPlugins = -10;
        }
        expectedType = 200;
        rig->sendRaw(BusDataInformation, info.encode());
    } else if (writer == QLatin1String("write_log")) {
        MobData rec;
        rec.id = object;
        rec.time_unix = time;
        expectedType = 3;
        // A client's line is dated by the archive's clock on arrival, whatever time it names;
        // the servers' and the supervisor's keep theirs.
        if (userId != 0 && userId != -1)
            expectedTime = 0;
        rig->command("Write_Log", stream11([&](QDataStream& s) { s << rec << text.toUtf8() << qint8(3); }), userId);
    } else {
        MobData rec;
        rec.id = object;
        rec.time_unix = time;
        const qint32 acceptTime = time + 60;
        expectedTime = acceptTime;
        const QString login = tdb->scalar(QStringLiteral("SELECT \"Login\" FROM \"Connections\" WHERE \"Id\" = ?"), {userId})
                                  .toString();
        expectedText = QString::fromUtf8("Сообщение '%1', полученное в %2, принято пользователем '%3'")
                           .arg(text, QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("hh:mm:ss dd.MM.yy")), login);
        rig->command("The_event_accepted", stream11([&](QDataStream& s) { s << rec << text << acceptTime; }), userId);
    }
    QVERIFY(settleLog(object));

    QSqlQuery q(tdb->db());
    QVERIFY(q.prepare(QStringLiteral("SELECT * FROM archive.\"Logs\" WHERE \"Text\" LIKE ? ORDER BY \"Id\"")));
    q.addBindValue(QStringLiteral("%№") + QString::number(serial) + QStringLiteral(" {105}%"));
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    if (!stored) {
        QVERIFY(!q.next());
        return;
    }
    QVERIFY(q.next());
    // Read by position, as the player reads them: "Id", "Time_unix", "Id_object", "Id_plugins", "Type", "Text".
    QCOMPARE(q.record().fieldName(5), QStringLiteral("Text"));
    if (expectedTime == 0) {
        QVERIFY2(q.value(1).toLongLong() >= sentFrom && q.value(1).toLongLong() <= QDateTime::currentSecsSinceEpoch(),
                 qPrintable(q.value(1).toString()));
    } else {
        QCOMPARE(q.value(1).toInt(), expectedTime);
    }
    QCOMPARE(q.value(2).toInt(), object);
    // A user's request line (an administrator's too): his id and the request kind, never a system
    // message (those have "Id_plugins" 0), which dispatchers who observe them would read.
    const bool request = writer == QLatin1String("write_log") && object == 0 && userId > 0;
    // A user's line on an object (a note, an accepted event) names him: a colleague sees whose it is.
    const bool authored = (writer == QLatin1String("write_log") || writer == QLatin1String("accepted")) && object != 0 && userId > 0;
    QCOMPARE(q.value(3).toInt(), request || authored ? userId : expectedPlugins);
    QCOMPARE(q.value(4).toInt(), request ? int(ArchiveRules::kUserRequestLogType) : expectedType);
    QCOMPARE(q.value(5).toString(), expectedText);
    QVERIFY(!q.next());
}

void TestArchive::shortCommands()
{
    MobData rec;
    rec.id = 700;
    rec.time_unix = T0;
    // Without its level byte: stored with "Type" 0.
    rig->command("Write_Log", stream11([&](QDataStream& s) { s << rec << QByteArray("no level {1}"); }), 0);
    // Cut inside the record, or without the accept time: dropped.
    const QByteArray whole = stream11([&](QDataStream& s) { s << rec << QByteArray("cut {1}") << qint8(1); });
    rig->command("Write_Log", whole.left(12), 0);
    rig->command("The_event_accepted", stream11([&](QDataStream& s) { s << rec << QStringLiteral("no time {1}"); }), 0);
    QVERIFY(settleLog(700));
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT \"Type\" FROM archive.\"Logs\" WHERE \"Text\" = 'no level {1}'")).toInt(), 0);
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT count(*) FROM archive.\"Logs\" WHERE \"Id_object\" = 700")).toInt(), 2);
    QTRY_VERIFY(rig->logText().contains(QStringLiteral("The_event_accepted of")));
}

// Every name the dispatch compares with is placed as a writer or a reader, so a branch added to it
// must be placed.
void TestArchive::everyCommandIsPlaced()
{
    const QList<QByteArray> taken = WriterGuards::dispatchedNames(QStringLiteral(TESSIL_SOURCE_DIR "/servers/Archive/tkernelarchive.cpp"));
    QVERIFY(taken.size() >= 4);
    QCOMPARE(WriterGuards::placementProblem(taken, TKernelArchive::writingCommands(), TKernelArchive::readingCommands()), QString());
}

QTEST_GUILESS_MAIN(TestArchive)
#include "tst_archive.moc"
