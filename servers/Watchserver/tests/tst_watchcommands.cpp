// The monitoring server's commands against the test database: client polls and their rights,
// object cards, the notices of other servers and who may send them, test records, reloads.

#include "servers/Watchserver/tests/watchrig.h"

#include "bus/dbsession.h"
#include "common/tlog.h"
#include "testsupport/dbcut.h"
#include "common/savednotices.h"
#include "testsupport/writerguards.h"

#include <QtTest>

using namespace Watch;

namespace {

// Reads an "Objects_data" body: ids in the order sent.
QList<QPair<int, MobData>> readObjectsData(const QByteArray& bytes)
{
    QList<QPair<int, MobData>> r;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_5);
    quint32 count = 0;
    in >> count;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        qint32 id = 0;
        MobData m;
        in >> id >> m;
        r.append(qMakePair(int(id), m));
    }
    return r;
}

struct CardRow
{
    QString description;
    qint32 type = 0;
    QByteArray value;
};

bool readCard(const QByteArray& bytes, qint32* id, QList<CardRow>* rows)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 count = 0;
    in >> *id >> count;
    for (qint32 i = 0; i < count; ++i) {
        CardRow r;
        in >> r.description >> r.type >> r.value;
        rows->append(r);
    }
    return in.status() == QDataStream::Ok && in.atEnd();
}

// Sends a command and waits for its answer (an action of that name for that user).
bool ask(WatchRig& rig, const QByteArray& command, const QByteArray& data, int user, SeenAction* answer,
         const QByteArray& answerName = QByteArray())
{
    const int from = rig.bus.actions.size();
    rig.bus.command(command, data, user);
    const QByteArray name = answerName.isEmpty() ? command : answerName;
    return waitUntil([&] {
        for (const SeenAction& a : rig.bus.find(name, from)) {
            if (a.id == user) {
                *answer = a;
                return true;
            }
        }
        return false;
    });
}

} // namespace

class TestWatchCommands : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void everyCommandIsPlaced();
    void objectsDataByRights();
    void sensorsByRights();
    void objectCard_data();
    void objectCard();
    void notices_data();
    void notices();
    void sensorsUpdateRules();
    void onLineKeepsBase();
    void reloadKeepsLiveState();
    void reloadOnDeadDatabaseKeepsObject();
    void endedSessionIsOpenedAgain();
    void lastStateWithoutEveryColumn();
    void loadSettingsRebuilds();
    void testData_data();
    void testData();
    void about();
    void sharedCommands();

private:
    QTemporaryDir logDir;
};

void TestWatchCommands::initTestCase()
{
    qputenv("TZ", "UTC");
    setDatabaseRetryInterval(0); // a refused opening is tried again at the next command
    QVERIFY(logDir.isValid());
}

void TestWatchCommands::objectsDataByRights()
{
    WatchRig rig(QStringLiteral("data"));
    REQUIRE_RIG(rig);
    ObjectDef def;
    def.sensors = {sensorRow(13), sensorRow(54)};
    const int a = rig.addObject(def);
    const int b = rig.addObject(def);
    const int c = rig.addObject(def);
    const int d = rig.addObject(def);
    const int unnamed = rig.addObject(def);
    QVERIFY(rig.tdb.exec(QStringLiteral("DELETE FROM \"Objects_property\" WHERE \"Id_objects\" = ?"), {unnamed}));
    QVERIFY(rig.setLastData(rig.record(b, rig.clock - 5, {sens(13, 1, 4), sens(54, 0, 0)}, 77, 12)));
    const int user = TestBuild::addUserStored(rig.db(), QStringLiteral("op"), QStringLiteral("pw"));
    const int other = TestBuild::addUserStored(rig.db(), QStringLiteral("op2"), QStringLiteral("pw"));
    QVERIFY(TestBuild::addRight(rig.db(), user, a, 201, 1));
    QVERIFY(TestBuild::addRight(rig.db(), user, b, 201, 1));
    QVERIFY(TestBuild::addRight(rig.db(), user, b, 203, 1));
    QVERIFY(TestBuild::addRight(rig.db(), user, c, 201, 3)); // another kind of setup
    QVERIFY(TestBuild::addRight(rig.db(), user, d, 205, 1)); // a command right only
    QVERIFY(TestBuild::addRight(rig.db(), user, unnamed, 201, 1));
    QVERIFY(rig.start());

    SeenAction answer;
    QVERIFY(ask(rig, "Get_data_obj", QByteArray(), user, &answer, "Objects_data"));
    QCOMPARE(answer.second, QByteArray("Objects_data"));
    QCOMPARE(answer.colour, QColor(Qt::blue));
    const QList<QPair<int, MobData>> objects = readObjectsData(answer.data);
    QCOMPARE(objects.size(), 2);
    QCOMPARE(objects.at(0).first, qMax(a, b));
    QCOMPARE(objects.at(1).first, qMin(a, b));
    const MobData mb = objects.at(0).first == b ? objects.at(0).second : objects.at(1).second;
    QCOMPARE(mb.sens_1, 77);
    QCOMPARE(mb.sens_3, 12);
    // Prepared: the position status cleared, the lost connection marked.
    QCOMPARE(mb.sensors, (QList<Sensor>{sens(13, 1, 0), sens(54, 0, 15)}));

    QVERIFY(ask(rig, "Get_data_obj", QByteArray(), other, &answer, "Objects_data"));
    QCOMPARE(answer.data, QByteArray::fromHex("00000000"));
}

