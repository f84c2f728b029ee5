// The archive's track functions (archive.player_open, player_get_route, player_close) on the
// test database, called as the clients' read-only account that scripts/lib/client-role.sql makes.
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <memory>

#include "testsupport/clientaccount.h"
#include "testsupport/testdb.h"

class TestTrackArchive : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void route_data();
    void route();
    void twoHandles();
    void interleavedObjects();

private:
    bool insertRecords(const QString& records);
    QString route(const QString& handle, qint64 from, qint64 to, int object, int minimum, QString* error);
    QStringList getRoute(const QString& handle, int minimum, QString* error);

    std::unique_ptr<TestDatabase> tdb;
    std::unique_ptr<ClientAccount> account;
    QSqlDatabase client;
};

void TestTrackArchive::initTestCase()
{
    tdb.reset(new TestDatabase());
    REQUIRE_TEST_DB(*tdb);
    account.reset(new ClientAccount(tdb.get(), QStringLiteral("player")));
    QString error;
    QVERIFY2(account->open(&error), qPrintable(error));
    client = account->db();
}

void TestTrackArchive::cleanupTestCase()
{
    client = QSqlDatabase();
    account.reset();
    tdb.reset();
}

// "t/speed" records of object 7 in insertion (id_time) order; "/x0", "/y0" clear a coordinate,
// "/o8" gives the record to object 8.
bool TestTrackArchive::insertRecords(const QString& records)
{
    if (!tdb->exec(QStringLiteral("DELETE FROM archive.master_table")))
        return false;
    for (const QString& r : records.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList f = r.split(QLatin1Char('/'));
        const int t = f.value(0).toInt();
        const int x = f.contains(QStringLiteral("x0")) ? 0 : 370000000 + t;
        const int y = f.contains(QStringLiteral("y0")) ? 0 : 550000000 + t;
        const int object = f.contains(QStringLiteral("o8")) ? 8 : 7;
        if (!tdb->exec(QStringLiteral("INSERT INTO archive.master_table (time_unix, type, id_object, sens_1, "
                                      "sens_2, sens_3, sens_4) VALUES (?, 'r', ?, ?, ?, ?, 90)"),
                       {t, object, x, y, f.value(1).toInt()}))
            return false;
    }
    return true;
}

// Rows as "t:len" ("-" for NULL), checking the other columns against the record's time.
QStringList TestTrackArchive::getRoute(const QString& handle, int minimum, QString* error)
{
    QSqlQuery q(client);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT * FROM archive.player_get_route('%1', %2)").arg(handle).arg(minimum))) {
        *error = q.lastError().databaseText();
        return {};
    }
    QStringList out;
    while (q.next()) {
        const QSqlRecord rec = q.record();
        const int t = rec.value(QStringLiteral("time_unix")).toInt();
        const bool sameRecord = rec.value(QStringLiteral("x")).toInt() == 370000000 + t
            && rec.value(QStringLiteral("y")).toInt() == 550000000 + t
            && rec.value(QStringLiteral("course")).toInt() == 90;
        const QVariant len = rec.value(QStringLiteral("len_park"));
        QString row = sameRecord ? QString() : QStringLiteral("?");
        if (rec.value(QStringLiteral("id_object")).toInt() == 8)
            row += QStringLiteral("o8@");
        out << row + QStringLiteral("%1:%2").arg(t).arg(len.isNull() ? QStringLiteral("-") : QString::number(len.toLongLong()));
    }
    return out;
}

QString TestTrackArchive::route(const QString& handle, qint64 from, qint64 to, int object, int minimum, QString* error)
{
    client.transaction();
    QSqlQuery q(client);
    QString result;
    if (!q.exec(QStringLiteral("SELECT archive.player_open('%1', %2, %3, '{%4}')").arg(handle).arg(from).arg(to).arg(object)))
        *error = q.lastError().databaseText();
    else
        result = getRoute(handle, minimum, error).join(QLatin1Char(' '));
    client.rollback();
    return result;
}

