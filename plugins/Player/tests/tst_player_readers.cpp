// The archive player with its host: the modem map and paged archive table over a database cursor,
// what "View only" shows and sends, and writing a dump to the database (the dump readers alone:
// tst_player_dumps). Figures are decoded by hand in the comments.

#include <QtTest>

#include <QBuffer>
#include <QProgressDialog>
#include <QScrollBar>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>

#include "common/recordmessage.h"
#include "plugins/Player/formcursor.h"
#include "plugins/Player/player.h"
#include "plugins/Player/readarcfile.h"
#include "plugins/track/playroute.h"
#include "plugins/track/traceviewer.h"
#include "plugins/Player/tests/dumprecords.h"
#include "shell/testing/hostfixture.h"
#include "testsupport/blackboxdump.h"
#include "testsupport/builders.h"
#include "testsupport/clientaccount.h"
#include "testsupport/testdb.h"

namespace {

// "x y | type:value:status" rows of a FormCursor dataset: "time:key" items.
QList<QPair<int, int>> rowsOf(const QString& text)
{
    QList<QPair<int, int>> rows;
    for (const QString& item : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList f = item.split(QLatin1Char(':'));
        rows << qMakePair(f.value(0).toInt(), f.value(1).toInt());
    }
    return rows;
}

} // namespace

class TestPlayerReaders : public QObject
{
    Q_OBJECT

private slots:
    void init() { ReadArcFile::setModemMap({}); }

    void modemMapFromDatabase();
    void cursorPaging();
    void cursorPageFollowsSize_data();
    void cursorPageFollowsSize();
    void cursorSearch_data();
    void cursorSearch();
    void cursorSearchManyRows_data();
    void cursorSearchManyRows();
    void cursorRefusesName();

    void testDataBytes_data();
    void testDataBytes();
    void viewOnly_data();
    void viewOnly();
    void stopsAcrossObjects_data();
    void stopsAcrossObjects();
    void outOfOrderSeeks_data();
    void outOfOrderSeeks();
    void writeToDb_data();
    void writeToDb();
    void writeToDbSkipsArchived_data();
    void writeToDbSkipsArchived();
    void writeToDbReadsOwnSeconds();
    void notRecordsShownNeverSent();
    void erasedFlashNeverSent();
    void dialogsAndGuard();
    void cleanupTestCase();

private:
    bool fillPages(const QString& rows);
    TestDatabase* database();
    bool startHost();
    QObject* connectionPlugin() const;
    // The last "TestData" the connection plug-in was given, decoded.
    bool lastSent(RecordMessage* m) const;
    // startHost, with the connection's parameters naming the test database and the account.
    bool startHostOnDatabase();
    QString writeDump(const QByteArray& bytes, bool mk7);
    std::unique_ptr<TestDatabase> tdb;
    std::unique_ptr<ClientAccount> account;
    std::unique_ptr<HostFixture> fixture;
    std::unique_ptr<Player> player;
    QTemporaryDir appDir;
    QMap<QString, int> objects; // name -> id of the modem objects
};

TestDatabase* TestPlayerReaders::database()
{
    if (!tdb) {
        tdb.reset(new TestDatabase(QStringLiteral("readers")));
        if (!tdb->isOpen())
            qWarning("test database: %s", qPrintable(tdb->error()));
    }
    return tdb->isOpen() ? tdb.get() : nullptr;
}

void TestPlayerReaders::modemMapFromDatabase()
{
    SKIP_WITHOUT_TEST_DB();
    TestDatabase* db = database();
    QVERIFY(db);
    const int a = TestBuild::addObject(db->db(), QStringLiteral("A"), QStringLiteral("12345"));
    const int b = TestBuild::addObject(db->db(), QStringLiteral("B"), QStringLiteral("not a number"));
    const int c = TestBuild::addObject(db->db(), QStringLiteral("C"), QStringLiteral(" 777 "));
    QVERIFY(a > 0 && b > 0 && c > 0);
    QVERIFY(ReadArcFile::setup(db->db(), nullptr));
    const QMap<int, int> expected{{12345, a}, {777, c}};
    QCOMPARE(ReadArcFile::modemMap(), expected);
}

bool TestPlayerReaders::fillPages(const QString& rows)
{
    TestDatabase* db = database();
    if (!db || !db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS pages (id int, t bigint, k int)"))
        || !db->exec(QStringLiteral("TRUNCATE pages")))
        return false;
    const QList<QPair<int, int>> list = rowsOf(rows);
    for (int i = 0; i < list.size(); ++i) {
        if (!db->exec(QStringLiteral("INSERT INTO pages VALUES (?, ?, ?)"), {i, list.at(i).first, list.at(i).second}))
            return false;
    }
    return true;
}

