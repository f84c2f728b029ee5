// The track players end to end: the supervisor with Watchserver, Objectkeep, the archive, the
// route data server and Profilekeep over the bus on a test database holding a generated day of
// 1 s records (testsupport/daygen.h) for two objects; the client host offscreen with Linkgate
// and the map. The host receives the clients' read-only database account, through which the
// archive player's stored functions give the day's stops as worked out by hand, and the route
// data of the day comes over the bus and reads whole.

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include "plugins/Report/testing/e2erig.h"
#include "plugins/Rushtrack/rushtrackroutebuilder.h"
#include "plugins/Rushtrack/rushtrackroutedata.h"
#include "plugins/Rushtrack/rushtrackrequest.h"
#include "testsupport/daygen.h"

namespace {

constexpr int kT0 = DayGen::kT0;

// Stands in for a player as the requester of bus commands: keeps the answers by command.
class Requester : public QObject, public PluginInterface
{
public:
    QMap<QByteArray, QByteArray> answers;
    QString Name() override { return QStringLiteral("e2e requester"); }
    QString Hint() override { return QString(); }
    void AnswerFromServer(QByteArray& command, QByteArray& data) override { answers.insert(command, data); }
};

} // namespace

class TestPlayersE2E : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void archiveStopsThroughClientAccount();
    void routeDataOverTheBus();

private:
    bool openClientDatabase(QSqlDatabase* db, QString* error);

    ReportE2ERig rig;
    QString role;
};

void TestPlayersE2E::initTestCase()
{
    qputenv("QT_QUICK_BACKEND", "software");
    SKIP_WITHOUT_TEST_DB();
    rig.objects = 2;
    rig.days = 0; // no report fleet records: the generated day only
    rig.reportPage = false;
    rig.servers = {{QStringLiteral("Watchserver"), QStringLiteral("Watchserver1")},
                   {QStringLiteral("Objectkeep"), QStringLiteral("Objectkeep1")},
                   {QStringLiteral("Archive"), QStringLiteral("DOvariro1")},
                   {QStringLiteral("Rushfeed"), QStringLiteral("Rushtrack_Server1")},
                   {QStringLiteral("Profilekeep"), QStringLiteral("Profilekeep1")}};
    rig.plugins << QStringLiteral(LINKGATE_PLUGIN) << QStringLiteral(LUMO_PLUGIN);
    // The clients' read-only account, which the supervisor hands to the host.
    role = QStringLiteral("players_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    rig.supervisorKeys.insert(QStringLiteral("Base/ClientSqlLogin"), role);
    QFile roleSql(QStringLiteral(TESSIL_SOURCE_DIR "/scripts/lib/client-role.sql"));
    QVERIFY(roleSql.open(QIODevice::ReadOnly));
    rig.extraSql << QStringLiteral("CREATE ROLE %1 LOGIN").arg(role)
                 << QStringLiteral("SET tessil.client_role = '%1'").arg(role) << QString::fromUtf8(roleSql.readAll())
                 // The report generator's sensors make way for the day's own.
                 << QStringLiteral("DELETE FROM public.\"Sensors\"");
    DayGen day;
    day.objects = {1, 2};
    rig.extraSql << day.statements();
    QVERIFY2(rig.start(), qPrintable(rig.error));
    QVERIFY(rig.tdb->exec(QStringLiteral("GRANT CONNECT ON DATABASE \"%1\" TO %2").arg(rig.tdb->name(), role)));
}

void TestPlayersE2E::cleanupTestCase()
{
    rig.stop();
    for (const QString& c : QSqlDatabase::connectionNames())
        if (c.startsWith(QLatin1String("e2e_")))
            QSqlDatabase::removeDatabase(c);
    if (rig.tdb && !role.isEmpty()) {
        rig.tdb->exec(QStringLiteral("DROP OWNED BY %1").arg(role));
        rig.tdb->exec(QStringLiteral("REVOKE CONNECT ON DATABASE \"%1\" FROM %2").arg(rig.tdb->name(), role));
        rig.tdb->exec(QStringLiteral("DROP ROLE %1").arg(role));
    }
}

// The parameters the host received (database, host, user, password, port), as a player opens
// its own connection with them.
bool TestPlayersE2E::openClientDatabase(QSqlDatabase* db, QString* error)
{
    QStringList p;
    const bool got = QTest::qWaitFor(
        [&] {
            p = rig.host->GetConnectionInterface()->GetConnectionString();
            return p.size() >= 5 && !p.at(2).isEmpty();
        },
        30000);
    if (!got) {
        *error = QStringLiteral("no connection parameters: ") + p.join(QLatin1Char(','));
        return false;
    }
    if (p.at(2) != role) {
        *error = QStringLiteral("the host got the account %1, not the clients' own").arg(p.at(2));
        return false;
    }
    *db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("e2e_client"));
    db->setDatabaseName(p.at(0));
    db->setHostName(p.at(1));
    db->setUserName(p.at(2));
    db->setPassword(p.at(3));
    db->setPort(p.at(4).toInt());
    if (!db->open()) {
        *error = db->lastError().text();
        return false;
    }
    return true;
}

