// Reports 26 (silent objects), 28 (alarms), 29 (sensor graphs) and 30 (object cards) on small
// tables in the test database (TZ fixed), answers decoded field by field.

#include "servers/ReckonServer/tests/reportrig.h"

#include <QDateTime>

#include <cmath>
#include <ctime>

namespace {

constexpr int D0 = 1699920000; // a UTC midnight
// Coordinates are integers of 10,000,000 units per degree, as the distance test's step of 100000
// for 0.01 degree shows. X0 and Y0 are therefore 30 and 50 degrees.
constexpr int X0 = 300000000, Y0 = 500000000;

// Sets the stream format before the first value is read, since the version decides how Qt types
// are laid out in the bytes. It hands back the same stream so that a read chain can start from the
// call.
QDataStream& reader(QDataStream& in)
{
    in.setVersion(QDataStream::Qt_4_5);
    return in;
}

// Builds one archive record at X0. The sens_N and status_N columns go through extra, so a sensor
// left out of the map stays out of the record; by default the object stands still at Y0.
ArchiveRow row(int t, const QMap<QString, QVariant>& extra = {}, int y = Y0, int speed = 0)
{
    ArchiveRow r;
    r.time = t;
    r.x = X0;
    r.y = y;
    r.speed = speed;
    r.extra = extra;
    return r;
}

// One object's part of the report 26 answer. A time of -1 marks an object that is not silent and
// -2 one with no last data or no right for the asking user; otherwise it is the time of the last
// data.
struct Silent
{
    qint32 time = 0;
    QString group, message;
    QMap<qint32, qint32> values;
};

// The answer echoes the object list and the allowed time first, and the length of that list tells
// how many Silent records follow. The caller's objects and allowed are overwritten.
QList<Silent> readSilent(const QByteArray& data, QList<int>& objects, double& allowed)
{
    QDataStream in(data);
    reader(in) >> objects >> allowed;
    QList<Silent> out;
    for (int i = 0; i < objects.size(); ++i) {
        Silent s;
        in >> s.time >> s.group >> s.message >> s.values;
        out << s;
    }
    // A short answer, or bytes left over after the last record, empties the result, so a layout
    // mismatch shows up as a wrong size instead of as plausible values.
    if (in.status() != QDataStream::Ok || !in.atEnd())
        out.clear();
    return out;
}

} // namespace

// The slots share one database, and Qt Test runs them in the order they are declared here, with
// init() before each test. Each test adds its own objects and addresses them by the ids that
// addObject returns.
class TestSensorReports : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void silentObjects();
    void silentRefused();
    void alarms();
    void sensorGraphs();
    void sensorGraphDistance();
    void cards();

private:
    // Sets the last-data time that reports 26 and 30 start from. The default invalid QVariant is
    // bound as SQL NULL, so sensor 55 has no value unless a test gives one.
    bool lastdata(int id, int t, const QVariant& s55 = QVariant())
    {
        return tdb->exec(QStringLiteral("INSERT INTO archive.lastdata (id_object, time_unix, sens_55) VALUES (?, ?, ?)"), {id, t, s55});
    }
    // Creates the group and then puts the object in it. The && stops at a failed first insert, so
    // no membership is written for a group that was not stored.
    bool group(int groupId, const QString& name, int objectId)
    {
        return tdb->exec(QStringLiteral("INSERT INTO \"Groups\" (\"Id\", \"Name\") VALUES (?, ?)"), {groupId, name})
            && tdb->exec(QStringLiteral("INSERT INTO \"Groups_objects\" (\"Id_group\", \"Id_object\") VALUES (?, ?)"), {groupId, objectId});
    }
    bool log(int id, int t, const QString& text)
    {
        return tdb->exec(QStringLiteral("INSERT INTO archive.\"Logs\" (\"Time_unix\", \"Id_object\", \"Text\") VALUES (?, ?, ?)"), {t, id, text});
    }
    // Made in initTestCase() and used unchecked by the helpers above, so they may be called only
    // between that point and cleanupTestCase().
    std::unique_ptr<TestDatabase> tdb;
};