void TestPlayerReaders::cursorPaging()
{
    SKIP_WITHOUT_TEST_DB();
    QVERIFY(fillPages(QStringLiteral("10:1 11:1 12:1 13:1 14:1 15:1 16:1 17:1 18:1 19:1")));
    QStandardItemModel model;
    FormCursor cursor(&model);
    QList<int> firstIds;
    connect(&cursor, &FormCursor::readPage, this, [&](QSqlQuery* page) {
        model.clear();
        while (page->next())
            model.appendRow(new QStandardItem(page->value(0).toString()));
        firstIds << (model.rowCount() > 0 ? model.item(0)->text().toInt() : -1);
    });
    QList<int> selectedRows;
    connect(&cursor, &FormCursor::selected, this, [&](const QModelIndex& i) { selectedRows << i.row(); });
    cursor.resize(300, 150);
    cursor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cursor));
    QTRY_COMPARE(cursor.tableView()->height(), 150);

    QVERIFY(cursor.open(database()->db(), QStringLiteral("cursT"), QStringLiteral("FROM pages"),
                        QStringLiteral("ORDER BY t, id")));
    // 10 rows; 150 px / 30 - 1 = 4 rows a page; the scroll bar runs 0 .. 10 - 4 = 6.
    QCOMPARE(cursor.rowCount(), 10);
    QCOMPARE(cursor.pageSize(), 4);
    QCOMPARE(cursor.scrollBar()->maximum(), 6);
    QCOMPARE(firstIds, QList<int>{0});
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(cursor.tableView()->rowHeight(0), 30);

    cursor.scrollBar()->setValue(6); // the last page: rows 6 to 9
    QCOMPARE(firstIds.last(), 6);
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.item(3)->text(), QStringLiteral("9"));
    QCOMPARE(selectedRows, QList<int>{0});
    // A row chosen in the table is handed on; activation too.
    QList<int> activatedRows;
    connect(&cursor, &FormCursor::activated, this, [&](const QModelIndex& i) { activatedRows << i.row(); });
    cursor.tableView()->selectRow(2);
    QCOMPARE(selectedRows, (QList<int>{0, 2}));
    emit cursor.tableView()->activated(model.index(3, 0));
    QCOMPARE(activatedRows, QList<int>{3});

    // Opening again with the same name closes the held cursor first.
    QVERIFY(fillPages(QStringLiteral("10:1 11:1")));
    QVERIFY(cursor.open(database()->db(), QStringLiteral("cursT"), QStringLiteral("FROM pages"),
                        QStringLiteral("ORDER BY t, id")));
    QCOMPARE(cursor.rowCount(), 2);
    QCOMPARE(cursor.scrollBar()->maximum(), 0);
    QCOMPARE(model.rowCount(), 2);

    // No rows: open succeeds, range 0 .. 0, an empty page.
    QVERIFY(fillPages(QString()));
    QVERIFY(cursor.open(database()->db(), QStringLiteral("cursT"), QStringLiteral("FROM pages"),
                        QStringLiteral("ORDER BY t, id")));
    QCOMPARE(cursor.rowCount(), 0);
    QCOMPARE(model.rowCount(), 0);
}

void TestPlayerReaders::cursorPageFollowsSize_data()
{
    QTest::addColumn<int>("openHeight"); // 0: opened before the table is shown and laid out
    QTest::addColumn<int>("scrollTo");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("firstId");
    // Ten rows. Hidden, the table has no height of its own: a page of one row until it is shown
    // at 150 px: 150 / 30 - 1 = 4 rows, the bar 0 .. 10 - 4 = 6.
    QTest::newRow("opened hidden, shown") << 0 << 0 << 150 << 4 << 6 << 0;
    // 150 px (4 rows) shrunk to 70 px (the table's least height): 70 / 30 - 1 = 1 row, the bar
    // 0 .. 9.
    QTest::newRow("shrunk") << 150 << 0 << 70 << 1 << 9 << 0;
    // 90 px (2 rows) on the last page (rows 8, 9), grown to 240 px: 240 / 30 - 1 = 7 rows; the
    // bar 0 .. 3 takes the value back to 3, rows 3 .. 9.
    QTest::newRow("last page grown") << 90 << 8 << 240 << 7 << 3 << 3;
}

// The page follows the table's height: a page fetched before the layout gave the table its
// height (one row) fills when the table is shown or resized.
void TestPlayerReaders::cursorPageFollowsSize()
{
    SKIP_WITHOUT_TEST_DB();
    QFETCH(int, openHeight);
    QFETCH(int, scrollTo);
    QFETCH(int, height);
    QFETCH(int, page);
    QFETCH(int, maximum);
    QFETCH(int, firstId);
    QVERIFY(fillPages(QStringLiteral("10:1 11:1 12:1 13:1 14:1 15:1 16:1 17:1 18:1 19:1")));
    QStandardItemModel model;
    FormCursor cursor(&model);
    connect(&cursor, &FormCursor::readPage, this, [&](QSqlQuery* rows) {
        model.clear();
        while (rows->next())
            model.appendRow(new QStandardItem(rows->value(0).toString()));
    });
    const auto open = [&] {
        return cursor.open(database()->db(), QStringLiteral("cursF"), QStringLiteral("FROM pages"),
                           QStringLiteral("ORDER BY t, id"));
    };
    if (openHeight == 0) {
        QVERIFY(open());
        QCOMPARE(cursor.pageSize(), 1);
        QCOMPARE(model.rowCount(), 1);
    }
    cursor.resize(300, openHeight == 0 ? height : openHeight);
    cursor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cursor));
    if (openHeight != 0) {
        QTRY_COMPARE(cursor.tableView()->height(), openHeight);
        QVERIFY(open());
        cursor.scrollBar()->setValue(scrollTo);
        cursor.resize(300, height);
    }
    QTRY_COMPARE(cursor.tableView()->height(), height);
    QTRY_COMPARE(cursor.pageSize(), page);
    QCOMPARE(cursor.scrollBar()->maximum(), maximum);
    QCOMPARE(cursor.scrollBar()->value(), firstId);
    QCOMPARE(model.rowCount(), page);
    QCOMPARE(model.item(0)->text().toInt(), firstId);
}

