// Player's archive tables on the test database, read as the clients' read-only account: the
// sensors of a point, the packets and logs cursor statements and their pages, the search of a
// table by play time and the points of one parking; then the Player itself in the client host
// with the stand-in connection: seeking from packet, log and parking rows, the tables following
// the play position, parking points loaded into a track.
#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QDateTimeEdit>
#include <QScrollBar>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

#include "common/dialogs.h"
#include "common/records.h"
#include "common/treeobjcheckable.h"
#include "plugins/Player/formcursor.h"
#include "plugins/Player/player.h"
#include "plugins/Player/playertables.h"
#include "plugins/track/playroute.h"
#include "shell/testing/hostfixture.h"
#include "testsupport/blackboxdump.h"
#include "testsupport/builders.h"
#include "testsupport/clientaccount.h"
#include "testsupport/scopedtranslation.h"
#include "testsupport/testdb.h"

namespace {

// An object cell as the plug-in makes it, with a plain name so that rows compare as text.
QStandardItem* objectCell(int id)
{
    auto* item = new QStandardItem(QStringLiteral("o%1").arg(id));
    item->setData(id, PlayerTables::ObjectRole);
    return item;
}

// A model's rows as "cell|cell|..." lines, a time cell with its role 33 as "text@time".
QString modelText(const QStandardItemModel& model)
{
    QStringList rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < model.columnCount(); ++c) {
            const QModelIndex i = model.index(r, c);
            QString cell = i.data().toString();
            if (i.data(PlayerTables::TimeRole).isValid())
                cell += QLatin1Char('@') + i.data(PlayerTables::TimeRole).toString();
            cells << cell;
        }
        rows << cells.join(QLatin1Char('|'));
    }
    return rows.join(QLatin1Char('\n'));
}

QString headerText(const QStandardItemModel& model)
{
    QStringList h;
    for (int c = 0; c < model.columnCount(); ++c)
        h << model.headerData(c, Qt::Horizontal).toString();
    return h.join(QLatin1Char('|'));
}

} // namespace

class TestPlayerTables : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void sensors_data();
    void sensors();
    void sensorsWithoutConnection();
    void statements_data();
    void statements();
    void logMessage_data();
    void logMessage();
    void hexText_data();
    void hexText();
    void packetPage();
    void logPage();
    void logNamesAndLanguage();
    void failedPage();
    void headersInClientLanguage_data();
    void headersInClientLanguage();
    void lastAtOrBefore_data();
    void lastAtOrBefore();
    void parkingRow_data();
    void parkingRow();
    void parkingPoints_data();
    void parkingPoints();

    void playerLoad();
    void seekFromRows_data();
    void seekFromRows();
    void followPlayTime_data();
    void followPlayTime();
    void parkingDetail_data();
    void parkingDetail();
    void parkingAtTrackEnd();
    void blackBoxKeepsConnection_data();
    void blackBoxKeepsConnection();
    void sensorsShown();
    void viewOnlySecondOfTwo();
    void ownLinesByLogin();
    void viewParkingFromMap();
    void peakFilterOnce();
    void peakFilterRefusedWhileLoading();
    void routeColour_data();
    void routeColour();

private:
    bool writeTrack(const QString& rows);
    bool loadPlayer();
    QStringList trackText(int id) const;
    QObject* connectionPlugin() const;
    QAction* peakFilterAction() const;
    DialogObjsFromTo* dialog() const { return fixture.host->GetDialogObjsFromTo(); }

    bool insertRecords(const QString& records);
    bool fetchPage(const QString& cursor, const QString& fromWhere, const QString& order, QSqlQuery* page);

    std::unique_ptr<TestDatabase> tdb;
    std::unique_ptr<ClientAccount> client;
    // The Player under test and the widgets that show its tables.
    HostFixture fixture;
    QTemporaryDir appDir;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<Player> player;
    FormCursor* packets = nullptr;
    FormCursor* logs = nullptr;
    QTableView* parking = nullptr;
};

void TestPlayerTables::initTestCase()
{
    tdb.reset(new TestDatabase());
    REQUIRE_TEST_DB(*tdb);
    client.reset(new ClientAccount(tdb.get(), QStringLiteral("player_tables")));
    // Sensor 30 has no archive column until a record brings it.
    QVERIFY(TestBuild::addSensorColumns(tdb->db(), {30}));
    QString error;
    QVERIFY2(client->open(&error), qPrintable(error));
}

void TestPlayerTables::cleanupTestCase()
{
    player.reset();
    window.reset();
    fixture.stop();
    client.reset();
    tdb.reset();
}