void TestSensorReports::initTestCase()
{
    qputenv("TZ", "Asia/Vladivostok");
    // tzset() makes the C library take up the new TZ. Both calls come before the database is
    // created, so its setup already runs in the fixed zone.
    tzset();
    tdb = std::make_unique<TestDatabase>();
}

void TestSensorReports::init()
{
    REQUIRE_TEST_DB(*tdb);
    // The limit is set through the class and outlives a single report, so it is put back to the
    // maximum before each test.
    Report::setAnswerLimit(Report::MaxAnswerBytes);
}

void TestSensorReports::cleanupTestCase()
{
    tdb.reset();
}

// ---------------------------------------------------------------------------------------------
// 26

void TestSensorReports::silentObjects()
{
    // The silence of an object is measured back from this end: with 3600 s allowed, last data at
    // D0 + 6400 is just in time and at D0 + 6399 is one second too old.
    const int to = D0 + 10000;
    // A: last data exactly the allowed 3600 s before the end: not silent.
    const int a = TestBuild::addObject(tdb->db(), QStringLiteral("a"), QString(), {13});
    QVERIFY(lastdata(a, D0 + 6400) && insertRows(*tdb, a, {row(D0 + 6400)}));
    // B: one second more: silent; its group, its newest braced message at or before the last
    // data, its sensors of positive status but 15 and 52.
    const int b = TestBuild::addObject(tdb->db(), QStringLiteral("b"), QString(), {13, 15, 20, 52, 99, 145});
    QVERIFY(lastdata(b, D0 + 6399));
    // Sensor 20 has status 0 and sensor 99 has no status, so both are dropped, as are 15 and 52
    // despite status 1. What remains is 13 with 1, and 145 with 1.6, which must arrive rounded to
    // 2 and not cut to 1.
    QVERIFY(insertRows(*tdb, b, {row(D0 + 6399, {{"sens_13", 1}, {"status_13", 1}, {"sens_15", 4}, {"status_15", 1}, {"sens_52", 9},
                                                 {"status_52", 1}, {"sens_20", 5}, {"status_20", 0}, {"sens_99", 6}, {"sens_145", 1.6},
                                                 {"status_145", 2}})}));
    QVERIFY(group(9001, QStringLiteral("Fleet"), b));
    // Three candidates for the message: the one at +6300 is newer but has no braces, and the one
    // at +6500 has braces but comes after the last data at +6399. That leaves the one at +6000.
    QVERIFY(log(b, D0 + 6000, QStringLiteral("engine {5} off")) && log(b, D0 + 6300, QStringLiteral("no code"))
            && log(b, D0 + 6500, QStringLiteral("later {7}")));
    // C: a row 7000 s after the last-data time counts, one 7300 s after does not: T = +8000.
    const int c = TestBuild::addObject(tdb->db(), QStringLiteral("c"), QString(), {13});
    // With T = +8000 the gap to the end is 2000 s, within the allowed 3600. Taken from the
    // last-data time +1000 alone it would be 9000 s, and the object would count as silent.
    QVERIFY(lastdata(c, D0 + 1000) && insertRows(*tdb, c, {row(D0 + 1000), row(D0 + 8000), row(D0 + 8300)}));
    // D: no last data.
    const int d = TestBuild::addObject(tdb->db(), QStringLiteral("d"), QString(), {13});
    QVERIFY(insertRows(*tdb, d, {row(D0 + 9000)}));
    // E: last data 4000 s after the end: silent by the absolute difference; only sensor 52.
    const int e = TestBuild::addObject(tdb->db(), QStringLiteral("e"), QString(), {52});
    QVERIFY(lastdata(e, D0 + 14000) && insertRows(*tdb, e, {row(D0 + 14000, {{"sens_52", 3}, {"status_52", 1}})}));

    // The double parameter matters: it turns a plain 3600 or -1 into the eight-byte value that the
    // request carries. An int streamed here would take four bytes and break the layout.
    auto request = [&](double allowed) {
        return request11([&](QDataStream& o) { o << qint32(D0) << qint32(to) << QList<int>{a, b, c, d, e} << allowed; });
    };
    QList<int> objects;
    double allowed = 0;
    const QList<Silent> s = readSilent(runJob(*tdb, "Report_26", request(3600)).value(0).data, objects, allowed);
    QCOMPARE(s.size(), 5);
    QCOMPARE(allowed, 3600.0);
    QCOMPARE(s[0].time, -1);
    QCOMPARE(s[1].time, D0 + 6399);
    QCOMPARE(s[1].group, QStringLiteral("Fleet"));
    QCOMPARE(s[1].message, QStringLiteral("engine {5} off"));
    QCOMPARE(s[1].values, (QMap<qint32, qint32>{{13, 1}, {145, 2}}));
    QCOMPARE(s[2].time, -1);
    QCOMPARE(s[3].time, -2);
    QCOMPARE(s[4].time, D0 + 14000);
    // E is silent, so its time is filled in, but its one sensor is the excluded 52 and the map
    // stays empty.
    QVERIFY(s[4].values.isEmpty());
    QVERIFY(s[0].group.isEmpty() && s[0].message.isEmpty() && s[0].values.isEmpty());

    // The client's marker of an invalid input: every object with data is silent.
    const QList<Silent> all = readSilent(runJob(*tdb, "Report_26", request(-1)).value(0).data, objects, allowed);
    // A gap is never below zero, so it always exceeds -1. A and C, which were -1 before, now show
    // their times; C gives +8000, the archive row and not the last-data time. D still has no data
    // and stays -2.
    QCOMPARE(all[0].time, D0 + 6400);
    QCOMPARE(all[2].time, D0 + 8000);
    QCOMPARE(all[3].time, -2);

    const QByteArray none = request11([&](QDataStream& o) { o << qint32(D0) << qint32(to) << QList<int>{} << 5.0; });
    // An empty list is also what readSilent returns on a bad answer, so the two checks that follow
    // prove that the header was really read.
    QVERIFY(readSilent(runJob(*tdb, "Report_26", none).value(0).data, objects, allowed).isEmpty());
    QVERIFY(objects.isEmpty());
    QCOMPARE(allowed, 5.0);
}

