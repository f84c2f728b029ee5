// The Tr206Inlet program end to end on a test database, with a supervisor and a bus peer played
// by this test and devices on loopback TCP: records, the command queue of devices that are away,
// the alarm poll, the connection-state notice and the device template in the database.

#include "receivers/Tr206Inlet/tr206inlet.h"
#include "receivers/skeleton/devicecommand.h"
#include "receivers/skeleton/testing/receiverharness.h"
#include "receivers/skeleton/testing/recordchecker.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QDataStream>
#include <QDateTime>
#include <QImage>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

namespace {

const QByteArray Walker = "860000000000011";

QByteArray withSum(const QByteArray& body)
{
    quint8 x = 0;
    for (char c : body)
        x ^= quint8(c);
    return body + '*' + QByteArray::number(x, 16).rightJustified(2, '0').toUpper() + '!';
}

// A position sentence of the device at the given UTC time.
QByteArray position(const QByteArray& dev, qint64 t, const QByteArray& status = "00", const QByteArray& x = "37617530")
{
    const QDateTime d = QDateTime::fromSecsSinceEpoch(t, Qt::UTC);
    return withSum("GSr," + dev + ",4,0," + status + ",3," + d.toString(QStringLiteral("ddMMyy")).toLatin1() + ','
                   + d.toString(QStringLiteral("hhmmss")).toLatin1() + ',' + x + ",55755820,0,45,270,9,0");
}

qint64 nowSecs()
{
    return QDateTime::currentSecsSinceEpoch();
}

QByteArray commandData(int objectId)
{
    DeviceCommand c;
    c.objectId = objectId;
    return c.encode();
}

QByteArray stateNotice(int objectId, qint64 time, bool connected)
{
    MobData m;
    m.id = objectId;
    m.time_unix = int(time);
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    s << m << connected;
    return out;
}

int count(TestDatabase& tdb, const QString& sql)
{
    return tdb.scalar(sql).toInt();
}

} // namespace

class TestTr206Inlet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void recordsOverLoopback();
    void commandsWaitForTheDevice();
    void alarmPollAsksForThePosition();
    void connectionStateNotice();
    void templateInTheDatabase();
    void emptyTemplateTableStaysEmpty();
    void failedBootstrapLeavesNothing();
    void concurrentBootstrapsTakeTheirOwnOwners();
    void about();

private:
    TestDatabase* tdb = nullptr;
    int walker = 0;
    int other = 0;
};

void TestTr206Inlet::init()
{
    tdb = new TestDatabase(QStringLiteral("tr206_e2e"));
    if (!tdb->isOpen())
        return;
    walker = TestBuild::addObject(tdb->db(), QStringLiteral("Walker"), QString::fromLatin1(Walker), {15});
    other = TestBuild::addObject(tdb->db(), QStringLiteral("Other"), QStringLiteral("860000000000022"));
}

void TestTr206Inlet::cleanup()
{
    delete tdb;
    tdb = nullptr;
}

void TestTr206Inlet::recordsOverLoopback()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("Tr206Inlet"));
    QVERIFY(h.start());
    const qint64 t = nowSecs() - 30;
    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    QVERIFY(dev.sendInPieces("\r\n" + position(Walker, t), 4));
    QVERIFY(h.bus.waitRecords(1));
    // A burst of two sentences, one of them west.
    QVERIFY(dev.send(position(Walker, t + 1) + position(Walker, t + 2, "81", "-37617530")));
    QVERIFY(h.bus.waitRecords(3));
    QTest::qWait(100);
    QCOMPARE(h.bus.records.size(), 3);
    const quint32 now = quint32(nowSecs());
    QList<float> counts;
    for (const RecordMessage& m : h.bus.records) {
        CHECK_RECORD(m, RecordExpect{'r', 0, now, 946684800, walker});
        counts << m.record.sensors.first().value;
    }
    QCOMPARE(counts, (QList<float>{0, 1, 2}));
    QCOMPARE(h.bus.records.at(0).record.sens_1, 376175300);
    QCOMPARE(h.bus.records.at(0).record.time_unix, int(t));
    QCOMPARE(h.bus.records.at(2).record.sens_1, -376175300);
    QVERIFY(h.bus.records.at(2).record.sensors.contains(Sensor(255, 15, 1.0f, 15)));
    QCOMPARE(h.bus.records.at(0).packet, position(Walker, t));
    // The device gets nothing back.
    QVERIFY(dev.readAnswer(1, 200).isEmpty());
}