void TestWatchCommands::sensorsByRights()
{
    WatchRig rig(QStringLiteral("sensors"));
    REQUIRE_RIG(rig);
    ObjectDef sa;
    TestBuild::SensorRow door = sensorRow(70, QStringLiteral("Дверь"), QStringLiteral("a;;c"));
    door.measure = QStringLiteral("шт");
    door.vid = QStringLiteral("A");
    door.quality = 2;
    TestBuild::SensorRow wide = sensorRow(71, QStringLiteral("Wide"));
    wide.vid = QStringLiteral("é");
    sa.sensors = {door, wide};
    const int a = rig.addObject(sa);
    ObjectDef sb;
    sb.sensors = {sensorRow(13, QStringLiteral("GPS"), QString())};
    const int b = rig.addObject(sb);
    ObjectDef sc;
    sc.sensors = {sensorRow(14)};
    const int c = rig.addObject(sc);
    const int user = TestBuild::addUserStored(rig.db(), QStringLiteral("op"), QStringLiteral("pw"));
    QVERIFY(TestBuild::addRight(rig.db(), user, a, 201, 1));
    QVERIFY(TestBuild::addRight(rig.db(), user, b, 201, 1));
    QVERIFY(TestBuild::addRight(rig.db(), user, c, 202, 1));
    QVERIFY(rig.start());

    SeenAction answer;
    QVERIFY(ask(rig, "Get_sensors", QByteArray(), user, &answer));
    QDataStream in(answer.data);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 count = 0;
    in >> count;
    QCOMPARE(count, 3);
    QList<QPair<qint32, SensorInfo>> rows;
    for (int i = 0; i < count; ++i) {
        qint32 id = 0;
        SensorInfo info;
        in >> id >> info;
        rows.append(qMakePair(id, info));
    }
    QVERIFY(in.atEnd());
    QCOMPARE(rows.at(0).first, a);
    QCOMPARE(rows.at(0).second.Name, QStringLiteral("Дверь"));
    QCOMPARE(rows.at(0).second.Measure, QStringLiteral("шт"));
    QCOMPARE(rows.at(0).second.Enum, (QStringList{QStringLiteral("a"), QString(), QStringLiteral("c")}));
    QCOMPARE(int(rows.at(0).second.Vid), 65);
    QCOMPARE(int(rows.at(0).second.Type), 70);
    QCOMPARE(rows.at(0).second.Quality, 2);
    QCOMPARE(int(rows.at(1).second.Vid), -23); // 0xE9 as a signed byte
    QCOMPARE(rows.at(2).first, b);
    QCOMPARE(int(rows.at(2).second.Vid), 0);
    QCOMPARE(rows.at(2).second.Enum, QStringList{QString()});

    // The same bytes by hand for the first row's fixed part: Enum count and texts come first.
    QByteArray head = answer.data.mid(4, 8);
    QCOMPARE(head.toHex(), QByteArray::fromHex(QByteArray::number(a, 16).rightJustified(8, '0') + "00000003").toHex());

    const int stranger = TestBuild::addUserStored(rig.db(), QStringLiteral("x"), QStringLiteral("pw"));
    QVERIFY(ask(rig, "Get_sensors", QByteArray(), stranger, &answer));
    QCOMPARE(answer.data, QByteArray::fromHex("00000000"));
}

