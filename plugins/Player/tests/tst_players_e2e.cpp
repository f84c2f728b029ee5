// The track players end to end (plugins/Player/testing/playersrig.h): the server side over the
// bus on a generated day of 1 s records for two objects (testsupport/daygen.h), the host
// offscreen with Linkgate, the map, Rushtrack and Player. The host receives the clients'
// read-only database account, through which the archive's stored functions give the day's stops
// as worked out by hand; the route data comes over the bus and reads whole. Player loads the day,
// plays, pauses, changes speed, seeks and opens a parking's points; Rushtrack loads, cancels,
// saves and reads a track file and hands its period to Player; black-box dumps are viewed and
// written (each record once in the archive, kind 'a'); Rushtrack's switches survive a restart.

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <QAbstractProxyModel>
#include <QAction>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolBar>
#include <QSortFilterProxyModel>

#include "plugins/Player/player.h"
#include "plugins/track/playroute.h"
#include "plugins/Player/testing/playersrig.h"
#include "plugins/Rushtrack/rushtrackroutebuilder.h"
#include "plugins/Rushtrack/rushtrackroutedata.h"
#include "plugins/Rushtrack/rushtrackrequest.h"
#include "testsupport/blackboxdump.h"
#include "testsupport/daygen.h"

namespace {

constexpr int kT0 = DayGen::kT0;

// 08:30:00: both objects drive north with 9 satellites, heater 0 (off), engine 1 (on) at
// 36 km/h (daygen.h).
constexpr uint kHalfPastEight = kT0 + DayGen::kNorthFrom + 1800;
QMap<QString, QString> halfPastEight()
{
    return {{QStringLiteral("Fix"), QStringLiteral("1")}, {QStringLiteral("Heater"), QStringLiteral("off")},
            {QStringLiteral("Engine"), QStringLiteral("on")}, {QStringLiteral("Speed, km/h"), QStringLiteral("36")}};
}

// Stands in for a player as the requester of bus commands: keeps the answers by command.
class Requester : public QObject, public PluginInterface
{
public:
    QMap<QByteArray, QByteArray> answers;
    QString Name() override { return QStringLiteral("e2e requester"); }
    QString Hint() override { return QString(); }
    void SessionEnded(SessionEnd) override {}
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
    void playerLoadsPlaysAndSeeks();
    void playerParkingPoints();
    void rushtrackLoadsCancelsAndKeepsFiles();
    void rushtrackDistanceBetweenFlags_data();
    void rushtrackDistanceBetweenFlags();
    void rushtrackHandsPeriodToPlayer();
    void blackBoxDumpsViewedAndWritten_data();
    void blackBoxDumpsViewedAndWritten();
    void switchesSurviveRestart();

private:
    // Player reached through its inline getters (member reads) and slots by name: the plug-in
    // module holds its own copy of the code.
    Player* player() const { return static_cast<Player*>(PlayersRig::plugin(rig.host.get(), QStringLiteral("PlayerPlugin"))); }
    QObject* rushtrack() const { return PlayersRig::plugin(rig.host.get(), QStringLiteral("RushtrackPlugin")); }
    QObject* rt(const QString& name) const
    {
        QObject* o = nullptr;
        QMetaObject::invokeMethod(rushtrack(), "testWidget", Q_RETURN_ARG(QObject*, o), Q_ARG(QString, name));
        return o;
    }
    QVariant rtState(const QString& key) const
    {
        QVariantMap m;
        QMetaObject::invokeMethod(rushtrack(), "testState", Q_RETURN_ARG(QVariantMap, m));
        return m.value(key);
    }
    bool rushtrackAsk(QString* error);
    bool rushtrackLoad(QString* error);
    QTableView* parkingTable() const;
    QStringList parameterTimes() const;
    QTableView* journalTable(const QString& lastHeader) const;
    QMap<QString, QString> parameterRows(uint time, const QStringList& names) const;

    bool openClientDatabase(QSqlDatabase* db, QString* error);

