// Reports 8 and 9 on small row tables in the test database (TZ fixed), answers decoded field by
// field; every expected figure worked out by hand in the comments.

#include "servers/ReckonServer/tests/reportrig.h"

#include "common/tlog.h"

#include <QTemporaryDir>

#include <algorithm>
#include <ctime>

namespace {

constexpr int D0 = 1699920000; // a UTC midnight

QByteArray fuelRequest(const QList<int>& objects, int minFueling, int minSliv, bool showAddress, int from = D0, int to = D0 + 86400)
{
    return request11([&](QDataStream& o) {
        o << qint32(from) << qint32(to) << objects << QList<int>{from} << QList<int>{to} << qint32(minFueling) << qint32(minSliv)
          << showAddress;
    });
}

struct FuelBlock
{
    QVector<double> times;
    QVector<qint64> xs, ys;
    QVector<double> levels, states, eventTimes, durations, volumes, kinds, eventLevels;
    QVector<double> acrossSilence; // after the last object, when an object has an event
};

bool readFuel(const QByteArray& data, QList<int>& objects, bool& showAddress, QList<FuelBlock>& blocks)
{
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    in >> objects >> showAddress;
    for (int i = 0; i < objects.size(); ++i) {
        FuelBlock b;
        in >> b.times >> b.xs >> b.ys >> b.levels >> b.states >> b.eventTimes >> b.durations >> b.volumes >> b.kinds >> b.eventLevels;
        blocks << b;
    }
    for (int i = blocks.size() - objects.size(); i < blocks.size() && !in.atEnd(); ++i)
        in >> blocks[i].acrossSilence;
    return in.status() == QDataStream::Ok && in.atEnd();
}

ArchiveRow levelRow(int t, const QVariant& l150, const QVariant& s145 = 1, int status = 0, int x = 300000000)
{
    ArchiveRow r;
    r.time = D0 + t;
    r.x = x;
    r.y = 500000000 + t;
    r.extra = {{QStringLiteral("sens_13"), 1}, {QStringLiteral("sens_150"), l150}, {QStringLiteral("status_150"), status},
               {QStringLiteral("sens_145"), s145}};
    return r;
}

// Times 0, 60, ..., 720 (the level 0 at 300), with a record of status 1 at 30, one without
// position at 90 and a second record at 120; sensor 145 missing at 240 and 0 at 300.
QList<ArchiveRow> curveRows()
{
    QList<ArchiveRow> rows;
    const QList<double> levels{10.25, 10.75, 12, 13, 14, 0, 20, 21, 22, 23, 24, 25, 26};
    for (int k = 0; k < levels.size(); ++k) {
        const int t = 60 * k;
        rows << levelRow(t, levels[k], t == 240 ? QVariant() : QVariant(t == 300 ? 0 : 1));
        if (t == 0)
            rows << levelRow(30, 10.25, 1, 1);
        if (t == 60)
            rows << levelRow(90, 10.75, 1, 0, 0);
        if (t == 120)
            rows << levelRow(120, 12);
    }
    return rows;
}

} // namespace

Q_DECLARE_METATYPE(QList<ArchiveRow>)

class TestFuelReports : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void systemMessages();
    void systemMessagesOfAUser_data();
    void systemMessagesOfAUser();
    void fuelCurve();
    void fuelEvents_data();
    void fuelEvents();
    void fuelOnePass();
    void fuelAcrossSilence();
    void fuelNotTreated_data();
    void fuelNotTreated();
    void fuelTwoTanks();
    void fuelShortSeries();
    void fuelLongCurve();
    void fuelEmptyRequest();
    void fuelOverLimit();
    void reportsAgree_data();
    void reportsAgree();
    void failedReadEndsReport_data();
    void failedReadEndsReport();

private:
    std::unique_ptr<TestDatabase> tdb;
};

void TestFuelReports::initTestCase()
{
    qputenv("TZ", "Europe/Berlin");
    tzset();
    tdb = std::make_unique<TestDatabase>();
}

void TestFuelReports::init()
{
    REQUIRE_TEST_DB(*tdb);
    Report::setAnswerLimit(Report::MaxAnswerBytes);
}

void TestFuelReports::cleanupTestCase()
{
    tdb.reset();
}

void TestFuelReports::systemMessages()
{
    QSqlQuery q(tdb->db());
    QVERIFY(q.exec(QStringLiteral("INSERT INTO archive.\"Logs\" (\"Time_unix\", \"Id_object\", \"Text\") VALUES "
                                  "(%1, 0, 'at from'), (%2, 0, 'at to'), (%3, 7, 'an object''s'), (%4, 0, NULL), (%5, 0, 'before')")
                       .arg(D0)
                       .arg(D0 + 100)
                       .arg(D0 + 50)
                       .arg(D0 + 60)
                       .arg(D0 - 1)));
    const QByteArray req = request11([](QDataStream& o) { o << qint32(D0) << qint32(D0 + 100) << QList<int>() << QList<int>() << QList<int>(); });
    const int admin = TestBuild::addUser(tdb->db(), QStringLiteral("admin8"), QStringLiteral("a"), true);
    QVERIFY(admin > 0);
    const QList<JobAnswer> a = runJob(*tdb, "Report_8", req, admin);
    QCOMPARE(a.size(), 1);
    QCOMPARE(a[0].command, QByteArray("Report_8"));
    QCOMPARE(a[0].id, admin);
    QDataStream in(a[0].data);
    in.setVersion(QDataStream::Qt_4_5);
    QList<qint32> objects, times;
    QList<QString> texts;
    in >> objects >> times >> texts;
    QVERIFY(in.status() == QDataStream::Ok && in.atEnd());
    QVERIFY(objects.isEmpty());
    QMap<qint32, QString> got;
    for (int i = 0; i < times.size(); ++i)
        got.insert(times[i], texts.value(i));
    QCOMPARE(times.size(), 2);
    QCOMPARE(got.value(D0), QStringLiteral("at from"));
    QVERIFY(got.contains(D0 + 60));
    QVERIFY(got.value(D0 + 60).isNull());
}