void TestTrackArchive::route_data()
{
    QTest::addColumn<QString>("records");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<QString>("rows");

    // Period 100 <= t < 200 throughout.
    // Standing 100..130: 130 - 100 = 30 s >= 30; the rows after the start up to 130 go.
    QTest::newRow("stop at the period start") << "100/0 110/0 130/0 140/10 150/10" << 30 << "100:30 140:- 150:-";
    // Standing 110..150 up to the period's last record: 150 - 110 = 40; 200 is outside.
    QTest::newRow("stop at the period end") << "100/10 110/0 120/0 150/0 200/0" << 30 << "100:- 110:40";
    QTest::newRow("minimum - 1: no stop") << "100/10 110/0 139/0 140/10" << 30 << "100:- 110:- 139:- 140:-";
    QTest::newRow("minimum: a stop") << "100/10 110/0 140/0 150/10" << 30 << "100:- 110:30 150:-";
    QTest::newRow("minimum + 1: a stop") << "100/10 110/0 141/0 150/10" << 30 << "100:- 110:31 150:-";
    // The second record of second 110 is not after the start, so the detail query would not
    // load it: it stays. The moving record of second 150 is within 110 < t <= 150: it goes.
    QTest::newRow("repeated seconds") << "100/10 110/0 110/0 150/0 150/20 160/20" << 30 << "100:- 110:40 110:- 160:-";
    // 110..150 is a stop; the standing record after the moving one of second 150 lies within it,
    // so it starts nothing: 190 stands alone (0 s).
    QTest::newRow("standing again in a stop's last second")
        << "100/10 110/0 150/0 150/20 150/0 190/0 195/10" << 30 << "100:- 110:40 190:- 195:-";
    QTest::newRow("two stops") << "100/10 110/0 120/0 130/10 140/0 180/0 190/5" << 10 << "100:- 110:10 130:- 140:40 190:-";
    QTest::newRow("no rows") << "50/0 200/0" << 30 << "";
    QTest::newRow("no position, other object, period bounds")
        << "99/10 100/10 105/0/x0 107/0/y0 108/0/o8 150/10 199/10 200/10" << 30 << "100:- 150:- 199:-";
    QTest::newRow("standing throughout, below the minimum") << "100/0 101/0" << 30 << "100:- 101:-";
}