// Archive records in insertion (id_time) order, blank-separated, each "object:time:kind" then
// ",N=value/status" sensor pairs ("null" for a NULL value); x, y, speed and course are 10 t, 20 t,
// 5 and 90, ",x0" clears x.
bool TestPlayerTables::insertRecords(const QString& records)
{
    if (!tdb->exec(QStringLiteral("DELETE FROM archive.master_table")))
        return false;
    for (const QString& r : records.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = r.split(QLatin1Char(','));
        const QStringList head = parts.first().split(QLatin1Char(':'));
        const int object = head.value(0).toInt();
        const int t = head.value(1).toInt();
        QStringList columns = {QStringLiteral("id_object"), QStringLiteral("time_unix"), QStringLiteral("type"),
                               QStringLiteral("sens_1"), QStringLiteral("sens_2"), QStringLiteral("sens_3"),
                               QStringLiteral("sens_4"), QStringLiteral("source_packet")};
        QVariantList values = {object, t, head.value(2), parts.contains(QStringLiteral("x0")) ? 0 : 10 * t, 20 * t, 5, 90,
                               QByteArray::number(t)};
        for (const QString& pair : parts.mid(1)) {
            if (pair == QLatin1String("x0"))
                continue;
            const QString n = pair.section(QLatin1Char('='), 0, 0);
            const QString value = pair.section(QLatin1Char('='), 1).section(QLatin1Char('/'), 0, 0);
            columns << QStringLiteral("sens_") + n << QStringLiteral("status_") + n;
            values << (value == QLatin1String("null") ? QVariant(QVariant::Double) : QVariant(value.toDouble()))
                   << pair.section(QLatin1Char('/'), 1).toInt();
        }
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        if (!tdb->exec(QStringLiteral("INSERT INTO archive.master_table (%1) VALUES (%2)")
                           .arg(columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                       values))
            return false;
    }
    return true;
}

void TestPlayerTables::sensors_data()
{
    QTest::addColumn<QString>("records");
    QTest::addColumn<QString>("configured"); // sensor numbers of object 7 in "Id" order
    QTest::addColumn<uint>("time");
    QTest::addColumn<QString>("sensors");    // "number=value/status", in list order

    // Object 7 at second 1000 throughout, unless the row says otherwise.
    QTest::newRow("one record") << "7:1000:r,13=12.5/3,143=1/0" << "143 13" << 1000u << "143=1/0 13=12.5/3";
    QTest::newRow("two packets in one second: the first by id_time")
        << "7:1000:r,13=1/0 7:1000:r,13=2/15" << "13" << 1000u << "13=1/0";
    QTest::newRow("a number configured twice gives one entry") << "7:1000:r,13=4/0" << "13 13" << 1000u << "13=4/0";
    QTest::newRow("kind a leaves out 30 and 55") << "7:1000:a,13=1/0,30=2/75,55=3/0" << "30 13 55" << 1000u << "13=1/0";
    QTest::newRow("kind r keeps 30 and 55")
        << "7:1000:r,13=1/0,30=2/75,55=3/0" << "30 13 55" << 1000u << "30=2/75 13=1/0 55=3/0";
    // sens_77 is no column of the archive table; sens_143 is NULL in the record.
    QTest::newRow("missing column and NULL value give none") << "7:1000:r,143=null/0,13=6/0" << "77 143 13" << 1000u
                                                             << "13=6/0";
    QTest::newRow("negative status kept in 8 bits") << "7:1000:r,13=1/-1" << "13" << 1000u << "13=1/-1";
    QTest::newRow("no configured sensors") << "7:1000:r,13=1/0" << "" << 1000u << "";
    QTest::newRow("no record at that exact second") << "7:999:r,13=1/0 7:1001:r,13=1/0" << "13" << 1000u << "";
    QTest::newRow("another object's record") << "8:1000:r,13=1/0" << "13" << 1000u << "";
}

void TestPlayerTables::sensors()
{
    QFETCH(QString, records);
    QFETCH(QString, configured);
    QFETCH(uint, time);
    QFETCH(QString, sensors);

    QVERIFY(insertRecords(records));
    QVERIFY(tdb->exec(QStringLiteral("DELETE FROM \"Sensors\"")));
    for (const QString& n : configured.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Sensors\" (\"Id_objects\", \"Type\") VALUES (7, ?)"), {n.toInt()}));
    // Other objects' sensors never join.
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Sensors\" (\"Id_objects\", \"Type\") VALUES (8, 143)")));

    QSqlQueryModel shared;
    PlayData point;
    point.objectId = 7;
    point.time = time;
    point.x = 123;
    PlayerTables::querySensors(client->db(), &shared, &point);
    QStringList got;
    for (const Sensor& s : point.sensors) {
        QCOMPARE(s.mark, quint8(255));
        got << QStringLiteral("%1=%2/%3").arg(s.type).arg(double(s.value)).arg(s.status);
    }
    QCOMPARE(got.join(QLatin1Char(' ')), sensors);
    QCOMPARE(point.x, 123);
    QCOMPARE(point.time, time);
}

void TestPlayerTables::sensorsWithoutConnection()
{
    QSqlQueryModel shared;
    PlayData point;
    point.objectId = 7;
    point.sensors << Sensor(255, 13, 1.5f);
    QString error;
    QVERIFY(!PlayerTables::querySensors(QSqlDatabase(), &shared, &point, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(point.sensors.size(), 1);
}

void TestPlayerTables::statements_data()
{
    QTest::addColumn<QList<int>>("objects");
    QTest::addColumn<QString>("packets");
    QTest::addColumn<QString>("logs");

    QTest::newRow("no objects: every object") << QList<int>()
        << "FROM archive.master_table WHERE time_unix >= 1000 AND time_unix < 2000 "
        << "FROM archive.\"Logs\" WHERE (\"Time_unix\">=1000 AND \"Time_unix\"<2000) ";
    QTest::newRow("objects 12 and 15") << QList<int>{12, 15}
        << "FROM archive.master_table WHERE time_unix >= 1000 AND time_unix < 2000 AND (id_object=12 OR id_object=15 ) "
        << "FROM archive.\"Logs\" WHERE (\"Time_unix\">=1000 AND \"Time_unix\"<2000) "
           "AND (\"Id_object\"=12 OR \"Id_object\"=15 OR \"Id_object\"=0) ";
    QTest::newRow("a negative id keeps its sign") << QList<int>{-5}
        << "FROM archive.master_table WHERE time_unix >= 1000 AND time_unix < 2000 AND (id_object=-5 ) "
        << "FROM archive.\"Logs\" WHERE (\"Time_unix\">=1000 AND \"Time_unix\"<2000) AND (\"Id_object\"=-5 OR \"Id_object\"=0) ";
}

void TestPlayerTables::statements()
{
    QFETCH(QList<int>, objects);
    QFETCH(QString, packets);
    QFETCH(QString, logs);
    QCOMPARE(PlayerTables::packetsFromWhere(1000, 2000, objects), packets);
    QCOMPARE(PlayerTables::logsFromWhere(1000, 2000, objects), logs);
}

void TestPlayerTables::logMessage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("event code at the end") << "Ignition on {105}" << "Ignition on ";
    QTest::newRow("no braces") << "Ignition on" << "Ignition on";
    QTest::newRow("} before {") << "a} b {c" << "a} b {c";
    QTest::newRow("} without {") << "a} b" << "a} b";
    QTest::newRow("{ without }") << "a {b" << "a {b";
    QTest::newRow("two groups: the first goes") << "{1} a {2}" << " a {2}";
    QTest::newRow("empty") << "" << "";
}

void TestPlayerTables::logMessage()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(PlayerTables::logMessage(text), shown);
}

void TestPlayerTables::hexText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("abc") << QByteArray("abc") << "616263";
    QTest::newRow("upper case, high nibble first") << QByteArray("\x00\xff\x0a\xb1", 4) << "00FF0AB1";
}

void TestPlayerTables::hexText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(PlayerTables::hexText(bytes), text);
}

// Declares a cursor as the paged tables do and fetches its first 10 rows into page.
bool TestPlayerTables::fetchPage(const QString& cursor, const QString& fromWhere, const QString& order, QSqlQuery* page)
{
    QSqlQuery declare(client->db());
    if (!declare.exec(QStringLiteral("DECLARE \"%1\" SCROLL CURSOR WITH HOLD FOR SELECT * %2 %3").arg(cursor, fromWhere, order))) {
        qWarning() << declare.lastError().text();
        return false;
    }
    return page->exec(QStringLiteral("FETCH 10 IN \"%1\"").arg(cursor));
}