void TestPlayerReaders::cursorSearch_data()
{
    QTest::addColumn<QString>("rows");
    QTest::addColumn<uint>("time");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("position");
    const QString equal = QStringLiteral("10:5 20:5 20:5 20:5 22:5");
    // The last row at or before the time: with 10, 20, 20, 20, 22 and 25 the fifth row (22).
    QTest::newRow("after the last row") << equal << 25u << 5 << 4;
    QTest::newRow("equal times: the last of them") << equal << 20u << 5 << 3;
    QTest::newRow("between 20 and 22") << equal << 21u << 5 << 3;
    QTest::newRow("the first row's time") << equal << 10u << 5 << 0;
    QTest::newRow("before the first row") << equal << 9u << 5 << -1;
    const QString ends = QStringLiteral("100:5 100:5 105:5");
    QTest::newRow("100, 100, 105 at 100") << ends << 100u << 5 << 1;
    QTest::newRow("100, 100, 105 at 105") << ends << 105u << 5 << 2;
    QTest::newRow("100, 100, 105 past the end") << ends << 999u << 5 << 2;
    const QString keys = QStringLiteral("10:7 11:8 12:0 13:8 14:8");
    QTest::newRow("steps back to the key") << keys << 11u << 7 << 0;
    QTest::newRow("a key of 0 ends the walk") << keys << 14u << 7 << 2;
    QTest::newRow("own key at once") << keys << 13u << 8 << 3;
    QTest::newRow("walk passes the first row") << QStringLiteral("10:8 11:8") << 11u << 7 << -1;
    QTest::newRow("empty") << QString() << 10u << 5 << -1;
}

void TestPlayerReaders::cursorSearch()
{
    SKIP_WITHOUT_TEST_DB();
    QFETCH(QString, rows);
    QFETCH(uint, time);
    QFETCH(int, key);
    QFETCH(int, position);
    QVERIFY(fillPages(rows));
    QStandardItemModel model;
    FormCursor cursor(&model);
    cursor.resize(300, 90); // 90 / 30 - 1 = 2 rows a page
    cursor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cursor));
    QVERIFY(cursor.open(database()->db(), QStringLiteral("cursS"), QStringLiteral("FROM pages"),
                        QStringLiteral("ORDER BY t, id")));
    QCOMPARE(cursor.searchPosByTime(time, key, 1, 2), position);
    const int shown = qBound(0, position, cursor.scrollBar()->maximum());
    QCOMPARE(cursor.scrollBar()->value(), shown);
}

void TestPlayerReaders::cursorSearchManyRows_data()
{
    QTest::addColumn<QString>("rows"); // then 3000 rows of key 8 at 100, 101, .. 3099
    QTest::addColumn<uint>("time");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("position");
    // Key 9 has no row: none at or before 5000, whatever the rows of key 8 in between.
    QTest::newRow("key without rows") << QStringLiteral("10:7 11:7") << 5000u << 9 << -1;
    // Key 7's last row is the second, far behind 3000 rows of key 8.
    QTest::newRow("key far back") << QStringLiteral("10:7 11:7") << 5000u << 7 << 1;
    // A row of key 0 at 50 stops there (the third row).
    QTest::newRow("key 0 far back") << QStringLiteral("10:7 11:7 50:0") << 5000u << 9 << 2;
    // Key 8 at 2000: the row of 2000 is the 2000 - 100 + 2 = 1902nd.
    QTest::newRow("own key among them") << QStringLiteral("10:7 11:7") << 2000u << 8 << 1902;
}

// A search costs a bounded number of statements however many rows of other keys lie between
// the time and the key's row (a row-by-row walk back took two a row: minutes on a day of 1 s
// records).
void TestPlayerReaders::cursorSearchManyRows()
{
    SKIP_WITHOUT_TEST_DB();
    QFETCH(QString, rows);
    QFETCH(uint, time);
    QFETCH(int, key);
    QFETCH(int, position);
    QVERIFY(fillPages(rows));
    QVERIFY(database()->exec(QStringLiteral("INSERT INTO pages SELECT 100 + g, 100 + g, 8 FROM generate_series(0, 2999) g")));
    QStandardItemModel model;
    FormCursor cursor(&model);
    cursor.resize(300, 90);
    cursor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&cursor));
    QVERIFY(cursor.open(database()->db(), QStringLiteral("cursS"), QStringLiteral("FROM pages"),
                        QStringLiteral("ORDER BY t, id")));
    const int before = cursor.statementCount();
    QCOMPARE(cursor.searchPosByTime(time, key, 1, 2), position);
    // A bisection of 3003 rows takes 12 probes of two statements: far below 100.
    QVERIFY2(cursor.statementCount() - before < 100, qPrintable(QString::number(cursor.statementCount() - before)));
}

void TestPlayerReaders::cursorRefusesName()
{
    QStandardItemModel model;
    FormCursor cursor(&model);
    QSqlDatabase none;
    QVERIFY(!cursor.open(none, QStringLiteral("c\"; DROP TABLE x; --"), QStringLiteral("FROM pages"), QString()));
    QVERIFY(!cursor.open(none, QString(), QStringLiteral("FROM pages"), QString()));
    QCOMPARE(cursor.rowCount(), 0);
    QCOMPARE(cursor.searchPosByTime(10, 1, 1, 2), -1);
}


// ---------------------------------------------------------------------------------------------
// The player's black-box commands, in the client host with the stand-in connection whose
// database parameters name the test database and the clients' read-only account.