void TestWatchCommands::objectCard_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("sender"); // holder, other, server, supervisor
    QTest::addColumn<QStringList>("descriptions");
    const QStringList visible{QStringLiteral("Имя"), QStringLiteral("Цвет")};
    const QStringList safr{QStringLiteral("Метод")};
    for (const QString& s : {QStringLiteral("holder"), QStringLiteral("server"), QStringLiteral("supervisor")}) {
        QTest::newRow(qPrintable(QStringLiteral("card, ") + s)) << QByteArray("Get_object_card") << s << visible;
        QTest::newRow(qPrintable(QStringLiteral("safr, ") + s)) << QByteArray("Get_MethodSAFR") << s << safr;
    }
    QTest::newRow("card, other user") << QByteArray("Get_object_card") << QStringLiteral("other") << QStringList();
    QTest::newRow("safr, other user") << QByteArray("Get_MethodSAFR") << QStringLiteral("other") << QStringList();
    QTest::newRow("card, right of another kind") << QByteArray("Get_object_card") << QStringLiteral("kind3") << QStringList();
}

void TestWatchCommands::objectCard()
{
    QFETCH(QByteArray, command);
    QFETCH(QString, sender);
    QFETCH(QStringList, descriptions);
    WatchRig rig(QStringLiteral("card"));
    REQUIRE_RIG(rig);
    ObjectDef def;
    def.properties = {prop(QStringLiteral("color"), "red"), prop(QStringLiteral("safr_method"), "m1", QStringLiteral("f")),
                       prop(QStringLiteral("secret"), "s", QStringLiteral("f"))};
    def.properties[0].description = QStringLiteral("Цвет");
    def.properties[1].description = QStringLiteral("Метод");
    const int id = rig.addObject(def);
    QVERIFY(rig.tdb.exec(QStringLiteral("UPDATE \"Objects_property\" SET \"Description\" = 'Имя' WHERE \"Id_objects\" = ? "
                                        "AND \"Name\" = 'name'"),
                         {id}));
    const int holder = TestBuild::addUserStored(rig.db(), QStringLiteral("h"), QStringLiteral("pw"));
    const int other = TestBuild::addUserStored(rig.db(), QStringLiteral("o"), QStringLiteral("pw"));
    const int kind3 = TestBuild::addUserStored(rig.db(), QStringLiteral("k"), QStringLiteral("pw"));
    QVERIFY(TestBuild::addRight(rig.db(), holder, id, 201, 1));
    QVERIFY(TestBuild::addRight(rig.db(), kind3, id, 201, 3));
    QVERIFY(rig.start());

    const int user = sender == QLatin1String("holder") ? holder
        : sender == QLatin1String("other")             ? other
        : sender == QLatin1String("kind3")             ? kind3
        : sender == QLatin1String("server")            ? 0
                                                       : -1;
    SeenAction answer;
    QVERIFY(ask(rig, command, stream11([&](QDataStream& s) { s << qint32(id); }), user, &answer));
    qint32 gotId = 0;
    QList<CardRow> rows;
    QVERIFY(readCard(answer.data, &gotId, &rows));
    QCOMPARE(gotId, id);
    QStringList got;
    for (const CardRow& r : rows)
        got << r.description;
    QCOMPARE(got, descriptions);
    if (command == "Get_MethodSAFR" && !rows.isEmpty())
        QCOMPARE(rows.first().value, QByteArray("m1"));
}