// Of the lines of object 0 a user reads his own requests and, when he observes the system
// messages (the right on object 0), the servers' own lines (every user's log-on with his address
// among them), as his database login does; never another user's request.
void TestFuelReports::systemMessagesOfAUser_data()
{
    QTest::addColumn<bool>("systemRight");
    QTest::addColumn<QList<QString>>("expected");
    const QString logOn = QStringLiteral("User 'other8' (IP: 10.0.0.7:5100) logged on to the system");
    QTest::newRow("system messages not observed") << false << QList<QString>{QStringLiteral("request of op8")};
    QTest::newRow("system messages observed") << true << QList<QString>{logOn, QStringLiteral("request of op8")};
}

void TestFuelReports::systemMessagesOfAUser()
{
    QFETCH(bool, systemRight);
    QFETCH(QList<QString>, expected);
    QVERIFY(tdb->exec(QStringLiteral("DELETE FROM archive.\"Logs\" WHERE \"Time_unix\" >= ?"), {D0 + 1000}));
    const QString tag = systemRight ? QStringLiteral("s") : QString();
    const int user = TestBuild::addUser(tdb->db(), QStringLiteral("op8") + tag, QStringLiteral("o"));
    const int other = TestBuild::addUser(tdb->db(), QStringLiteral("other8") + tag, QStringLiteral("o"));
    QVERIFY(user > 0 && other > 0);
    if (systemRight)
        QVERIFY(TestBuild::addRight(tdb->db(), user, 0, 201, 1));
    const int t = D0 + 1000;
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO archive.\"Logs\" (\"Time_unix\", \"Id_object\", \"Id_plugins\", \"Type\", \"Text\") VALUES "
                                     "(?, 0, 0, 0, 'User ''other8'' (IP: 10.0.0.7:5100) logged on to the system'), "
                                     "(?, 0, ?, 16, 'request of op8'), (?, 0, ?, 16, 'request of other8')"),
                      {t, t + 1, user, t + 2, other}));
    const QByteArray req = request11([&](QDataStream& o) { o << qint32(t) << qint32(t + 100) << QList<int>() << QList<int>() << QList<int>(); });
    const QList<JobAnswer> a = runJob(*tdb, "Report_8", req, user);
    QCOMPARE(a.size(), 1);
    QDataStream in(a[0].data);
    in.setVersion(QDataStream::Qt_4_5);
    QList<qint32> objects, times;
    QList<QString> texts;
    in >> objects >> times >> texts;
    QVERIFY(in.status() == QDataStream::Ok && in.atEnd());
    // The report keeps the table's order; the texts say which lines came.
    std::sort(texts.begin(), texts.end());
    QCOMPARE(texts, expected);
    QCOMPARE(times.size(), expected.size());
    QVERIFY(times.contains(t + 1));
}

void TestFuelReports::fuelCurve()
{
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("truck"), QString(), {13, 145, 150});
    QVERIFY(insertRows(*tdb, id, curveRows()));
    const QList<JobAnswer> a = runJob(*tdb, "Report_9", fuelRequest({id}, 0, 0, true));
    QCOMPARE(a.size(), 1);
    QList<int> objects;
    bool show = false;
    QList<FuelBlock> b;
    QVERIFY(readFuel(a[0].data, objects, show, b));
    QCOMPARE(objects, QList<int>{id});
    QVERIFY(show);
    // Samples: the 13 times that remain (30 has status 1, 90 no position, 120 once), the first
    // and the last with them: 0, 60, ..., 720 s reading 10.25, 10.75, 12, 13, 14, 0, 20, ..., 26.
    QVector<double> times;
    QVector<qint64> xs, ys;
    for (int t = 0; t <= 720; t += 60) {
        times << D0 + t;
        xs << 300000000;
        ys << 500000000 + t;
    }
    QCOMPARE(b[0].times, times);
    // Means of the readings of up to three rows either side in litres as read, up to the 0 of
    // 300 s: 46/4 = 11.5 (0-180 s); 60/5 = 12 three times (the window reaching 300 s stops
    // there); 49.75/4 = 12.4375; 39/3 = 13; 27/2 = 13.5; 14/1; 0 (the window starts at 300
    // s); then 20..26: 161/7 = 23, 141/6 = 23.5, 120/5 = 24, 98/4 = 24.5.
    QCOMPARE(b[0].levels, (QVector<double>{11.5, 12, 12, 12, 12.4375, 13, 13.5, 14, 0, 23, 23.5, 24, 24.5}));
    QCOMPARE(b[0].states, (QVector<double>{1, 1, 1, 1, -2, 0, 1, 1, 1, 1, 1, 1, 1}));
    QCOMPARE(b[0].xs, xs);
    QCOMPARE(b[0].ys, ys);

    // Without the address the coordinates stay empty, the curve the same.
    const QList<JobAnswer> c = runJob(*tdb, "Report_9", fuelRequest({id}, 0, 0, false));
    b.clear();
    QVERIFY(readFuel(c[0].data, objects, show, b));
    QVERIFY(!show);
    QVERIFY(b[0].xs.isEmpty() && b[0].ys.isEmpty());
    QCOMPARE(b[0].levels.size(), 13);
    QCOMPARE(b[0].states.size(), 13);
}