    ReportE2ERig rig;
    PlayersRig players;
};

void TestPlayersE2E::initTestCase()
{
    qputenv("QT_QUICK_BACKEND", "software");
    SKIP_WITHOUT_TEST_DB();
    players.configure(rig);
    QVERIFY2(rig.start(), qPrintable(rig.error));
    QVERIFY(players.grantAccount(rig));
}

void TestPlayersE2E::cleanupTestCase()
{
    rig.stop();
    QSqlDatabase::removeDatabase(QStringLiteral("e2e_client"));
    players.dropAccount(rig);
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
    if (!p.at(2).startsWith(players.role + QLatin1Char('_'))) {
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
            && q.next() && q.value(0).toInt() == 1 // the objects it prepared; the route reads the records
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
    // Two per object; the servers' own lines of object 0 are not his.
    QCOMPARE(q.value(0).toInt(), 4);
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

// The day of both objects through the host's Player: with the default minimum of 60 s and the
// repeated seconds dropped, a track holds 16 206 - 2 = 16 204 points, and the parking table
// the four stops of each object. Play moves the position, the speed changes the step, stop
// pauses; a seek to 10:01:40 lands on the stop's point of 10:00:00 (the latest point not after
// it: the stop's other seconds are not loaded). Picks in the logs and packets tables move there.
void TestPlayersE2E::playerLoadsPlaysAndSeeks()
{
    Player* p = player();
    QVERIFY(p);
    QVERIFY(QMetaObject::invokeMethod(p, "onOpen"));
    DialogObjsFromTo* dialog = rig.host->GetDialogObjsFromTo();
    dialog->radioPlayerWithReports->setChecked(true);
    dialog->checkViewLogs->setChecked(true);
    dialog->checkViewPackets->setChecked(true);
    rig.select({1, 2}, kT0, kT0 + DayGen::kDay);
    dialog->accept();
    QTRY_VERIFY_WITH_TIMEOUT(!p->isLoading() && p->tracks().size() == 2, 120000);
    for (PlayRoute* track : p->tracks()) {
        int points = 0;
        for (int part = 0; part < track->count(); ++part)
            points += track->count(part);
        QCOMPARE(points, DayGen::kRouteRowsPerObject - 2);
    }
    QCOMPARE(p->parkingModel()->rowCount(), 8);
    QCOMPARE(p->objectsModel()->rowCount(), 2);
    // The dispatcher's request is logged: object 0, under his id, with the request kind.
    QTRY_VERIFY_WITH_TIMEOUT(rig.tdb->scalar(QStringLiteral("SELECT count(*) FROM archive.\"Logs\" WHERE \"Id_object\" = 0 "
                                                            "AND \"Id_plugins\" = (SELECT \"Id\" FROM \"Connections\" WHERE \"Login\" = 'disp') "
                                                            "AND \"Type\" = 16 AND \"Text\" LIKE ?"),
                                             {QStringLiteral("Player request: %Login: 'disp'. Result: Query route.Successfully")})
                                     .toInt() == 1,
                             60000);

    // At 08:30:00 the sensors of object 1's archive record of that second.
    QVERIFY(QMetaObject::invokeMethod(p, "setPos", Q_ARG(uint, kHalfPastEight)));
    QTRY_COMPARE_WITH_TIMEOUT(parameterRows(kHalfPastEight, halfPastEight().keys()), halfPastEight(), 30000);

    // Play, faster, pause.
    QVERIFY(QMetaObject::invokeMethod(p, "setPos", Q_ARG(uint, uint(kT0 + DayGen::kNorthFrom))));
    QVERIFY(QMetaObject::invokeMethod(p, "playForward"));
    QTRY_VERIFY_WITH_TIMEOUT(p->playPosition() > kT0 + DayGen::kNorthFrom, 20000);
    QVERIFY(p->isPlaying());
    QList<QSpinBox*> speed = p->CentralBar()->findChildren<QSpinBox*>();
    QCOMPARE(speed.size(), 1);
    speed.at(0)->setValue(speed.at(0)->maximum());
    const double before = p->playPosition();
    QTRY_VERIFY_WITH_TIMEOUT(p->playPosition() > before + 50, 20000);
    QVERIFY(QMetaObject::invokeMethod(p, "stop"));
    QVERIFY(!p->isPlaying());
    const double paused = p->playPosition();
    QTest::qWait(200);
    QCOMPARE(p->playPosition(), paused);

    // Seek into the 10:00 stop.
    QVERIFY(QMetaObject::invokeMethod(p, "setPos", Q_ARG(uint, uint(kT0 + DayGen::kStop2From + 100))));
    QVERIFY(p->current());
    QCOMPARE(p->current()->current().time, uint(kT0 + DayGen::kStop2From));
    QCOMPARE(p->current()->current().y, DayGen::y(DayGen::kStop2From));

    // A pick in the logs table moves to its line: the day's lines stand at 08:00:00 (engine),
    // 10:00:00 (parking) and 12:00:00 (the server's own).
    QTableView* logs = journalTable(QStringLiteral("Message"));
    QVERIFY(logs);
    QTRY_VERIFY_WITH_TIMEOUT(logs->model()->rowCount() > 0, 30000);
    const QModelIndex line = logs->model()->index(0, 0);
    const int lineAt = line.data(Qt::UserRole + 1).toInt();
    QVERIFY2(QList<int>({kT0 + DayGen::kEngineLogAt, kT0 + DayGen::kParkingLogAt, kT0 + DayGen::kServerLogAt}).contains(lineAt),
             qPrintable(line.data().toString()));
    QVERIFY(QMetaObject::invokeMethod(p, "selectedLogs", Q_ARG(QModelIndex, line)));
    QCOMPARE(p->currentUnixTime(), lineAt);
    // And in the packets table to the packet's second.
    QTableView* packets = journalTable(QStringLiteral("Packet"));
    QVERIFY(packets);
    QTRY_VERIFY_WITH_TIMEOUT(packets->model()->rowCount() > 2, 30000);
    const QModelIndex packet = packets->model()->index(2, 0);
    const int at = packet.data(Qt::UserRole + 1).toInt();
    QVERIFY(at >= kT0 && at < kT0 + DayGen::kDay);
    QVERIFY(QMetaObject::invokeMethod(p, "selectedPackets", Q_ARG(QModelIndex, packet)));
    QCOMPARE(p->currentUnixTime(), at);
}

// The journal table whose last header is `lastHeader` ("Message": logs, "Packet": packets).
QTableView* TestPlayersE2E::journalTable(const QString& lastHeader) const
{
    for (QTableView* v : rig.host->findChildren<QTableView*>()) {
        QAbstractItemModel* m = v->model();
        if (m && m->columnCount() > 0 && m->headerData(m->columnCount() - 1, Qt::Horizontal).toString() == lastHeader)
            return v;
    }
    return nullptr;
}

// The rows (name, value) of those names in the parameter table that shows the time t, empty
// when none does.
QMap<QString, QString> TestPlayersE2E::parameterRows(uint t, const QStringList& names) const
{
    const QString timeText = QDateTime::fromSecsSinceEpoch(t).toString(QStringLiteral("hh:mm:ss dd.MM.yyyy"));
    for (QTableView* v : rig.host->findChildren<QTableView*>()) {
        QAbstractItemModel* m = v->model();
        if (!m || m->columnCount() != 2 || m->headerData(0, Qt::Horizontal).toString() != QLatin1String("Parameter"))
            continue;
        QMap<QString, QString> rows;
        QString shown;
        for (int r = 0; r < m->rowCount(); ++r) {
            const QString name = m->index(r, 0).data().toString();
            if (names.contains(name))
                rows.insert(name, m->index(r, 1).data().toString());
            if (name == QLatin1String("Time"))
                shown = m->index(r, 1).data().toString();
        }
        if (shown == timeText)
            return rows;
    }
    return {};
}

// The times the parameter tables show.
QStringList TestPlayersE2E::parameterTimes() const
{
    QStringList times;
    for (QTableView* v : rig.host->findChildren<QTableView*>()) {
        QAbstractItemModel* m = v->model();
        if (!m || m->columnCount() != 2 || m->headerData(0, Qt::Horizontal).toString() != QLatin1String("Parameter"))
            continue;
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 0).data().toString() == QLatin1String("Time"))
                times << m->index(r, 1).data().toString();
    }
    return times;
}

QTableView* TestPlayersE2E::parkingTable() const
{
    for (QTableView* v : rig.host->findChildren<QTableView*>()) {
        auto* proxy = qobject_cast<QSortFilterProxyModel*>(v->model());
        if (proxy && proxy->sourceModel() == player()->parkingModel())
            return v;
    }
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QTableView* v : top->findChildren<QTableView*>()) {
            auto* proxy = qobject_cast<QSortFilterProxyModel*>(v->model());
            if (proxy && proxy->sourceModel() == player()->parkingModel())
                return v;
        }
    return nullptr;
}