namespace {

// "second/number/speed" of each point of a track, seconds after kT.
QStringList trackText(PlayRoute* r)
{
    QStringList out;
    if (!r)
        return out;
    for (int k = 0; k < r->count(); ++k)
        for (const PlayData& p : *r->partAt(k))
            out << QStringLiteral("%1/%2/%3").arg(qint64(p.time) - qint64(kT)).arg(p.number).arg(p.speed);
    return out;
}

} // namespace

bool TestPlayerReaders::startHost()
{
    if (player)
        return true;
    TestDatabase* db = database();
    if (!db)
        return false;
    fixture = std::make_unique<HostFixture>();
    if (!fixture->start({{QStringLiteral("connection"), QStringLiteral("a_connection.so")},
                         {QStringLiteral(LUMO_PLUGIN), QStringLiteral("libLumo.so")}},
                        1))
        return false;
    account = std::make_unique<ClientAccount>(db, QStringLiteral("readers_client"));
    QString error;
    if (!account->open(&error)) {
        qWarning("client account: %s", qPrintable(error));
        return false;
    }
    objects.insert(QStringLiteral("A"), TestBuild::addObject(db->db(), QStringLiteral("A"), QStringLiteral("4097")));
    objects.insert(QStringLiteral("B"), TestBuild::addObject(db->db(), QStringLiteral("B"), QStringLiteral("4098")));
    player = std::make_unique<Player>(appDir.path());
    player->SetKernelInterface(fixture->host.get());
    player->SetMapModel(nullptr, 0);
    return objects.value(QStringLiteral("A")) > 0 && objects.value(QStringLiteral("B")) > 0;
}

void TestPlayerReaders::cleanupTestCase()
{
    player.reset();
    if (fixture)
        fixture->stop();
    account.reset();
}

bool TestPlayerReaders::startHostOnDatabase()
{
    if (!startHost())
        return false;
    return QMetaObject::invokeMethod(
        connectionPlugin(), "setConnectionString",
        Q_ARG(QStringList, QStringList({database()->name(), TestDatabase::host(), account->loginName(), account->password(),
                                        QString::number(TestDatabase::port())})));
}

bool TestPlayerReaders::lastSent(RecordMessage* m) const
{
    QByteArray last;
    QMetaObject::invokeMethod(connectionPlugin(), "sentData", Q_RETURN_ARG(QByteArray, last),
                              Q_ARG(QByteArray, QByteArray("TestData")));
    return RecordMessage::decode(last, *m);
}

QObject* TestPlayerReaders::connectionPlugin() const
{
    for (VeltPlugin* p : *fixture->host->GetPlugins())
        if (qobject_cast<ConnectionInterface*>(p->object))
            return p->object;
    return nullptr;
}

QString TestPlayerReaders::writeDump(const QByteArray& bytes, bool mk7)
{
    const QString name = appDir.filePath(mk7 ? QStringLiteral("mk7.txt") : QStringLiteral("plain.txt"));
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return QString();
    return name;
}

void TestPlayerReaders::testDataBytes_data()
{
    QTest::addColumn<QList<Sensor>>("sensors");
    QTest::addColumn<QByteArray>("bytes");
    // Object 7, x 1, y 2, speed 3, course 4, time 5, no sensors, null packet, 'a': 33 bytes.
    QTest::newRow("no sensors") << QList<Sensor>()
                                << QByteArray::fromHex("00000007 00000001 00000002 00000003 00000004 00000005"
                                                       "00000000 FFFFFFFF 61");
    // One sensor adds 12: mark FF, 0, type 20 LE, 1.5f = 3FC00000 LE, status 0F, three zeros.
    QTest::newRow("one sensor") << QList<Sensor>{Sensor(255, 20, 1.5f, 15)}
                                << QByteArray::fromHex("00000007 00000001 00000002 00000003 00000004 00000005"
                                                       "00000001 FF001400 0000C03F 0F000000 FFFFFFFF 61");
}

void TestPlayerReaders::testDataBytes()
{
    QFETCH(QList<Sensor>, sensors);
    QFETCH(QByteArray, bytes);
    PlayData p;
    p.objectId = 7;
    p.x = 1;
    p.y = 2;
    p.speed = 3;
    p.course = 4;
    p.time = 5;
    p.sensors = sensors;
    p.number = 99; // neither number nor flag is sent
    p.flag = true;
    QCOMPARE(Player::testDataPayload(p).toHex(), bytes.toHex());
    QCOMPARE(Player::testDataPayload(p).size(), 33 + 12 * sensors.size());
}