void TestFuelReports::fuelEvents_data()
{
    // Standing, one sample a minute: 50 for 0-540 s, 60, 70, 80 at 600-720 s, 80 to 1320 s, 70
    // and 60 at 1380 and 1440 s, 60 to 2040 s. Smoothed by the median of three the corners stay:
    // a filling from 540 s (level 50) to 720 s, 80 - 50 = 30 L over 180 s, and a discharge from
    // 1320 s (level 80) to 1440 s, 80 - 60 = 20 L over 120 s; each at its own start.
    QTest::addColumn<int>("minFueling");
    QTest::addColumn<int>("minSliv");
    QTest::addColumn<QVector<double>>("times");
    QTest::addColumn<QVector<double>>("durations");
    QTest::addColumn<QVector<double>>("volumes");
    QTest::addColumn<QVector<double>>("kinds");
    QTest::addColumn<QVector<double>>("levels");
    QTest::newRow("all") << 0 << 0 << QVector<double>{D0 + 540., D0 + 1320.} << QVector<double>{180, 120}
                         << QVector<double>{30, 20} << QVector<double>{1, 0} << QVector<double>{50, 80};
    QTest::newRow("filling equal to its minimum, discharge one litre short")
        << 30 << 21 << QVector<double>{D0 + 540.} << QVector<double>{180} << QVector<double>{30} << QVector<double>{1}
        << QVector<double>{50};
    QTest::newRow("discharge equal to its minimum, filling one litre short")
        << 31 << 20 << QVector<double>{D0 + 1320.} << QVector<double>{120} << QVector<double>{20} << QVector<double>{0}
        << QVector<double>{80};
    // Discharges are never held against the filling minimum.
    QTest::newRow("fillings dropped only") << 50 << 0 << QVector<double>{D0 + 1320.} << QVector<double>{120} << QVector<double>{20}
                                           << QVector<double>{0} << QVector<double>{80};
}

void TestFuelReports::fuelEvents()
{
    QFETCH(int, minFueling);
    QFETCH(int, minSliv);
    QFETCH(QVector<double>, times);
    QFETCH(QVector<double>, durations);
    QFETCH(QVector<double>, volumes);
    QFETCH(QVector<double>, kinds);
    QFETCH(QVector<double>, levels);
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("truck"), QString(), {13, 145, 150});
    QList<ArchiveRow> rows;
    for (int k = 0; k < 35; ++k)
        rows << levelRow(60 * k, k < 10 ? 50 : k <= 12 ? 50 + 10 * (k - 9) : k <= 22 ? 80 : k <= 24 ? 80 - 10 * (k - 22) : 60);
    QVERIFY(insertRows(*tdb, id, rows));
    const QList<JobAnswer> a = runJob(*tdb, "Report_9", fuelRequest({id}, minFueling, minSliv, false));
    QList<int> objects;
    bool show = true;
    QList<FuelBlock> b;
    QVERIFY(readFuel(a.value(0).data, objects, show, b));
    QCOMPARE(b[0].eventTimes, times);
    QCOMPARE(b[0].durations, durations);
    QCOMPARE(b[0].volumes, volumes);
    QCOMPARE(b[0].kinds, kinds);
    QCOMPARE(b[0].eventLevels, levels);
}

void TestFuelReports::fuelOnePass()
{
    // Report 9 over two objects reads the fillings and the discharges of each from one pass of
    // the event function: two calls in all (each kind apart would make four).
    const int first = TestBuild::addObject(tdb->db(), QStringLiteral("truck"), QString(), {13, 145, 150});
    const int second = TestBuild::addObject(tdb->db(), QStringLiteral("truck"), QString(), {13, 145, 150});
    for (int id : {first, second})
        QVERIFY(insertRows(*tdb, id, curveRows()));
    QSqlQuery q(tdb->db());
    const QString columns = QStringLiteral("kind integer, date_time integer, fuel_level double precision, filling_value double precision, "
                                           "duration integer, across_gap boolean");
    for (const QString& st : {QStringLiteral("CREATE SEQUENCE pass_calls"),
                              QStringLiteral("ALTER FUNCTION api.fuel_event_rows(integer, integer, integer) RENAME TO fuel_event_rows_kept"),
                              QStringLiteral("CREATE FUNCTION api.fuel_event_rows(p_object integer, p_from integer, p_to integer) "
                                             "RETURNS TABLE(%1) LANGUAGE plpgsql AS $f$ BEGIN PERFORM nextval('pass_calls'); "
                                             "RETURN QUERY SELECT * FROM api.fuel_event_rows_kept(p_object, p_from, p_to); END $f$")
                                  .arg(columns)})
        QVERIFY2(q.exec(st), qPrintable(q.lastError().text()));
    const QList<JobAnswer> a = runJob(*tdb, "Report_9", fuelRequest({first, second}, 0, 0, false));
    QVERIFY2(q.exec(QStringLiteral("SELECT last_value FROM pass_calls")), qPrintable(q.lastError().text()));
    QVERIFY(q.next());
    const qint64 calls = q.value(0).toLongLong();
    for (const QString& st : {QStringLiteral("DROP FUNCTION api.fuel_event_rows(integer, integer, integer)"),
                              QStringLiteral("ALTER FUNCTION api.fuel_event_rows_kept(integer, integer, integer) RENAME TO fuel_event_rows"),
                              QStringLiteral("DROP SEQUENCE pass_calls")})
        QVERIFY2(q.exec(st), qPrintable(q.lastError().text()));
    QList<int> objects;
    bool show = true;
    QList<FuelBlock> b;
    QVERIFY(readFuel(a.value(0).data, objects, show, b));
    QCOMPARE(objects, (QList<int>{first, second}));
    QCOMPARE(calls, qint64(2));
}