// The parking table in start order: 00:00:00 twice, 10:00:00 twice, 12:31:00 twice, 14:00:00
// twice. Picking row 2 moves the play position to 10:00:00; checking it loads the stop's points
// of 10:00:01 .. 10:29:59 (start < time <= start + 1799): 1799 more points in the track.
void TestPlayersE2E::playerParkingPoints()
{
    Player* p = player();
    QTableView* table = parkingTable();
    QVERIFY(table);
    QCOMPARE(table->model()->rowCount(), 8);
    const QModelIndex row2 = table->model()->index(2, 0);
    QCOMPARE(row2.data(Qt::UserRole + 1).toUInt(), uint(kT0 + DayGen::kStop2From));
    const int object = table->model()->index(2, 1).data(Qt::UserRole + 10).toInt();
    PlayRoute* track = p->tracks().value(object);
    QVERIFY(track);
    table->selectRow(2);
    QTRY_COMPARE(p->currentUnixTime(), kT0 + DayGen::kStop2From);
    int before = 0;
    for (int part = 0; part < track->count(); ++part)
        before += track->count(part);
    auto* proxy = qobject_cast<QSortFilterProxyModel*>(table->model());
    p->parkingModel()->itemFromIndex(proxy->mapToSource(row2))->setCheckState(Qt::Checked);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            int n = 0;
            for (int part = 0; part < track->count(); ++part)
                n += track->count(part);
            return n == before + 1799;
        }(),
        30000);
}