namespace {

// A: standing at 0 and 100 s, moving at 200 s (10 kn = 18 km/h): a stop of 200 s. An unmapped
// block (0x1003) at 50 s. B: standing at 300 and 400 s, the file ends: the closing call closes
// that stop (100 s) and adds no point.
QByteArray viewPlain()
{
    BlackBoxDumpWriter w;
    w.modem(0x1001);
    BlackBoxRecord a0 = baseRecord(kT);
    BlackBoxRecord a1 = baseRecord(kT + 100);
    BlackBoxRecord a2 = baseRecord(kT + 200);
    a2.speed = 10;
    w.records({a0, a1});
    w.modem(0x1003);
    BlackBoxRecord u = baseRecord(kT + 50);
    u.speed = 10;
    w.records({u});
    w.modem(0x1001);
    w.records({a2});
    w.modem(0x1002);
    w.records({baseRecord(kT + 300), baseRecord(kT + 400)});
    return w.bytes();
}

QByteArray viewMk7()
{
    auto packet = [](quint16 block, const QList<QByteArray>& records) {
        return mk7::line(mk7::fieldPacket(mk7::oneField(mk7::shortRecordsField(records)), block));
    };
    QByteArray out = packet(4097, {mk7::shortRecord(kX, kY, kT, 0, 0), mk7::shortRecord(kX, kY, kT + 100, 0, 0)});
    out += packet(0x1003, {mk7::shortRecord(kX, kY, kT + 50, 18, 0)});
    out += packet(4097, {mk7::shortRecord(kX, kY, kT + 200, 18, 0)});
    out += packet(4098, {mk7::shortRecord(kX, kY, kT + 300, 0, 0), mk7::shortRecord(kX, kY, kT + 400, 0, 0)});
    return out;
}

} // namespace

void TestPlayerReaders::viewOnly_data()
{
    QTest::addColumn<bool>("mk7");
    QTest::addColumn<QByteArray>("dump");
    QTest::addColumn<bool>("shown");
    QTest::newRow("plain") << false << viewPlain() << true;
    QTest::newRow("mk7") << true << viewMk7() << true;
    QTest::newRow("plain without records") << false << QByteArray("modem number: 1001\r\n") << false;
    // A bare "A4D5" is a cut packet now, named as such (mk7Damaged): a whole packet without
    // stored records stands for the file that holds none.
    QTest::newRow("mk7 without records")
        << true << mk7::line(mk7::fieldPacket(mk7::oneField(mk7::timeField(kT)), 7)) << false;
}

void TestPlayerReaders::viewOnly()
{
    SKIP_WITHOUT_TEST_DB();
    QFETCH(bool, mk7);
    QFETCH(QByteArray, dump);
    QFETCH(bool, shown);
    QVERIFY(startHostOnDatabase());
    // Tracks of an earlier view go, whatever this file holds.
    QVERIFY(player->viewBlackBox(writeDump(viewPlain(), false), false));
    QVERIFY(!player->tracks().isEmpty());
    // Playing while the next file replaces the tracks: the old current track goes with them.
    player->playForward();
    QStringList messages;
    player->setBlackBoxDialogs({nullptr, nullptr, [&](const QString&, const QString& t) { messages << t; }});

    QCOMPARE(player->viewBlackBox(writeDump(dump, mk7), mk7), shown);
    QVERIFY(messages.isEmpty());
    QVERIFY(!player->isLoading());
    const int a = objects.value(QStringLiteral("A"));
    const int b = objects.value(QStringLiteral("B"));
    if (!shown) {
        QVERIFY(player->tracks().isEmpty());
        QVERIFY(!player->current());
        return;
    }
    // No track of object 0, none doubled by the closing call; numbers in file order.
    QCOMPARE(player->tracks().keys(), (QList<int>{-0x1003, a, b}));
    QCOMPARE(trackText(player->tracks().value(a)), (QStringList{"0/1/0", "100/2/0", "200/4/18"}));
    QCOMPARE(trackText(player->tracks().value(-0x1003)), QStringList{"50/3/18"});
    QCOMPARE(trackText(player->tracks().value(b)), (QStringList{"300/5/0", "400/6/0"}));
    QCOMPARE(player->currentUnixTime(), int(kT));
    QVERIFY(player->tracks().values().contains(player->current()));
}

void TestPlayerReaders::stopsAcrossObjects_data()
{
    QTest::addColumn<QString>("records"); // "<modem A|B><s>/<speed>" at kT + s, file order
    QTest::addColumn<QString>("stops");   // "<start s>/<length s>" by start, the minimum is 60 s
    // A stands at 0 and 100, its last records: its stop is 100 - 0, never up to B's 5000.
    QTest::newRow("stop open at A's end, B moving") << "A0/0 A100/0 B5000/10" << "0/100";
    // B stands from 5000 and moves at 5200: 200 s; A's stop closes at its own 100.
    QTest::newRow("stop open at A's end, B standing") << "A0/0 A100/0 B5000/0 B5200/10" << "0/100 5000/200";
    // The same object moving on at 5000 ends its stop there: 5000 - 0.
    QTest::newRow("same object moves on") << "A0/0 A100/0 A5000/10" << "0/5000";
    // B's record between A's does not end A's stop: A moves at 200, 200 - 0.
    QTest::newRow("another object's record inside a stop") << "A0/0 B50/10 A100/0 A200/10" << "0/200";
    // Both stand at the file's end: each closes at its own last record, 100 - 0 and 400 - 300.
    QTest::newRow("both standing at the end") << "A0/0 A100/0 B300/0 B400/0" << "0/100 300/100";
    // 30 - 0 is under the minimum.
    QTest::newRow("short stop") << "A0/0 A30/0 B100/10" << "";
}