void TestWatchCommands::notices_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("sender"); // 0, -1 or 1 for a logged-in user
    QTest::addColumn<bool>("taken");
    for (const char* c : {"Sensors_update", "On_line", "SavedCard", "ReceivedCard", "Load_settings", "SelfStop", "QuitSignal"}) {
        for (int s : {0, -1, 1})
            QTest::newRow(qPrintable(QStringLiteral("%1 from %2").arg(QLatin1String(c)).arg(s))) << QByteArray(c) << s << (s != 1);
    }
}

void TestWatchCommands::notices()
{
    QFETCH(QByteArray, command);
    QFETCH(int, sender);
    QFETCH(bool, taken);
    WatchRig rig(QStringLiteral("notice"));
    REQUIRE_RIG(rig);
    ObjectDef def;
    def.sensors = {sensorRow(13), sensorRow(70)};
    const int id = rig.addObject(def);
    QVERIFY(rig.setLastData(rig.record(id, rig.clock - 1000, {sens(13, 1), sens(70, 0)})));
    const int user = TestBuild::addUserStored(rig.db(), QStringLiteral("op"), QStringLiteral("pw"), true);
    QVERIFY(rig.start());
    QVERIFY(!rig.k->object(quint32(id))->actual);
    bool stopped = false;
    QObject::connect(rig.k.get(), &TKernelWatchserver::stopRequested, [&] { stopped = true; });
    const int senderId = sender == 1 ? user : sender;

    // Each notice's visible effect.
    std::function<bool()> effect;
    QByteArray data;
    int added = 0;
    if (command == "Sensors_update") {
        data = stream11([&](QDataStream& s) { s << rig.record(id, 0, {sens(70, 9, 1)}); });
        effect = [&] { return rig.k->object(quint32(id))->state.sensors.at(1).value == 9.0f; };
    } else if (command == "On_line") {
        data = stream11([&](QDataStream& s) { s << rig.record(id, 0, {sens(70, 1)}); });
        effect = [&] { return rig.k->object(quint32(id))->actual; };
    } else if (command == "SavedCard" || command == "ReceivedCard") {
        QVERIFY(rig.tdb.exec(QStringLiteral("UPDATE \"Objects_property\" SET \"Value\" = ? WHERE \"Id_objects\" = ? AND "
                                            "\"Name\" = 'name'"),
                             {QByteArray("Новое"), id}));
        data = stream11([&](QDataStream& s) { s << qint32(id); });
        effect = [&] { return rig.k->object(quint32(id))->name == QStringLiteral("Новое"); };
    } else if (command == "Load_settings") {
        added = rig.addObject(def);
        effect = [&] { return rig.k->object(quint32(added)) != nullptr; };
    } else {
        effect = [&] { return stopped; };
    }
    rig.bus.command(command, data, senderId);
    if (taken) {
        QVERIFY(waitUntil(effect));
    } else {
        rig.bus.settle(150);
        QVERIFY(!effect());
    }
}

void TestWatchCommands::sensorsUpdateRules()
{
    WatchRig rig(QStringLiteral("sensupd"));
    REQUIRE_RIG(rig);
    ObjectDef def;
    def.sensors = {sensorRow(13), sensorRow(54), sensorRow(55), sensorRow(70), sensorRow(70)};
    const int id = rig.addObject(def);
    QVERIFY(rig.start());
    const MobData before = rig.k->object(quint32(id))->state;
    Sensor s70 = sens(70, 3, 1);
    s70.mark = 7;
    rig.bus.command("Sensors_update",
                    stream11([&](QDataStream& s) {
                        s << rig.record(id, 0, {sens(13, 1, 1), sens(54, 3, 0), sens(55, 8), s70, sens(99, 1)});
                    }),
                    0);
    QVERIFY(waitUntil([&] { return rig.k->object(quint32(id))->state.sensors.at(3).value == 3.0f; }));
    const MobData after = rig.k->object(quint32(id))->state;
    QCOMPARE(after.sensors.at(0), before.sensors.at(0));
    QCOMPARE(after.sensors.at(1), before.sensors.at(1));
    QCOMPARE(after.sensors.at(2), before.sensors.at(2));
    // Value and status taken, the state byte kept, every sensor of the type.
    QCOMPARE(after.sensors.at(3), sens(70, 3, 1));
    QCOMPARE(after.sensors.at(4), sens(70, 3, 1));
    QCOMPARE(after.sensors.size(), 5);
    // Unknown objects change nothing.
    rig.bus.command("Sensors_update", stream11([&](QDataStream& s) { s << rig.record(id + 999, 0, {sens(70, 5)}); }), 0);
    rig.bus.settle();
    QCOMPARE(rig.k->object(quint32(id))->state, after);
}