// Rushtrack over the real route data server: objects 1 and 2 for the day.
bool TestPlayersE2E::rushtrackAsk(QString* error)
{
    auto* view = qobject_cast<QTreeView*>(rt(QStringLiteral("tree")));
    auto* proxy = view ? qobject_cast<QAbstractProxyModel*>(view->model()) : nullptr;
    auto* items = proxy ? qobject_cast<QStandardItemModel*>(proxy->sourceModel()) : nullptr;
    if (!items) {
        *error = QStringLiteral("no object tree");
        return false;
    }
    PlayersRig::checkObjects(items, {1, 2});
    qobject_cast<QDateTimeEdit*>(rt(QStringLiteral("editFrom")))->setDateTime(QDateTime::fromSecsSinceEpoch(kT0));
    qobject_cast<QDateTimeEdit*>(rt(QStringLiteral("editTo")))->setDateTime(QDateTime::fromSecsSinceEpoch(kT0 + DayGen::kDay));
    qobject_cast<QPushButton*>(rt(QStringLiteral("btnUpdate")))->click();
    if (!rtState(QStringLiteral("awaiting")).toBool()) {
        *error = QStringLiteral("not asked: ") + rtState(QStringLiteral("status")).toString();
        return false;
    }
    return true;
}

bool TestPlayersE2E::rushtrackLoad(QString* error)
{
    if (!rushtrackAsk(error))
        return false;
    const bool done = QTest::qWaitFor(
        [&] { return !rtState(QStringLiteral("awaiting")).toBool() && !rtState(QStringLiteral("loading")).toBool()
                  && rtState(QStringLiteral("tracks")).toMap().size() == 2; },
        180000);
    if (!done)
        *error = QStringLiteral("no tracks: ") + rtState(QStringLiteral("status")).toString();
    return done;
}