void TestPlayerReaders::stopsAcrossObjects()
{
    SKIP_WITHOUT_TEST_DB();
    QFETCH(QString, records);
    QVERIFY(startHostOnDatabase());
    BlackBoxDumpWriter w;
    QChar modem;
    for (const QString& r : records.split(QLatin1Char(' '))) {
        if (r.at(0) != modem) {
            modem = r.at(0);
            w.modem(modem == QLatin1Char('A') ? 0x1001 : 0x1002);
        }
        const QStringList f = r.mid(1).split(QLatin1Char('/'));
        BlackBoxRecord b = baseRecord(kT + f.value(0).toUInt());
        b.speed = quint8(f.value(1).toUInt());
        w.records({b});
    }
    QVERIFY(player->viewBlackBox(writeDump(w.bytes(), false), false));
    QStandardItemModel* rows = player->parkingModel();
    QMap<uint, int> seen;
    for (int r = 0; r < rows->rowCount(); ++r)
        seen.insert(rows->index(r, 0).data(TraceViewer::RoleTime).toUInt() - kT,
                    rows->index(r, 2).data(TraceViewer::RoleLength).toInt());
    QStringList text;
    for (auto it = seen.constBegin(); it != seen.constEnd(); ++it)
        text << QStringLiteral("%1/%2").arg(it.key()).arg(it.value());
    QTEST(text.join(QLatin1Char(' ')), "stops");
}

void TestPlayerReaders::outOfOrderSeeks_data()
{
    QTest::addColumn<QString>("records"); // object A's record times (s after kT), file order
    QTest::addColumn<QString>("seeks");   // "<seek s>=<time s of the record shown>"
    const QString seeks = QStringLiteral("0=0 50=0 100=100 150=100 200=200 299=200 300=300 400=400 450=400");
    QTest::newRow("reversed") << "400 300 200 100 0" << seeks;
    QTest::newRow("one record late") << "0 100 300 200 400" << seeks;
    // A block's memory written round: its newest page comes first in the dump.
    QTest::newRow("newest page first") << "300 400 0 100 200" << seeks;
    QTest::newRow("in order") << "0 100 200 300 400" << seeks;
}

// "View only" of a dump whose records are out of time order: the track holds them by time, and
// a seek shows the record at or before the time sought.
void TestPlayerReaders::outOfOrderSeeks()
{
    SKIP_WITHOUT_TEST_DB();
    QFETCH(QString, records);
    QFETCH(QString, seeks);
    QVERIFY(startHostOnDatabase());
    BlackBoxDumpWriter w;
    w.modem(0x1001);
    QList<BlackBoxRecord> list;
    for (const QString& t : records.split(QLatin1Char(' '))) {
        BlackBoxRecord r = baseRecord(kT + t.toUInt());
        r.speed = 10;
        list << r;
    }
    w.records(list);
    QVERIFY(player->viewBlackBox(writeDump(w.bytes(), false), false));
    PlayRoute* track = player->tracks().value(objects.value(QStringLiteral("A")));
    QVERIFY(track);
    QStringList shown;
    for (const QString& seek : seeks.split(QLatin1Char(' '))) {
        player->setPos(kT + seek.section(QLatin1Char('='), 0, 0).toUInt());
        shown << seek.section(QLatin1Char('='), 0, 0) + QLatin1Char('=')
                + QString::number(qint64(track->current().time) - qint64(kT));
    }
    QCOMPARE(shown.join(QLatin1Char(' ')), seeks);
    QStringList times;
    for (const QString& item : trackText(track))
        times << item.section(QLatin1Char('/'), 0, 0);
    QCOMPARE(times.join(QLatin1Char(' ')), QStringLiteral("0 100 200 300 400"));
}

void TestPlayerReaders::writeToDb_data()
{
    QTest::addColumn<bool>("mk7");
    QTest::addColumn<QByteArray>("dump");
    QTest::addColumn<int>("sent");
    // Five records of objects (the unmapped block's is not sent), the closing call not at all.
    QTest::newRow("plain") << false << viewPlain() << 5;
    QTest::newRow("mk7") << true << viewMk7() << 5;
    QTest::newRow("empty") << false << QByteArray() << 0;
}

void TestPlayerReaders::writeToDb()
{
    SKIP_WITHOUT_TEST_DB();
    QFETCH(bool, mk7);
    QFETCH(QByteArray, dump);
    QFETCH(int, sent);
    QVERIFY(startHostOnDatabase());
    QStringList messages;
    player->setBlackBoxDialogs({nullptr, nullptr, [&](const QString&, const QString& t) { messages << t; }});
    const int before = player->blackBoxRecordsSent();
    player->sendBlackBox(writeDump(dump, mk7), mk7);
    QCOMPARE(player->blackBoxRecordsSent() - before, sent);
    QCOMPARE(messages.size(), 1);
    if (sent == 0)
        return;
    // The last one sent: B's record at 400 s.
    RecordMessage m;
    QVERIFY(lastSent(&m));
    QCOMPARE(m.record.id, objects.value(QStringLiteral("B")));
    QCOMPARE(m.record.time_unix, int(kT + 400));
    QCOMPARE(m.kind, qint8('a'));
    QVERIFY(m.packet.isNull());
}

