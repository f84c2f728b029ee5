// Wattserver on the test database: readings stored once with exact decimals, gap filling, clock
// readings, error reports, the site link over real TCP, a database cut with the spool, and files
// over UDP through a lossy proxy.

#include "servers/Wattserver/tests/wattrig.h"
#include "servers/filetransfer/tests/lossyproxy.h"
#include "servers/filetransfer/tfiletransfer.h"

#include "common/records.h"
#include "bus/dbsession.h"
#include "testsupport/dbcut.h"
#include "testsupport/heldtransaction.h"
#include "testsupport/testtime.h"
#include "common/durablefile.h"
#include "servers/metering/testing/meterbackend.h"

#include <QNetworkDatagram>
#include <QSqlError>
#include <QUdpSocket>
#include <QtTest>

#include <functional>
#include <random>

namespace {

// A meter reading in short form for the test tables. Status 0 marks a good reading; any other
// status marks a missed one, whose pwr the server may later replace.
struct Step
{
    quint32 id;
    // Written as "yyyy-MM-dd hh:mm:ss"; rowsOf cuts the hour and minute back out by position.
    QString when;
    float pwr;
    quint16 status;
};
using Body = QList<Step>;

// The records keep the order of the list. That order matters to the cases that put a good and a
// missed reading of one moment into the same body.
QByteArray bodyOf(const Body& steps)
{
    QList<MeterReading> rs;
    for (const Step& s : steps)
        rs.append(reading(s.id, s.when, s.pwr, s.status));
    return readingsBody(rs);
}

// Gives rows as text such as "10:30 110 1 r": time, power, status, and "r" when the restored flag
// is set. Sorting by reading time makes the result independent of the order in which bodies
// arrived.
QStringList rowsOf(const QSqlDatabase& db, quint32 id)
{
    QSqlQuery q(db);
    q.prepare("SELECT datetime_data, pwr, status, restored FROM archive.main_arch WHERE id_object = ? ORDER BY datetime_data");
    q.addBindValue(qint32(id));
    QStringList out;
    // A failed query comes back as its error text in place of the rows, so the comparison in the
    // test fails and shows the reason.
    if (!q.exec())
        return {q.lastError().text()};
    while (q.next())
        out << QStringLiteral("%1 %2 %3%4")
                   .arg(MeterTestDb::time(q.value(0)).mid(11, 5), MeterTestDb::number(q.value(1)))
                   .arg(q.value(2).toInt())
                   .arg(q.value(3).toBool() ? " r" : "");
    return out;
}

// True means that the TCP handshake is done. The server may not have taken the connection yet, so
// a test that depends on this also waits for openConnections().
bool connectSite(QTcpSocket& s, quint16 port)
{
    s.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    return s.waitForConnected(3000);
}

// The object an "Information" or "Alarm" event is about, as the supervisor reads it.
qint32 eventObject(const RigAction& a)
{
    ZData z;
    QDataStream s(a.data);
    // The stream version has to match the one the event was written with, because QDataStream
    // encodes some types differently from version to version.
    s.setVersion(QDataStream::Qt_4_5);
    s >> z;
    return z.id;
}

int count(TestDatabase& tdb, const QString& sql)
{
    // toInt() gives 0 for a value that is not a number, so the query has to select a count for the
    // result to mean anything.
    return tdb.scalar(sql).toInt();
}

int count(MeterTestDb& mdb, const QString& sql)
{
    return mdb.scalar(sql).toInt();
}

// The cases of a table once on PostgreSQL and once on an SQLite file.
void backendRows(const std::function<void(const QByteArray& prefix, bool sqlite)>& rows)
{
    rows("postgres: ", false);
    rows("sqlite: ", true);
}

// Data for tests whose one variable is the backend; the matching test reads the column with
// QFETCH(bool, sqlite).
void backends()
{
    QTest::addColumn<bool>("sqlite");
    QTest::newRow("postgres") << false;
    QTest::newRow("sqlite") << true;
}

} // namespace

// addColumn and QFETCH pass values through the meta-type system, which has to know this type. The
// macro must stand at global scope, hence its place between the unnamed namespace and the class.
Q_DECLARE_METATYPE(QList<Body>)

