#include "common/dblookup.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QSqlQuery>
#include <QtTest>

#include <memory>

// The look-ups against a real database cloned from the schema.
// initTestCase builds one set of rows; tests that break tables use a database of their own.
class TestDbLookup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void userLookups_data();
    void userLookups();
    void lookupsReportFailedQuery_data();
    void lookupsReportFailedQuery();

    void descCommandByName_data();
    void descCommandByName();

    void readLastDataFillsLoadedSensors();
    void readLastDataKeepsGivenSensors();
    void readLastDataNullColumnsReadZero();
    void readLastDataWithoutRow();
    void readStateFromTheColumnsThereAre_data();
    void readStateFromTheColumnsThereAre();
    void lastStateReadsOnBrokenDatabase();

    void readPrevData_data();
    void readPrevData();
    void readPrevDataMissingColumn();

private:
    QSqlDatabase db() const { return tdb->db(); }
    int userId(const QString& key) const;
    void insertLastData(const QString& columns, const QVariantList& values);
    void insertMaster(int objectId, int time, int sens1, float value5, int status5);

    std::unique_ptr<TestDatabase> tdb;
    QHash<QString, int> users;
    int objX = 0;
    int objY = 0;
    int objA = 0;     // sensors 150, 5, 20 in that "Id" order, full last state
    int objNull = 0;  // sensors 5, 20, last state with nulls
    int objNoRow = 0; // sensor 5, no last state
    int objP = 0;     // sensor 5, archive rows for readPrevData
};

void TestDbLookup::initTestCase()
{
    tdb = std::make_unique<TestDatabase>(QStringLiteral("dblookup"));
    REQUIRE_TEST_DB(*tdb);

    users[QStringLiteral("alice")] =
        TestBuild::addUserStored(db(), QStringLiteral("alice"), QStringLiteral("x"), true, QStringLiteral("Алиса Петрова"));
    users[QStringLiteral("bob")] =
        TestBuild::addUserStored(db(), QStringLiteral("bob's"), QStringLiteral("x"), false, QStringLiteral("Operator"));
    QVERIFY(users[QStringLiteral("alice")] > 0 && users[QStringLiteral("bob")] > 0);
    // A row with nulls where the editors would write values.
    const QVariant carol = tdb->scalar(QStringLiteral(
        "INSERT INTO \"Connections\" (\"Login\", \"Password\", \"Description\", \"Admin\") "
        "VALUES ('carol', NULL, NULL, NULL) RETURNING \"Id\""));
    QVERIFY(carol.isValid());
    users[QStringLiteral("carol")] = carol.toInt();

    objX = TestBuild::addObject(db(), QStringLiteral("Truck 7"), QStringLiteral("1001"));
    objY = TestBuild::addObject(db(), QStringLiteral("Bus 3"), QStringLiteral("1002"));
    QVERIFY(objX > 0 && objY > 0);
    // Inserted so that a '_' or '%' taken as a wildcard would find the wrong row first.
    const QList<QPair<QString, QString>> commands = {
        {QStringLiteral("setXout1"), QStringLiteral("wildcard decoy")},
        {QStringLiteral("set_out1"), QStringLiteral("Switch output 1")},
        {QStringLiteral("50 percent"), QStringLiteral("percent decoy")},
        {QStringLiteral("50%"), QStringLiteral("Half power")},
        {QStringLiteral("включить"), QStringLiteral("Включить двигатель")},
        {QStringLiteral("it's"), QStringLiteral("Quote")},
        {QStringLiteral("a!b"), QStringLiteral("Bang")},
        {QStringLiteral("dup"), QStringLiteral("first dup")},
        {QStringLiteral("dup"), QStringLiteral("second dup")},
    };
    for (const auto& c : commands)
        QVERIFY(TestBuild::addCommand(db(), objX, c.first, 1, c.second) > 0);
    QVERIFY(TestBuild::addCommand(db(), objY, QStringLiteral("ping"), 1, QStringLiteral("Ping Y")) > 0);

    QVERIFY(TestBuild::addSensorColumns(db(), {5, 20, 150}));

    objA = TestBuild::addObject(db(), QStringLiteral("A"), QString(), {150, 5, 20});
    objNull = TestBuild::addObject(db(), QStringLiteral("Null"), QString(), {5, 20});
    objNoRow = TestBuild::addObject(db(), QStringLiteral("NoRow"), QString(), {5});
    objP = TestBuild::addObject(db(), QStringLiteral("P"), QString(), {5});
    QVERIFY(objA > 0 && objNull > 0 && objNoRow > 0 && objP > 0);

    insertLastData(QStringLiteral("id_object, time_unix, sens_1, sens_2, sens_3, sens_4, sens_150, status_150, "
                                  "sens_5, status_5, sens_20, status_20"),
                   {objA, 1700000000, 375000000, -1234567890, 60, 359, 12.5, -1, -3.25, 15, 123456.0, 300});
    insertLastData(QStringLiteral("id_object, time_unix, sens_1, sens_2, sens_3, sens_4, sens_5, status_5, "
                                  "sens_20, status_20"),
                   {objNull, 5, 1, 2, QVariant(QVariant::Int), 4, QVariant(QVariant::Double),
                    QVariant(QVariant::Int), 7.0, 1});

    insertMaster(objP, 100, 1, 1.5f, 1);
    insertMaster(objP, 200, 2, 2.5f, 2);
    insertMaster(objP, 300, 3, 3.5f, 3);
    insertMaster(objX, 250, 99, 9.5f, 9); // another object between them
    insertMaster(objP, 400, 40, 4.0f, 4);
    insertMaster(objP, 400, 41, 4.5f, 5); // same second, stored later
}