void TestTr206Inlet::commandsWaitForTheDevice()
{
    REQUIRE_TEST_DB(*tdb);
    const QSqlDatabase db = tdb->db();
    QVERIFY(TestBuild::addCommand(db, walker, QStringLiteral("ping"), 1, QString::fromUtf8("Запросить координаты")) > 0);
    const int admin = TestBuild::addUserStored(db, QStringLiteral("boss"), QStringLiteral("x"), true);
    const int stranger = TestBuild::addUserStored(db, QStringLiteral("stranger"), QStringLiteral("x"));

    ReceiverHarness h(*tdb, QStringLiteral("Tr206Inlet"));
    QVERIFY(h.start());
    // The device is away: the commands wait for it, the refused one does not.
    QVERIFY(h.bus.sendCommand("ping", commandData(walker), admin));
    QVERIFY(h.bus.waitInformation(1));
    QVERIFY(h.bus.sendCommand("motion_mode", commandData(walker), stranger));
    QVERIFY(h.waitLog(QStringLiteral("Command motion_mode for object %1 refused").arg(walker)));
    QVERIFY(h.bus.sendCommand("standby_mode", commandData(walker), admin));
    QVERIFY(h.bus.waitInformation(2));
    const InformationMessage& info = h.bus.information.first();
    QCOMPARE(info.record.id, walker);
    QCOMPARE(info.level, quint8(0));
    QCOMPARE(QString::fromUtf8(info.text), QString::fromUtf8("Пользователь 'boss' отправил команду 'Запросить координаты'{263}"));

    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    QVERIFY(dev.readAnswer(1, 200).isEmpty());
    QVERIFY(dev.send(position(Walker, nowSecs() - 5)));
    const QByteArray queued = "GSC," + Walker + ",N1*QQ!GSC," + Walker + ",M7*QQ!";
    QCOMPARE(dev.readAnswer(queued.size()), queued);
    QVERIFY(h.bus.waitRecords(1));

    // Connected: a command goes out at once; the queue is empty after the next sentence.
    QVERIFY(h.bus.sendCommand("alarm_off", commandData(walker), admin));
    QCOMPARE(dev.readAnswer(26), "GSC," + Walker + ",Ni*QQ!");
    QVERIFY(dev.send(position(Walker, nowSecs() - 4)));
    QVERIFY(h.bus.waitRecords(2));
    QVERIFY(dev.readAnswer(1, 200).isEmpty());
}

void TestTr206Inlet::alarmPollAsksForThePosition()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("Tr206Inlet"));
    QVERIFY(h.start());
    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    // The button is pressed: the last state shows the alarm, so the position is asked for every 5 s.
    QVERIFY(dev.send(position(Walker, nowSecs() - 5, "01")));
    QVERIFY(h.bus.waitRecords(1));
    QCOMPARE(dev.readAnswer(26, 7000), "GSC," + Walker + ",N1*QQ!");
    // Without the alarm the requests stop.
    QVERIFY(dev.send(position(Walker, nowSecs() - 1, "00")));
    QVERIFY(h.bus.waitRecords(2));
    dev.received();
    QVERIFY(dev.readAnswer(1, 5500).isEmpty());
}