void TestFuelReports::fuelAcrossSilence()
{
    // 100 L a minute apart for an hour (0-3600 s), 20 minutes without records, 160 L from 4800
    // to 8400 s, standing on one spot: a filling across the silence, 160 - 100 = 60 L from 3600 s
    // lasting the silence, 1200 s. Report 9 marks the event, report 2 the day's fillings with
    // the silence's 1200 s (and no discharge).
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("truck"), QString(), {13, 145, 150});
    QList<ArchiveRow> rows;
    for (int t = 0; t <= 3600; t += 60)
        rows << levelRow(t, 100);
    for (int t = 4800; t <= 8400; t += 60)
        rows << levelRow(t, 160);
    for (ArchiveRow& r : rows)
        r.y = 500000000;
    QVERIFY(insertRows(*tdb, id, rows));
    const QList<JobAnswer> a = runJob(*tdb, "Report_9", fuelRequest({id}, 0, 0, false));
    QList<int> objects;
    bool show = true;
    QList<FuelBlock> b;
    QVERIFY(readFuel(a.value(0).data, objects, show, b));
    QCOMPARE(b[0].eventTimes, QVector<double>{D0 + 3600.});
    QCOMPARE(b[0].volumes, QVector<double>{60});
    QCOMPARE(b[0].durations, QVector<double>{1200});
    QCOMPARE(b[0].acrossSilence, QVector<double>{1});

    DateList day;
    day.starts << D0;
    day.ends << D0 + 86400;
    QList<MileageBlock> m;
    QVERIFY(readMileage(runJob(*tdb, "Report_2", mileageRequest({id}, day, false, 5)).value(0).data, objects, m));
    QCOMPARE(m[0].lists[10], QList<double>{60}); // fillings
    QCOMPARE(m[0].fillingSilences, QList<double>{1200});
    QCOMPARE(m[0].dischargeSilences, QList<double>{0});
}

void TestFuelReports::fuelNotTreated_data()
{
    QTest::addColumn<QList<int>>("sensors");
    QTest::addColumn<int>("user");
    QTest::addColumn<bool>("granted");
    QTest::newRow("ship sensor 164") << QList<int>{13, 150, 164} << 0 << false;
    QTest::newRow("ship sensor 117") << QList<int>{13, 150, 117} << 0 << false;
    QTest::newRow("no fuel sensor") << QList<int>{13, 145} << 0 << false;
    QTest::newRow("user without right") << QList<int>{13, 150} << 12 << false;
}

void TestFuelReports::fuelNotTreated()
{
    QFETCH(QList<int>, sensors);
    QFETCH(int, user);
    QFETCH(bool, granted);
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("boat"), QString(), sensors);
    QVERIFY(insertRows(*tdb, id, curveRows()));
    if (granted)
        QVERIFY(TestBuild::addRight(tdb->db(), user, id, 201, 1));
    const int other = TestBuild::addObject(tdb->db(), QStringLiteral("truck"), QString(), {13, 150});
    QVERIFY(insertRows(*tdb, other, curveRows()));
    QVERIFY(TestBuild::addRight(tdb->db(), 12, other, 201, 1));
    const QList<JobAnswer> a = runJob(*tdb, "Report_9", fuelRequest({id, other}, 0, 0, true), user);
    QList<int> objects;
    bool show = false;
    QList<FuelBlock> b;
    QVERIFY(readFuel(a.value(0).data, objects, show, b));
    QCOMPARE(objects, (QList<int>{id, other}));
    QVERIFY(b[0].times.isEmpty() && b[0].xs.isEmpty() && b[0].levels.isEmpty() && b[0].states.isEmpty());
    QVERIFY(b[0].eventTimes.isEmpty() && b[0].volumes.isEmpty() && b[0].eventLevels.isEmpty());
    // The block after it is read as usual: its curve of 13 samples (as in fuelCurve). The
    // level rises from the first record to the last; with no still data before or after the
    // rise there is nothing to judge it against: no event.
    QCOMPARE(b[1].times.size(), 13);
    QCOMPARE(b[1].levels, (QVector<double>{11.5, 12, 12, 12, 12.4375, 13, 13.5, 14, 0, 23, 23.5, 24, 24.5}));
    QVERIFY(b[1].volumes.isEmpty());
}

void TestFuelReports::fuelTwoTanks()
{
    // Tanks 150 = 1 ... 8 and 151 = 10, except no 151 at row 2: levels 11, 12, NULL (0), 14 ...
    // 18. Eight rows, eight samples, each the mean of up to three rows either side up to the
    // 0: rows 0-3 (11 + 12) / 2 = 11.5; row 4 12 / 1; row 5 starts at the 0: 0; row 6
    // (14 + ... + 18) / 5 = 16; row 7 (15 + ... + 18) / 4 = 16.5.
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("truck"), QString(), {13, 150, 151});
    QList<ArchiveRow> rows;
    for (int k = 0; k < 8; ++k) {
        ArchiveRow r = levelRow(60 * k, k + 1);
        r.extra.insert(QStringLiteral("sens_151"), k == 2 ? QVariant() : QVariant(10));
        r.extra.insert(QStringLiteral("status_151"), 0);
        rows << r;
    }
    // A status of 1 on either tank drops the time.
    ArchiveRow bad = levelRow(1000, 50);
    bad.extra.insert(QStringLiteral("sens_151"), 50);
    bad.extra.insert(QStringLiteral("status_151"), 1);
    rows << bad;
    QVERIFY(insertRows(*tdb, id, rows));
    const QList<JobAnswer> a = runJob(*tdb, "Report_9", fuelRequest({id}, 0, 0, false));
    QList<int> objects;
    bool show = false;
    QList<FuelBlock> b;
    QVERIFY(readFuel(a.value(0).data, objects, show, b));
    QCOMPARE(b[0].times, (QVector<double>{D0 + 0., D0 + 60., D0 + 120., D0 + 180., D0 + 240., D0 + 300., D0 + 360., D0 + 420.}));
    QCOMPARE(b[0].levels, (QVector<double>{11.5, 11.5, 11.5, 11.5, 12, 0, 16, 16.5}));
}