void TestPlayerTables::packetPage()
{
    // Period 1000 <= t < 1100 for objects 7 and 8: 999 and 1100 are outside, object 9 is not chosen.
    QVERIFY(insertRecords("7:999:r 8:1050:r 7:1000:r 9:1010:r 7:1099:a 7:1100:r"));
    QSqlQuery page(client->db());
    QVERIFY(fetchPage(QStringLiteral("pk"), PlayerTables::packetsFromWhere(1000, 1100, {7, 8}),
                      PlayerTables::packetsOrder(), &page));
    QStandardItemModel model;
    model.appendRow(new QStandardItem(QStringLiteral("old")));
    PlayerTables::fillPackets(&model, &page, objectCell);
    // TZ=UTC: 1000 s is 00:16:40 on 1 January 1970; the packet is the time's decimal text as
    // bytes ("1000" = 31 30 30 30). id_time counts the inserts: 1050 was the 2nd, 1000 the 3rd.
    const qint64 first = tdb->scalar(QStringLiteral("SELECT min(id_time) FROM archive.master_table")).toLongLong();
    QCOMPARE(modelText(model),
             QStringLiteral("00:16:40 01.01.1970@1000|o7|%1|31303030\n"
                            "00:17:30 01.01.1970@1050|o8|%2|31303530\n"
                            "00:18:19 01.01.1970@1099|o7|%3|31303939")
                 .arg(first + 2).arg(first + 1).arg(first + 4));
    QCOMPARE(model.index(1, 1).data(PlayerTables::ObjectRole).toInt(), 8);
    QCOMPARE(headerText(model), QStringLiteral("Time|Object|Id_time|Packet"));
    QSqlQuery(client->db()).exec(QStringLiteral("CLOSE \"pk\""));
}

void TestPlayerTables::logPage()
{
    QVERIFY(tdb->exec(QStringLiteral("DELETE FROM archive.\"Logs\"")));
    // Object 0 (the server) joins the chosen object 7; object 9 and the times 999 and 1100 do not.
    const QString insert = QStringLiteral("INSERT INTO archive.\"Logs\" (\"Time_unix\", \"Id_object\", \"Id_plugins\", "
                                          "\"Type\", \"Text\") VALUES (?, ?, 0, 2, ?)");
    QVERIFY(tdb->exec(insert, {1020, 7, QStringLiteral("Ignition on {105}")}));
    QVERIFY(tdb->exec(insert, {999, 7, QStringLiteral("early")}));
    QVERIFY(tdb->exec(insert, {1000, 0, QStringLiteral("Server started")}));
    QVERIFY(tdb->exec(insert, {1010, 9, QStringLiteral("other")}));
    QVERIFY(tdb->exec(insert, {1100, 7, QStringLiteral("late")}));
    // A user's request line: kind 16, his id 42 as the archive stamped it. The login its text
    // names is the client's word and is not what the user cell shows.
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO archive.\"Logs\" (\"Time_unix\", \"Id_object\", \"Id_plugins\", "
                                     "\"Type\", \"Text\") VALUES (1030, 0, 42, 16, ?)"),
                      {QStringLiteral("Player request: Login: 'boss'")}));
    // A dispatcher's own line on object 7 names him (id 43); a route rule's line (its id 5
    // negated) is the check server's.
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO archive.\"Logs\" (\"Time_unix\", \"Id_object\", \"Id_plugins\", "
                                     "\"Type\", \"Text\") VALUES (1040, 7, 43, 3, 'Driver called'), (1050, 7, -5, 0, 'Entry')")));
    QSqlQuery page(client->db());
    QVERIFY(fetchPage(QStringLiteral("lg"), PlayerTables::logsFromWhere(1000, 1100, {7}), PlayerTables::logsOrder(), &page));
    QStandardItemModel model;
    PlayerTables::fillLogs(&model, &page, objectCell);
    QCOMPARE(modelText(model), QStringLiteral("00:16:40 01.01.1970@1000|o0|Server||Server started\n"
                                              "00:17:00 01.01.1970@1020|o7|Server||Ignition on \n"
                                              "00:17:10 01.01.1970@1030|o0|Request|user 42|Player request: Login: 'boss'\n"
                                              "00:17:20 01.01.1970@1040|o7|User|user 43|Driver called\n"
                                              "00:17:30 01.01.1970@1050|o7|Server||Entry"));
    QCOMPARE(headerText(model), QStringLiteral("Time|Object|Kind|User|Message"));
    QSqlQuery(client->db()).exec(QStringLiteral("CLOSE \"lg\""));
}

// The logs page names the client's own user by his login, and shows the servers' fixed texts in
// the client's language (English here, as the live log shows them); a user's words stay his.
void TestPlayerTables::logNamesAndLanguage()
{
    QVERIFY(tdb->exec(QStringLiteral("DELETE FROM archive.\"Logs\"")));
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO archive.\"Logs\" (\"Time_unix\", \"Id_object\", \"Id_plugins\", \"Type\", \"Text\") "
                                     "VALUES (1000, 7, 0, 2, 'Нет связи{12}'), (1010, 7, 43, 3, 'Нет связи'), "
                                     "(1020, 7, 44, 3, 'Driver called'), (1030, 0, 43, 16, 'Player request')")));
    QSqlQuery page(client->db());
    QVERIFY(fetchPage(QStringLiteral("ln"), PlayerTables::logsFromWhere(1000, 1100, {7}), PlayerTables::logsOrder(), &page));
    QStandardItemModel model;
    PlayerTables::fillLogs(&model, &page, objectCell, {{43, QStringLiteral("dispatcher")}});
    QCOMPARE(modelText(model), QStringLiteral("00:16:40 01.01.1970@1000|o7|Server||Disconnected\n"
                                              "00:16:50 01.01.1970@1010|o7|User|dispatcher|Нет связи\n"
                                              "00:17:00 01.01.1970@1020|o7|User|user 44|Driver called\n"
                                              "00:17:10 01.01.1970@1030|o0|Request|dispatcher|Player request"));
    QSqlQuery(client->db()).exec(QStringLiteral("CLOSE \"ln\""));
}

void TestPlayerTables::failedPage()
{
    // A fetch from a cursor that does not exist: the model is left empty with its headers.
    QSqlQuery page(client->db());
    QVERIFY(!page.exec(QStringLiteral("FETCH 10 IN \"nosuch\"")));
    QStandardItemModel model;
    model.appendRow(new QStandardItem(QStringLiteral("old")));
    PlayerTables::fillPackets(&model, &page, objectCell);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(headerText(model), QStringLiteral("Time|Object|Id_time|Packet"));
}

void TestPlayerTables::headersInClientLanguage_data()
{
    QTest::addColumn<QString>("qm");
    QTest::addColumn<QString>("packets");
    QTest::addColumn<QString>("logs");
    QTest::newRow("English") << QString() << QStringLiteral("Time|Object|Id_time|Packet")
                             << QStringLiteral("Time|Object|Kind|User|Message");
    // The column name "Id_time" is the archive's own and stays as it is.
    QTest::newRow("Russian") << QStringLiteral(PLAYER_QM) << QStringLiteral("Время|Объект|Id_time|Пакет")
                             << QStringLiteral("Время|Объект|Вид|Пользователь|Сообщение");
}