void TestPlayerReaders::writeToDbSkipsArchived_data()
{
    // Rows already in the archive, "object second x y speed course type" with the object A or
    // B; viewPlain() holds A at 0, 100 (standing) and 200 (18 km/h), B at 300 and 400, and an
    // unmapped block at 50 (never sent).
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("skipped");
    const QString at = QStringLiteral("%1 %2 %3 0 0 %4");
    QTest::newRow("nothing archived") << QStringList() << 5 << 0;
    // Live records of the same moments: A at 0 and 100.
    QTest::newRow("overlapping live data")
        << QStringList{at.arg("A 0").arg(kXDeg).arg(kYDeg).arg("r"), at.arg("A 100").arg(kXDeg).arg(kYDeg).arg("r")}
        << 3 << 2;
    // The file written before: every record is there as a stored one.
    QTest::newRow("written before")
        << QStringList{at.arg("A 0").arg(kXDeg).arg(kYDeg).arg("a"), at.arg("A 100").arg(kXDeg).arg(kYDeg).arg("a"),
                       QStringLiteral("A 200 %1 %2 18 0 a").arg(kXDeg).arg(kYDeg),
                       at.arg("B 300").arg(kXDeg).arg(kYDeg).arg("a"), at.arg("B 400").arg(kXDeg).arg(kYDeg).arg("a")}
        << 0 << 5;
    // Same second, another place, speed or object: not the same record.
    QTest::newRow("same second, other contents")
        << QStringList{at.arg("A 0").arg(kXDeg + 1).arg(kYDeg).arg("r"),
                       QStringLiteral("A 200 %1 %2 17 0 r").arg(kXDeg).arg(kYDeg),
                       at.arg("B 0").arg(kXDeg).arg(kYDeg).arg("r")}
        << 5 << 0;
}

void TestPlayerReaders::writeToDbSkipsArchived()
{
    SKIP_WITHOUT_TEST_DB();
    QFETCH(QStringList, rows);
    QFETCH(int, sent);
    QFETCH(int, skipped);
    QVERIFY(startHostOnDatabase());
    TestDatabase* db = database();
    QVERIFY(db->exec(QStringLiteral("DELETE FROM archive.master_table")));
    for (const QString& row : rows) {
        const QStringList f = row.split(QLatin1Char(' '));
        QVERIFY(db->exec(QStringLiteral("INSERT INTO archive.master_table (id_object, time_unix, sens_1, sens_2, "
                                        "sens_3, sens_4, type) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                         {objects.value(f.at(0)), qint64(kT) + f.at(1).toInt(), f.at(2).toInt(), f.at(3).toInt(),
                          f.at(4).toInt(), f.at(5).toInt(), f.at(6)}));
    }
    QStringList messages;
    player->setBlackBoxDialogs({nullptr, nullptr, [&](const QString& title, const QString& t) { messages << title + ": " + t; }});
    const int before = player->blackBoxRecordsSent();
    const int skippedBefore = player->blackBoxRecordsSkipped();
    player->sendBlackBox(writeDump(viewPlain(), false), false);
    QCOMPARE(player->blackBoxRecordsSent() - before, sent);
    QCOMPARE(player->blackBoxRecordsSkipped() - skippedBefore, skipped);
    QCOMPARE(messages, QStringList{QStringLiteral("Write to DB: Records sent to the archive: %1.\n"
                                                  "Records already in the archive, skipped: %2.\n"
                                                  "Records of blocks that belong to no object, not sent: 1.")
                                       .arg(sent)
                                       .arg(skipped)});
    QVERIFY(db->exec(QStringLiteral("DELETE FROM archive.master_table")));
}

// Two records a month apart over an archive full of that month's rows: only the rows of the
// two seconds are read, the one stored before is skipped, the other sent.
void TestPlayerReaders::writeToDbReadsOwnSeconds()
{
    SKIP_WITHOUT_TEST_DB();
    QVERIFY(startHostOnDatabase());
    TestDatabase* db = database();
    const int a = objects.value(QStringLiteral("A"));
    const qint64 month = 30 * 86400;
    QVERIFY(db->exec(QStringLiteral("DELETE FROM archive.master_table")));
    // 3,000 rows of A between the two seconds (every 864 s from kT + 1), then the row of kT
    // exactly as the dump holds it and one of kT + month at another place.
    QVERIFY(db->exec(QStringLiteral("INSERT INTO archive.master_table (id_object, time_unix, sens_1, sens_2, sens_3, "
                                    "sens_4, type) SELECT ?, ? + 1 + 864 * g, 1, 1, 0, 0, 'r' FROM generate_series(0, 2999) g"),
                     {a, qint64(kT)}));
    QVERIFY(db->exec(QStringLiteral("INSERT INTO archive.master_table (id_object, time_unix, sens_1, sens_2, sens_3, "
                                    "sens_4, type) VALUES (?, ?, ?, ?, 0, 0, 'a'), (?, ?, ?, ?, 0, 0, 'r')"),
                     {a, qint64(kT), kXDeg, kYDeg, a, qint64(kT) + month, kXDeg + 1, kYDeg}));
    BlackBoxDumpWriter w;
    w.modem(0x1001);
    w.records({baseRecord(kT), baseRecord(quint32(kT + month))});
    QStringList messages;
    player->setBlackBoxDialogs({nullptr, nullptr, [&](const QString&, const QString& t) { messages << t; }});
    const int before = player->blackBoxRecordsSent();
    const int skippedBefore = player->blackBoxRecordsSkipped();
    player->sendBlackBox(writeDump(w.bytes(), false), false);
    QCOMPARE(player->blackBoxRecordsSent() - before, 1);
    QCOMPARE(player->blackBoxRecordsSkipped() - skippedBefore, 1);
    QCOMPARE(player->blackBoxArchiveRowsRead(), qint64(2));
    QVERIFY(db->exec(QStringLiteral("DELETE FROM archive.master_table")));
}

