// The kernel itself: "About", "QuitSignal", the order of the dispatch, the settings load with its
// contact columns, the log messages, and a database that is gone.

#include "bus/workingadmcommands.h"
#include "common/tlog.h"
#include "objectkeeptest.h"
#include "testsupport/dbcut.h"

#include <QDateTime>

class TestObjectkeepKernel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void about();
    void quitOnlyFromSupervisor();
    void sharedCommandsComeFirst();
    void unknownNamesGetNothing_data();
    void unknownNamesGetNothing();
    void logMessageForm();
    void contactColumnsAdded();
    void contactColumnsKept();
    void endedSessionLosesNoCommand();
    void deadDatabase(); // last: the kernel's connection stays on the dead settings

private:
    QString iniPath() const { return fx.dir.filePath(QStringLiteral("Objectkeep.ini")); }
    KernelFixture fx;
};

void TestObjectkeepKernel::initTestCase()
{
    FIXTURE_START(fx);
    QCOMPARE(fx.kernel.connectionName(), QStringLiteral("Browser1"));
}

void TestObjectkeepKernel::init()
{
    fx.reset();
}

void TestObjectkeepKernel::about()
{
    fx.send("About", QByteArray("ignored"), 17);
    QCOMPARE(fx.kernel.actions.size(), 1);
    const SentAction& a = fx.kernel.actions.first();
    QCOMPARE(a.a1, QByteArray("About"));
    QCOMPARE(QString::fromUtf8(a.a2), QString::fromUtf8("----\nИнформация о сборке.\nВерсия модуля: 5.4.75:1a3677c4f658\n"
                                                        "Версия Tessil: %1\n")
                                          .arg(getTessilVersion()));
    QVERIFY(a.a3.isEmpty());
    QCOMPARE(a.colour, QColor(Qt::red));
    QCOMPARE(a.id, 17);
}

void TestObjectkeepKernel::quitOnlyFromSupervisor()
{
    for (int id : {0, fx.admin, fx.other, -3})
        fx.send("QuitSignal", QByteArray(), id);
    QVERIFY(fx.kernel.quits.isEmpty());
    fx.send("QuitSignal", QByteArray(), -1);
    QCOMPARE(fx.kernel.quits, QList<int>{0});
    QVERIFY(fx.kernel.actions.isEmpty());
}

void TestObjectkeepKernel::sharedCommandsComeFirst()
{
    TestBuild::addObject(fx.db(), QStringLiteral("A"));
    TestBuild::addObject(fx.db(), QStringLiteral("B"));
    QByteArray command("Get_objects");
    QByteArray expected;
    {
        QDataStream in(QByteArray{});
        in.setVersion(QDataStream::Qt_4_5);
        QDataStream out(&expected, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_5);
        QVERIFY(WorkingAdmCommands::AdminCommand(command, in, fx.admin, fx.db(), out, {}));
    }
    QCOMPARE(fx.ask("Get_objects", QByteArray(), fx.admin), expected);
    QCOMPARE(fx.kernel.actions.size(), 1);
}

void TestObjectkeepKernel::unknownNamesGetNothing_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("case differs") << QByteArray("about");
    QTest::newRow("case differs, card") << QByteArray("get_object_card_v2");
    QTest::newRow("trailing blank") << QByteArray("About ");
    QTest::newRow("SelfStop") << QByteArray("SelfStop");
    QTest::newRow("ReloadConfig") << QByteArray("ReloadConfig");
    QTest::newRow("ClientDisconnected") << QByteArray("ClientDisconnected");
    QTest::newRow("Input_Data_On") << QByteArray("Input_Data_On");
    QTest::newRow("Input_Data_Off") << QByteArray("Input_Data_Off");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("with NUL") << QByteArray("About\0x", 7);
}

void TestObjectkeepKernel::unknownNamesGetNothing()
{
    QFETCH(QByteArray, command);
    fx.send(command, stream11([](QDataStream& s) { s << qint32(1); }), -1);
    QVERIFY(fx.kernel.actions.isEmpty());
    QVERIFY(fx.kernel.logTexts.isEmpty());
    QVERIFY(fx.kernel.quits.isEmpty());
}

void TestObjectkeepKernel::logMessageForm()
{
    const int before = int(QDateTime::currentSecsSinceEpoch());
    fx.kernel.WriteToLog(QString::fromUtf8("Проверка {105}").toUtf8(), 1);
    QCOMPARE(fx.kernel.logRecords.size(), 1);
    const MobData& r = fx.kernel.logRecords.first();
    QCOMPARE(r.id, 0);
    QCOMPARE(r.sens_1 + r.sens_2 + r.sens_3 + r.sens_4, 0);
    QVERIFY(r.sensors.isEmpty());
    QVERIFY(r.time_unix >= before && r.time_unix <= before + 5);
    QCOMPARE(fx.kernel.logTexts.first(), QString::fromUtf8("Проверка {105}").toUtf8());
    QCOMPARE(fx.kernel.logLevels.first(), quint8(1));
}