// Object 2's day through the stored functions, as the read-only account: with a minimum of
// 300 s the four stops of the day (daygen.h) give one row each at their first second, the
// 16 206 rows of the day being 4 stop rows + 7201 north (a repeated second) + 5400 south +
// 3601 slow (a repeated second). With a minimum of 1740 the 1739 s stop at 12:31:00 is no stop:
// its 1740 rows (45060..46799) come back one by one, 16 206 - 1 + 1740 = 17 945.
void TestPlayersE2E::archiveStopsThroughClientAccount()
{
    QSqlDatabase db;
    QString error;
    QVERIFY2(openClientDatabase(&db, &error), qPrintable(error));
    const auto route = [&](int minimum, QStringList* stops) {
        db.transaction();
        QSqlQuery q(db);
        q.setForwardOnly(true);
        int rows = -1;
        if (q.exec(QStringLiteral("SELECT archive.player_open('a', %1, %2, '{2}')").arg(kT0).arg(kT0 + DayGen::kDay))
            && q.next() && q.value(0).toInt() == DayGen::kPositionRowsPerObject
            && q.exec(QStringLiteral("SELECT * FROM archive.player_get_route('a', %1)").arg(minimum))) {
            rows = 0;
            while (q.next()) {
                ++rows;
                const QSqlRecord r = q.record();
                if (!r.isNull(QStringLiteral("len_park")))
                    *stops << QStringLiteral("%1:%2").arg(r.value(QStringLiteral("time_unix")).toInt() - kT0).arg(r.value(QStringLiteral("len_park")).toInt());
            }
        } else {
            qWarning("%s", qPrintable(q.lastError().text()));
        }
        db.rollback();
        return rows;
    };
    QStringList stops;
    QCOMPARE(route(300, &stops), DayGen::kRouteRowsPerObject);
    QCOMPARE(stops, QStringList({"0:28799", "36000:1799", "45060:1739", "50400:35999"}));
    stops.clear();
    QCOMPARE(route(1740, &stops), 17945);
    QCOMPARE(stops, QStringList({"0:28799", "36000:1799", "50400:35999"}));
    // The account reads the day's log lines but writes nothing into the archive.
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM archive.\"Logs\" WHERE \"Time_unix\" >= %1 AND \"Time_unix\" < %2").arg(kT0).arg(kT0 + DayGen::kDay)));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 5); // two per object and the server's own line
    QVERIFY(!q.exec(QStringLiteral("DELETE FROM archive.master_table")));
    db.close();
}

// "Get_routes" for both objects over the bus: one answer that reads whole. Each object's samples
// are its stored seconds: 86 400 less the 1800 of the gap (the repeats share their second) =
// 84 600. Motion bands of object 1: the stops and drives of the day; the link time-out is 2 min,
// so the 30 min without records from 12:00:00 is a gap from 11:59:59 + 120 s = 12:01:59.
void TestPlayersE2E::routeDataOverTheBus()
{
    Requester requester;
    QByteArray receiver = RushtrackRequest::receiver(), command = RushtrackRequest::routesCommand();
    QByteArray payload = RushtrackRequest::routesPayload({1, 2}, kT0, kT0 + DayGen::kDay, 300);
    rig.host->GetConnectionInterface()->SetCommand(receiver, command, payload, &requester);
    QTRY_VERIFY_WITH_TIMEOUT(requester.answers.contains(command), 180000);
    RushtrackRouteData d;
    QString error;
    QVERIFY2(d.readAnswer(requester.answers.value(command), &error), qPrintable(error));
    QCOMPARE(d.samples.value(1).size(), 84600);
    QCOMPARE(d.samples.value(2).size(), 84600);
    QCOMPARE(d.sensorTypes.value(1), QList<short>({13, 143, 145}));
    QCOMPARE(d.messages.value(1).size(), 2);
}

QTEST_MAIN(TestPlayersE2E)
#include "tst_players_e2e.moc"