void TestWatchCommands::onLineKeepsBase()
{
    WatchRig rig(QStringLiteral("online"));
    REQUIRE_RIG(rig);
    ObjectDef def;
    def.sensors = {sensorRow(13), sensorRow(54)};
    const int id = rig.addObject(def);
    QVERIFY(rig.setLastData(rig.record(id, rig.clock - 1000, {sens(13, 1), sens(54, 0, 15)}, 5, 7)));
    QVERIFY(rig.start());
    const int from = rig.bus.actions.size();
    rig.bus.command("On_line", stream11([&](QDataStream& s) { s << rig.record(id, 123, {sens(54, 2)}, 99, 50); }), 0);
    QVERIFY(waitUntil([&] { return rig.k->object(quint32(id))->actual; }));
    const KalmoObj* obj = rig.k->object(quint32(id));
    QCOMPARE(obj->state.sens_1, 5);
    QCOMPARE(obj->state.sens_3, 7);
    QCOMPARE(obj->state.time_unix, int(rig.clock - 1000));
    QCOMPARE(obj->state.sensors.at(1), sens(54, 2));
    QVERIFY(rig.bus.waitAction("Information", from));
    QCOMPARE(rig.bus.find("Information", from).first().second, QByteArray("Связь с объектом восстановлена. {2}"));
}

void TestWatchCommands::reloadKeepsLiveState()
{
    WatchRig rig(QStringLiteral("reload"));
    REQUIRE_RIG(rig);
    ObjectDef def;
    def.sensors = {sensorRow(13), sensorRow(54), sensorRow(70)};
    const int id = rig.addObject(def);
    // The archive's last state is half an hour old.
    QVERIFY(rig.setLastData(rig.record(id, rig.clock - 1800, {sens(13, 1), sens(54, 0, 15), sens(70, 0)}, 5)));
    QVERIFY(rig.start());
    FrameTap* feeder = rig.bus.attach(QStringLiteral("Feeder1"));
    QVERIFY(feeder);
    feeder->send(BusDataRecord, recordFrame(rig.record(id, rig.clock, {sens(13, 1), sens(54, 3), sens(70, 2)}, 500, 40)));
    QVERIFY(waitUntil([&] { return rig.k->object(quint32(id))->state.sens_1 == 500; }));
    const qint64 lastReceived = rig.k->object(quint32(id))->lastReceived;

    // The card changes: a new name, a limit, one sensor less and one more.
    QVERIFY(rig.tdb.exec(QStringLiteral("UPDATE \"Objects_property\" SET \"Value\" = ? WHERE \"Id_objects\" = ? AND "
                                        "\"Name\" = 'name'"),
                         {QByteArray("Новое"), id}));
    QVERIFY(TestBuild::addProperty(rig.db(), id, prop(QStringLiteral("time_connect"), "30")) > 0);
    QVERIFY(rig.tdb.exec(QStringLiteral("DELETE FROM \"Sensors\" WHERE \"Id_objects\" = ? AND \"Type\" = 70"), {id}));
    QVERIFY(TestBuild::addSensor(rig.db(), id, sensorRow(71)) > 0);

    const int from = rig.bus.actions.size();
    rig.clock += 10;
    rig.bus.command("SavedCard", stream11([&](QDataStream& s) { s << qint32(id); }), 0);
    QVERIFY(waitUntil([&] { return rig.k->object(quint32(id))->name == QStringLiteral("Новое"); }));
    const KalmoObj* obj = rig.k->object(quint32(id));
    QCOMPARE(obj->state.sens_1, 500);
    QCOMPARE(obj->state.sens_3, 40);
    QCOMPARE(obj->state.time_unix, int(rig.clock - 10));
    QVERIFY(obj->actual);
    QCOMPARE(obj->lastReceived, lastReceived);
    QCOMPARE(obj->timeConnect, 1800u);
    QCOMPARE(obj->state.sensors.size(), 3);
    QCOMPARE(obj->state.sensors.at(1), sens(54, 3, 0));
    QCOMPARE(obj->state.sensors.at(2).type, qint16(71));
    rig.k->TimerEvent();
    rig.bus.settle();
    QCOMPARE(rig.bus.events(from).size(), 0);
    // The digest is that of the reloaded state.
    QCOMPARE(obj->hash, obj->state.hash());
}