void TestDbLookup::cleanupTestCase()
{
    tdb.reset();
}

int TestDbLookup::userId(const QString& key) const
{
    return users.value(key);
}

void TestDbLookup::insertLastData(const QString& columns, const QVariantList& values)
{
    QStringList marks;
    for (int i = 0; i < values.size(); ++i)
        marks << QStringLiteral("?");
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO archive.lastdata (%1) VALUES (%2)").arg(columns, marks.join(QLatin1Char(','))),
                      values));
}

void TestDbLookup::insertMaster(int objectId, int time, int sens1, float value5, int status5)
{
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO archive.master_table (time_unix, type, id_object, source_packet, "
                                     "sens_1, sens_2, sens_3, sens_4, sens_5, status_5) "
                                     "VALUES (?, 'r', ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {time, objectId, QByteArray("\x01\x02", 2), sens1, sens1 * 10, sens1 + 1, sens1 + 2,
                       double(value5), status5}));
}

// ---- users ---------------------------------------------------------------------------------

void TestDbLookup::userLookups_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("admin");

    QTest::newRow("administrator") << "alice" << "alice" << QStringLiteral("Алиса Петрова") << true;
    QTest::newRow("operator, quote in login") << "bob" << "bob's" << "Operator" << false;
    QTest::newRow("null columns") << "carol" << "carol" << "" << false;
    QTest::newRow("no such id") << "missing" << "" << "" << false;
    QTest::newRow("id 0") << "zero" << "" << "" << false;
    QTest::newRow("id beyond int range") << "max" << "" << "" << false;
}

void TestDbLookup::userLookups()
{
    QFETCH(QString, user);
    QFETCH(QString, login);
    QFETCH(QString, description);
    QFETCH(bool, admin);

    unsigned int id;
    if (user == QLatin1String("missing"))
        id = unsigned(userId(QStringLiteral("carol")) + 1000);
    else if (user == QLatin1String("zero"))
        id = 0;
    else if (user == QLatin1String("max"))
        id = 4294967295u;
    else
        id = unsigned(userId(user));

    // Found or not, the query ran: the error must come back of type none, also over a stale one.
    const QSqlError stale(QStringLiteral("stale"), QStringLiteral("stale"), QSqlError::UnknownError);
    QSqlError error = stale;
    QCOMPARE(userNameByID(id, db(), &error), login);
    QCOMPARE(error.type(), QSqlError::NoError);
    error = stale;
    QCOMPARE(userDescByID(id, db(), &error), description);
    QCOMPARE(error.type(), QSqlError::NoError);
    error = stale;
    QCOMPARE(userIsAdminByID(id, db(), &error), admin);
    QCOMPARE(error.type(), QSqlError::NoError);

    // The error output is optional.
    QCOMPARE(userNameByID(id, db(), nullptr), login);
    QCOMPARE(userIsAdminByID(id, db()), admin);
}

void TestDbLookup::lookupsReportFailedQuery_data()
{
    QTest::addColumn<bool>("deadConnection");
    QTest::newRow("tables dropped") << false;
    QTest::newRow("connection never opened") << true;
}