void TestPlayerTables::headersInClientLanguage()
{
    QFETCH(QString, qm);
    ScopedTranslation translation(qm);
    QVERIFY(translation.ok(qm));
    QStandardItemModel packets, logs;
    PlayerTables::fillPackets(&packets, nullptr, objectCell);
    PlayerTables::fillLogs(&logs, nullptr, objectCell);
    QTEST(headerText(packets), "packets");
    QTEST(headerText(logs), "logs");
}

void TestPlayerTables::lastAtOrBefore_data()
{
    QTest::addColumn<QList<uint>>("times");
    QTest::addColumn<uint>("t");
    QTest::addColumn<int>("row");
    QTest::newRow("empty") << QList<uint>() << 5u << -1;
    QTest::newRow("before the first") << QList<uint>{100, 100, 105} << 99u << -1;
    // Equal times: the last of them, so a search that stepped by time reaches the end.
    QTest::newRow("100 100 105 at 100: the second 100") << QList<uint>{100, 100, 105} << 100u << 1;
    QTest::newRow("100 100 105 at 104") << QList<uint>{100, 100, 105} << 104u << 1;
    QTest::newRow("100 100 105 at 105") << QList<uint>{100, 100, 105} << 105u << 2;
    QTest::newRow("10 20 20 20 22 at 25: row five") << QList<uint>{10, 20, 20, 20, 22} << 25u << 4;
    QTest::newRow("10 20 20 20 22 at 21: the third 20") << QList<uint>{10, 20, 20, 20, 22} << 21u << 3;
    QTest::newRow("one row, equal") << QList<uint>{7} << 7u << 0;
}

void TestPlayerTables::lastAtOrBefore()
{
    QFETCH(QList<uint>, times);
    QFETCH(uint, t);
    QFETCH(int, row);
    QCOMPARE(PlayerTables::lastAtOrBefore(times.size(), t, [&](int i) { return times.at(i); }), row);
}

void TestPlayerTables::parkingRow_data()
{
    QTest::addColumn<QString>("rows"); // "start/object" in shown (start) order
    QTest::addColumn<uint>("t");
    QTest::addColumn<int>("object");
    QTest::addColumn<int>("row");
    const QString rows = QStringLiteral("100/7 200/8 300/7 300/8 400/8");
    QTest::newRow("empty table") << "" << 100u << 7 << -1;
    QTest::newRow("before the first start") << rows << 99u << 7 << -1;
    // At 350 the last start at or before is row 3 (300/8); object 7's latest is row 2.
    QTest::newRow("steps back over other objects") << rows << 350u << 7 << 2;
    QTest::newRow("equal starts: the last of them") << rows << 300u << 8 << 3;
    QTest::newRow("at a start") << rows << 200u << 8 << 1;
    QTest::newRow("after the last") << rows << 1000u << 8 << 4;
    QTest::newRow("step back past row 0") << rows << 150u << 8 << -1;
    QTest::newRow("object without parkings") << rows << 1000u << 9 << -1;
}

void TestPlayerTables::parkingRow()
{
    QFETCH(QString, rows);
    QFETCH(uint, t);
    QFETCH(int, object);
    QFETCH(int, row);
    QStandardItemModel model;
    for (const QString& r : rows.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        auto* start = new QStandardItem(r);
        start->setData(r.section(QLatin1Char('/'), 0, 0).toUInt(), PlayerTables::TimeRole);
        model.appendRow({start, objectCell(r.section(QLatin1Char('/'), 1).toInt()), new QStandardItem()});
    }
    QCOMPARE(PlayerTables::parkingRow(&model, t, object), row);
}

void TestPlayerTables::parkingPoints_data()
{
    QTest::addColumn<QString>("records");
    QTest::addColumn<QString>("points"); // "time:x,y,speed,course"

    // Parking of object 7 from 1000 for 60 s: start < t <= 1060.
    QTest::newRow("start excluded, end included")
        << "7:1000:r 7:1001:r 7:1060:r 7:1061:r" << "1001:10010,20020,5,90 1060:10600,21200,5,90";
    QTest::newRow("no position left out, other object left out")
        << "7:1010:r,x0 8:1020:r 7:1030:r" << "1030:10300,20600,5,90";
    QTest::newRow("none in the window") << "7:999:r 7:1000:r 7:1061:r" << "";
}

void TestPlayerTables::parkingPoints()
{
    QFETCH(QString, records);
    QFETCH(QString, points);
    QVERIFY(insertRecords(records));
    QList<PlayData> got;
    QString error;
    QVERIFY2(PlayerTables::parkingPoints(client->db(), 7, 1000, 1060, &got, &error), qPrintable(error));
    QStringList text;
    for (const PlayData& p : got) {
        QCOMPARE(p.objectId, 7);
        QCOMPARE(p.number, 0);
        QVERIFY(p.sensors.isEmpty());
        text << QStringLiteral("%1:%2,%3,%4,%5").arg(p.time).arg(p.x).arg(p.y).arg(p.speed).arg(p.course);
    }
    QCOMPARE(text.join(QLatin1Char(' ')), points);

    QVERIFY(!PlayerTables::parkingPoints(QSqlDatabase(), 7, 1000, 1060, &got, &error));
}

// ---------------------------------------------------------------------------------------------
// The Player. Times are seconds after T0 = 1700000000, 22:13:20 14.11.2023 UTC (the test runs in
// UTC); the minimum parking is the default 60 s.

namespace {
const uint T0 = 1700000000;
// The day most tests load (see playerLoad).
const char kDayTrack[] = "0/10 10/0 20/0 30/0 100/0 110/10 120/10 5/10/o8 50/10/o8";
} // namespace

QObject* TestPlayerTables::connectionPlugin() const
{
    for (VeltPlugin* p : *fixture.host->GetPlugins())
        if (qobject_cast<ConnectionInterface*>(p->object))
            return p->object;
    return nullptr;
}

// "s/speed" records of object 7 ("/o8": object 8) at T0 + s: x = 370000000 + s, y = 550000000,
// course 90; the packet is the decimal text of s.
bool TestPlayerTables::writeTrack(const QString& rows)
{
    if (!tdb->exec(QStringLiteral("DELETE FROM archive.master_table")))
        return false;
    for (const QString& r : rows.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList f = r.split(QLatin1Char('/'));
        const int s = f.value(0).toInt();
        if (!tdb->exec(QStringLiteral("INSERT INTO archive.master_table (time_unix, type, id_object, sens_1, sens_2, "
                                      "sens_3, sens_4, source_packet) VALUES (?, 'r', ?, ?, 550000000, ?, 90, ?)"),
                       {qint64(T0) + s, f.contains(QStringLiteral("o8")) ? 8 : 7, 370000000 + s, f.value(1).toInt(),
                        QByteArray::number(s)}))
            return false;
    }
    return true;
}