void TestWatchCommands::reloadOnDeadDatabaseKeepsObject()
{
    WatchRig rig(QStringLiteral("deaddb"));
    REQUIRE_RIG(rig);
    ObjectDef def;
    def.sensors = {sensorRow(13), sensorRow(70)};
    const int id = rig.addObject(def);
    QVERIFY(rig.setLastData(rig.record(id, rig.clock - 10, {sens(13, 1), sens(70, 4)}, 5)));
    QVERIFY(rig.start());
    const MobData before = rig.k->object(quint32(id))->state;
    // The database refuses the server: its session ended, new ones not taken.
    QVERIFY(allowConnections(rig.tdb, false));
    rig.bus.command("SavedCard", stream11([&](QDataStream& s) { s << qint32(id); }), 0);
    rig.bus.command("Load_settings", QByteArray(), -1);
    rig.bus.settle(150);
    QVERIFY(allowConnections(rig.tdb, true));
    QVERIFY(rig.k->object(quint32(id)));
    QCOMPARE(rig.k->object(quint32(id))->state, before);
}

void TestWatchCommands::endedSessionIsOpenedAgain()
{
    WatchRig rig(QStringLiteral("session"));
    REQUIRE_RIG(rig);
    ObjectDef def;
    def.sensors = {sensorRow(13)};
    const int a = rig.addObject(def);
    const int user = TestBuild::addUserStored(rig.db(), QStringLiteral("op"), QStringLiteral("pw"));
    QVERIFY(TestBuild::addRight(rig.db(), user, a, 201, 1));
    QVERIFY(rig.start());
    SeenAction answer;
    QVERIFY(ask(rig, "Get_data_obj", QByteArray(), user, &answer, "Objects_data"));
    QCOMPARE(readObjectsData(answer.data).size(), 1);

    // The database server ends the monitoring server's session (as a restart does): the very
    // next poll is answered in full.
    QVERIFY(endOtherSessions(rig.tdb) >= 1);
    QVERIFY(ask(rig, "Get_data_obj", QByteArray(), user, &answer, "Objects_data"));
    QCOMPARE(readObjectsData(answer.data).size(), 1);

    // While the database refuses sessions the answer is empty; once it takes them again the
    // server comes back by itself.
    QVERIFY(allowConnections(rig.tdb, false));
    QVERIFY(ask(rig, "Get_data_obj", QByteArray(), user, &answer, "Objects_data"));
    QCOMPARE(readObjectsData(answer.data).size(), 0);
    QVERIFY(allowConnections(rig.tdb, true));
    QVERIFY(ask(rig, "Get_data_obj", QByteArray(), user, &answer, "Objects_data"));
    QCOMPARE(readObjectsData(answer.data).size(), 1);
}