void TestFuelReports::fuelShortSeries()
{
    // Seven rows: 1 L at 0, 60, 120 s, a silence of 1200 s (longer than the reach, 4 x the
    // 60 s step = 240 s), 31 L at 1320 ... 1500 s: seven samples, the means of up to three
    // rows either side, 34/4 = 8.5, 65/5 = 13, 96/6 = 16, 127/7, 126/6 = 21, 125/5 = 25, 124/4
    // = 31; a filling across the silence from 120 s, 31 - 1 = 30 L over 1200 s.
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("truck"), QString(), {13, 150});
    QList<ArchiveRow> rows;
    for (int t : {0, 60, 120})
        rows << levelRow(t, 1);
    for (int t : {1320, 1380, 1440, 1500})
        rows << levelRow(t, 31);
    QVERIFY(insertRows(*tdb, id, rows));
    const QList<JobAnswer> a = runJob(*tdb, "Report_9", fuelRequest({id}, 0, 0, true));
    QList<int> objects;
    bool show = false;
    QList<FuelBlock> b;
    QVERIFY(readFuel(a.value(0).data, objects, show, b));
    QCOMPARE(b[0].times, (QVector<double>{D0 + 0., D0 + 60., D0 + 120., D0 + 1320., D0 + 1380., D0 + 1440., D0 + 1500.}));
    QCOMPARE(b[0].levels, (QVector<double>{8.5, 13, 16, 127 / 7., 21, 25, 31}));
    QCOMPARE(b[0].xs.size(), 7);
    QCOMPARE(b[0].eventTimes, QVector<double>{D0 + 120.});
    QCOMPARE(b[0].volumes, QVector<double>{30});
    QCOMPARE(b[0].durations, QVector<double>{1200});
    // An event belongs to the interval it starts in: from 1320 s on there is none.
    const QList<JobAnswer> c = runJob(*tdb, "Report_9", fuelRequest({id}, 0, 0, true, D0 + 1320, D0 + 86400));
    b.clear();
    QVERIFY(readFuel(c.value(0).data, objects, show, b));
    QVERIFY(b[0].volumes.isEmpty());
}

void TestFuelReports::fuelLongCurve()
{
    // Three days of 10 s records (25 920): 100 L, 60 L filled from 86 400 s over 240 s (2.5 L a
    // record), 160 L, 40 L taken from 172 800 s over 180 s, 120 L; the engine on from 200 000 s
    // to 200 600 s. The curve's samples are every row (0 s to 259 190 s), 25 920 of them: past
    // the 6 000 sent one by one, so per 1/1500 of the period (172.8 s, 17 or 18 samples)
    // the first, the last, the lowest, the highest and the engine's changes, at most 6 x 1500
    // and the two event samples.
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("truck"), QString(), {13, 145, 150});
    QSqlQuery q(tdb->db());
    QVERIFY2(q.exec(QStringLiteral("INSERT INTO archive.master_table (time_unix, type, id_object, sens_1, sens_2, sens_3, sens_13, "
                                   "sens_145, sens_150, status_150) "
                                   "SELECT %2 + t, 'r', %1, 300000000, 500000000, 0, 1, "
                                   "CASE WHEN t >= 200000 AND t < 200600 THEN 1 ELSE 0 END, "
                                   "CASE WHEN t < 86400 THEN 100 WHEN t < 86640 THEN 100 + (t - 86400) / 4.0 "
                                   "WHEN t < 172800 THEN 160 WHEN t < 172980 THEN 160 - (t - 172800) * 40 / 180.0 ELSE 120 END, 0 "
                                   "FROM generate_series(0, 259190, 10) t")
                        .arg(id)
                        .arg(D0)),
             qPrintable(q.lastError().text()));
    const QList<JobAnswer> a = runJob(*tdb, "Report_9", fuelRequest({id}, 0, 0, true, D0, D0 + 3 * 86400));
    QList<int> objects;
    bool show = false;
    QList<FuelBlock> b;
    QVERIFY(readFuel(a.value(0).data, objects, show, b));
    const FuelBlock& f = b.value(0);
    QVERIFY2(f.times.size() >= 1500 && f.times.size() <= 6 * 1500 + 2, qPrintable(QString::number(f.times.size())));
    QCOMPARE(f.levels.size(), f.times.size());
    QCOMPARE(f.states.size(), f.times.size());
    QCOMPARE(f.xs.size(), f.times.size());
    QCOMPARE(f.ys.size(), f.times.size());
    QCOMPARE(f.times.first(), D0 + 0.);
    QCOMPARE(f.times.last(), D0 + 259190.);
    QVERIFY(std::is_sorted(f.times.cbegin(), f.times.cend()));
    QVERIFY(std::adjacent_find(f.times.cbegin(), f.times.cend()) == f.times.cend());
    // The events, and their samples with the engine state there.
    QCOMPARE(f.eventTimes, (QVector<double>{D0 + 86400., D0 + 172800.}));
    QCOMPARE(f.volumes, (QVector<double>{60, 40}));
    for (double t : f.eventTimes)
        QVERIFY(f.times.contains(t));
    // The chart's shape: the three levels, the top of the filling, the engine's two changes.
    QCOMPARE(*std::min_element(f.levels.cbegin(), f.levels.cend()), 100.);
    QCOMPARE(*std::max_element(f.levels.cbegin(), f.levels.cend()), 160.);
    QCOMPARE(f.levels.last(), 120.);
    QCOMPARE(f.states.value(f.times.indexOf(D0 + 200000.)), 1.);
    QCOMPARE(f.states.value(f.times.indexOf(D0 + 200600.)), 0.);
    // Every column keeps its first sample: one at least in each of the 500 columns before the
    // filling.
    QVERIFY(std::count_if(f.times.cbegin(), f.times.cend(), [](double t) { return t < D0 + 86400.; }) >= 500);
    // A day of 8 640 records is more than its chart shows: thinned as well, so that its answer
    // (with addresses) is no larger than that of two days; a fleet sent for two days is sent
    // for one.
    const QList<JobAnswer> c = runJob(*tdb, "Report_9", fuelRequest({id}, 0, 0, true, D0, D0 + 86400));
    const QList<JobAnswer> d = runJob(*tdb, "Report_9", fuelRequest({id}, 0, 0, true, D0, D0 + 2 * 86400));
    b.clear();
    QVERIFY(readFuel(c.value(0).data, objects, show, b));
    const int day = b.value(0).times.size();
    QVERIFY2(day >= 1500 && day <= 6 * 1500 + 2, qPrintable(QString::number(day)));
    QCOMPARE(b.value(0).times.first(), D0 + 0.);
    QCOMPARE(b.value(0).times.last(), D0 + 86390.);
    QVERIFY2(c.value(0).data.size() <= d.value(0).data.size(),
             qPrintable(QStringLiteral("%1 > %2").arg(c.value(0).data.size()).arg(d.value(0).data.size())));
}