// Objects 7 and 8 over T0 .. T0 + 200 with both tables on.
bool TestPlayerTables::loadPlayer()
{
    dialog()->checkViewLogs->setChecked(true);
    dialog()->checkViewPackets->setChecked(true);
    dialog()->checkRememberSelection->setChecked(false);
    QList<int> chosen = {7, 8};
    dialog()->treeObjs->setModelAndCheckedO(fixture.host->GetObjectsModel(), &chosen);
    dialog()->dateTimeEditFrom->setDateTime(QDateTime::fromSecsSinceEpoch(T0));
    dialog()->dateTimeEditTo->setDateTime(QDateTime::fromSecsSinceEpoch(T0 + 200));
    player->onEnterParams();
    dialog()->hide();
    return !player->isLoading() && player->tracks().contains(7);
}

// The seconds of a track's points, part by part.
QStringList TestPlayerTables::trackText(int id) const
{
    QStringList out;
    PlayRoute* r = player->tracks().value(id);
    for (int p = 0; r && p < r->count(); ++p)
        for (int i = 0; i < r->count(p); ++i)
            out << QString::number(qint64(r->getByIndex(p, i).time) - T0);
    return out;
}

void TestPlayerTables::playerLoad()
{
    QVERIFY(fixture.start({{QStringLiteral("connection"), QStringLiteral("a_connection.so")}}, 1));
    QStandardItemModel* objects = fixture.host->GetObjectsModel();
    for (int id : {7, 8}) {
        auto* item = new QStandardItem(QStringLiteral("car %1").arg(id));
        item->setData(id, kTreeIdRole);
        objects->appendRow(item);
    }
    player = std::make_unique<Player>(appDir.path());
    player->SetKernelInterface(fixture.host.get());
    player->SetMapModel(nullptr, 0);
    disconnect(dialog(), &QDialog::accepted, nullptr, nullptr);
    QMetaObject::invokeMethod(connectionPlugin(), "setConnectionString",
                              Q_ARG(QStringList, QStringList({tdb->name(), TestDatabase::host(), client->loginName(),
                                                              client->password(), QString::number(TestDatabase::port())})));
    // Pages of 2 packet rows and 1 log line (table height / 30 - 1), so that both tables scroll.
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    auto* tabs = new QTabWidget;
    logs = qobject_cast<FormCursor*>(player->JournalTab(tabs));
    packets = qobject_cast<FormCursor*>(tabs->widget(0));
    parking = qobject_cast<QTableView*>(tabs->widget(1));
    QVERIFY(logs && packets && parking);
    layout->addWidget(tabs);
    layout->addWidget(logs);
    packets->setFixedHeight(100);
    logs->setFixedHeight(70);
    window->resize(800, 400);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    // Object 7 stands from 10 to 100 (90 s >= 60): one route row at 10, the rows 20, 30 and 100
    // wait for the parking's detail load. Object 8 moves.
    QVERIFY(writeTrack(kDayTrack));
    QVERIFY(tdb->exec(QStringLiteral("DELETE FROM archive.\"Logs\"")));
    const QString insert = QStringLiteral("INSERT INTO archive.\"Logs\" (\"Time_unix\", \"Id_object\", \"Id_plugins\", "
                                          "\"Type\", \"Text\") VALUES (?, ?, 1, 2, ?)");
    QVERIFY(tdb->exec(insert, {qint64(T0) + 15, 7, QStringLiteral("Ignition off {12}")}));
    QVERIFY(tdb->exec(insert, {qint64(T0) + 25, 0, QStringLiteral("Server")}));
    QVERIFY(tdb->exec(insert, {qint64(T0) + 35, 8, QStringLiteral("other")}));
    QVERIFY(loadPlayer());
    QCOMPARE(trackText(7).join(QLatin1Char(' ')), QStringLiteral("0 10 110 120"));

    // Packets 0(7) 5(8) 10 20 30 50(8) 100 110 120; log lines 15(7) 25(0) 35(8).
    QCOMPARE(packets->rowCount(), 9);
    QCOMPARE(packets->pageSize(), 2);
    QCOMPARE(logs->rowCount(), 3);
    QCOMPARE(logs->pageSize(), 1);
    const QAbstractItemModel* page = packets->tableView()->model();
    QCOMPARE(page->rowCount(), 2);
    QCOMPARE(page->index(0, 0).data().toString(), QStringLiteral("22:13:20 14.11.2023"));
    QCOMPARE(page->index(1, 1).data(PlayerTables::ObjectRole).toInt(), 8);
    QCOMPARE(page->index(1, 3).data().toString(), QStringLiteral("35")); // "5"
    QCOMPARE(logs->tableView()->model()->index(0, 4).data().toString(), QStringLiteral("Ignition off "));

    // The parking row: start 10, object 7, 90 s, at the place of the row of second 10.
    const QAbstractItemModel* rows = parking->model();
    QCOMPARE(rows->rowCount(), 1);
    QCOMPARE(rows->index(0, 0).data().toString(), QStringLiteral("22:13:30 14.11.2023"));
    QCOMPARE(rows->index(0, 0).data(PlayerTables::TimeRole).toUInt(), T0 + 10);
    QCOMPARE(rows->index(0, 1).data(PlayerTables::ObjectRole).toInt(), 7);
    QCOMPARE(rows->index(0, 2).data(TraceViewer::RoleX).toUInt(), 370000010u);
    QCOMPARE(rows->index(0, 2).data(TraceViewer::RoleY).toUInt(), 550000000u);
    QCOMPARE(rows->index(0, 2).data(TraceViewer::RoleLength).toInt(), 90);
}

void TestPlayerTables::seekFromRows_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<int>("scroll"); // scroll bar value set first, -1: none
    QTest::addColumn<int>("pick");   // page row then selected, -1: none
    QTest::addColumn<int>("second"); // the play position after

    // Scrolling moves the play position to the page's top row.
    QTest::newRow("packets scrolled to row 3") << "packets" << 3 << -1 << 20;
    // Page at row 4 holds 30 and 50: its second row is object 8's packet of 50.
    QTest::newRow("packet of another object picked") << "packets" << 4 << 1 << 50;
    // At 120 the logs show object 0's line of 25 (the last of 35 is object 8's).
    QTest::newRow("logs scrolled to the first line") << "logs" << 0 << -1 << 15;
    QTest::newRow("object 0's line picked") << "logs" << -1 << 0 << 25;
    QTest::newRow("log line of another object picked") << "logs" << 2 << 0 << 35;
    QTest::newRow("parking row picked") << "parking" << -1 << 0 << 10;
}