class TstWattserver : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot once before the first test, so the setting holds for all of them.
    // Several tests call RetrySpool() right after a failed store.
    void initTestCase() { setDatabaseRetryInterval(0); }

    // The code after "ERROR:" is read as a decimal number. A code that is not decimal or has no
    // text comes back as the whole field unchanged, and so does a field whose prefix is in another
    // case.
    void parseError_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("42") << "ERROR:42" << "Error in ZigBee network: Error during energy scan";
        QTest::newRow("55") << "ERROR:55" << "The case is opened";
        // 2A is 42 in hexadecimal, yet it must not give the text of error 42.
        QTest::newRow("hex text") << "ERROR:2A" << "ERROR:2A";
        QTest::newRow("not in table") << "ERROR:3" << "ERROR:3";
        QTest::newRow("108") << "ERROR:108" << "Error in ZigBee network: Invalid binding table index";
        QTest::newRow("no prefix") << "error:42" << "error:42";
    }
    void parseError()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        // No start() here: parsing needs neither a database nor settings.
        Wattserver k;
        QCOMPARE(k.parseError(field), text);
    }

    // A float seldom equals the decimal it was written as: 1010.1f is really about 1010.09998. The
    // expected text is the shortest decimal that leads back to the same float, not the float's own
    // digits.
    void shortestDecimal_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("1010.1") << 1010.1f << "1010.1";
        QTest::newRow("0.3") << 0.3f << "0.3";
        QTest::newRow("7.07") << 7.07f << "7.07";
        QTest::newRow("whole") << 1000.0f << "1000";
        // A float has 24 significant bits, so 16777217 cannot be held and is already rounded to
        // 16777216 before the function sees it.
        QTest::newRow("2^24+1 is 2^24") << 16777217.0f << "16777216";
        QTest::newRow("negative") << -12.5f << "-12.5";
    }
    void shortestDecimal()
    {
        QFETCH(float, value);
        QFETCH(QString, text);
        // The leading :: picks the free function; without it the name would find this test slot.
        QCOMPARE(::shortestDecimal(value), text);
        // Checks the way back, from text to float. QCOMPARE compares floats with a small
        // tolerance, so the text comparison above is the strict one.
        QCOMPARE(text.toFloat(), value);
    }

    void readingsStoredOnce_data() { backends(); }
    void readingsStoredOnce()
    {
        QFETCH(bool, sqlite);
        MeterTestDb mdb(sqlite);
        REQUIRE_METER_DB(mdb);
        WattRig rig("once");
        QVERIFY(rig.start(mdb));
        QByteArray body = bodyOf({{7, "2014-05-06 10:20:30", 1010.1f, 0}, {8, "2014-05-06 10:20:30", 0.3f, 0}});
        body += QByteArray(10, 'x'); // a short rest is ignored
        QVERIFY(rig.kernel->StoreBody(body));
        // The second store of the same body also has to succeed. It adds no rows, but it is logged
        // and announced like the first, which the checks below rely on.
        QVERIFY(rig.kernel->StoreBody(body));
        QCOMPARE(count(mdb, "SELECT count(*) FROM archive.main_arch"), 2);
        QCOMPARE(MeterTestDb::number(mdb.scalar("SELECT pwr FROM archive.main_arch WHERE id_object = 7")), QString("1010.1"));
        // Half of 1010.1. The exact 505.05 shows that the value did not pass through binary
        // fractions on its way into the column.
        QCOMPARE(MeterTestDb::number(mdb.scalar("SELECT pwr1 FROM archive.main_arch WHERE id_object = 7")), QString("505.05"));
        QCOMPARE(MeterTestDb::number(mdb.scalar("SELECT pwr FROM archive.main_arch WHERE id_object = 8")), QString("0.3"));
        // Two log lines against two rows: the rows belong to two objects of one body, while the
        // lines count the two stores.
        QCOMPARE(count(mdb, "SELECT count(*) FROM archive.main_logs WHERE message = 'Data writed in database' AND type = 0"), 2);
        // Announcements reach the rig after StoreBody has returned, so they have to be waited for.
        QVERIFY(rig.waitArrivals(2));
        const auto a = rig.arrivals();
        QCOMPARE(a[0].size(), 2);
        QCOMPARE(a[0][0].first, 7);
        // An arrival is a pair of object number and seconds since 1970. fromString() gives local
        // time, so the server has to read the time in the body as local time too.
        QCOMPARE(a[0][0].second, qint32(QDateTime::fromString("2014-05-06 10:20:30", "yyyy-MM-dd hh:mm:ss").toSecsSinceEpoch()));
        // A repeated body announces the same list again although it changed nothing in the
        // archive.
        QCOMPARE(a[1], a[0]);
    }

    // In each case the bodies are stored one after the other, and the rows are what object 5 must
    // look like afterwards. A missed reading between two good ones gets a power on the straight
    // line between them by time, keeps its status and is marked "r".
    void gapFill_data()
    {
        QTest::addColumn<bool>("sqlite");
        QTest::addColumn<QList<Body>>("bodies");
        QTest::addColumn<QStringList>("rows");
        const QString d = "2014-05-06 ";
        backendRows([&](const QByteArray& on, bool sqlite) {
            // 10:30 lies 30 of 90 minutes along the way from 100 to 130, so it gets 100 + 30 × 30
            // / 90 = 110; 11:00 gets 120. The gap closes when the good reading of 11:30 arrives.
            QTest::newRow(on + "two missed between good readings")
                << sqlite
                << QList<Body>{{{5, d + "10:00:00", 100, 0}}, {{5, d + "10:30:00", 0, 1}, {5, d + "11:00:00", 0, 1}},
                               {{5, d + "11:30:00", 130, 0}}}
                << QStringList{"10:00 100 0", "10:30 110 1 r", "11:00 120 1 r", "11:30 130 0"};
            // The same four readings as above in a single body must give the same rows, so a fill
            // has to see the records stored earlier in its own body.
            QTest::newRow(on + "all in one body, record by record")
                << sqlite
                << QList<Body>{{{5, d + "10:00:00", 100, 0}, {5, d + "10:30:00", 0, 1}, {5, d + "11:00:00", 0, 1},
                                {5, d + "11:30:00", 130, 0}}}
                << QStringList{"10:00 100 0", "10:30 110 1 r", "11:00 120 1 r", "11:30 130 0"};
            // Halfway between 1000 and 1010.1 is 1005.05. Calculating with the float 1010.1f would
            // leave stray digits behind.
            QTest::newRow(on + "exact decimal halfway")
                << sqlite
                << QList<Body>{{{5, d + "10:00:00", 1000.0f, 0}, {5, d + "10:15:00", 0, 2}},
                               {{5, d + "10:30:00", 1010.1f, 0}}}
                << QStringList{"10:00 1000 0", "10:15 1005.05 2 r", "10:30 1010.1 0"};
            // 0.1 + 0.3 / 3 = 0.2 and 0.1 + 0.3 × 2 / 3 = 0.3. None of these has an exact binary
            // form, so the fill has to work in decimals.
            QTest::newRow(on + "a third of the way")
                << sqlite
                << QList<Body>{{{5, d + "10:00:00", 0.1f, 0}, {5, d + "10:10:00", 0, 1}, {5, d + "10:20:00", 0, 1}},
                               {{5, d + "10:30:00", 0.4f, 0}}}
                << QStringList{"10:00 0.1 0", "10:10 0.2 1 r", "10:20 0.3 1 r", "10:30 0.4 0"};
            // Here the missed reading arrives last, so its own arrival must start the fill:
            // halfway from 100 to 300 is 200.
            QTest::newRow(on + "late missed row between good readings")
                << sqlite
                << QList<Body>{{{5, d + "10:00:00", 100, 0}, {5, d + "12:00:00", 300, 0}}, {{5, d + "11:00:00", 0, 1}}}
                << QStringList{"10:00 100 0", "11:00 200 1 r", "12:00 300 0"};
            // The 10:30 row has no good reading before it until the last body brings 10:00. Then
            // it is 30 of 120 minutes along from 100 to 300, so the 7 it was sent with becomes
            // 150. The good rows of 12:00 and 13:00 stay as they are.
            QTest::newRow(on + "late older good reading")
                << sqlite
                << QList<Body>{{{5, d + "12:00:00", 300, 0}, {5, d + "13:00:00", 400, 0}}, {{5, d + "10:30:00", 7, 1}},
                               {{5, d + "10:00:00", 100, 0}}}
                << QStringList{"10:00 100 0", "10:30 150 1 r", "12:00 300 0", "13:00 400 0"};
            // Without a good reading after it there is nothing to draw the line to: the row keeps
            // the power it was sent with and gets no "r".
            QTest::newRow(on + "missed newer than every good reading")
                << sqlite << QList<Body>{{{5, d + "10:00:00", 100, 0}}, {{5, d + "10:30:00", 7, 1}}}
                << QStringList{"10:00 100 0", "10:30 7 1"};
            // The second body has already filled 10:30 with 110. The real 105 then replaces it and
            // also clears the status and the restored mark.
            QTest::newRow(on + "missed row replaced by its real reading")
                << sqlite
                << QList<Body>{{{5, d + "10:00:00", 100, 0}, {5, d + "10:30:00", 0, 1}}, {{5, d + "11:30:00", 130, 0}},
                               {{5, d + "10:30:00", 105, 0}}}
                << QStringList{"10:00 100 0", "10:30 105 0", "11:30 130 0"};
            // Both records come in one body and one of them is good; that alone must not start a
            // fill. The status 3 is kept as sent.
            QTest::newRow(on + "single good reading")
                << sqlite << QList<Body>{{{5, d + "10:00:00", 100, 0}, {5, d + "10:30:00", 0, 3}}}
                << QStringList{"10:00 100 0", "10:30 0 3"};
            // A stored good reading is final: neither a missed nor a different good reading of the
            // same moment changes it. This is the opposite of the case where the stored row was a
            // missed one.
            QTest::newRow(on + "a good reading twice in one body, then missed")
                << sqlite
                << QList<Body>{{{5, d + "10:00:00", 100, 0}, {5, d + "10:00:00", 0, 1}, {5, d + "10:00:00", 101, 0}}}
                << QStringList{"10:00 100 0"};
        });
    }
    void gapFill()
    {
        QFETCH(bool, sqlite);
        QFETCH(QList<Body>, bodies);
        QFETCH(QStringList, rows);
        MeterTestDb mdb(sqlite);
        REQUIRE_METER_DB(mdb);
        WattRig rig("gap");
        QVERIFY(rig.start(mdb));
        // One StoreBody call per body, since several cases depend on what is already in the
        // archive when the next body comes.
        for (const Body& b : bodies)
            QVERIFY(rig.kernel->StoreBody(bodyOf(b)));
        QCOMPARE(rowsOf(mdb.db(), 5), rows);
    }

    void gapFillMessage_data() { backends(); }
    void gapFillMessage()
    {
        QFETCH(bool, sqlite);
        MeterTestDb mdb(sqlite);
        REQUIRE_METER_DB(mdb);
        WattRig rig("gapmsg");
        QVERIFY(rig.start(mdb));
        const QString d = "2014-05-06 ";
        QVERIFY(rig.kernel->StoreBody(bodyOf({{5, d + "10:00:00", 100, 0}, {5, d + "10:30:00", 0, 1}, {5, d + "11:00:00", 0, 1}})));
        QVERIFY(rig.kernel->StoreBody(bodyOf({{5, d + "11:30:00", 130, 0}})));
        // The two times are those of the good readings at either end of the gap, not of the filled
        // rows. The number of entries counts the filled rows, here 10:30 and 11:00.
        const QString text = "Completed interpolation of missing data from the 2014-05-06 10:00:00 to 2014-05-06 "
                             "11:30:00 for the object number 5. Reverted 2 entries";
        // The log line has source 0 and names the meter in its text alone, while the event checked
        // below carries the object number 5.
        QCOMPARE(count(mdb, QString("SELECT count(*) FROM archive.main_logs WHERE type = 1 AND source = 0 AND message = '%1'").arg(text)), 1);
        // One line for the whole gap, not one for each filled row.
        QCOMPARE(count(mdb, "SELECT count(*) FROM archive.main_logs WHERE message LIKE 'Completed interpolation%'"), 1);
        QVERIFY(rig.waitAction("Information", 4));
        // The text names the meter: it is the meter's event, for those who may see its data.
        QList<qint32> objects;
        // Other "Information" events arrive as well, so this one is picked out by its text.
        // Comparing the whole list with {5} also proves that it was sent once.
        for (const RigAction& a : rig.actionsNamed("Information")) {
            if (a.second == text.toUtf8())
                objects << eventObject(a);
        }
        QCOMPARE(objects, QList<qint32>{5});
    }

    // The status of a missed reading chooses the text of a second event: 2 names the controller, 1
    // the counter.
    void missedReadingEvents_data()
    {
        QTest::addColumn<bool>("sqlite");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        backendRows([](const QByteArray& on, bool sqlite) {
            QTest::newRow(on + "controller") << sqlite << 2 << "Controler doesn't answer";
            QTest::newRow(on + "counter") << sqlite << 1 << "Counter doesn't answer";
            // A status without a text of its own still sends the second event, with an empty text,
            // so the three events keep their places.
            QTest::newRow(on + "other code") << sqlite << 9 << "";
        });
    }
    void missedReadingEvents()
    {
        QFETCH(bool, sqlite);
        QFETCH(int, status);
        QFETCH(QString, text);
        MeterTestDb mdb(sqlite);
        REQUIRE_METER_DB(mdb);
        WattRig rig("missed");
        QVERIFY(rig.start(mdb));
        // The cast is needed because a braced list does not allow an int to be narrowed to
        // quint16.
        QVERIFY(rig.kernel->StoreBody(bodyOf({{17, "2014-05-06 10:00:00", 0, quint16(status)}})));
        // One missed reading gives three events in a fixed order: the object is missing, the
        // cause, the body is stored. The checks below go by index.
        QVERIFY(rig.waitAction("Information", 3));
        const QList<RigAction> info = rig.actionsNamed("Information");
        QCOMPARE(info[0].second, QByteArray("Data from object 17 missing"));
        QCOMPARE(eventObject(info[0]), 17);
        QCOMPARE(info[1].second, text.toUtf8());
        // Decoded here and not through eventObject() because the time is checked as well as the
        // object number.
        ZData z;
        QDataStream s(info[1].data);
        s.setVersion(QDataStream::Qt_4_5);
        s >> z;
        QCOMPARE(z.id, 17);
        QVERIFY(z.time > 0);
        QCOMPARE(info[2].second, QByteArray("Data writed in database"));
        QCOMPARE(count(mdb, "SELECT count(*) FROM archive.main_logs WHERE type = 1 AND message = 'Data from object 17 missing'"), 1);
    }

    // The notice of a site connection closed for idling names the site's address: it is for the
    // administrators, each addressed by id, not for every operator.
    void idleCloseToTheAdministrators_data() { backends(); }
    void idleCloseToTheAdministrators()
    {
        QFETCH(bool, sqlite);
        MeterTestDb mdb(sqlite);
        REQUIRE_METER_DB(mdb);
        const QString user = "INSERT INTO \"Connections\" (\"Login\", \"Password\", \"Admin\") VALUES (?, 'x', ?) RETURNING \"Id\"";
        // Both accounts exist before the server starts. They differ in the "Admin" flag, which
        // alone must decide who gets the notice.
        const int chief = mdb.scalar(user, {"chief", true}).toInt();
        const int clerk = mdb.scalar(user, {"clerk", false}).toInt();
        // A failed insert would give 0, and the checks on the recipients would then compare with
        // an id that is no account.
        QVERIFY(chief > 0 && clerk > 0);
        WattRig rig("idle");
        QVERIFY(rig.start(mdb));
        QTcpSocket s;
        QVERIFY(connectSite(s, rig.kernel->tcpListenPort()));
        // The idle check can only close a connection that the server already counts, so wait for
        // it first.
        QTRY_COMPARE(rig.kernel->openConnections(), 1);
        // With a limit of -1 even a connection opened this moment has been idle too long, so the
        // test need not wait.
        rig.kernel->setIdleLimitSeconds(-1);
        rig.kernel->runIdleCheck();
        QVERIFY(rig.waitAction("Information", 1));
        // A notice sent to someone else by mistake could come a little later than the first. This
        // pause gives it time to show up before the recipients are checked.
        QTest::qWait(50);
        QList<int> to;
        for (const RigAction& a : rig.actionsNamed("Information")) {
            QVERIFY2(a.second.startsWith("Connection from 127.0.0.1:"), a.second.constData());
            QVERIFY(a.second.endsWith(" is inactive and will be closed."));
            // The notice is about the link and not about a meter, so it carries object 0.
            QCOMPARE(eventObject(a), 0);
            to << a.id;
        }
        QVERIFY2(to.contains(chief), qPrintable(QString::number(to.first())));
        QVERIFY(!to.contains(clerk));
        QVERIFY(!to.contains(-1));
        QTRY_COMPARE(s.state(), QAbstractSocket::UnconnectedState);
    }

    void clockReadings_data() { backends(); }
    void clockReadings()
    {
        QFETCH(bool, sqlite);
        MeterTestDb mdb(sqlite);
        REQUIRE_METER_DB(mdb);
        WattRig rig("clock");
        QVERIFY(rig.start(mdb));
        // The rule for clock readings depends on the current day, so the dates are built from the
        // system clock and not fixed like those of the other tests.
        const QString today = QDate::currentDate().toString("yyyy-MM-dd");
        const QString yesterday = QDate::currentDate().addDays(-1).toString("yyyy-MM-dd");
        // The "tempdb_t" at the front marks a body of clock readings; the encoded records follow
        // it directly.
        auto body = [](const QList<MeterClock>& cs) {
            QByteArray b = "tempdb_t";
            for (const MeterClock& c : cs)
                b += encodeClock(c);
            return b;
        };
        // Two of today: only the second stays.
        QVERIFY(rig.kernel->StoreBody(body({{9, today + " 00:00:05", today + " 00:00:01"},
                                            {9, today + " 00:00:09", today + " 00:00:07"}})));
        QCOMPARE(count(mdb, "SELECT count(*) FROM archive.time_arch WHERE id_object = 9"), 1);
        // Characters from 11 on are hh:mm:ss. The query needs no WHERE because the table holds a
        // single row at this point.
        QCOMPARE(MeterTestDb::time(mdb.scalar("SELECT time_c FROM archive.time_arch")).mid(11), QString("00:00:09"));
        // A late one of yesterday and an older one of today leave today's newer row alone.
        QVERIFY(rig.kernel->StoreBody(body({{9, yesterday + " 10:00:00", yesterday + " 10:00:01"}})));
        QVERIFY(rig.kernel->StoreBody(body({{9, today + " 00:00:03", today + " 00:00:02"}})));
        // One row for yesterday and one for today: a reading replaces an older one of its own day,
        // never one of another day.
        QCOMPARE(count(mdb, "SELECT count(*) FROM archive.time_arch WHERE id_object = 9"), 2);
        // time_r is still 00:00:07, so the older reading with 00:00:02 was dropped and did not
        // overwrite the row.
        QCOMPARE(count(mdb, QString("SELECT count(*) FROM archive.time_arch WHERE time_r = '%1 00:00:07'").arg(today)), 1);
    }

    // Another server stores a clock reading of today for object 9 in a transaction not yet
    // committed while a newer one is stored here: this one waits for it and replaces it, so that
    // today keeps one reading of the object.
    void clockReadingBesideAnotherWriter()
    {
        // PostgreSQL alone: the scene needs a second session and an advisory lock.
        MeterTestDb mdb(false);
        REQUIRE_METER_DB(mdb);
        WattRig rig("clockpair");
        QVERIFY(rig.start(mdb));
        const QString today = QDate::currentDate().toString("yyyy-MM-dd");
        bool waited = false;
        {
            // The other writer takes the lock on the table name and object 9 before it inserts.
            // The two writers wait for each other only if they build the lock from the same two
            // values, so a change of the key in the server has to be made here too.
            HeldTransaction other(*mdb.postgres(),
                                  {QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('archive.time_arch'), 9)"),
                                   QStringLiteral("INSERT INTO archive.time_arch (id_object, time_c, time_r) "
                                                  "VALUES (9, '%1 00:00:05', '%1 00:00:04')").arg(today)});
            // The row and the lock must be in place before the store below begins, or there would
            // be nothing to wait for.
            QVERIFY(other.waitHeld());
            // This call blocks until the other transaction ends, so that transaction has to end by
            // itself while the call is running; finish() is reached only afterwards.
            QVERIFY(rig.kernel->StoreBody("tempdb_t" + encodeClock({9, today + " 00:00:09", today + " 00:00:07"})));
            waited = other.finish();
        }
        QCOMPARE(count(mdb, "SELECT count(*) FROM archive.time_arch WHERE id_object = 9"), 1);
        QCOMPARE(MeterTestDb::time(mdb.scalar("SELECT time_c FROM archive.time_arch")).mid(11), QString("00:00:09"));
        // Without this check the test would also pass if the two stores had merely run one after
        // the other.
        QVERIFY(waited);
    }

    void errorReports_data() { backends(); }
    void errorReports()
    {
        QFETCH(bool, sqlite);
        MeterTestDb mdb(sqlite);
        REQUIRE_METER_DB(mdb);
        WattRig rig("errors");
        QVERIFY(rig.start(mdb));
        // After the word "error" comes one report per line, as object#time#text. The third has an
        // empty text and is still logged; the last has too few fields and is skipped, which leaves
        // three log lines.
        QVERIFY(rig.kernel->StoreBody("error17#2014-05-06 10:20:30#ERROR:55\n17#2014-05-06 10:20:31#ERROR:39\n"
                                      "18#2014-05-06 10:20:32#\nshort#line\n"));
        QVERIFY(rig.waitAction("Alarm"));
        QVERIFY(rig.waitAction("Information", 2));
        // Error 55 is raised as an alarm, while 39 goes out as plain information. Both carry the
        // text from parseError() and not the code.
        QCOMPARE(rig.actionsNamed("Alarm")[0].second, QByteArray("The case is opened"));
        QCOMPARE(rig.actionsNamed("Information")[0].second, QByteArray("Error in ZigBee network: No network found"));
        QCOMPARE(count(mdb, "SELECT count(*) FROM archive.main_logs WHERE type = 2"), 3);
        // Source and time are taken from the report: the line is dated when the error happened,
        // not when it was stored.
        QCOMPARE(count(mdb, "SELECT count(*) FROM archive.main_logs WHERE type = 2 AND source = 17 AND "
                            "datetime_write = '2014-05-06 10:20:30' AND message = 'The case is opened'"), 1);
    }

    // Frames that arrive together are stored together, and the archive, the log and the arrival
    // lists come out as one body after the other would leave them.
    void bodiesTogether_data() { backends(); }
    void bodiesTogether()
    {
        QFETCH(bool, sqlite);
        MeterTestDb mdb(sqlite);
        REQUIRE_METER_DB(mdb);
        WattRig rig("together");
        QVERIFY(rig.start(mdb));
        const QString d = "2014-05-06 ";
        // Object 6 misses a reading in the second body and object 5 in the third; the fourth body
        // closes both gaps at once. Object 7 has a single reading and must be left alone.
        const QList<Body> bodies{{{5, d + "10:00:00", 100, 0}, {6, d + "10:00:00", 50, 0}},
                                 {{6, d + "10:30:00", 0, 1}, {7, d + "10:00:00", 1, 0}},
                                 {{5, d + "10:30:00", 0, 2}},
                                 {{5, d + "11:00:00", 120, 0}, {6, d + "11:00:00", 70, 0}}};
        // All frames go out in one write so that the server can find several waiting when it
        // reads.
        QByteArray all;
        for (const Body& b : bodies)
            all += siteFrame(bodyOf(b));
        QTcpSocket s;
        s.connectToHost(QHostAddress(QHostAddress::LocalHost), rig.kernel->tcpListenPort());
        QVERIFY(s.waitForConnected(3000));
        s.write(all);
        s.flush();
        // Four lists are expected, one for each body, even though the bodies may be stored
        // together.
        QVERIFY(rig.waitArrivals(4));
        // 110 is halfway from 100 to 120. The extra parentheses keep the macro from splitting the
        // list at its commas.
        QCOMPARE(rowsOf(mdb.db(), 5), (QStringList{"10:00 100 0", "10:30 110 2 r", "11:00 120 0"}));
        QCOMPARE(rowsOf(mdb.db(), 6), (QStringList{"10:00 50 0", "10:30 60 1 r", "11:00 70 0"}));
        QCOMPARE(rowsOf(mdb.db(), 7), (QStringList{"10:00 1 0"}));
        QStringList lines;
        QSqlQuery q(mdb.db());
        // Lines about the TCP connection are left out because they are not part of storing. The
        // order by id is the order of writing.
        QVERIFY(q.exec("SELECT message FROM archive.main_logs WHERE source = 0 AND message NOT LIKE '%TCP%' ORDER BY id"));
        while (q.next())
            lines << q.value(0).toString();
        const QString fill = "Completed interpolation of missing data from the 2014-05-06 10:00:00 to 2014-05-06 11:00:00 "
                             "for the object number %1. Reverted 1 entries";
        // Within a body, the lines about missed readings and filled gaps come before its "Data
        // writed in database". The last body fills two gaps, object 5 before object 6.
        QCOMPARE(lines, (QStringList{"Server started", "Data writed in database", "Data from object 6 missing",
                                     "Data writed in database", "Data from object 5 missing", "Data writed in database",
                                     fill.arg(5), fill.arg(6), "Data writed in database"}));
        const auto a = rig.arrivals();
        QCOMPARE(a.size(), 4);
        QCOMPARE(a[0].size(), 2);
        QCOMPARE(a[1][0].first, 6);
        // The third body holds nothing but a missed reading, and that too is announced as an
        // arrival.
        QCOMPARE(a[2][0].first, 5);
        QCOMPARE(a[3].size(), 2);
    }

    // Bodies the database does not take wait in the spool, announced only once stored, in order.
    void spoolThenStored_data() { backends(); }
    void spoolThenStored()
    {
        QFETCH(bool, sqlite);
        MeterTestDb mdb(sqlite);
        REQUIRE_METER_DB(mdb);
        WattRig rig("spool");
        QVERIFY(rig.start(mdb));
        const QString d = "2014-05-06 ";
        QVERIFY(rig.kernel->StoreBody(bodyOf({{5, d + "10:00:00", 100, 0}})));
        QVERIFY(rig.waitArrivals(1));
        rig.kernel->failNextStores = 4; // both tries of two bodies
        // StoreBody reports success although the database took nothing: the body is kept in the
        // spool, one file for each body.
        QVERIFY(rig.kernel->StoreBody(bodyOf({{5, d + "10:30:00", 0, 1}})));
        QVERIFY(rig.kernel->StoreBody(bodyOf({{5, d + "11:00:00", 120, 0}})));
        QCOMPARE(QDir(rig.kernel->spoolFolder()).entryList(QDir::Files).size(), 2);
        // A single failure is enough to stop a retry, which makes one attempt and leaves both
        // files. If it went on to the second file, the later body would be stored ahead of the
        // earlier one.
        rig.kernel->failNextStores = 1;
        rig.kernel->RetrySpool();
        QCOMPARE(QDir(rig.kernel->spoolFolder()).entryList(QDir::Files).size(), 2);
        // Time for an announcement sent by mistake to arrive; the count must still be 1, from the
        // body stored at the beginning.
        QTest::qWait(20);
        QCOMPARE(rig.arrivals().size(), 1);
        QCOMPARE(count(mdb, "SELECT count(*) FROM archive.main_arch"), 1);
        rig.kernel->RetrySpool();
        QCOMPARE(QDir(rig.kernel->spoolFolder()).entryList(QDir::Files).size(), 0);
        QVERIFY(rig.waitArrivals(3));
        QCOMPARE(rowsOf(mdb.db(), 5), (QStringList{"10:00 100 0", "10:30 110 1 r", "11:00 120 0"}));
    }

    // A run killed while it spooled a body left it cut off under its temporary name: the next
    // start removes it, and stores what was spooled whole.
    void spoolCutOffAtStart_data() { backends(); }
    void spoolCutOffAtStart()
    {
        QFETCH(bool, sqlite);
        MeterTestDb mdb(sqlite);
        REQUIRE_METER_DB(mdb);
        WattRig rig("spoolcut");
        // The rig's folder exists before the server does, so the remains of an earlier run can be
        // laid out first.
        const QString spool = rig.dir.filePath(QStringLiteral("spool"));
        QVERIFY(QDir().mkpath(spool));
        const QByteArray whole = bodyOf({{5, "2014-05-06 10:00:00", 100, 0}});
        // The cut body is about object 6 and the whole one about object 5, so anything stored from
        // the cut one would show in the total of 1 at the end.
        const QByteArray cut = bodyOf({{6, "2014-05-06 10:00:00", 200, 0}, {6, "2014-05-06 10:30:00", 210, 0}});
        QVERIFY(writeDurable(spool + QStringLiteral("/20140506100000000_000001"), whole));
        {
            // The block closes the file before the server starts and looks into the folder.
            QFile f(spool + QStringLiteral("/20140506100000000_000002.part"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(cut.left(cut.size() / 2));
        }
        QVERIFY(rig.start(mdb));
        // The whole file is gone because it was stored, the cut one because it was removed. Both
        // happen within start(), with no call of RetrySpool().
        QCOMPARE(QDir(spool).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(rowsOf(mdb.db(), 5), QStringList{"10:00 100 0"});
        QCOMPARE(count(mdb, "SELECT count(*) FROM archive.main_arch"), 1);
    }

    // So are the received files such a run did not write whole; their relays send them again.
    void receivedCutOffAtStart()
    {
        MeterTestDb mdb(true);
        REQUIRE_METER_DB(mdb);
        WattRig rig("receivedcut");
        // The folder the server receives into; udpFiles checks that receiveFolder() gives the same
        // path.
        const QString received = rig.dir.filePath(QStringLiteral("mail/tmp"));
        QVERIFY(QDir().mkpath(received + QStringLiteral("/quarantine")));
        // Two forms of temporary name: the plain one, and the one in the quarantine folder with a
        // number before ".part".
        for (const char* name : {"/.tempdb_1.part", "/quarantine/.tempdb_2.20140506100000000.part"}) {
            QFile f(received + QLatin1String(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("tempdb cut");
        }
        QVERIFY(rig.start(mdb));
        // QDir::Hidden is needed because names starting with a dot are hidden on Unix; without it
        // the list would be empty even if the files were still there.
        QCOMPARE(QDir(received).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(QDir(received + QStringLiteral("/quarantine")).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // Frames over real TCP: split anywhere, joined, limits, keep-alive.
    void siteLink()
    {
        TestDatabase tdb;
        REQUIRE_TEST_DB(tdb);
        WattRig rig("link");
        QVERIFY(rig.start(tdb));
        QTcpSocket s;
        s.connectToHost(QHostAddress(QHostAddress::LocalHost), rig.kernel->tcpListenPort());
        QVERIFY(s.waitForConnected(3000));
        const QByteArray a = siteFrame(bodyOf({{1, "2014-05-06 10:00:00", 1, 0}}));
        const QByteArray b = siteFrame(bodyOf({{2, "2014-05-06 10:00:00", 2, 0}, {3, "2014-05-06 10:00:00", 3, 0}}));
        // The keep-alive as raw bytes: a length of 4, low byte first, then the four bytes it
        // announces.
        const QByteArray live = QByteArray::fromHex("040000006C697665");
        const QByteArray empty = siteFrame(QByteArray());
        const QByteArray all = a + live + empty + b;
        // Byte by byte for the first frames (the length field split too), the rest at once.
        for (int i = 0; i < a.size() + 3; ++i) {
            s.write(all.mid(i, 1));
            s.flush();
            // Lets the event loop run, so that the byte is sent and can be read before the next
            // one is written.
            QTest::qWait(1);
        }
        s.write(all.mid(a.size() + 3));
        s.flush();
        // Four frames but two arrival lists: the keep-alive and the empty frame store and announce
        // nothing.
        QVERIFY(rig.waitArrivals(2));
        QCOMPARE(count(tdb, "SELECT count(*) FROM archive.main_arch"), 3);
        QCOMPARE(rig.kernel->openConnections(), 1);
        // 1,048,577 closes the link.
        const QByteArray tooLong = QByteArray::fromHex("01001000");
        s.write(tooLong);
        s.flush();
        QTRY_COMPARE_WITH_TIMEOUT(int(s.state()), int(QAbstractSocket::UnconnectedState), 3000);
        QTRY_COMPARE(rig.kernel->openConnections(), 0);
        QCOMPARE(count(tdb, "SELECT count(*) FROM archive.main_logs WHERE message = 'Invalid data. The connection will be closed.'"), 1);
    }

    // A relay that sends keys: each keyed body is answered with its key once stored; one sent
    // again (its answer lost) is answered and not stored twice. An old relay sending plain
    // frames hears nothing but the opening "acks".
    void keyedBodies_data() { backends(); }
    void keyedBodies()
    {
        QFETCH(bool, sqlite);
        MeterTestDb mdb(sqlite);
        REQUIRE_METER_DB(mdb);
        WattRig rig("keyed");
        QVERIFY(rig.start(mdb));
        QTcpSocket s;
        QVERIFY(connectSite(s, rig.kernel->tcpListenPort()));
        const QByteArray error = "error41#2014-05-06 10:00:00#ERROR:55";
        const QByteArray readings = bodyOf({{42, "2014-05-06 10:00:00", 4, 0}});
        // The key is made from a name and the body itself. It travels between the SiteKeyed mark
        // and the body, and comes back after SiteAck.
        const QByteArray k1 = siteBodyKey("e1", error);
        const QByteArray k2 = siteBodyKey("r1", readings);
        s.write(siteFrame(SiteKeyed + k1 + error) + siteFrame(SiteKeyed + k2 + readings));
        s.flush();
        const QByteArray hello = siteFrame(SiteHello);
        const QByteArray acks = siteFrame(SiteAck + k1) + siteFrame(SiteAck + k2);
        QByteArray heard;
        // The comparison is tried again until it holds, and each try appends what has come in
        // since. The answers may arrive in pieces, but must end up as the greeting and then the
        // two keys in the order of sending.
        QTRY_COMPARE((heard += s.readAll()), hello + acks);
        // Sent again on a new connection: answered, nothing new stored or announced.
        QTcpSocket again;
        QVERIFY(connectSite(again, rig.kernel->tcpListenPort()));
        again.write(siteFrame(SiteKeyed + k1 + error));
        again.flush();
        heard.clear();
        // The greeting is sent on each new connection, and the answer follows although the body
        // was stored through another one.
        QTRY_COMPARE((heard += again.readAll()), hello + siteFrame(SiteAck + k1));
        QCOMPARE(count(mdb, "SELECT count(*) FROM archive.main_logs WHERE source = 41 AND type = 2"), 1);
        QCOMPARE(count(mdb, "SELECT count(*) FROM archive.main_arch WHERE id_object = 42"), 1);
        QTest::qWait(50);
        // The one arrival is the list of readings; error reports do not add any. The wait gives a
        // wrongly repeated announcement time to appear.
        QCOMPARE(rig.arrivals().size(), 1);
        // The same error line from an old relay is stored (no key to know it by) and not answered.
        QTcpSocket old;
        QVERIFY(connectSite(old, rig.kernel->tcpListenPort()));
        old.write(siteFrame(error));
        old.flush();
        QTRY_COMPARE(count(mdb, "SELECT count(*) FROM archive.main_logs WHERE source = 41 AND type = 2"), 2);
        // An answer sent by mistake would need a moment to arrive, and the check below is made
        // just once.
        QTest::qWait(100);
        QCOMPARE(old.readAll(), hello);
    }

    // Another writer is storing the same keyed body (its key not yet committed): this one waits
    // for it, then answers the body as stored, with no key error and nothing stored twice.
    void keyedBodyBesideAnotherWriter()
    {
        MeterTestDb mdb(false);
        REQUIRE_METER_DB(mdb);
        WattRig rig("keyrace");
        QVERIFY(rig.start(mdb));
        const QByteArray error = "error41#2014-05-06 10:00:00#ERROR:55";
        const QByteArray k1 = siteBodyKey("e1", error);
        // Inserts nothing but the key, in hexadecimal, and leaves the transaction open. The
        // server's own insert of the same key then has to wait for its outcome.
        HeldTransaction other(*mdb.postgres(), {QStringLiteral("INSERT INTO archive.stored_bodies (body_key, datetime_write) "
                                                               "VALUES ('%1', now())").arg(QString::fromLatin1(k1.toHex()))});
        QVERIFY(other.waitHeld());
        QTcpSocket s;
        QVERIFY(connectSite(s, rig.kernel->tcpListenPort()));
        s.write(siteFrame(SiteKeyed + k1 + error));
        s.flush();
        QByteArray heard;
        // The answer can come only after the other transaction has committed, since until then the
        // server cannot know whether the body counts as stored.
        QTRY_COMPARE((heard += s.readAll()), siteFrame(SiteHello) + siteFrame(SiteAck + k1));
        QVERIFY(other.finish());
        QCOMPARE(count(mdb, "SELECT count(*) FROM archive.stored_bodies"), 1);
        // The other writer put in the key without the error line, so 0 proves that the server did
        // not store the body a second time.
        QCOMPARE(count(mdb, "SELECT count(*) FROM archive.main_logs WHERE source = 41 AND type = 2"), 0);
    }

    // A peer that sends keyed bodies and reads none of the answers: closed once they pile up,
    // what it sent stored.
    void siteThatReadsNothingIsClosed()
    {
        MeterTestDb mdb(true);
        REQUIRE_METER_DB(mdb);
        WattRig rig("deaf");
        QVERIFY(rig.start(mdb));
        // A small limit, so that the answers pile up past it after a modest number of bodies.
        rig.kernel->setAckBacklogBytes(4096);
        QTcpSocket s;
        QVERIFY(connectSite(s, rig.kernel->tcpListenPort()));
        // Without a limit QTcpSocket would go on reading the answers into its own memory, and the
        // server would see them all accepted. The small system buffer on the next line makes the
        // connection fill up soon.
        s.setReadBufferSize(64);
        s.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        const QByteArray error = "error41#2014-05-06 10:00:00#ERROR:55";
        int sent = 0;
        // Runs until the server closes the link. The event loop turns between two calls of the
        // function, which lets data flow both ways.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         if (s.state() != QAbstractSocket::ConnectedState)
                             return true;
                         // At most 64 KiB wait on this side at a time and at most 50000 bodies are
                         // sent, so the test stays bounded if the server never closes.
                         if (sent < 50000 && s.bytesToWrite() < 65536) {
                             QByteArray batch;
                             for (int i = 0; i < 100; ++i, ++sent)
                                 batch += siteFrame(SiteKeyed + siteBodyKey(QStringLiteral("e%1").arg(sent), error) + error);
                             s.write(batch);
                         }
                         return false;
                     },
                     TestTime::deadline(120000)),
                 qPrintable(QStringLiteral("still open after %1 bodies").arg(sent)));
        QTRY_COMPARE_WITH_TIMEOUT(rig.kernel->openConnections(), 0, TestTime::deadline(5000));
        QCOMPARE(count(mdb, "SELECT count(*) FROM archive.main_logs WHERE message LIKE '%reads none of its acknowledgements%'"), 1);
        // How many bodies get through before the close depends on timing, so the check asks just
        // for more than none.
        QVERIFY(count(mdb, "SELECT count(*) FROM archive.main_logs WHERE source = 41 AND type = 2") > 0);
    }

    void frameAtTheLimit()
    {
        TestDatabase tdb;
        REQUIRE_TEST_DB(tdb);
        WattRig rig("limit");
        QVERIFY(rig.start(tdb));
        QTcpSocket s;
        s.connectToHost(QHostAddress(QHostAddress::LocalHost), rig.kernel->tcpListenPort());
        QVERIFY(s.waitForConnected(3000));
        QByteArray body = bodyOf({{4, "2014-05-06 10:00:00", 4, 0}});
        // Fills the body up to exactly 1,048,576 bytes, not counting the length field: the largest
        // one accepted, one byte below the length that siteLink shows being refused. The zeros
        // must not disturb the reading in front of them.
        body += QByteArray(1048576 - body.size(), '\0');
        s.write(siteFrame(body));
        s.flush();
        QVERIFY(rig.waitArrivals(1, 10000));
        QCOMPARE(count(tdb, "SELECT count(*) FROM archive.main_arch WHERE id_object = 4"), 1);
        // The link stays open, so the frame was taken as a valid one.
        QCOMPARE(rig.kernel->openConnections(), 1);
    }

    void strangersRefused()
    {
        TestDatabase tdb;
        REQUIRE_TEST_DB(tdb);
        WattRig rig("strangers");
        QVERIFY(rig.start(tdb, {{"Main/AllowedPeers", "127.0.0.2"}}));
        // The stranger comes first, so the test also shows that refusing it does not keep the
        // allowed peer out.
        for (const char* from : {"127.0.0.3", "127.0.0.2"}) {
            QTcpSocket s;
            QVERIFY(s.bind(QHostAddress(QString::fromLatin1(from)), 0));
            s.connectToHost(QHostAddress(QHostAddress::LocalHost), rig.kernel->tcpListenPort());
            // The handshake succeeds for the stranger too: the server can judge a peer only after
            // the system has accepted the connection.
            QVERIFY(s.waitForConnected(3000));
            // from[8] is the last digit of the address: '3' sends object 30 and '2' sends object
            // 20, so the rows show whose data was stored.
            s.write(siteFrame(bodyOf({{from[8] == '3' ? 30u : 20u, "2014-05-06 10:00:00", 1, 0}})));
            s.flush();
            QTest::qWait(200);
        }
        QCOMPARE(count(tdb, "SELECT count(*) FROM archive.main_arch WHERE id_object = 20"), 1);
        QCOMPARE(count(tdb, "SELECT count(*) FROM archive.main_arch WHERE id_object = 30"), 0);
        QCOMPARE(count(tdb, "SELECT count(*) FROM archive.main_logs WHERE message LIKE '%127.0.0.3%refused%'"), 1);
    }

    // The database goes away mid-run: bodies are kept in the spool and stored once it is back.
    void databaseCut()
    {
        TestDatabase tdb;
        REQUIRE_TEST_DB(tdb);
        WattRig rig("cut");
        QVERIFY(rig.start(tdb));
        const QString d = "2014-05-06 ";
        QVERIFY(rig.kernel->StoreBody(bodyOf({{5, d + "10:00:00", 100, 0}})));
        // A failure that a fresh connection cures never reaches the spool.
        rig.kernel->failNextStores = 1;
        QVERIFY(rig.kernel->StoreBody(bodyOf({{5, d + "10:30:00", 0, 1}})));
        QCOMPARE(QDir(rig.kernel->spoolFolder()).entryList(QDir::Files).size(), 0);

        // Both announcements must be in before they are counted, or a late one would look like one
        // sent during the cut.
        QVERIFY(rig.waitArrivals(2));
        QVERIFY(allowConnections(tdb, false));
        const int before = rig.arrivals().size();
        QVERIFY(rig.kernel->StoreBody(bodyOf({{5, d + "11:00:00", 0, 1}})));
        // The body that closes the gap is spooled after the one with the missed reading.
        QVERIFY(rig.kernel->StoreBody(bodyOf({{5, d + "11:30:00", 130, 0}, {6, d + "11:30:00", 1, 0}})));
        QCOMPARE(QDir(rig.kernel->spoolFolder()).entryList(QDir::Files).size(), 2);
        QTest::qWait(50);
        QCOMPARE(rig.arrivals().size(), before); // nothing announced that is not stored
        rig.kernel->RetrySpool(); // still down: everything stays
        QCOMPARE(QDir(rig.kernel->spoolFolder()).entryList(QDir::Files).size(), 2);

        QVERIFY(allowConnections(tdb, true));
        rig.kernel->RetrySpool();
        QCOMPARE(QDir(rig.kernel->spoolFolder()).entryList(QDir::Files).size(), 0);
        QVERIFY(rig.waitArrivals(before + 2));
        // 10:30 was stored before the cut and 11:00 came through the spool, yet both are filled as
        // one gap: 30 and 60 of 90 minutes from 100 to 130 give 110 and 120.
        QCOMPARE(rowsOf(tdb.db(), 5), (QStringList{"10:00 100 0", "10:30 110 1 r", "11:00 120 1 r", "11:30 130 0"}));
        rig.kernel->RetrySpool();
        // Four rows of object 5 and one of object 6. Another retry with an empty spool changes
        // nothing.
        QCOMPARE(count(tdb, "SELECT count(*) FROM archive.main_arch"), 5);
    }

    // Files over UDP through a proxy that loses 30 %, duplicates and reorders; two relays whose
    // transfers carry the same id; every reading stored once.
    void udpFiles()
    {
        TestDatabase tdb;
        REQUIRE_TEST_DB(tdb);
        WattRig rig("udp");
        QVERIFY(rig.start(tdb));
        QTemporaryDir in;
        // The sending side of one site: the transfer engine, its socket, the proxy in between and
        // the files still to send.
        struct Relay
        {
            // The same arguments for both relays, so the server has to tell their transfers apart
            // by something other than the id.
            TFileTransfer engine{1, 0};
            QUdpSocket socket;
            LossyProxy* proxy = nullptr;
            QStringList queue;
            int done = 0;
        };
        Relay relays[2];
        for (int r = 0; r < 2; ++r) {
            // A reference into the array, which lives until the end of the test, so the slots
            // connected below may go on using it after this loop has moved on.
            Relay& x = relays[r];
            x.proxy = new LossyProxy(QHostAddress::LocalHost, rig.kernel->udpListenPort(), quint32(7 + r), 0.3, 0.1, 0.1,
                                     QHostAddress::LocalHost, this);
            QVERIFY(x.socket.bind(QHostAddress(QHostAddress::LocalHost), 0));
            for (int f = 0; f < 3; ++f) {
                QList<MeterReading> rs;
                for (int m = 0; m < 20; ++m)
                    rs.append(reading(quint32(1000 * (r + 1) + m), QStringLiteral("2014-05-06 1%1:00:00").arg(f), float(m + f)));
                const QString name = QStringLiteral("tempdb_%1").arg(f); // same names on both relays
                QDir().mkpath(in.filePath(QString::number(r)));
                QFile file(in.filePath(QStringLiteral("%1/%2").arg(r).arg(name)));
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(readingsBody(rs));
                // The data must be on disk before the engine opens the file by name.
                file.close();
                x.queue.append(file.fileName());
            }
            const quint16 port = x.proxy->port();
            // The engine does not touch the network: it hands out its datagrams through this
            // signal and is fed through ReceiveData(). The port is copied because the local
            // variable ends with the loop pass.
            connect(&x.engine, &TFileTransfer::SendData, this,
                    [&x, port](QByteArray& d) { x.socket.writeDatagram(d, QHostAddress(QHostAddress::LocalHost), port); });
            connect(&x.socket, &QUdpSocket::readyRead, this, [&x] {
                while (x.socket.hasPendingDatagrams()) {
                    const QNetworkDatagram d = x.socket.receiveDatagram();
                    x.engine.ReceiveData(d.data().constData(), d.data().size());
                }
            });
            // A relay sends one file at a time and opens the next when the last one is finished.
            // done is counted first, so it reaches 3 after the final file, when the queue is
            // empty.
            connect(&x.engine, &TFileTransfer::FileSended, this, [&x] {
                ++x.done;
                if (!x.queue.isEmpty())
                    x.engine.OpenFile(x.queue.takeFirst());
            });
            // Opened after the signals are connected, so that nothing the engine sends at the
            // start is lost.
            x.engine.OpenFile(x.queue.takeFirst());
        }
        QTRY_VERIFY_WITH_TIMEOUT(relays[0].done == 3 && relays[1].done == 3, 60000);
        QCOMPARE(count(tdb, "SELECT count(*) FROM archive.main_arch"), 120);
        // Together with the total above this shows that duplicated datagrams did not lead to a
        // reading being stored twice.
        QCOMPARE(count(tdb, "SELECT count(DISTINCT (id_object, datetime_data)) FROM archive.main_arch"), 120);
        // Every received copy is removed once its body is stored.
        QCOMPARE(QDir(rig.kernel->receiveFolder()).entryList(QDir::Files), QStringList());
        QCOMPARE(rig.kernel->receiveFolder(), rig.dir.filePath("mail/tmp/"));
    }

    // The server restarts in the middle of a file: the relay starts the file again and it lands once.
    void udpServerRestart()
    {
        TestDatabase tdb;
        REQUIRE_TEST_DB(tdb);
        WattRig rig("udprestart");
        QVERIFY(rig.start(tdb));
        // Kept because the relay goes on sending to this port after the server it belonged to is
        // gone.
        const quint16 port = rig.kernel->udpListenPort();
        QTemporaryDir in;
        QList<MeterReading> rs;
        // A fixed seed, so the file is the same in each run.
        std::mt19937 rng(5);
        for (int m = 0; m < 500; ++m)
            rs.append(reading(quint32(m + 1), "2014-05-06 10:00:00", float(rng() % 100000) / 7.0f));
        QFile file(in.filePath("tempdb_x"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(readingsBody(rs));
        file.close();
        TFileTransfer engine(20, 0);
        engine.setMaxUnansweredRequests(5);
        QUdpSocket socket;
        QVERIFY(socket.bind(QHostAddress(QHostAddress::LocalHost), 0));
        // Counts the datagrams handed out by the engine, repeats included. It serves to tell that
        // the transfer is under way.
        int blocksSent = 0;
        connect(&engine, &TFileTransfer::SendData, this, [&](QByteArray& d) {
            ++blocksSent;
            socket.writeDatagram(d, QHostAddress(QHostAddress::LocalHost), port);
        });
        connect(&socket, &QUdpSocket::readyRead, this, [&] {
            while (socket.hasPendingDatagrams()) {
                const QNetworkDatagram d = socket.receiveDatagram();
                engine.ReceiveData(d.data().constData(), d.data().size());
            }
        });
        int done = 0;
        connect(&engine, &TFileTransfer::FileSended, this, [&] { ++done; });
        QVERIFY(engine.OpenFile(file.fileName()));
        // Waits until part of the file has gone out, so that the restart falls into a running
        // transfer.
        QTRY_VERIFY_WITH_TIMEOUT(blocksSent > 8, 5000);
        // Stop and start again on the same port.
        rig.kernel.reset();
        QVERIFY(rig.start(tdb, {{"Main/UDP_Port", port}}));
        QCOMPARE(rig.kernel->udpListenPort(), port);
        // The relay is not restarted or told anything: the same engine has to finish the file by
        // itself, and exactly once.
        QTRY_VERIFY_WITH_TIMEOUT(done == 1, 30000);
        // Readings taken in before and after the restart must not add up to more than the 500 in
        // the file.
        QCOMPARE(count(tdb, "SELECT count(*) FROM archive.main_arch"), 500);
    }
};

QTEST_MAIN(TstWattserver)
#include "tst_wattserver.moc"