void TestFuelReports::fuelEmptyRequest()
{
    const QList<JobAnswer> a = runJob(*tdb, "Report_9", fuelRequest({}, 0, 0, true));
    QCOMPARE(a.size(), 1);
    QList<int> objects;
    bool show = false;
    QList<FuelBlock> b;
    QVERIFY(readFuel(a[0].data, objects, show, b));
    QVERIFY(objects.isEmpty());
    QVERIFY(show);
    // A request cut short is logged and answered as a failed job.
    const QByteArray cut = fuelRequest({1}, 0, 0, true).left(30);
    const QList<JobAnswer> k = runJob(*tdb, "Report_9", cut);
    QCOMPARE(k.size(), 1);
    QCOMPARE(k[0].command, QByteArray("KillReport"));
}

void TestFuelReports::fuelOverLimit()
{
    // A curve past the answer limit ends with "KillReport" carrying 1 and why, never the bare 0
    // the client also gets for its own cancel.
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("truck"), QString(), {13, 145, 150});
    QVERIFY(insertRows(*tdb, id, curveRows()));
    const QByteArray whole = runJob(*tdb, "Report_9", fuelRequest({id}, 0, 0, true)).value(0).data;
    Report::setAnswerLimit(whole.size() - 1);
    const QList<JobAnswer> a = runJob(*tdb, "Report_9", fuelRequest({id}, 0, 0, true));
    Report::setAnswerLimit(Report::MaxAnswerBytes);
    const QString reason = killReason(a);
    QVERIFY2(reason.contains(QStringLiteral("too large for one answer")), qPrintable(reason));
    // What to do, no byte count (that is for the log).
    QVERIFY2(!reason.contains(QString::number(whole.size() - 1)), qPrintable(reason));
}

// A level curve standing on one spot: (seconds, litres, km/h) corners, linear in between, one
// record every `period` seconds from 0 to the last corner, none strictly inside the silence
// (from, to); readings replace the level at their seconds, wobble is added in turn.
struct Corner
{
    int t;
    double level;
    int kmh;
};

QList<ArchiveRow> cornerRows(const QList<Corner>& corners, int period, const QMap<int, double>& readings = {},
                             const QList<double>& wobble = {0}, int silentFrom = 0, int silentTo = 0)
{
    QList<ArchiveRow> rows;
    int k = 0;
    for (int t = 0; t <= corners.last().t; t += period) {
        if (t > silentFrom && t < silentTo)
            continue;
        int c = 0;
        while (c + 2 < corners.size() && t >= corners[c + 1].t)
            ++c;
        const Corner& a = corners[c];
        const Corner& b = corners[c + 1];
        const double level = a.level + (b.level - a.level) * (t - a.t) / (b.t - a.t) + wobble[k++ % wobble.size()];
        rows << levelRow(t, readings.value(t, level));
        rows.last().y = 500000000;
        rows.last().speed = a.kmh;
    }
    return rows;
}