// A load, a cancelled load (nothing awaited, the tracks of the first load stay until a new
// answer), a track file saved and read back with the same tracks. Each track holds one point
// per stored second with a position: 84 600 less the 60 without one, 84 540.
void TestPlayersE2E::rushtrackLoadsCancelsAndKeepsFiles()
{
    QVERIFY(rushtrack());
    QString error;
    QVERIFY2(rushtrackLoad(&error), qPrintable(error));
    const QVariantMap tracks = rtState(QStringLiteral("tracks")).toMap();
    QCOMPARE(tracks.value(QStringLiteral("1")).toInt(), 84540);
    QCOMPARE(tracks.value(QStringLiteral("2")).toInt(), 84540);
    // The table shows the record of the current flag (where the server put it: the end of the
    // object's work), never the track's last point (23:59:59).
    const uint flag = uint(qobject_cast<QDateTimeEdit*>(rt(QStringLiteral("editCurrentFlag")))->dateTime().toSecsSinceEpoch());
    QVERIFY(flag < uint(kT0 + DayGen::kDay - 1));
    QTRY_VERIFY2_WITH_TIMEOUT(!parameterRows(flag, {QStringLiteral("Speed, km/h")}).isEmpty(),
                              qPrintable(parameterTimes().join(", ")), 30000);
    // The current flag at 08:30:00: the selected object's sample of that second from the answer.
    qobject_cast<QDateTimeEdit*>(rt(QStringLiteral("editCurrentFlag")))->setDateTime(QDateTime::fromSecsSinceEpoch(kHalfPastEight));
    QTRY_COMPARE_WITH_TIMEOUT(parameterRows(kHalfPastEight, halfPastEight().keys()), halfPastEight(), 30000);

    QVERIFY2(rushtrackAsk(&error), qPrintable(error));
    qobject_cast<QPushButton*>(rt(QStringLiteral("btnCancel")))->click();
    QVERIFY(!rtState(QStringLiteral("awaiting")).toBool());

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("day.dat"));
    QVERIFY(QMetaObject::invokeMethod(rushtrack(), "setFileNameForTest", Q_ARG(QString, file)));
    QVERIFY2(rushtrackLoad(&error), qPrintable(error));
    qobject_cast<QPushButton*>(rt(QStringLiteral("btnSaveInFile")))->click();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > 0, 60000);
    qobject_cast<QPushButton*>(rt(QStringLiteral("btnReadFromFile")))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!rtState(QStringLiteral("loading")).toBool() && rtState(QStringLiteral("tracks")).toMap() == tracks, 120000);
}

// The distance between the flags as the route data server sums it over the generated day.
// Each second of a drive adds its step along the meridian times the default wheel slip 1.05
// (a straight track: no turn factor); a flag's sum is the total at its record, so a span from
// the first record of a drive to its last counts all its seconds but the first (the repeated
// second adds nothing). One unit of 1e-7 deg is 0.0111319543 m:
//   north 08:00:00 - 09:59:59: 7199 x 900 units = 6 479 100 -> 72 125.04 m x 1.05 = 75 731.3 m
//   south 10:30:00 - 11:59:59: 5399 x 900 units = 4 859 100 -> 54 091.28 m x 1.05 = 56 795.8 m
//   slow  13:00:00 - 13:59:59: 3599 x 450 units = 1 619 550 -> 18 028.76 m x 1.05 = 18 930.2 m
void TestPlayersE2E::rushtrackDistanceBetweenFlags_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("km");
    QTest::newRow("north") << DayGen::kNorthFrom << DayGen::kStop2From - 1 << "75.73";
    QTest::newRow("south") << DayGen::kSouthFrom << DayGen::kGapFrom - 1 << "56.80";
    QTest::newRow("slow") << DayGen::kSlowFrom << DayGen::kHomeFrom - 1 << "18.93";
    QTest::newRow("a stop") << DayGen::kStop2From << DayGen::kSouthFrom - 1 << "0.00";
}