void TestPlayerTables::seekFromRows()
{
    QFETCH(QString, view);
    QFETCH(int, scroll);
    QFETCH(int, pick);
    QFETCH(int, second);
    if (!player)
        QSKIP("no player loaded");
    player->setPos(T0 + 120);
    QCOMPARE(player->currentUnixTime(), int(T0 + 120));
    if (view == QLatin1String("parking")) {
        parking->selectionModel()->clear();
        parking->selectRow(pick);
    } else {
        FormCursor* c = view == QLatin1String("packets") ? packets : logs;
        c->tableView()->clearSelection();
        if (scroll >= 0)
            c->scrollBar()->setValue(scroll);
        if (pick >= 0)
            c->tableView()->selectRow(pick);
    }
    QCOMPARE(player->currentUnixTime(), int(T0 + second));
    // Object 7's track follows: its last point at or before the position.
    QCOMPARE(player->current()->current().time, second >= 10 ? T0 + 10 : T0);
}

void TestPlayerTables::followPlayTime_data()
{
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("packetsTop"); // first row shown
    QTest::addColumn<int>("logsTop");
    QTest::addColumn<int>("parkingRow"); // selected row, -1: none

    // Packets 0(7) 5(8) 10 20 30 50(8) 100 110 120; log lines 15(7) 25(0) 35(8); object 7 current.
    QTest::newRow("25: packet 20, object 0's line, the parking") << 25 << 3 << 1 << 0;
    // Last packet at or before 52 is object 8's 50: back to 30. Last line 35 of object 8: back to
    // object 0's line, which stops the walk.
    QTest::newRow("52: stepped back to object 7 and to object 0") << 52 << 4 << 1 << 0;
    QTest::newRow("100: equal to a packet") << 100 << 6 << 1 << 0;
    // Before the first log line and the parking: the logs stay where they were (row 1 at 52),
    // the parking selection is cleared.
    QTest::newRow("5: before the logs and the parking") << 5 << 0 << 1 << -1;
}

void TestPlayerTables::followPlayTime()
{
    QFETCH(int, second);
    if (!player)
        QSKIP("no player loaded");
    player->setPos(T0 + 52);
    player->setPos(T0 + second);
    // The tables' scrolls do not move the position again.
    QCOMPARE(player->currentUnixTime(), int(T0 + second));
    QTEST(packets->scrollBar()->value(), "packetsTop");
    QTEST(logs->scrollBar()->value(), "logsTop");
    const QModelIndexList selected = parking->selectionModel()->selectedRows();
    QTEST(selected.isEmpty() ? -1 : selected.first().row(), "parkingRow");
}

void TestPlayerTables::parkingDetail_data()
{
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("track");
    QTest::addColumn<int>("next");      // the point after the cursor
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("checkable");

    // The parking of 10 + 90 s loads 10 < t <= 100: 20, 30 and 100, as a part of their own.
    QTest::newRow("selected row: its points join the track") << true << false << "0 10 20 30 100 110 120" << 20 << true
                                                            << false;
    QTest::newRow("row not selected: nothing loaded, still checkable") << false << false << "0 10 110 120" << 110
                                                                       << true << true;
    QTest::newRow("failed load: unchecked and checkable again") << true << true << "0 10 110 120" << 110 << false
                                                                << true;
}

void TestPlayerTables::parkingDetail()
{
    QFETCH(bool, selected);
    QFETCH(bool, fails);
    QFETCH(QString, track);
    QFETCH(int, next);
    if (!player)
        QSKIP("no player loaded");
    QVERIFY(loadPlayer());
    // At the parking's start: object 7's cursor on its point of 10, the parking row selected.
    player->setPos(T0 + 10);
    PlayRoute* route = player->tracks().value(7);
    QCOMPARE(player->current(), route);
    QCOMPARE(route->current().time, T0 + 10);
    QCOMPARE(parking->selectionModel()->selectedRows().size(), 1);
    if (!selected)
        parking->selectionModel()->clear();
    const QString revoke = QStringLiteral("REVOKE SELECT ON archive.master_table FROM %1").arg(client->roleName());
    if (fails)
        QVERIFY(tdb->exec(revoke));
    auto* proxy = qobject_cast<QSortFilterProxyModel*>(parking->model());
    QStandardItem* start = qobject_cast<QStandardItemModel*>(proxy->sourceModel())->item(0, 0);
    start->setCheckState(Qt::Checked);
    if (fails)
        QVERIFY(tdb->exec(QStringLiteral("GRANT SELECT ON archive.master_table TO %1").arg(client->roleName())));

    QCOMPARE(trackText(7).join(QLatin1Char(' ')), track);
    // The cursor still names the point it named, and the play position is where it was.
    QCOMPARE(route->current().time, T0 + 10);
    QCOMPARE(player->currentUnixTime(), int(T0 + 10));
    QTEST(start->checkState() == Qt::Checked, "checked");
    QTEST(start->isCheckable(), "checkable");
    QCOMPARE(start->toolTip().isEmpty(), !fails);
    QVERIFY(route->gotoNext());
    QCOMPARE(route->current().time, T0 + next);
}

// Points of a stop at the end of one track never shorten the period the others play in.
void TestPlayerTables::parkingAtTrackEnd()
{
    if (!player)
        QSKIP("no player loaded");
    // The tests after this one load the usual day again.
    const auto restore = qScopeGuard([this] { QVERIFY(writeTrack(kDayTrack)); });
    // Object 7 stands from 10 to 100 at its end; object 8 goes on to 150.
    QVERIFY(writeTrack("0/10 10/0 20/0 30/0 100/0 5/10/o8 150/10/o8"));
    QVERIFY(loadPlayer());
    player->setPos(T0 + 150);
    QCOMPARE(player->currentUnixTime(), int(T0 + 150));
    player->setPos(T0 + 10);
    QCOMPARE(parking->selectionModel()->selectedRows().size(), 1);
    auto* proxy = qobject_cast<QSortFilterProxyModel*>(parking->model());
    QStandardItem* start = qobject_cast<QStandardItemModel*>(proxy->sourceModel())->item(0, 0);
    start->setCheckState(Qt::Checked);
    QCOMPARE(trackText(7).join(QLatin1Char(' ')), QStringLiteral("0 10 20 30 100"));
    // Object 8's last point stays reachable.
    player->setPos(T0 + 150);
    QCOMPARE(player->currentUnixTime(), int(T0 + 150));
}