void TestFuelReports::reportsAgree_data()
{
    QTest::addColumn<QList<ArchiveRow>>("rows");
    QTest::addColumn<int>("minFuel");
    QTest::addColumn<QVector<double>>("volumes"); // report 9's events in time order
    QTest::addColumn<QVector<double>>("kinds");   // 1 a filling, 0 a discharge
    QTest::addColumn<double>("used");             // reports 2 and 20
    QTest::addColumn<double>("fillings");         // report 2
    QTest::addColumn<double>("discharges");       // report 2

    // Records 10 s apart. An hour at 200 L, 40 L taken 3600-3780 s, 30 s at 160 L, the
    // tracker silent three hours (from 3810 s), refuelled to 260 L by its first record after:
    // a theft of 40 L and a filling of 100 L across the silence; used 200 + 100 - 260 = 40 L.
    QTest::newRow("a theft, silent 30 s after it, refuelled after")
        << cornerRows({{0, 200, 0}, {3600, 200, 0}, {3780, 160, 0}, {3810, 160, 0}, {14700, 260, 0}, {18300, 260, 0}}, 10, {}, {0},
                      3810, 14700)
        << 5 << QVector<double>{40, 100} << QVector<double>{0, 1} << 40.0 << 100.0 << 40.0;
    // Records a minute apart from here. 50 min at 100 L, a queue creeping at 6 km/h from 3000
    // to 4440 s in which 60 L are filled 3600-3840 s, an hour at 160 L: a filling of 60 L, used
    // 100 + 60 - 160 = 0.
    QTest::newRow("a filling in a queue creeping at the pump")
        << cornerRows({{0, 100, 0}, {3000, 100, 6}, {3600, 100, 6}, {3840, 160, 6}, {4440, 160, 0}, {8040, 160, 0}}, 60) << 5 << QVector<double>{60}
        << QVector<double>{1} << 0.0 << 60.0 << 0.0;
    // The same with a filling minimum of 70 L: the filling is left out of the sums and the level
    // rose by 60 L more than they count: used 100 - 160 = -60 L, told as it is.
    QTest::newRow("a filling under the minimum")
        << cornerRows({{0, 100, 0}, {3600, 100, 0}, {3840, 160, 0}, {7440, 160, 0}}, 60) << 70 << QVector<double>{}
        << QVector<double>{} << -60.0 << 0.0 << 0.0;
    // An hour at 200 L, 40 L taken 3600-3780 s, the data ending a minute later (3840 s): a theft
    // of 40 L, used 200 - 160 = 40 L.
    QTest::newRow("a theft in the data's last minute")
        << cornerRows({{0, 200, 0}, {3600, 200, 0}, {3780, 160, 0}, {3840, 160, 0}}, 60) << 5 << QVector<double>{40}
        << QVector<double>{0} << 40.0 << 0.0 << 40.0;
    // Three hours at 250 L, records 2 min apart reading 3 L high, true, 3 L low in turn (the
    // sensor's noise), one reading 0 L at 5520 s (a true one's turn, between 253 and 247): the
    // spread of the readings outvotes it. No event; the first level is the median of 253, 250,
    // 247 and the last of 250, 247, 253 (the last three readings do not go on alike): 250
    // both, nothing used.
    QTest::newRow("a 0 L reading in noise of 3 L, records 2 min apart")
        << cornerRows({{0, 250, 0}, {10800, 250, 0}}, 120, {{5520, 0}}, {3, 0, -3}) << 5 << QVector<double>{} << QVector<double>{}
        << 0.0 << 0.0 << 0.0;
    // An hour at 100 L, 60 L filled 3600-3840 s with a reading of no number (NaN) at 3720 s
    // half way up, an hour at 160 L: no level there, a filling of 60 L, used 100 + 60 - 160 = 0.
    QTest::newRow("a NaN reading inside a filling")
        << cornerRows({{0, 100, 0}, {3600, 100, 0}, {3840, 160, 0}, {7440, 160, 0}}, 60, {{3720, NAN}}) << 2 << QVector<double>{60}
        << QVector<double>{1} << 0.0 << 60.0 << 0.0;
    // Five hours at 250 L, the readings exact but for 20 min (10800-11940 s, a minute apart)
    // reading 5 L high, 5 L low, 3 L high, 3 L low and true in turn: that stretch's spread is
    // its noise, no event however small the minimum (2 L), nothing used.
    QMap<int, double> noisy;
    const QList<double> turn{5, -5, 3, -3, 0};
    for (int t = 10800, k = 0; t < 12000; t += 60, ++k)
        noisy.insert(t, 250 + turn[k % turn.size()]);
    QTest::newRow("a sensor noisy for 20 min")
        << cornerRows({{0, 250, 0}, {18000, 250, 0}}, 60, noisy) << 2 << QVector<double>{} << QVector<double>{} << 0.0 << 0.0 << 0.0;
}

void TestFuelReports::reportsAgree()
{
    QFETCH(QList<ArchiveRow>, rows);
    QFETCH(int, minFuel);
    QFETCH(QVector<double>, volumes);
    QFETCH(QVector<double>, kinds);
    QFETCH(double, used);
    QFETCH(double, fillings);
    QFETCH(double, discharges);
    const int id = TestBuild::addObject(tdb->db(), QStringLiteral("truck"), QString(), {13, 145, 150});
    QVERIFY(insertRows(*tdb, id, rows));
    QList<int> objects;
    bool show = true;
    QList<FuelBlock> b;
    QVERIFY(readFuel(runJob(*tdb, "Report_9", fuelRequest({id}, minFuel, 5, false)).value(0).data, objects, show, b));
    QVector<double> got;
    for (double v : b[0].volumes)
        got << std::round(v * 100) / 100;
    QCOMPARE(got, volumes);
    QCOMPARE(b[0].kinds, kinds);
    // The chart draws levels: a reading of no number is none of them.
    for (int k = 0; k < b[0].levels.size(); ++k)
        QVERIFY2(std::isfinite(b[0].levels[k]), qPrintable(QStringLiteral("chart point %1 at %2 s: %3").arg(k).arg(b[0].times.value(k) - D0).arg(b[0].levels[k])));

    DateList day;
    day.starts << D0;
    day.ends << D0 + 86400;
    QList<MileageBlock> m;
    QVERIFY(readMileage(runJob(*tdb, "Report_2", mileageRequest({id}, day, false, minFuel)).value(0).data, objects, m));
    QCOMPARE(std::round(m[0].lists[9].value(0) * 100) / 100, used);
    QCOMPARE(std::round(m[0].lists[10].value(0) * 100) / 100, fillings);
    QCOMPARE(std::round(m[0].lists[11].value(0) * 100) / 100, discharges);

    const QByteArray req = request11([&](QDataStream& o) {
        o << qint32(D0) << qint32(D0 + 86400) << QList<int>{id} << QList<int>{D0} << QList<int>{D0 + 86400} << qint32(minFuel)
          << qint32(5);
    });
    QDataStream in(runJob(*tdb, "Report_20", req).value(0).data);
    in.setVersion(QDataStream::Qt_4_5);
    QList<int> o;
    qint32 object = 0;
    double v[10];
    in >> o >> object;
    for (double& x : v)
        in >> x;
    QVERIFY(in.status() == QDataStream::Ok);
    QCOMPARE(std::round(v[9] * 100) / 100, used);
}