void TestDbLookup::lookupsReportFailedQuery()
{
    QFETCH(bool, deadConnection);

    TestDatabase broken(QStringLiteral("dblookup_broken"));
    REQUIRE_TEST_DB(broken);
    const int user = TestBuild::addUserStored(broken.db(), QStringLiteral("dave"), QStringLiteral("x"), true);
    QVERIFY(user > 0);
    QVERIFY(TestBuild::addCommand(broken.db(), 1, QStringLiteral("c"), 1, QStringLiteral("d")) > 0);

    QSqlDatabase target;
    if (deadConnection) {
        target = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("dblookup_dead"));
        target.setHostName(TestDatabase::host());
        target.setPort(1); // nothing listens there; the look-ups must not open it anyway
        target.setDatabaseName(broken.name());
    } else {
        QVERIFY(broken.exec(QStringLiteral("DROP TABLE \"Connections\"")));
        QVERIFY(broken.exec(QStringLiteral("DROP TABLE \"Commands\"")));
        target = broken.db();
    }

    QSqlError error;
    QCOMPARE(userNameByID(unsigned(user), target, &error), QString());
    QVERIFY2(error.type() != QSqlError::NoError, "a failed query must not look like a missing row");
    error = QSqlError();
    QCOMPARE(userDescByID(unsigned(user), target, &error), QString());
    QVERIFY(error.type() != QSqlError::NoError);
    error = QSqlError();
    QCOMPARE(userIsAdminByID(unsigned(user), target, &error), false);
    QVERIFY(error.type() != QSqlError::NoError);
    error = QSqlError();
    QCOMPARE(::descCommandByName(1, "c", target, &error), QString());
    QVERIFY(error.type() != QSqlError::NoError);

    // Without an error output the failure is simply an empty answer.
    QCOMPARE(userNameByID(unsigned(user), target, nullptr), QString());

    if (deadConnection) {
        target = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("dblookup_dead"));
    }
}

// ---- commands ------------------------------------------------------------------------------

void TestDbLookup::descCommandByName_data()
{
    QTest::addColumn<bool>("onX");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("description");

    QTest::newRow("underscore is literal") << true << QByteArray("set_out1") << "Switch output 1";
    QTest::newRow("percent is literal") << true << QByteArray("50%") << "Half power";
    QTest::newRow("pattern matches nothing") << true << QByteArray("set%") << "";
    QTest::newRow("single wildcard matches nothing") << true << QByteArray("%") << "";
    QTest::newRow("underscore pattern matches nothing") << true << QByteArray("setXout_") << "";
    QTest::newRow("escape character is literal") << true << QByteArray("a!b") << "Bang";
    QTest::newRow("escape character before wildcard") << true << QByteArray("a!%") << "";
    QTest::newRow("UTF-8 name") << true << QString::fromUtf8("включить").toUtf8() << QStringLiteral("Включить двигатель");
    QTest::newRow("quote in name") << true << QByteArray("it's") << "Quote";
    QTest::newRow("case counts") << true << QByteArray("SET_OUT1") << "";
    QTest::newRow("first row wins") << true << QByteArray("dup") << "first dup";
    QTest::newRow("other object's command") << true << QByteArray("ping") << "";
    QTest::newRow("own command of Y") << false << QByteArray("ping") << "Ping Y";
    QTest::newRow("empty name") << true << QByteArray() << "";
}

void TestDbLookup::descCommandByName()
{
    QFETCH(bool, onX);
    QFETCH(QByteArray, name);
    QFETCH(QString, description);

    QSqlError error(QStringLiteral("stale"), QStringLiteral("stale"), QSqlError::UnknownError);
    QCOMPARE(::descCommandByName(unsigned(onX ? objX : objY), name, db(), &error), description);
    QCOMPARE(error.type(), QSqlError::NoError);
}

// ---- last state ----------------------------------------------------------------------------

void TestDbLookup::readLastDataFillsLoadedSensors()
{
    MobData rec;
    rec.id = objA;
    QVERIFY(readLastData(rec, db()));

    QCOMPARE(rec.time_unix, 1700000000);
    QCOMPARE(rec.sens_1, 375000000);
    QCOMPARE(rec.sens_2, -1234567890);
    QCOMPARE(rec.sens_3, 60);
    QCOMPARE(rec.sens_4, 359);
    // In "Sensors" row order, not by number.
    QCOMPARE(rec.sensors.size(), 3);
    const qint16 types[] = {150, 5, 20};
    const float values[] = {12.5f, -3.25f, 123456.0f};
    const qint8 statuses[] = {-1, 15, 44}; // 300 keeps its low byte
    for (int k = 0; k < 3; ++k) {
        QCOMPARE(rec.sensors[k].type, types[k]);
        QCOMPARE(rec.sensors[k].value, values[k]);
        QCOMPARE(rec.sensors[k].status, statuses[k]);
        QCOMPARE(rec.sensors[k].mark, quint8(255));
    }
}