void TestTr206Inlet::connectionStateNotice()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("Tr206Inlet"));
    QVERIFY(h.start());
    const qint64 t = nowSecs();
    // From a client (a user id) the notice changes nothing; from a server (id 0) it moves the
    // last state's time, so an older record goes out stored.
    QVERIFY(h.bus.sendCommand("Connection_state_changed", stateNotice(walker, t + 60, false), 5));
    QTest::qWait(300); // the bus and the device port are separate roads
    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    QVERIFY(dev.send(position(Walker, t - 20)));
    QVERIFY(h.bus.waitRecords(1));
    QCOMPARE(char(h.bus.records.at(0).kind), 'r');
    QVERIFY(h.bus.sendCommand("Connection_state_changed", stateNotice(walker, t + 60, true), 0));
    QTest::qWait(300);
    QVERIFY(dev.send(position(Walker, t - 15)));
    QVERIFY(h.bus.waitRecords(2));
    QCOMPARE(char(h.bus.records.at(1).kind), 'r');
    QVERIFY(h.bus.sendCommand("Connection_state_changed", stateNotice(walker, t + 60, false), 0));
    QTest::qWait(300);
    QVERIFY(dev.send(position(Walker, t - 10)));
    QVERIFY(h.bus.waitRecords(3));
    QCOMPARE(char(h.bus.records.at(2).kind), 'a');
}

void TestTr206Inlet::templateInTheDatabase()
{
    REQUIRE_TEST_DB(*tdb);
    // Another family's template holds owner 4; another family's definition of "ping" exists.
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"TemplatesFirm\" (\"Owner\", \"Class\", \"Name\") VALUES (4, 't', 'X')")));
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"ExampleControls\" (\"Owner\", \"Name\", \"Description\", \"SpecificInt\")"
                                     " VALUES (-2, 'ping', 'other', 3)")));
    {
        ReceiverHarness h(*tdb, QStringLiteral("Tr206Inlet"));
        QVERIFY(h.start());
        QVERIFY(tdb->scalar(QStringLiteral("SELECT to_regclass('public.\"TemplatesFirm-TR206\"') IS NOT NULL")).toBool());
        QVERIFY(tdb->scalar(QStringLiteral("SELECT to_regclass('public.\"ExampleControls-TR206\"') IS NOT NULL")).toBool());
        QCOMPARE(tdb->scalar(QStringLiteral("SELECT \"Owner\" FROM \"TemplatesFirm-TR206\" WHERE \"Class\" = 't'")).toInt(), 5);
        QCOMPARE(tdb->scalar(QStringLiteral("SELECT \"Name\" || '/' || \"Description\" FROM \"TemplatesFirm-TR206\""
                                            " WHERE \"Class\" = 't'")).toString(),
                 QString::fromUtf8("TR-206/Персональный трекер TR-206"));
        QCOMPARE(count(*tdb, QStringLiteral("SELECT count(*) FROM \"TemplatesFirm-TR206\" WHERE \"Owner\" = 5")), 18);
        QCOMPARE(tdb->scalar(QStringLiteral("SELECT string_agg(\"Name\", ',' ORDER BY \"Id\") FROM \"TemplatesFirm-TR206\""
                                            " WHERE \"Class\" = 'c'")).toString(),
                 QStringLiteral("ping,periodic_mode,online_mode,motion_mode,standby_mode,alarm_off"));
        QCOMPARE(count(*tdb, QStringLiteral("SELECT count(*) FROM \"TemplatesFirm-TR206\" WHERE \"Class\" = 's'")), 10);
        {
            QDataStream s(tdb->scalar(QStringLiteral("SELECT \"SpecificData\" FROM \"TemplatesFirm-TR206\""
                                                     " WHERE \"Name\" = 'ping'")).toByteArray());
            s.setVersion(QDataStream::Qt_4_5);
            qint32 code = 0;
            QByteArray server;
            s >> code >> server;
            QCOMPARE(code, 3);
            QCOMPARE(server, h.bus.receiverName.toUtf8());
        }
        {
            QDataStream s(tdb->scalar(QString::fromUtf8("SELECT \"SpecificData\" FROM \"TemplatesFirm-TR206\""
                                                        " WHERE \"Description\" = 'Режим работы'")).toByteArray());
            s.setVersion(QDataStream::Qt_4_5);
            QString a, c;
            qint32 zero = -1;
            qint16 type = 0, kind = 0;
            QStringList texts;
            QByteArray b;
            s >> a >> zero >> type >> kind >> texts >> c >> b;
            QVERIFY(a.isNull() && c.isNull() && b.isNull());
            QCOMPARE(zero, 0);
            QCOMPARE(type, qint16(49));
            QCOMPARE(kind, qint16(101));
            QCOMPARE(texts.size(), 6);
            QCOMPARE(texts.last(), QString::fromUtf8("прекратил работу"));
        }
        {
            QDataStream s(tdb->scalar(QStringLiteral("SELECT \"SpecificData\" FROM \"TemplatesFirm-TR206\""
                                                     " WHERE \"Class\" = 'p'")).toByteArray());
            s.setVersion(QDataStream::Qt_4_5);
            qint32 tag = 0;
            QByteArray picture;
            qint16 letter = 0;
            s >> tag >> picture >> letter;
            QCOMPARE(tag, 70);
            QCOMPARE(letter, qint16(116));
            QDataStream p(picture);
            p.setVersion(QDataStream::Qt_4_5);
            QImage image;
            p >> image;
            QVERIFY(!image.isNull());
        }
        const int device = tdb->scalar(QStringLiteral("SELECT \"Id\" FROM \"ExampleControls-TR206\" WHERE \"Owner\" = -1"
                                                      " AND \"Description\" = 'TR-206'")).toInt();
        QVERIFY(device > 0);
        // "ping" keeps the other family's definition; the four others are new, with their texts.
        QCOMPARE(tdb->scalar(QStringLiteral("SELECT string_agg(\"Name\" || '=' || \"Description\", ',' ORDER BY \"Name\")"
                                            " FROM \"ExampleControls-TR206\" WHERE \"Owner\" = -2")).toString(),
                 QString::fromUtf8("alarm_off=Подтвердить прием тревоги,motion_mode=Режим движения,"
                                   "online_mode=Режим онлайн,periodic_mode=Периодический режим"));
        QCOMPARE(count(*tdb, QStringLiteral("SELECT count(*) FROM \"ExampleControls\" WHERE \"Owner\" = %1").arg(device)), 5);
        QCOMPARE(tdb->scalar(QStringLiteral("SELECT string_agg(\"Name\", ',' ORDER BY \"Id\") FROM \"ExampleControls-TR206\""
                                            " WHERE \"Owner\" = %1").arg(device)).toString(),
                 QStringLiteral("periodic_mode,motion_mode,online_mode,ping,alarm_off"));
        QCOMPARE(count(*tdb, QStringLiteral("SELECT count(*) FROM \"ExampleControls\" WHERE \"Name\" = 'standby_mode'")), 0);
    }
    // A second start adds nothing.
    const int templates = count(*tdb, QStringLiteral("SELECT count(*) FROM \"TemplatesFirm\""));
    const int controls = count(*tdb, QStringLiteral("SELECT count(*) FROM \"ExampleControls\""));
    {
        ReceiverHarness h(*tdb, QStringLiteral("Tr206Inlet"));
        QVERIFY(h.start());
        QCOMPARE(count(*tdb, QStringLiteral("SELECT count(*) FROM \"TemplatesFirm\"")), templates);
        QCOMPARE(count(*tdb, QStringLiteral("SELECT count(*) FROM \"ExampleControls\"")), controls);
    }
}