void TestPlayerTables::blackBoxKeepsConnection_data()
{
    QTest::addColumn<bool>("write");
    QTest::addColumn<int>("packetsAfter"); // rows of the packets cursor after the file
    QTest::addColumn<QString>("host"); // the archive's host named otherwise for the file, or none
    QTest::newRow("write to the archive: the pages stay") << true << 9 << QString();
    QTest::newRow("view only: the pages of the old load go") << false << 0 << QString();
    // Other parameters need another connection: the pages let go of the old one first.
    QTest::newRow("write with the parameters changed") << true << 0 << QStringLiteral("localhost");
}

// A black-box file uses the player's open connection: the held packets and logs cursors keep
// paging and following the play position after a write; a view clears them with the tracks.
void TestPlayerTables::blackBoxKeepsConnection()
{
    QFETCH(bool, write);
    QFETCH(int, packetsAfter);
    QFETCH(QString, host);
    if (!player)
        QSKIP("no player loaded");
    const auto setHost = [this](const QString& name) {
        QMetaObject::invokeMethod(connectionPlugin(), "setConnectionString",
                                  Q_ARG(QStringList, QStringList({tdb->name(), name, client->loginName(), client->password(),
                                                                  QString::number(TestDatabase::port())})));
    };
    const auto reload = qScopeGuard([&] {
        setHost(TestDatabase::host());
        QVERIFY(loadPlayer());
    });
    // A connection removed while its cursors live says so in the log: it never is.
    static QStringList warnings;
    warnings.clear();
    static QtMessageHandler previous = nullptr;
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        warnings << text;
        previous(type, context, text);
    });
    const auto restoreHandler = qScopeGuard([] { qInstallMessageHandler(previous); });
    QVERIFY(loadPlayer());
    BlackBoxDumpWriter w;
    w.modem(0x1001);
    BlackBoxRecord r;
    r.x = 550000000;
    r.y = 370000000;
    r.time = T0 + 500;
    w.records({r});
    const QString file = appDir.filePath(QStringLiteral("dump.txt"));
    QVERIFY(w.save(file));
    if (!host.isEmpty())
        setHost(host);
    // The operator's result message is taken here, not shown.
    QStringList messages;
    player->setBlackBoxDialogs({nullptr, nullptr, [&](const QString&, const QString& t) { messages << t; }});
    const auto plainDialogs = qScopeGuard([this] { player->setBlackBoxDialogs(Player::BlackBoxDialogs()); });
    if (write)
        player->sendBlackBox(file, false);
    else
        player->viewBlackBox(file, false);
    QVERIFY(!player->isLoading());
    QCOMPARE(warnings.filter(QStringLiteral("still in use")), QStringList());
    QCOMPARE(packets->rowCount(), packetsAfter);
    QCOMPARE(logs->rowCount(), packetsAfter > 0 ? 3 : 0);
    if (packetsAfter == 0) {
        QCOMPARE(packets->tableView()->model()->rowCount(), 0);
        QCOMPARE(logs->tableView()->model()->rowCount(), 0);
        return;
    }
    // Packets 0(7) 5(8) 10 20 30 50(8) 100 110 120: the page from row 2 starts at 10.
    packets->scrollBar()->setValue(2);
    const QAbstractItemModel* page = packets->tableView()->model();
    QCOMPARE(page->rowCount(), 2);
    QCOMPARE(page->index(0, 0).data(PlayerTables::TimeRole).toUInt(), T0 + 10);
    // The play position follows as before the file: 25 shows packet 20 (row 3) and object 0's
    // log line (row 1).
    player->setPos(T0 + 25);
    QCOMPARE(packets->scrollBar()->value(), 3);
    QCOMPARE(logs->scrollBar()->value(), 1);
}

void TestPlayerTables::sensorsShown()
{
    if (!player)
        QSKIP("no player loaded");
    QVERIFY(loadPlayer());
    // Sensor 13 of object 7, described as a real with one digit; its value in the record of 10.
    QVERIFY(tdb->exec(QStringLiteral("DELETE FROM \"Sensors\"")));
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Sensors\" (\"Id_objects\", \"Type\") VALUES (7, 13)")));
    QVERIFY(tdb->exec(QStringLiteral("UPDATE archive.master_table SET sens_13 = 42.5, status_13 = 0 "
                                     "WHERE id_object = 7 AND time_unix = ?"),
                      {qint64(T0) + 10}));
    SensorInfo fuel;
    fuel.Name = QStringLiteral("Fuel");
    fuel.Measure = QStringLiteral("l");
    fuel.Quality = 1;
    fuel.Type = 13;
    fuel.Vid = 'f';
    (*fixture.host->GetSensorsCatalog())[7].insert(13, fuel);
    QTableView* params = nullptr;
    QWidget* side = player->PluginsTab(nullptr);
    for (QTableView* v : side->findChildren<QTableView*>())
        if (v->model()->columnCount() == 2)
            params = v;
    QVERIFY(params);

    // Second 50 shows object 7's point of 10 (its last at or before): the record of 10 gives
    // 42.5, shown with one digit.
    player->setPos(T0 + 50);
    QStringList rows;
    for (int r = 0; r < params->model()->rowCount(); ++r)
        rows << params->model()->index(r, 0).data().toString() + QLatin1Char('=')
                + params->model()->index(r, 1).data().toString();
    QVERIFY2(rows.contains(QStringLiteral("Fuel, l=42.5")), qPrintable(rows.join(QLatin1Char(' '))));
    // The track keeps its points without sensors: they are read again for each point shown.
    QVERIFY(player->current()->current().sensors.isEmpty());
    (*fixture.host->GetSensorsCatalog()).remove(7);
}

// A file's second holding two records (two positions): "View only" shows the values of the
// first, as the stored playback shows the archive's first of a second.
void TestPlayerTables::viewOnlySecondOfTwo()
{
    if (!player)
        QSKIP("no player loaded");
    QVERIFY(loadPlayer());
    BlackBoxDumpWriter w;
    w.modem(0x1001);
    BlackBoxRecord first, second;
    first.x = 550000000;
    first.y = 370000000;
    first.time = T0 + 500;
    first.speed = 10;
    second = first;
    second.x = 550100000;
    second.speed = 20;
    w.records({first, second});
    const QString file = appDir.filePath(QStringLiteral("two.txt"));
    QVERIFY(w.save(file));
    player->setBlackBoxDialogs({nullptr, nullptr, [](const QString&, const QString&) {}});
    const auto plainDialogs = qScopeGuard([this] { player->setBlackBoxDialogs(Player::BlackBoxDialogs()); });
    QVERIFY(player->viewBlackBox(file, false));
    QTableView* params = nullptr;
    for (QTableView* v : player->PluginsTab(nullptr)->findChildren<QTableView*>())
        if (v->model()->columnCount() == 2)
            params = v;
    QVERIFY(params);
    const auto speedShown = [&] {
        for (int r = 0; r < params->model()->rowCount(); ++r)
            if (params->model()->index(r, 0).data().toString().startsWith(QStringLiteral("Speed")))
                return params->model()->index(r, 1).data().toString();
        return QString();
    };
    player->setPos(T0 + 500);
    const QString shown = speedShown();
    QVERIFY2(!shown.isEmpty(), "no speed row");
    // 10 knots are 18.52 km/h, shown whole: the first's figure (the second's would be 37).
    QCOMPARE(shown, QStringLiteral("18"));
}