void TestDbLookup::readLastDataKeepsGivenSensors()
{
    MobData rec;
    rec.id = objA;
    rec.sensors.append(Sensor(7, 20, 1.0f, 3));
    QVERIFY(readLastData(rec, db()));
    QCOMPARE(rec.sensors.size(), 1); // "Sensors" not consulted
    QCOMPARE(rec.sensors[0].type, qint16(20));
    QCOMPARE(rec.sensors[0].mark, quint8(7)); // mark is not touched
    QCOMPARE(rec.sensors[0].value, 123456.0f);
    QCOMPARE(rec.sensors[0].status, qint8(44));
    QCOMPARE(rec.time_unix, 1700000000);
}

void TestDbLookup::readLastDataNullColumnsReadZero()
{
    MobData rec;
    rec.id = objNull;
    rec.sens_3 = 123;
    QVERIFY(readLastData(rec, db()));
    QCOMPARE(rec.time_unix, 5);
    QCOMPARE(rec.sens_3, 0);
    QCOMPARE(rec.sensors.size(), 2);
    QCOMPARE(rec.sensors[0].type, qint16(5));
    QCOMPARE(rec.sensors[0].value, 0.0f);
    QCOMPARE(rec.sensors[0].status, qint8(0));
    QCOMPARE(rec.sensors[1].value, 7.0f);
    QCOMPARE(rec.sensors[1].status, qint8(1));
}

void TestDbLookup::readLastDataWithoutRow()
{
    MobData rec;
    rec.id = objNoRow;
    rec.time_unix = 77;
    rec.sens_1 = 99;
    QVERIFY(!readLastData(rec, db()));
    // The values stay; the sensor list is loaded all the same, callers start from it.
    QCOMPARE(rec.time_unix, 77);
    QCOMPARE(rec.sens_1, 99);
    QCOMPARE(rec.sensors.size(), 1);
    QCOMPARE(rec.sensors[0], Sensor(255, 5, 0.0f, 0));
}

void TestDbLookup::readStateFromTheColumnsThereAre_data()
{
    // A configured sensor whose columns the archive has not made yet (it adds them on first use),
    // or that can have none: the state is read from the columns there are, and that sensor keeps
    // its value.
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QList<float>>("values"); // per sensor after the read
    QTest::addColumn<QList<int>>("statuses");
    QTest::newRow("number without column") << QList<int>{999} << QList<float>{4.0f} << QList<int>{2};
    QTest::newRow("negative number") << QList<int>{-1} << QList<float>{4.0f} << QList<int>{2};
    QTest::newRow("one good, one without column") << QList<int>{5, 999} << QList<float>{-3.25f, 4.0f}
                                                  << QList<int>{15, 2};
    QTest::newRow("without column between good ones") << QList<int>{150, 998, 20}
                                                       << QList<float>{12.5f, 4.0f, 123456.0f} << QList<int>{-1, 2, 44};
}

void TestDbLookup::readStateFromTheColumnsThereAre()
{
    QFETCH(QList<int>, types);
    QFETCH(QList<float>, values);
    QFETCH(QList<int>, statuses);

    MobData rec;
    rec.id = objA;
    rec.time_unix = 11;
    rec.sens_2 = 22;
    for (int t : types)
        rec.sensors.append(Sensor(255, qint16(t), 4.0f, 2));
    QVERIFY(readLastData(rec, db()));
    QCOMPARE(rec.time_unix, 1700000000);
    QCOMPARE(rec.sens_2, -1234567890);
    for (int k = 0; k < types.size(); ++k) {
        QCOMPARE(rec.sensors.at(k).value, values.at(k));
        QCOMPARE(int(rec.sensors.at(k).status), statuses.at(k));
    }

    // The archive table: the same.
    MobData prev;
    prev.id = objP;
    prev.sensors = {Sensor(255, 5, 0.0f, 0), Sensor(255, 999, 4.0f, 2)};
    QVERIFY(::readPrevData(prev, 401u, 1u, db()));
    QCOMPARE(prev.time_unix, 400);
    QCOMPARE(prev.sensors.at(0).value, 4.5f);
    QCOMPARE(prev.sensors.at(1), Sensor(255, 999, 4.0f, 2));
}