void TestTr206Inlet::emptyTemplateTableStaysEmpty()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(tdb->exec(QStringLiteral("CREATE TABLE \"TemplatesFirm-TR206\" () INHERITS (\"TemplatesFirm\")")));
    QStringList log;
    const int device = ensureDeviceTemplate(tdb->db(), Tr206Inlet::deviceTemplate("Tr206Inlet1"),
                                            [&](const QString& text) { log << text; });
    QVERIFY2(device > 0, qPrintable(log.join('\n')));
    QCOMPARE(count(*tdb, QStringLiteral("SELECT count(*) FROM \"TemplatesFirm-TR206\"")), 0);
    QCOMPARE(count(*tdb, QStringLiteral("SELECT count(*) FROM \"ExampleControls\" WHERE \"Owner\" = -2")), 5);
}

void TestTr206Inlet::failedBootstrapLeavesNothing()
{
    REQUIRE_TEST_DB(*tdb);
    // A table of that name without the columns of "ExampleControls": the example rows fail.
    QVERIFY(tdb->exec(QStringLiteral("CREATE TABLE \"ExampleControls-TR206\" (x integer)")));
    QStringList log;
    QCOMPARE(ensureDeviceTemplate(tdb->db(), Tr206Inlet::deviceTemplate("Tr206Inlet1"),
                                  [&](const QString& text) { log << text; }),
             0);
    QVERIFY(!log.isEmpty());
    QVERIFY(!tdb->scalar(QStringLiteral("SELECT to_regclass('public.\"TemplatesFirm-TR206\"') IS NOT NULL")).toBool());
    QCOMPARE(count(*tdb, QStringLiteral("SELECT count(*) FROM \"TemplatesFirm\"")), 0);
    // The connection is usable again.
    QCOMPARE(count(*tdb, QStringLiteral("SELECT 1")), 1);
}