void TestFuelReports::failedReadEndsReport_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("columns");
    QTest::addColumn<bool>("lost"); // the backend ends itself, as when the database restarts
    const QString four = QStringLiteral("date_time integer, fuel_level double precision, filling_value double precision, duration integer, "
                                        "across_gap boolean");
    QTest::newRow("report 9, the fuel events") << QByteArray("Report_9") << QStringLiteral("fuel_event_rows")
                                               << QStringLiteral("kind integer, ") + four << false;
    QTest::newRow("report 2, the fuel events") << QByteArray("Report_2") << QStringLiteral("fuel_event_rows")
                                               << QStringLiteral("kind integer, ") + four << false;
    QTest::newRow("report 3, the consumption") << QByteArray("Report_3") << QStringLiteral("get_filling") << four << false;
    QTest::newRow("report 20, the consumption") << QByteArray("Report_20") << QStringLiteral("get_filling") << four << false;
    QTest::newRow("report 9, the connection lost") << QByteArray("Report_9") << QStringLiteral("fuel_event_rows")
                                                   << QStringLiteral("kind integer, ") + four << true;
    QTest::newRow("report 2, the connection lost") << QByteArray("Report_2") << QStringLiteral("fuel_event_rows")
                                                   << QStringLiteral("kind integer, ") + four << true;
}

void TestFuelReports::failedReadEndsReport()
{
    // Two objects with a level curve; the stored function fails for the second one, as when the
    // database goes away half way. The answer is no half report: "KillReport" with the reason.
    QFETCH(QByteArray, command);
    QFETCH(QString, function);
    QFETCH(QString, columns);
    QFETCH(bool, lost);
    const int first = TestBuild::addObject(tdb->db(), QStringLiteral("tanker"), QString(), {13, 150});
    const int second = TestBuild::addObject(tdb->db(), QStringLiteral("tanker"), QString(), {13, 150});
    for (int id : {first, second})
        QVERIFY(insertRows(*tdb, id, curveRows()));
    const QString kept = function + QStringLiteral("_kept");
    QSqlQuery q(tdb->db());
    QVERIFY2(q.exec(QStringLiteral("ALTER FUNCTION api.%1(integer, integer, integer) RENAME TO %2").arg(function, kept)),
             qPrintable(q.lastError().text()));
    QVERIFY2(q.exec(QStringLiteral("CREATE FUNCTION api.%1(p_object integer, p_from integer, p_to integer) RETURNS TABLE(%2) "
                                   "LANGUAGE plpgsql AS $f$ BEGIN IF p_object = %3 THEN %5; END IF; "
                                   "RETURN QUERY SELECT * FROM api.%4(p_object, p_from, p_to); END $f$")
                        .arg(function, columns)
                        .arg(second)
                        .arg(kept, lost ? QStringLiteral("PERFORM pg_terminate_backend(pg_backend_pid())")
                                        : QStringLiteral("RAISE EXCEPTION 'the archive went away'"))),
             qPrintable(q.lastError().text()));
    QByteArray req;
    if (command == "Report_9") {
        req = fuelRequest({first, second}, 0, 0, false);
    } else {
        req = request11([&](QDataStream& o) {
            o << qint32(D0) << qint32(D0 + 86400) << QList<int>{first, second} << QList<int>{D0} << QList<int>{D0 + 86400} << qint32(5)
              << qint32(5);
            if (command == "Report_2")
                o << true << true << false;
        });
    }
    // The server's log, where the reason points.
    QTemporaryDir logDir;
    QVERIFY(logDir.isValid());
    TLog* const kept_log = pLog;
    TLog log(logDir.path());
    log.Enabled(true);
    pLog = &log;
    const QList<JobAnswer> a = runJob(*tdb, command, req);
    pLog = kept_log;
    QVERIFY2(q.exec(QStringLiteral("DROP FUNCTION api.%1(integer, integer, integer)").arg(function)), qPrintable(q.lastError().text()));
    QVERIFY2(q.exec(QStringLiteral("ALTER FUNCTION api.%1(integer, integer, integer) RENAME TO %2").arg(kept, function)),
             qPrintable(q.lastError().text()));
    // A sentence the one who asked can act on; the database's own text stays in the log.
    const QString reason = killReason(a);
    if (lost)
        QCOMPARE(reason, QStringLiteral("the database connection was lost while reading object %1; run the report again").arg(second));
    else
        QCOMPARE(reason, QStringLiteral("the database could not read the data of object %1, so the report would be incomplete; run the "
                                        "report again, and if it fails again, ask the administrator to look at the report server's log")
                             .arg(second));
    // The log line names the object and carries the database's own text.
    log.flushEntries();
    const QString written = QString::fromUtf8(TLog::readDay(logDir.path(), QDate::currentDate(), 1 << 20));
    const QString line = written.section(QStringLiteral("statement failed: "), 1).section(QLatin1Char('\n'), 0, 0);
    QVERIFY2(written.contains(QStringLiteral("object %1: statement failed: ").arg(second)), qPrintable(written));
    QVERIFY2(lost ? !line.trimmed().isEmpty() : line.contains(QStringLiteral("the archive went away")), qPrintable(written));
}

QTEST_GUILESS_MAIN(TestFuelReports)
#include "tst_fuelreports.moc"