void TestDbLookup::lastStateReadsOnBrokenDatabase()
{
    TestDatabase broken(QStringLiteral("dblookup_broken_archive"));
    REQUIRE_TEST_DB(broken);
    const int obj = TestBuild::addObject(broken.db(), QStringLiteral("Z"), QString(), {5});
    QVERIFY(obj > 0);
    QVERIFY(broken.exec(QStringLiteral("DROP TABLE \"Sensors\"")));

    MobData rec;
    rec.id = obj;
    rec.time_unix = 3;
    const MobData before = rec;
    QVERIFY(!readLastData(rec, broken.db()));
    QVERIFY(rec == before);
    QVERIFY(!::readPrevData(rec, 100, 10, broken.db()));
    QVERIFY(rec == before);

    // A closed handle fails the same way, without touching the record.
    QVERIFY(!readLastData(rec, QSqlDatabase()));
    QVERIFY(rec == before);
}

void TestDbLookup::readPrevData_data()
{
    QTest::addColumn<uint>("t");
    QTest::addColumn<uint>("window");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("time");
    QTest::addColumn<int>("sens1");

    QTest::newRow("newest before t") << 301u << 1u << true << 300 << 3;
    QTest::newRow("t itself excluded") << 300u << 100u << true << 200 << 2;
    QTest::newRow("lower bound included") << 201u << 1u << true << 200 << 2;
    QTest::newRow("window too short") << 300u << 99u << false << 0 << 0;
    QTest::newRow("zero window") << 200u << 0u << false << 0 << 0;
    QTest::newRow("first record") << 150u << 100u << true << 100 << 1;
    QTest::newRow("nothing earlier") << 100u << 100u << false << 0 << 0;
    QTest::newRow("other object ignored") << 260u << 100u << true << 200 << 2;
    QTest::newRow("window larger than t wraps") << 350u << 351u << false << 0 << 0;
    QTest::newRow("t 0") << 0u << 1u << false << 0 << 0;
    QTest::newRow("whole range") << 4294967295u << 4294967295u << true << 400 << 41;
    QTest::newRow("t beyond int range") << 4294967295u << 10u << false << 0 << 0;
    QTest::newRow("same second: last stored") << 401u << 1u << true << 400 << 41;
}

void TestDbLookup::readPrevData()
{
    QFETCH(uint, t);
    QFETCH(uint, window);
    QFETCH(bool, found);
    QFETCH(int, time);
    QFETCH(int, sens1);

    MobData rec;
    rec.id = objP;
    rec.time_unix = 77;
    rec.sens_1 = -5;
    QCOMPARE(::readPrevData(rec, t, window, db()), found);
    QCOMPARE(rec.sensors.size(), 1);
    QCOMPARE(rec.sensors[0].type, qint16(5));
    if (!found) {
        QCOMPARE(rec.time_unix, 77);
        QCOMPARE(rec.sens_1, -5);
        QCOMPARE(rec.sensors[0].value, 0.0f);
        return;
    }
    QCOMPARE(rec.time_unix, time);
    QCOMPARE(rec.sens_1, sens1);
    QCOMPARE(rec.sens_2, sens1 * 10);
    QCOMPARE(rec.sens_3, sens1 + 1);
    QCOMPARE(rec.sens_4, sens1 + 2);
    const QHash<int, QPair<float, int>> sensor5 = {{1, {1.5f, 1}}, {2, {2.5f, 2}}, {3, {3.5f, 3}}, {41, {4.5f, 5}}};
    QCOMPARE(rec.sensors[0].value, sensor5.value(sens1).first);
    QCOMPARE(int(rec.sensors[0].status), sensor5.value(sens1).second);
    QCOMPARE(rec.sensors[0].mark, quint8(255));
}

void TestDbLookup::readPrevDataMissingColumn()
{
    MobData rec;
    rec.id = objP;
    rec.sensors.append(Sensor(255, 150, 0.0f, 0)); // exists
    rec.sensors.append(Sensor(255, 31000, 7.0f, 3)); // never added to the archive
    // The row is read from the columns there are; the sensor without one keeps its value.
    QVERIFY(::readPrevData(rec, 301, 1, db()));
    QCOMPARE(rec.time_unix, 300);
    QCOMPARE(rec.sens_1, 3);
    QCOMPARE(rec.sensors.at(1), Sensor(255, 31000, 7.0f, 3));
}

QTEST_GUILESS_MAIN(TestDbLookup)
#include "tst_dblookup.moc"