void TestTrackArchive::route()
{
    QFETCH(QString, records);
    QFETCH(int, minimum);
    QVERIFY(insertRecords(records));
    QString error;
    const QString rows = route(QStringLiteral("a"), 100, 200, 7, minimum, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QTEST(rows, "rows");

    // Every positioned record of the period is either a route row or loaded by the player's
    // parking detail query (start < t <= start + len), never both.
    int detail = 0;
    for (const QString& row : rows.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList f = row.split(QLatin1Char(':'));
        if (f[1] == QLatin1String("-"))
            continue;
        const qint64 start = f[0].toLongLong();
        detail += tdb->scalar(QStringLiteral("SELECT count(*) FROM archive.master_table WHERE time_unix >= %1 AND "
                                             "time_unix < %2 AND id_object=7 AND sens_1<>0 AND sens_2<>0")
                                  .arg(start + 1)
                                  .arg(start + f[1].toLongLong() + 1))
                      .toInt();
    }
    const int all = tdb->scalar(QStringLiteral("SELECT count(*) FROM archive.master_table WHERE time_unix >= 100 AND "
                                               "time_unix < 200 AND id_object=7 AND sens_1<>0 AND sens_2<>0"))
                        .toInt();
    QCOMPARE(rows.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() + detail, all);
}

void TestTrackArchive::twoHandles()
{
    QVERIFY(insertRecords(QStringLiteral("100/10 110/10 120/10/o8 130/0/o8 150/10 170/0/o8")));
    QString error;
    // Both objects under one handle: rows in time order, stops per object (object 8 stands
    // 130..170 = 40 s while object 7 moves at 150).
    QVERIFY(client.transaction());
    QSqlQuery q(client);
    QVERIFY(q.exec(QStringLiteral("SELECT archive.player_open('a', 100, 200, '{7,8}')")));
    QCOMPARE(getRoute(QStringLiteral("a"), 30, &error).join(QLatin1Char(' ')),
             QStringLiteral("100:- 110:- o8@120:- o8@130:40 150:-"));
    QVERIFY(client.rollback());
    QVERIFY(client.transaction());
    QVERIFY2(q.exec(QStringLiteral("SELECT archive.player_open('a', 100, 200, '{7}')")), qPrintable(q.lastError().text()));
    QVERIFY2(q.exec(QStringLiteral("SELECT archive.player_open('b', 100, 200, '{8}')")), qPrintable(q.lastError().text()));
    QCOMPARE(getRoute(QStringLiteral("a"), 30, &error).join(QLatin1Char(' ')), QStringLiteral("100:- 110:- 150:-"));
    // 170 - 130 = 40 s standing.
    QCOMPARE(getRoute(QStringLiteral("b"), 30, &error).join(QLatin1Char(' ')), QStringLiteral("o8@120:- o8@130:40"));
    QVERIFY(error.isEmpty());
    // Opening again replaces the handle's rows rather than adding to them.
    QVERIFY(q.exec(QStringLiteral("SELECT archive.player_open('a', 105, 200, '{7}')")));
    QCOMPARE(getRoute(QStringLiteral("a"), 30, &error).join(QLatin1Char(' ')), QStringLiteral("110:- 150:-"));
    QVERIFY(q.exec(QStringLiteral("SELECT archive.player_close('a')")));
    QCOMPARE(getRoute(QStringLiteral("b"), 30, &error).size(), 2);
    QVERIFY(getRoute(QStringLiteral("a"), 30, &error).isEmpty());
    QVERIFY2(error.contains(QLatin1String("not open")), qPrintable(error));
    error.clear();
    QVERIFY(client.rollback());
    // The rollback drops every handle, as closing does.
    QVERIFY(getRoute(QStringLiteral("b"), 30, &error).isEmpty());
    QVERIFY2(error.contains(QLatin1String("not open")), qPrintable(error));
    // A later transaction opens afresh.
    error.clear();
    QCOMPARE(route(QStringLiteral("b"), 100, 200, 8, 30, &error), QStringLiteral("o8@120:- o8@130:40"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// Two objects' records interleaved by time under one handle, read once: each object's stops are
// its own, the rows come in time order. Minimum 20 s:
//   7: 100 moving, 110 120 135 standing (135 - 110 = 25 s: a stop), 140 moving;
//   8: 105 115 125 standing (125 - 105 = 20 s: a stop), 130 moving, 150 160 standing (10 s: none).
void TestTrackArchive::interleavedObjects()
{
    QVERIFY(insertRecords(QStringLiteral("100/10 105/0/o8 110/0 115/0/o8 120/0 125/0/o8 130/10/o8 135/0 140/10 "
                                         "150/0/o8 160/0/o8")));
    QVERIFY(client.transaction());
    QSqlQuery q(client);
    QVERIFY(q.exec(QStringLiteral("SELECT archive.player_open('a', 100, 200, '{7,8}')")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 2); // the two objects named; the open reads no record
    QString error;
    QCOMPARE(getRoute(QStringLiteral("a"), 20, &error).join(QLatin1Char(' ')),
             QStringLiteral("100:- o8@105:20 110:25 o8@130:- 140:- o8@150:- o8@160:-"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The same request again reads the same rows.
    QCOMPARE(getRoute(QStringLiteral("a"), 20, &error).join(QLatin1Char(' ')),
             QStringLiteral("100:- o8@105:20 110:25 o8@130:- 140:- o8@150:- o8@160:-"));
    QVERIFY(client.rollback());
    // A session loads one object after another, each in a transaction of its own: past the
    // fifth call the server could keep one plan for every period; the rows stay the same.
    // Object 8 alone: 105..125 standing (20 s), 130 moving, 150 160 standing (10 s: no stop).
    for (int call = 1; call <= 8; ++call) {
        QCOMPARE(route(QStringLiteral("a"), 100, 200, 8, 20, &error), QStringLiteral("o8@105:20 o8@130:- o8@150:- o8@160:-"));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Object 7 alone: 100 moving, 110..135 standing (25 s), 140 moving.
        QCOMPARE(route(QStringLiteral("a"), 100, 200, 7, 20, &error), QStringLiteral("100:- 110:25 140:-"));
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
}

QTEST_GUILESS_MAIN(TestTrackArchive)
#include "tst_track_archive.moc"