void TestWatchCommands::lastStateWithoutEveryColumn()
{
    WatchRig rig(QStringLiteral("columns"));
    REQUIRE_RIG(rig);
    ObjectDef def;
    // Sensor 700 is configured but has never been stored: the archive has no column for it.
    def.sensors = {sensorRow(13), sensorRow(700), sensorRow(54)};
    const int id = rig.addObject(def);
    QVERIFY(rig.setLastData(rig.record(id, rig.clock - 10, {sens(13, 1, 3), sens(54, 1)}, 55, 40)));
    QCOMPARE(rig.tdb.scalar(QStringLiteral("SELECT count(*) FROM information_schema.columns WHERE table_schema = 'archive' "
                                           "AND table_name = 'lastdata' AND column_name = 'sens_700'"))
                 .toInt(),
             0);
    QVERIFY(rig.start());
    const KalmoObj* o = rig.k->object(quint32(id));
    QVERIFY(o);
    // The last state is there, from the columns that exist.
    QCOMPARE(o->state.time_unix, int(rig.clock - 10));
    QCOMPARE(o->state.sens_1, 55);
    QCOMPARE(o->state.sens_3, 40);
    QVERIFY(o->actual);
    QCOMPARE(o->state.sensors.size(), 3);
    QCOMPARE(o->state.sensors.at(0).type, qint16(13));
    QCOMPARE(o->state.sensors.at(0).value, 1.0f);
    QCOMPARE(o->state.sensors.at(1), sens(700, 0, 0));
    QCOMPARE(o->state.sensors.at(2).value, 1.0f);
}

void TestWatchCommands::loadSettingsRebuilds()
{
    WatchRig rig(QStringLiteral("rebuild"));
    REQUIRE_RIG(rig);
    ObjectDef def;
    def.sensors = {sensorRow(13)};
    const int a = rig.addObject(def);
    const int b = rig.addObject(def);
    QVERIFY(rig.start());
    QVERIFY(rig.k->object(quint32(a)) && rig.k->object(quint32(b)));
    QVERIFY(rig.tdb.exec(QStringLiteral("DELETE FROM \"Objects_property\" WHERE \"Id_objects\" = ?"), {b}));
    const int c = rig.addObject(def);
    rig.bus.command("Load_settings", QByteArray(), 0);
    QVERIFY(waitUntil([&] { return rig.k->object(quint32(c)) != nullptr; }));
    QVERIFY(rig.k->object(quint32(a)));
    QVERIFY(!rig.k->object(quint32(b)));
    QCOMPARE(int(rig.k->objects().size()), 2);
}

void TestWatchCommands::testData_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("taken");
    QTest::newRow("holder") << QStringLiteral("holder") << true;
    QTest::newRow("other user") << QStringLiteral("other") << false;
    QTest::newRow("right of another kind") << QStringLiteral("kind3") << false;
    QTest::newRow("server") << QStringLiteral("server") << true;
    QTest::newRow("supervisor") << QStringLiteral("supervisor") << true;
}

void TestWatchCommands::testData()
{
    QFETCH(QString, sender);
    QFETCH(bool, taken);
    WatchRig rig(QStringLiteral("testdata"));
    REQUIRE_RIG(rig);
    ObjectDef def;
    def.sensors = {sensorRow(13), sensorRow(65)};
    const int id = rig.addObject(def);
    QVERIFY(rig.setLastData(rig.record(id, rig.clock - 10, {sens(13, 1), sens(65, 0)})));
    const int holder = TestBuild::addUserStored(rig.db(), QStringLiteral("h"), QStringLiteral("pw"));
    const int other = TestBuild::addUserStored(rig.db(), QStringLiteral("o"), QStringLiteral("pw"), true);
    const int kind3 = TestBuild::addUserStored(rig.db(), QStringLiteral("k"), QStringLiteral("pw"));
    QVERIFY(TestBuild::addRight(rig.db(), holder, id, 201, 1));
    QVERIFY(TestBuild::addRight(rig.db(), kind3, id, 201, 3));
    QVERIFY(rig.start());
    const int user = sender == QLatin1String("holder") ? holder
        : sender == QLatin1String("other")             ? other
        : sender == QLatin1String("kind3")             ? kind3
        : sender == QLatin1String("server")            ? 0
                                                       : -1;
    const int from = rig.bus.actions.size();
    rig.bus.command("TestData", recordFrame(rig.record(id, rig.clock, {sens(13, 1), sens(65, 1, 1)}, 42)), user);
    if (taken) {
        // The full intake, events included.
        QVERIFY(waitUntil([&] { return rig.k->object(quint32(id))->state.sens_1 == 42; }));
        QVERIFY(rig.bus.waitAction("Alarm", from));
    } else {
        rig.bus.settle(150);
        QCOMPARE(rig.k->object(quint32(id))->state.sens_1, 0);
        QCOMPARE(rig.bus.events(from).size(), 0);
    }
}