// The logs page of a load names the lines of the user of the client's own login by his login;
// another user's stay "user <id>" (the clients may not read other logins).
void TestPlayerTables::ownLinesByLogin()
{
    if (!player)
        QSKIP("no player loaded");
    QSqlQuery me(client->db());
    QVERIFY(me.exec(QStringLiteral("SELECT api.client_user()")) && me.next());
    const qint64 own = me.value(0).toLongLong();
    QVERIFY(own > 0);
    const qint64 other = own + 1000;
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO archive.\"Logs\" (\"Time_unix\", \"Id_object\", \"Id_plugins\", \"Type\", \"Text\") "
                                     "VALUES (?, 7, ?, 3, 'own words'), (?, 7, ?, 3, 'other words')"),
                      {qint64(T0) + 31, own, qint64(T0) + 32, other}));
    const auto drop = qScopeGuard([this] {
        tdb->exec(QStringLiteral("DELETE FROM archive.\"Logs\" WHERE \"Text\" IN ('own words', 'other words')"));
        QMetaObject::invokeMethod(connectionPlugin(), "setLogin", Q_ARG(QString, QString()));
    });
    QVERIFY(QMetaObject::invokeMethod(connectionPlugin(), "setLogin", Q_ARG(QString, QStringLiteral("dispatcher"))));
    QVERIFY(loadPlayer());
    QMap<QString, QString> users;
    for (int page = 0; page <= logs->scrollBar()->maximum(); ++page) {
        logs->scrollBar()->setValue(page);
        const QAbstractItemModel* m = logs->tableView()->model();
        for (int r = 0; r < m->rowCount(); ++r)
            users.insert(m->index(r, 4).data().toString(), m->index(r, 3).data().toString());
    }
    QCOMPARE(users.value(QStringLiteral("own words")), QStringLiteral("dispatcher"));
    QCOMPARE(users.value(QStringLiteral("other words")), QStringLiteral("user %1").arg(other));
}

void TestPlayerTables::viewParkingFromMap()
{
    if (!player)
        QSKIP("no player loaded");
    QVERIFY(loadPlayer());
    player->setPos(T0 + 120);
    parking->selectionModel()->clear();
    // The drawer numbers the parking icons in column 2 (no map here: set as it would).
    QVERIFY(parking->model()->setData(parking->model()->index(0, 2), 4, TraceViewer::RoleIcon));
    player->viewParking(3); // no such icon: nothing
    QCOMPARE(player->currentUnixTime(), int(T0 + 120));
    QCOMPARE(trackText(7).join(QLatin1Char(' ')), QStringLiteral("0 10 110 120"));
    // "View parking" on icon 4: its row becomes current (the position moves to its start) and
    // checked, which loads its points.
    player->viewParking(4);
    QCOMPARE(player->currentUnixTime(), int(T0 + 10));
    QCOMPARE(parking->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(trackText(7).join(QLatin1Char(' ')), QStringLiteral("0 10 20 30 100 110 120"));
    QCOMPARE(parking->model()->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
}

void TestPlayerTables::peakFilterOnce()
{
    if (!player)
        QSKIP("no player loaded");
    QVERIFY(loadPlayer());
    QAction* filter = peakFilterAction();
    QVERIFY(filter);
    // Each load enables it unchecked; the first trigger filters, resets the views to the
    // period's start and disables it until the next load.
    QVERIFY(filter->isEnabled());
    QVERIFY(!filter->isChecked());
    player->setPos(T0 + 50);
    filter->trigger();
    QVERIFY(filter->isChecked());
    QVERIFY(!filter->isEnabled());
    QCOMPARE(player->currentUnixTime(), int(T0));
    QCOMPARE(trackText(7).join(QLatin1Char(' ')), QStringLiteral("0 10 110 120"));
    QVERIFY(loadPlayer());
    QVERIFY(filter->isEnabled());
    QVERIFY(!filter->isChecked());
}

QAction* TestPlayerTables::peakFilterAction() const
{
    for (QAction* a : player->CentralBar()->actions())
        if (a->text() == QLatin1String("No peaks"))
            return a;
    return nullptr;
}

void TestPlayerTables::peakFilterRefusedWhileLoading()
{
    if (!player)
        QSKIP("no player loaded");
    QVERIFY(loadPlayer());
    QAction* filter = peakFilterAction();
    QVERIFY(filter && filter->isEnabled());
    // Triggered inside the next load (its events after the first object), on tracks half built:
    // refused, the action left unchecked and enabled.
    bool sawLoading = false;
    bool checkedInside = true;
    bool enabledInside = false;
    QTimer::singleShot(0, this, [&] {
        sawLoading = player->isLoading();
        filter->trigger();
        checkedInside = filter->isChecked();
        enabledInside = filter->isEnabled();
    });
    QVERIFY(loadPlayer());
    QVERIFY(sawLoading);
    QVERIFY(!checkedInside);
    QVERIFY(enabledInside);
    QCOMPARE(trackText(8).join(QLatin1Char(' ')), QStringLiteral("5 50"));
}

void TestPlayerTables::routeColour_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QColor>("colour"); // of the current track after
    QTest::newRow("a colour chosen") << true << QColor(10, 20, 30);
    QTest::newRow("dialog cancelled: as it was") << false << QColor(Qt::yellow);
}

void TestPlayerTables::routeColour()
{
    QFETCH(bool, accept);
    if (!player)
        QSKIP("no player loaded");
    QVERIFY(loadPlayer());
    PlayRoute* route = player->current();
    QVERIFY(route);
    route->color = Qt::yellow;
    bool answered = false;
    // Answers the modal dialog once it is up.
    QTimer answer;
    answer.setInterval(10);
    connect(&answer, &QTimer::timeout, this, [&] {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        answer.stop();
        answered = dialog->windowTitle() == QLatin1String("Select color for one route")
            && dialog->currentColor() == QColor(Qt::yellow);
        dialog->setCurrentColor(QColor(10, 20, 30));
        if (accept)
            dialog->accept();
        else
            dialog->reject();
    });
    answer.start();
    player->setRouteColorOne();
    QVERIFY(answered);
    QTEST(route->color, "colour");
}

QTEST_MAIN(TestPlayerTables)
#include "tst_player_tables.moc"