void TestSensorReports::silentRefused()
{
    const int a = TestBuild::addObject(tdb->db(), QStringLiteral("a"), QString(), {13});
    const int b = TestBuild::addObject(tdb->db(), QStringLiteral("b"), QString(), {13});
    for (int id : {a, b})
        QVERIFY(lastdata(id, D0 + 100) && insertRows(*tdb, id, {row(D0 + 100)}));
    QVERIFY(group(9002, QStringLiteral("Hidden"), b));
    // User 12 gets the right on a alone. Both objects have the same data, 9900 s old against 60 s
    // allowed, so the difference in the answer comes from the right.
    QVERIFY(TestBuild::addRight(tdb->db(), 12, a, 201, 1));
    const QByteArray req = request11([&](QDataStream& o) { o << qint32(D0) << qint32(D0 + 10000) << QList<int>{a, b} << 60.0; });
    QList<int> objects;
    double allowed = 0;
    const QList<Silent> s = readSilent(runJob(*tdb, "Report_26", req, 12).value(0).data, objects, allowed);
    // The refused object keeps its place in the echoed list, and its record looks like that of an
    // object without data. Not even its group name is given away.
    QCOMPARE(objects, (QList<int>{a, b}));
    QCOMPARE(s[0].time, D0 + 100);
    QCOMPARE(s[1].time, -2);
    QVERIFY(s[1].group.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// 28

void TestSensorReports::alarms()
{
    const int admin = TestBuild::addUser(tdb->db(), QStringLiteral("chief"), QStringLiteral("x"), true, QStringLiteral("Chief"));
    const int user = TestBuild::addUser(tdb->db(), QStringLiteral("op"), QStringLiteral("x"), false, QStringLiteral("Operator"));
    const int a = TestBuild::addObject(tdb->db(), QStringLiteral("a"));
    const int b = TestBuild::addObject(tdb->db(), QStringLiteral("b"));
    const int hidden = TestBuild::addObject(tdb->db(), QStringLiteral("hidden"));
    for (int u : {admin, user})
        for (int o : {a, b})
            QVERIFY(TestBuild::addRight(tdb->db(), u, o, 201, 1));
    // The Id_connection column takes the user's id; the tests below match it with the user column
    // of the answer.
    auto alarm = [&](int conn, int number, int object, int t, int status, const QString& text) {
        return tdb->exec(QStringLiteral("INSERT INTO archive.\"Alarms\" (\"Id_connection\", \"Alarm\", \"Id_object\", \"Time_unix\", \"Status\", "
                                        "\"Text\") VALUES (?, ?, ?, ?, ?, ?)"),
                         {conn, number, object, t, status, text});
    };
    // The rows go in out of order on purpose: alarm 2 at +50 is stored before alarm 1 at +60 and
    // alarm 1 at +0. Sorting by time alone would put "second" in the middle, so the expected order
    // shows that the alarm number comes first.
    QVERIFY(alarm(user, 2, a, D0 + 50, 1, QStringLiteral("second")));
    QVERIFY(alarm(user, 1, a, D0 + 60, 2, QStringLiteral("first, later")));
    QVERIFY(alarm(user, 1, b, D0, 1, QStringLiteral("first, at from")));
    QVERIFY(alarm(user, 1, b, D0 + 100, 1, QStringLiteral("at to")));
    QVERIFY(alarm(admin, 5, a, D0 + 10, 3, QStringLiteral("chief's")));
    QVERIFY(alarm(999999, 6, b, D0 + 20, 1, QStringLiteral("deleted user")));
    QVERIFY(alarm(user, 7, hidden, D0 + 20, 1, QStringLiteral("not asked")));
    const QByteArray req = request11([&](QDataStream& o) { o << qint32(D0) << qint32(D0 + 100) << QList<int>{a, b}; });

    // The answer is a set of parallel columns: index i in each list from alarm to login belongs to
    // the same journal row. The members are read in the order of the stream.
    struct Journal
    {
        QList<int> objects;
        qint32 id = 0;
        bool admin = false;
        QList<qint32> alarm, object, time, status;
        QList<QString> text;
        QList<quint32> user;
        QList<QString> desc, login;
    };
    auto read = [&](int asUser) {
        Journal j;
        QDataStream in(runJob(*tdb, "Report_28", req, asUser).value(0).data);
        reader(in) >> j.objects >> j.id >> j.admin >> j.alarm >> j.object >> j.time >> j.status >> j.text >> j.user >> j.desc >> j.login;
        // No user has the id -100, so a damaged answer fails the comparison of op.id with the
        // expected user.
        if (in.status() != QDataStream::Ok || !in.atEnd())
            j.id = -100;
        return j;
    };
    const Journal op = read(user);
    QCOMPARE(op.id, user);
    QVERIFY(!op.admin);
    // Own rows only, by alarm and time.
    QCOMPARE(op.text, (QList<QString>{QStringLiteral("first, at from"), QStringLiteral("first, later"), QStringLiteral("second")}));
    QCOMPARE(op.alarm, (QList<qint32>{1, 1, 2}));
    QCOMPARE(op.object, (QList<qint32>{b, a, a}));
    QCOMPARE(op.status, (QList<qint32>{1, 2, 1}));
    QCOMPARE(op.login.value(0), QStringLiteral("op"));
    QCOMPARE(op.desc.value(0), QStringLiteral("Operator"));

    const Journal chief = read(admin);
    QVERIFY(chief.admin);
    // Five rows of the seven: three of the operator, one of the chief and one of the deleted user.
    // The row at D0 + 100 falls on the exclusive end, and the hidden object was not in the
    // request.
    QCOMPARE(chief.text.size(), 5);
    // Ordered by user id: the operator (added after the chief) between the chief and the
    // deleted user.
    QCOMPARE(chief.user.first(), quint32(admin));
    QCOMPARE(chief.user.last(), quint32(999999));
    // A QString keeps the difference between null and empty through QDataStream, so a user that no
    // longer exists can be told from one with a blank name.
    QVERIFY(chief.login.last().isNull() && chief.desc.last().isNull());
    QCOMPARE(chief.login.first(), QStringLiteral("chief"));
}

// ---------------------------------------------------------------------------------------------
// 29

void TestSensorReports::sensorGraphs()
{
    const int a = TestBuild::addObject(tdb->db(), QStringLiteral("car"), QString(), {13, 100, 101});
    // Sensor 101 is missing at +20 and sensor 100 is present only there, so each series must skip
    // the records that lack its sensor. The two records at +30 carry 1 and then 2.
    QList<ArchiveRow> rows{row(D0 + 10, {{"sens_13", 1}, {"sens_101", 1.5}}), row(D0 + 20, {{"sens_13", 1}, {"sens_100", 7}}),
                           row(D0 + 30, {{"sens_13", 1}, {"sens_101", 1}}), row(D0 + 30, {{"sens_13", 1}, {"sens_101", 2}}),
                           row(D0 + 40, {{"sens_13", 1}, {"sens_101", 9}})};
    QVERIFY(insertRows(*tdb, a, rows));
    const QByteArray req = request11([&](QDataStream& o) {
        // The two flags ask for no distance but for distance as x. The sensors are listed as 101,
        // 100, 102, out of numeric order, to show that the series follow the request.
        o << qint32(D0) << qint32(D0 + 40) << QList<int>{a} << false << true << QStringLiteral("km")
          << QList<QString>{QStringLiteral("s101"), QStringLiteral("s100"), QStringLiteral("s102")} << QList<qint16>{101, 100, 102};
    });
    QDataStream in(runJob(*tdb, "Report_29", req).value(0).data);
    QList<int> objects;
    // Both flags start as the opposite of what is expected, so a flag that was never read would
    // fail the checks.
    bool need = true, asX = false;
    QList<QString> captions;
    QVector<double> x[3], y[3];
    reader(in) >> objects >> need >> asX >> captions;
    for (int k = 0; k < 3; ++k)
        in >> x[k] >> y[k];
    QVERIFY(in.status() == QDataStream::Ok && in.atEnd());
    QVERIFY(!need);
    QVERIFY(asX); // echoed as received
    QCOMPARE(captions, (QList<QString>{QStringLiteral("s101"), QStringLiteral("s100"), QStringLiteral("s102")}));
    // The end is exclusive; the later record of one second wins.
    QCOMPARE(x[0], (QVector<double>{D0 + 10., D0 + 30.}));
    QCOMPARE(y[0], (QVector<double>{1.5, 2}));
    QCOMPARE(x[1], QVector<double>{D0 + 20.});
    QCOMPARE(y[1], QVector<double>{7});
    // The object has no sensor 102, yet its pair of empty vectors is still sent. Were it left out,
    // captions and series would no longer line up.
    QVERIFY(x[2].isEmpty() && y[2].isEmpty());
}

void TestSensorReports::sensorGraphDistance()
{
    // North 0.01 degree (1.113 km) a minute; the ship moves only by its shaft revolutions, the
    // car with sensor 6 on a speed of 0 (0.2 km/h), the plain car not at all.
    auto rowsOf = [](const QMap<QString, QVariant>& extra) {
        QList<ArchiveRow> rows;
        for (int k = 0; k < 4; ++k) {
            QMap<QString, QVariant> e = extra;
            e.insert(QStringLiteral("sens_13"), 1);
            e.insert(QStringLiteral("sens_101"), k);
            rows << row(D0 + 60 * k, e, Y0 + 100000 * k, 0);
        }
        return rows;
    };
    const int ship = TestBuild::addObject(tdb->db(), QStringLiteral("ship"), QString(), {13, 164, 101});
    const int six = TestBuild::addObject(tdb->db(), QStringLiteral("six"), QString(), {13, 6, 101});
    const int plain = TestBuild::addObject(tdb->db(), QStringLiteral("plain"), QString(), {13, 101});
    QVERIFY(insertRows(*tdb, ship, rowsOf({{"sens_164", 300}})));
    QVERIFY(insertRows(*tdb, six, rowsOf({{"sens_6", 1}})));
    QVERIFY(insertRows(*tdb, plain, rowsOf({})));
    auto run = [&](int id, bool asX, QList<QString>& captions, QVector<double> (&v)[4]) {
        const QByteArray req = request11([&](QDataStream& o) {
            o << qint32(D0) << qint32(D0 + 3600) << QList<int>{id} << true << asX << QStringLiteral("km") << QList<QString>{QStringLiteral("s")}
              << QList<qint16>{101};
        });
        QDataStream in(runJob(*tdb, "Report_29", req).value(0).data);
        QList<int> objects;
        bool need = false, x = false;
        reader(in) >> objects >> need >> x >> captions;
        // With time as x, the distance is a series of its own, so two pairs of vectors come: times
        // and km, then times and sensor values. With distance as x there is one pair, and v[2] and
        // v[3] keep what an earlier call left in them.
        for (int k = 0; k < (asX ? 2 : 4); ++k)
            in >> v[k];
        return in.status() == QDataStream::Ok && in.atEnd();
    };
    QList<QString> captions;
    QVector<double> v[4];
    QVERIFY(run(ship, false, captions, v));
    QCOMPARE(captions, (QList<QString>{QStringLiteral("km"), QStringLiteral("s")}));
    QCOMPARE(v[0], (QVector<double>{double(D0), D0 + 60., D0 + 120., D0 + 180.}));
    QVERIFY2(v[1].last() > 3, qPrintable(QString::number(v[1].last())));
    const double shipKm = v[1].last();
    QVERIFY(run(six, false, captions, v));
    QVERIFY2(v[1].last() > 3, qPrintable(QString::number(v[1].last())));
    QVERIFY(run(plain, false, captions, v));
    QCOMPARE(v[1].last(), 0.0);
    // Distance as x: one series per sensor, x the distance at each sample time.
    QVERIFY(run(ship, true, captions, v));
    QCOMPARE(captions, QList<QString>{QStringLiteral("s")});
    QCOMPARE(v[0].size(), 4);
    // The last x must equal the total found in the first run: both modes have to use the same
    // distance calculation.
    QCOMPARE(v[0].last(), shipKm);
    QCOMPARE(v[1], (QVector<double>{0, 1, 2, 3}));
}

// ---------------------------------------------------------------------------------------------
// 30

void TestSensorReports::cards()
{
    // The choice of sensor 55 depends on the age of the data against the real clock, so these rows
    // are placed relative to now and not to D0.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const int a = TestBuild::addObject(tdb->db(), QStringLiteral("a"));
    const int b = TestBuild::addObject(tdb->db(), QStringLiteral("b"));
    const int c = TestBuild::addObject(tdb->db(), QStringLiteral("c"));
    const int hidden = TestBuild::addObject(tdb->db(), QStringLiteral("hidden"));
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Objects_property\" (\"Id_objects\", \"Name\", \"Value\") VALUES (?, 'model', ?), "
                                     "(?, 'colour', 'red'), (?, 'model', 'secret')"),
                      {a, QByteArray("Volga\0junk", 10), a, hidden}));
    QVERIFY(group(9101, QStringLiteral("North"), a) && group(9102, QStringLiteral("South"), b) && group(9103, QStringLiteral("Secret"), hidden));
    QVERIFY(log(a, D0, QStringLiteral("at from")) && log(a, D0 + 100, QStringLiteral("at to")) && log(b, D0 + 50, QStringLiteral("b's")));
    // a: last data two days old: its own sensor 55. b: recent last data: the newest archive
    // row after now - 7200 and not after `to`. c: no last data.
    QVERIFY(lastdata(a, int(now - 172800), 3.5) && lastdata(b, int(now - 100), 1));
    // For b the value 7.25 of the row 60 s old must win over the 1 in its last data. The row of
    // 7300 s ago lies 100 s beyond the limit, and as it only grows older, a slow test run cannot
    // bring it back in.
    QVERIFY(insertRows(*tdb, b, {row(int(now - 60), {{"sens_55", 7.25}}), row(int(now - 7300), {{"sens_55", 9}})}));
    for (int id : {a, b, c})
        QVERIFY(TestBuild::addRight(tdb->db(), 12, id, 201, 1));
    auto run = [&](qint32 to, QList<QString>& groups, QList<QMap<QString, QString>>& cardsOut, QList<float>& s55) {
        const QByteArray req = request11([&](QDataStream& o) {
            // The model is asked twice and the owner is stored for no object: the card holds one
            // model and no owner key. The stored colour was not asked for and must not appear.
            o << qint32(D0) << to << QList<int>{a, b, c, hidden}
              << QList<QString>{QStringLiteral("model"), QStringLiteral("owner"), QStringLiteral("model")};
        });
        QDataStream in(runJob(*tdb, "Report_30", req, 12).value(0).data);
        QList<int> objects;
        reader(in) >> objects >> groups;
        // The count of 4 matches the objects in the request. The refused one still has a card and
        // a value in the answer, so it must be read too.
        for (int i = 0; i < 4; ++i) {
            QMap<QString, QString> card;
            float f = 0;
            in >> card >> f;
            cardsOut << card;
            s55 << f;
        }
        return in.status() == QDataStream::Ok && in.atEnd();
    };
    QList<QString> groups;
    QList<QMap<QString, QString>> cards;
    QList<float> s55;
    QVERIFY(run(qint32(now + 1000), groups, cards, s55));
    // The order of the groups is not part of the check, so they are sorted first. "Secret" is
    // missing because its one object is refused to user 12.
    std::sort(groups.begin(), groups.end());
    QCOMPARE(groups, (QList<QString>{QStringLiteral("North"), QStringLiteral("South")}));
    QCOMPARE(cards[0], (QMap<QString, QString>{{"Id", QString::number(a)}, {"model", "Volga"}, {"last_message", "at to"}}));
    QCOMPARE(cards[1], (QMap<QString, QString>{{"Id", QString::number(b)}, {"last_message", "b's"}}));
    // A permitted object without messages has an empty last_message, while the refused one has no
    // such key, only its Id.
    QCOMPARE(cards[2], (QMap<QString, QString>{{"Id", QString::number(c)}, {"last_message", ""}}));
    QCOMPARE(cards[3], (QMap<QString, QString>{{"Id", QString::number(hidden)}}));
    QCOMPARE(s55, (QList<float>{3.5f, 7.25f, 0.f, 0.f}));
    // An end before the recent limit finds no recent row: 0.
    groups.clear();
    // run() appends to cards and s55, so without clearing them index 0 would still show the result
    // of the previous call.
    cards.clear();
    s55.clear();
    QVERIFY(run(qint32(now - 7200), groups, cards, s55));
    QCOMPARE(s55.value(1), 0.f);
    // The older object takes the value from its last data, which does not depend on the end of the
    // period.
    QCOMPARE(s55.value(0), 3.5f);
    // A message at the end is not the newest; one at the start can be.
    groups.clear();
    cards.clear();
    s55.clear();
    QVERIFY(run(qint32(D0 + 100), groups, cards, s55));
    QCOMPARE(cards[0].value("last_message"), QStringLiteral("at from"));
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSensorReports)
#include "tst_sensorreports.moc"