void TestObjectkeepKernel::contactColumnsAdded()
{
    QVERIFY(fx.tdb.exec(QStringLiteral("ALTER TABLE \"Connections\" DROP COLUMN \"Email\"")));
    QVERIFY(fx.tdb.exec(QStringLiteral("ALTER TABLE \"Connections\" DROP COLUMN \"Phone\"")));
    QVERIFY(fx.kernel.LoadSettings(iniPath()));
    QSqlQuery q(fx.db());
    QVERIFY(q.exec(QStringLiteral("SELECT column_name, data_type, character_maximum_length FROM information_schema.columns "
                                  "WHERE table_name = 'Connections' AND column_name IN ('Email', 'Phone') ORDER BY ordinal_position")));
    QStringList columns;
    while (q.next())
        columns << QStringLiteral("%1 %2(%3)").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
    QCOMPARE(columns, (QStringList{QStringLiteral("Email character varying(150)"), QStringLiteral("Phone character varying(10)")}));
    // And the accounts work with them.
    // Answered with an empty reason: stored.
    QCOMPARE(fx.ask("Fix_user", stream11([](QDataStream& s) {
                        s << qint32(0) << QStringLiteral("new") << QStringLiteral("p") << QString() << QStringLiteral("e@x")
                          << QStringLiteral("12345") << false;
                    }),
                    fx.admin),
             stream11([](QDataStream& s) { s << QString(""); }));
    QCOMPARE(fx.tdb.scalar(QStringLiteral("SELECT \"Email\" FROM \"Connections\" WHERE \"Login\" = 'new'")).toString(),
             QStringLiteral("e@x"));
}

void TestObjectkeepKernel::contactColumnsKept()
{
    // Columns that exist are left as they are, whatever their type.
    QVERIFY(fx.tdb.exec(QStringLiteral("ALTER TABLE \"Connections\" ALTER COLUMN \"Phone\" TYPE character varying(20)")));
    QVERIFY(fx.kernel.LoadSettings(iniPath()));
    QCOMPARE(fx.tdb.scalar(QStringLiteral("SELECT character_maximum_length FROM information_schema.columns "
                                          "WHERE table_name = 'Connections' AND column_name = 'Phone'"))
                 .toInt(),
             20);
    QVERIFY(fx.tdb.exec(QStringLiteral("ALTER TABLE \"Connections\" ALTER COLUMN \"Phone\" TYPE character varying(10)")));
}

void TestObjectkeepKernel::endedSessionLosesNoCommand()
{
    const int id = TestBuild::addObject(fx.db(), QStringLiteral("Truck"), QStringLiteral("100"));
    const QByteArray ask = stream11([&](QDataStream& s) { s << qint32(id); });
    const QByteArray head = stream11([&](QDataStream& s) { s << qint32(id) << qint32(2); });
    QVERIFY(fx.ask("Get_object_card_v2", ask, fx.admin).startsWith(head));

    // The database server ends the session (a restart, an administrator): the very next command,
    // a read and then a write, is carried out.
    QVERIFY(endOtherSessions(fx.tdb) >= 1);
    QVERIFY(fx.ask("Get_object_card_v2", ask, fx.admin).startsWith(head));
    QVERIFY(endOtherSessions(fx.tdb) >= 1);
    fx.kernel.clear();
    fx.send("Save_object_card_v2",
            stream11([&](QDataStream& s) { s << qint32(id) << qint32(1) << card(QStringLiteral("name"), "Van"); }), fx.admin);
    QCOMPARE(fx.notices("SavedCard"), QList<int>{id});
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Objects_property\" WHERE \"Id_objects\" = ?"), {id}), 1);
}

void TestObjectkeepKernel::deadDatabase()
{
    const QString dead = fx.dir.filePath(QStringLiteral("dead.ini"));
    {
        QSettings s(dead, QSettings::IniFormat);
        fx.tdb.writeBaseKeys(s);
        s.setValue(QStringLiteral("Base/SqlPort"), 1); // nobody listens there
        s.setValue(QStringLiteral("Base/Log"), 0);
        s.sync();
    }
    QVERIFY(!fx.kernel.LoadSettings(dead));

    fx.send("About", QByteArray(), -1);
    QCOMPARE(fx.kernel.actions.size(), 1);
    // Reads answer nothing found; writes store and announce nothing; users cannot be checked.
    QCOMPARE(fx.ask("Get_object_card_v2", stream11([](QDataStream& s) { s << qint32(5); }), -1),
             stream11([](QDataStream& s) { s << qint32(5) << qint32(0); }));
    fx.kernel.clear();
    fx.send("Save_object_card_v2", stream11([](QDataStream& s) { s << qint32(5) << qint32(1) << card(QStringLiteral("a"), "b"); }), -1);
    fx.send("Fix_object_v2", stream11([](QDataStream& s) { s << qint32(-5); }), -1);
    fx.send("Save_sensors_v2", stream11([](QDataStream& s) { s << qint32(5) << qint32(0); }), -1);
    fx.send("Get_sensors_v2", stream11([](QDataStream& s) { s << qint32(5); }), fx.admin);
    QVERIFY(fx.notices("SavedCard").isEmpty());
    QVERIFY(fx.answers("Get_sensors_v2").isEmpty());
    QCOMPARE(fx.ask("Copy_template_v2", stream11([](QDataStream& s) { s << qint32(1) << QStringLiteral("c"); }), -1),
             stream11([](QDataStream& s) { s << qint32(2); }));
}

QTEST_MAIN(TestObjectkeepKernel)
#include "tst_objectkeep_kernel.moc"