void TestTr206Inlet::concurrentBootstrapsTakeTheirOwnOwners()
{
    REQUIRE_TEST_DB(*tdb);
    // While another session holds "TemplatesFirm" locked, two bootstraps start; each must see
    // the other's template row before it takes an owner number.
    QSqlDatabase main = tdb->db();
    QSqlQuery hold(main);
    QVERIFY(main.transaction());
    QVERIFY2(hold.exec(QStringLiteral("LOCK TABLE \"TemplatesFirm\" IN SHARE ROW EXCLUSIVE MODE")),
             qPrintable(hold.lastError().text()));
    QList<QThread*> threads;
    QAtomicInt failed(0);
    const QStringList families = {QStringLiteral("TR206"), QStringLiteral("OTHER1")};
    for (int i = 0; i < families.size(); ++i) {
        threads << QThread::create([&, i] {
            const QString name = QStringLiteral("tr206_boot_%1").arg(i);
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
                db.setHostName(TestDatabase::host());
                db.setPort(TestDatabase::port());
                db.setUserName(TestDatabase::user());
                db.setDatabaseName(tdb->name());
                if (!db.open()) {
                    failed.ref();
                    return;
                }
                DeviceTemplate t = Tr206Inlet::deviceTemplate("Tr206Inlet1");
                t.family = families.at(i);
                t.name = families.at(i);
                if (ensureDeviceTemplate(db, t, [](const QString&) {}) == 0)
                    failed.ref();
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        });
        threads.last()->start();
    }
    QTest::qWait(300);
    QVERIFY(main.commit());
    for (QThread* t : threads) {
        QVERIFY(t->wait(10000));
        delete t;
    }
    QCOMPARE(int(failed), 0);
    QCOMPARE(count(*tdb, QStringLiteral("SELECT count(DISTINCT \"Owner\") FROM \"TemplatesFirm\" WHERE \"Class\" = 't'")), 2);
}

void TestTr206Inlet::about()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("Tr206Inlet"));
    QVERIFY(h.start());
    DeviceStandIn bound;
    QVERIFY(bound.connectTo(h.port()));
    QVERIFY(bound.send(position(Walker, nowSecs() - 5)));
    QVERIFY(h.bus.waitRecords(1));
    DeviceStandIn idle;
    QVERIFY(idle.connectTo(h.port()));
    QTest::qWait(200);
    QVERIFY(h.bus.sendCommand("About", QByteArray(), 5));
    const int about = h.bus.waitAction("About");
    QVERIFY(about >= 0);
    QCOMPARE(h.bus.actions.at(about).id, 5);
    QCOMPARE(h.bus.actions.at(about).colour, QColor(Qt::red));
    const QString text = QString::fromUtf8(h.bus.actions.at(about).second);
    QVERIFY2(text.contains(QStringLiteral("Версия модуля: 5.4.64:4d053774e6bc")), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("Загружено объектов: 2\nАктивных подключений: 1\nНеопределенных подключений: 1")),
             qPrintable(text));
}

QTEST_GUILESS_MAIN(TestTr206Inlet)
#include "tst_tr206inlet.moc"