void TestPlayersE2E::rushtrackDistanceBetweenFlags()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, km);
    QVERIFY(rushtrack());
    if (rtState(QStringLiteral("tracks")).toMap().isEmpty()) {
        QString error;
        QVERIFY2(rushtrackLoad(&error), qPrintable(error));
    }
    auto* start = qobject_cast<QDateTimeEdit*>(rt(QStringLiteral("editStartFlag")));
    auto* current = qobject_cast<QDateTimeEdit*>(rt(QStringLiteral("editCurrentFlag")));
    auto* distance = qobject_cast<QLineEdit*>(rt(QStringLiteral("editDistance")));
    QVERIFY(start && current && distance);
    // The scale keeps the current flag at or after the start flag: the start goes back first.
    start->setDateTime(QDateTime::fromSecsSinceEpoch(kT0));
    current->setDateTime(QDateTime::fromSecsSinceEpoch(kT0 + to));
    start->setDateTime(QDateTime::fromSecsSinceEpoch(kT0 + from));
    QTRY_COMPARE_WITH_TIMEOUT(distance->text(), km, 30000);
}

// "In report" hands Rushtrack's period and objects to Player's dialog.
void TestPlayersE2E::rushtrackHandsPeriodToPlayer()
{
    DialogObjsFromTo* dialog = rig.host->GetDialogObjsFromTo();
    dialog->dateTimeEditFrom->setDateTime(QDateTime::fromSecsSinceEpoch(kT0 - 7 * 86400));
    qobject_cast<QPushButton*>(rt(QStringLiteral("btnInReport")))->click();
    QTRY_COMPARE(dialog->dateTimeEditFrom->dateTime().toSecsSinceEpoch(), qint64(kT0));
    QCOMPARE(dialog->dateTimeEditTo->dateTime().toSecsSinceEpoch(), qint64(kT0 + DayGen::kDay));
    QList<int> checked;
    dialog->treeObjs->getCheckedObjs(&checked, QModelIndex());
    std::sort(checked.begin(), checked.end());
    QCOMPARE(checked, QList<int>({1, 2}));
}

// Dumps of object 3's black box (modem and block 258), two days after the generated one.
// Plain: 37 deg 30 min E, 55 deg 45 min N = 375 000 000, 557 500 000 in 1e-7 deg, three records
// a minute apart. MK7: two short records of block 258 at the same place. "View only" shows them
// as object 3's track, as many points as records; "Write to DB" stores each once, kind 'a'.
void TestPlayersE2E::blackBoxDumpsViewedAndWritten_data()
{
    QTest::addColumn<bool>("mk7");
    QTest::addColumn<QByteArray>("dump");
    QTest::addColumn<int>("records");
    const uint t = kT0 + 2 * DayGen::kDay;
    {
        BlackBoxDumpWriter w;
        w.date(QStringLiteral("13.12.2023"));
        w.pageNumber(1);
        w.modem(PlayersRig::kBlackBoxModem);
        w.sensors({65, 66});
        QList<BlackBoxRecord> list;
        for (int i = 0; i < 3; ++i) {
            BlackBoxRecord r;
            r.x = 370000000 + 3000000; // 37 deg 30 min
            r.y = 550000000 + 4500000; // 55 deg 45 min
            r.time = t + 60 * uint(i);
            r.speed = i == 1 ? 10 : 0;
            list << r;
        }
        w.records(list);
        QTest::newRow("plain") << false << w.bytes() << 3;
    }
    {
        const QByteArray a = mk7::shortRecord(373000000, 554500000, t + DayGen::kDay, 0, 0);
        const QByteArray b = mk7::shortRecord(373000000, 554500000, t + DayGen::kDay + 60, 20, 45);
        QTest::newRow("MK7") << true << mk7::line(mk7::fieldPacket(mk7::oneField(mk7::shortRecordsField({a, b})), PlayersRig::kBlackBoxModem)) << 2;
    }
}