void TestWatchCommands::about()
{
    WatchRig rig(QStringLiteral("about"));
    REQUIRE_RIG(rig);
    rig.addObject(ObjectDef());
    rig.addObject(ObjectDef());
    QVERIFY(rig.start());
    SeenAction answer;
    QVERIFY(ask(rig, "About", QByteArray(), 5, &answer));
    QCOMPARE(answer.colour, QColor(Qt::red));
    QCOMPARE(answer.data, QByteArray());
    const QString text = QString::fromUtf8(answer.second);
    QCOMPARE(text, QStringLiteral("----\nИнформация о сборке.\nВерсия модуля: 5.4.107:d100bb51bd67\nВерсия Tessil: %1\n\n----\n"
                                  "Информация о работе модуля.\nСервер базы данных: %2\nЗагружено объектов: 2\n"
                                  "Общая память: выкл.\nИнтервал обновления датчиков в общей памяти: 30 сек.")
                       .arg(getTessilVersion(), TestDatabase::host()));
}

void TestWatchCommands::sharedCommands()
{
    WatchRig rig(QStringLiteral("shared"));
    REQUIRE_RIG(rig);
    const int id = rig.addObject(ObjectDef());
    const int user = TestBuild::addUserStored(rig.db(), QStringLiteral("h"), QStringLiteral("pw"));
    QVERIFY(TestBuild::addRight(rig.db(), user, id, 201, 1));
    QVERIFY(rig.start());
    SeenAction answer;
    // The shared administration queries come first.
    QVERIFY(ask(rig, "Get_objects", QByteArray(), user, &answer));
    QVERIFY(answer.data.size() > 4);
    QVERIFY(ask(rig, "Get_personalsetup4objects", QByteArray(), user, &answer));
    QDataStream in(answer.data);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 rows = 0;
    in >> rows;
    QVERIFY(rows >= 1);
    // Input_Data_On is taken and answered by nothing.
    const int from = rig.bus.actions.size();
    rig.bus.command("Input_Data_On", QByteArray(), -1);
    rig.bus.command("No_such_command", QByteArray(), -1);
    rig.bus.settle(100);
    QCOMPARE(rig.bus.actions.size(), from);
    // A command's parameters stored through this server: the panels' card editors of its object
    // are told, as by every server that takes the shared save.
    const int command = TestBuild::addCommand(rig.db(), id, QStringLiteral("Guard"), 3, QStringLiteral("Guard on"), "Radioinlet1",
                                              {TestBuild::Param{QStringLiteral("mode"), "on", QStringLiteral("Mode"), 1}});
    QByteArray save;
    QDataStream out(&save, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << qint32(id) << qint32(command) << qint32(1) << QByteArray("mode") << QByteArray("off");
    rig.bus.command("Save_params", save, -1);
    QByteArray objectId;
    QDataStream idOut(&objectId, QIODevice::WriteOnly);
    idOut.setVersion(QDataStream::Qt_4_5);
    idOut << qint32(id);
    QVERIFY2(waitUntil([&] {
                 for (const SeenAction& a : rig.bus.find(SavedNotices::kCard, from))
                     if (a.id == -1 && a.second == SavedNotices::kCard && a.data == objectId)
                         return true;
                 return false;
             }),
             "no administrator's panel told");
}

// Every name its dispatch and the shared one compare with is placed as a writer or a reader, so a
// branch added to either must be placed.
void TestWatchCommands::everyCommandIsPlaced()
{
    const QList<QByteArray> taken = WriterGuards::dispatchedNames(QStringLiteral(TESSIL_SOURCE_DIR "/servers/Watchserver/watchcommands.cpp"))
        + WriterGuards::dispatchedNames(QStringLiteral(TESSIL_SOURCE_DIR "/bus/workingadmcommands.cpp"));
    QVERIFY(taken.size() > 20);
    QCOMPARE(WriterGuards::placementProblem(taken, TKernelWatchserver::writingCommands(), TKernelWatchserver::readingCommands()), QString());
}

QTEST_GUILESS_MAIN(TestWatchCommands)
#include "tst_watchcommands.moc"