// A line that is no record is named to the operator and never sent: only the good record goes.
void TestPlayerReaders::notRecordsShownNeverSent()
{
    SKIP_WITHOUT_TEST_DB();
    QVERIFY(startHostOnDatabase());
    BlackBoxDumpWriter w;
    w.modem(0x1001);
    w.records({baseRecord(kT)});
    w.line(QByteArray(62, 'X'));
    const QString file = writeDump(w.bytes(), false);
    QStringList messages;
    player->setBlackBoxDialogs({nullptr, nullptr, [&](const QString& title, const QString& t) { messages << title + ": " + t; }});

    QVERIFY(player->viewBlackBox(file, false));
    QCOMPARE(messages, QStringList{"Player: Lines skipped:\nline 3: not a record"});
    const int a = objects.value(QStringLiteral("A"));
    QCOMPARE(player->tracks().keys(), QList<int>{a});
    QCOMPARE(trackText(player->tracks().value(a)), QStringList{"0/1/0"});

    messages.clear();
    const int before = player->blackBoxRecordsSent();
    player->sendBlackBox(file, false);
    QCOMPARE(player->blackBoxRecordsSent() - before, 1);
    QCOMPARE(messages, QStringList{"Write to DB: Records sent to the archive: 1.\n"
                                   "Records already in the archive, skipped: 0.\n"
                                   "Lines skipped:\nline 3: not a record"});
    RecordMessage m;
    QVERIFY(lastSent(&m));
    QCOMPARE(m.record.time_unix, int(kT));
    QCOMPARE(m.record.sens_1, kXDeg);
}

// Erased flash is named and never sent; the dump's good record is written all the same.
void TestPlayerReaders::erasedFlashNeverSent()
{
    SKIP_WITHOUT_TEST_DB();
    QVERIFY(startHostOnDatabase());
    BlackBoxDumpWriter w;
    w.modem(0x1001);
    w.records({baseRecord(kT)});
    w.line(QByteArray(62, '0'));
    w.line(QByteArray(62, 'F'));
    const QString file = writeDump(w.bytes(), false);
    QStringList messages;
    player->setBlackBoxDialogs({nullptr, nullptr, [&](const QString& title, const QString& t) { messages << title + ": " + t; }});
    const int before = player->blackBoxRecordsSent();
    player->sendBlackBox(file, false);
    QCOMPARE(player->blackBoxRecordsSent() - before, 1);
    QCOMPARE(messages, QStringList{"Write to DB: Records sent to the archive: 1.\n"
                                   "Records already in the archive, skipped: 0.\n"
                                   "Lines skipped:\nline 3: impossible time or position\n"
                                   "line 4: impossible time or position"});
    RecordMessage m;
    QVERIFY(lastSent(&m));
    QCOMPARE(m.record.time_unix, int(kT));
}

void TestPlayerReaders::dialogsAndGuard()
{
    SKIP_WITHOUT_TEST_DB();
    QVERIFY(startHostOnDatabase());
    const QString file = writeDump(viewPlain(), false);
    QStringList captions;
    QStringList messages;
    bool confirm = false;
    int confirmations = 0;
    QString chosen;
    Player::BlackBoxDialogs d;
    d.openFile = [&](const QString& caption) {
        captions << caption;
        return chosen;
    };
    d.confirmWrite = [&] {
        ++confirmations;
        return confirm;
    };
    d.message = [&](const QString& title, const QString& text) { messages << title + ": " + text; };
    player->setBlackBoxDialogs(d);
    const int before = player->blackBoxRecordsSent();

    // No file chosen: nothing asked, nothing sent; the captions of both layouts are the same.
    player->sendBlackBoxFile();
    player->sendBlackBoxFileMk7();
    player->viewBlackBoxFileMk7();
    QCOMPARE(captions, (QStringList{"Open 'BlackBox' file. Write to DB", "Open 'BlackBox' file. Write to DB",
                                    "Open 'BlackBox' file. View only"}));
    QCOMPARE(confirmations, 0);
    // No to the question: nothing is sent.
    chosen = file;
    player->sendBlackBoxFile();
    QCOMPARE(confirmations, 1);
    QCOMPARE(player->blackBoxRecordsSent(), before);
    confirm = true;
    player->sendBlackBoxFile();
    QCOMPARE(player->blackBoxRecordsSent(), before + 5);
    // The result shown to the operator (the stand-in connection stores nothing).
    QCOMPARE(messages, QStringList{"Write to DB: Records sent to the archive: 5.\n"
                                   "Records already in the archive, skipped: 0.\n"
                                   "Records of blocks that belong to no object, not sent: 1."});
    messages.clear();

    // The archive unreachable: the message, and the tracks on screen stay. A black-box command
    // arriving meanwhile (here from inside that message) is refused by the loading guard.
    player->viewBlackBoxFile();
    const QList<int> shownTracks = player->tracks().keys();
    QVERIFY(!shownTracks.isEmpty());
    QMetaObject::invokeMethod(connectionPlugin(), "setConnectionString", Q_ARG(QStringList, QStringList()));
    bool reentered = false;
    d.message = [&](const QString& title, const QString& text) {
        messages << title + ": " + text;
        if (!reentered) {
            reentered = true;
            QVERIFY(player->isLoading());
            player->viewBlackBoxFile();
        }
    };
    player->setBlackBoxDialogs(d);
    player->viewBlackBoxFile();
    QCOMPARE(messages, (QStringList{"Error: Can not open Data base", "Player: A load is running: wait for it or cancel it"}));
    QVERIFY(!player->isLoading());
    QCOMPARE(player->tracks().keys(), shownTracks);
}

QTEST_MAIN(TestPlayerReaders)
#include "tst_player_readers.moc"