void TestPlayersE2E::blackBoxDumpsViewedAndWritten()
{
    QFETCH(bool, mk7);
    QFETCH(QByteArray, dump);
    QFETCH(int, records);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("dump.txt"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(dump) == dump.size());
    }
    Player* p = player();
    QStringList messages;
    Player::BlackBoxDialogs dialogs;
    dialogs.openFile = [&](const QString&) { return file; };
    dialogs.confirmWrite = [] { return true; };
    dialogs.message = [&](const QString&, const QString& text) { messages << text; };
    p->setBlackBoxDialogs(dialogs);

    QVERIFY(QMetaObject::invokeMethod(p, mk7 ? "viewBlackBoxFileMk7" : "viewBlackBoxFile"));
    QTRY_VERIFY_WITH_TIMEOUT(!p->isLoading(), 30000);
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char(';'))));
    QCOMPARE(p->tracks().keys(), QList<int>({PlayersRig::kBlackBoxObject}));
    PlayRoute* track = p->tracks().value(PlayersRig::kBlackBoxObject);
    int points = 0;
    for (int part = 0; part < track->count(); ++part)
        points += track->count(part);
    QCOMPARE(points, records);

    const QString count = QStringLiteral("SELECT count(*) FROM archive.master_table WHERE id_object = 3 AND type = 'a' "
                                         "AND time_unix >= %1")
                              .arg(kT0 + (mk7 ? 3 : 2) * DayGen::kDay);
    QCOMPARE(rig.tdb->scalar(count).toInt(), 0);
    QVERIFY(QMetaObject::invokeMethod(p, mk7 ? "sendBlackBoxFileMk7" : "sendBlackBoxFile"));
    QTRY_COMPARE_WITH_TIMEOUT(rig.tdb->scalar(count).toInt(), records, 60000);
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.last().startsWith(QStringLiteral("Records sent to the archive: %1.\n").arg(records)),
             qPrintable(messages.last()));

    // The same file again: every record is found in the archive, none is sent twice.
    const int sent = p->blackBoxRecordsSent();
    QVERIFY(QMetaObject::invokeMethod(p, mk7 ? "sendBlackBoxFileMk7" : "sendBlackBoxFile"));
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.last(), QStringLiteral("Records sent to the archive: 0.\nRecords already in the archive, skipped: %1.")
                                  .arg(records));
    QCOMPARE(p->blackBoxRecordsSent(), sent);
    QCOMPARE(rig.tdb->scalar(count).toInt(), records);
    p->setBlackBoxDialogs(Player::BlackBoxDialogs());
}

// Rushtrack's three switches go to the profile when the host closes and come back with it.
void TestPlayersE2E::switchesSurviveRestart()
{
    auto* kettle = qobject_cast<QAction*>(rt(QStringLiteral("actKettleTime")));
    QVERIFY(kettle);
    const bool was = kettle->isChecked();
    kettle->trigger();
    QCOMPARE(kettle->isChecked(), !was);
    rig.host->close();
    QTRY_VERIFY_WITH_TIMEOUT(rig.tdb->scalar(QStringLiteral("SELECT count(*) FROM \"Profile_data\" WHERE var_name LIKE '%KettleTime' "
                                                           "AND var_data = ?"),
                                            {QByteArray(was ? "0" : "1")})
                                 .toInt() == 1,
                             30000);
    QVERIFY2(rig.restartHost(), qPrintable(rig.error));
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QAction*>(rt(QStringLiteral("actKettleTime")))->isChecked() == !was, 30000);
}

QTEST_MAIN(TestPlayersE2E)
#include "tst_players_e2e.moc"
