// The Gtx0Inlet program end to end: started with "-settings" on a test database, a supervisor and
// a bus peer played by this test, devices on loopback TCP sending packets in pieces and bursts.

#include "receivers/Gtx0Inlet/gtx0commands.h"
#include "receivers/skeleton/devicecommand.h"
#include "receivers/skeleton/testing/receiverharness.h"
#include "receivers/skeleton/testing/recordchecker.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QtEndian>
#include <QtTest>

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

quint32 nowSecs()
{
    return quint32(QDateTime::currentSecsSinceEpoch());
}

QByteArray le16(int v)
{
    char b[2];
    qToLittleEndian<quint16>(quint16(v), b);
    return QByteArray(b, 2);
}

QByteArray le32(qint64 v)
{
    char b[4];
    qToLittleEndian<quint32>(quint32(v), b);
    return QByteArray(b, 4);
}

QByteArray packet(int kind, int layout, const QByteArray& body)
{
    return setCRC16(le16((body.size() + 2) | (layout << 12) | (kind << 14)) + body);
}

// Layout-0 record: valid fix with 9 satellites.
QByteArray rec0(qint64 time, qint32 lat, qint32 lon, int speed, int course)
{
    return le16(0) + le32(time) + QByteArray(1, char(0x09)) + le32(lat) + le32(lon) + le16(speed) + le16(course)
        + le16(0) + QByteArray(1, '\0');
}

QByteArray ack(const QByteArray& p)
{
    return QByteArray(1, char(0x01)) + p.right(2);
}

// Identification of device 42.
const QByteArray Id42 = hex("04 00 2a 00 1e 74");

QByteArray commandData(int objectId, const QList<QPair<QByteArray, QByteArray>>& params = {})
{
    DeviceCommand c;
    c.objectId = objectId;
    c.params = params;
    return c.encode();
}

} // namespace

class TestGtx0Inlet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void recordsAndAnswers();
    void newerConnectionReplacesOlder();
    void templateBootstrap();
    void deviceCommandsAndPicture();
    void cutOffPictureRemovedAtStart();
    void commandsWithoutConnection_data();
    void commandsWithoutConnection();
    void about();

private:
    TestDatabase* tdb = nullptr;
    int car = 0;
    int van = 0;
};

void TestGtx0Inlet::init()
{
    tdb = new TestDatabase(QStringLiteral("gtx0_e2e"));
    if (!tdb->isOpen())
        return;
    TestBuild::Object a;
    a.name = QStringLiteral("Car");
    a.modem = QStringLiteral("42");
    TestBuild::Property work;
    work.name = QStringLiteral("work_in");
    work.value = "1";
    a.properties.append(work);
    TestBuild::SensorRow fuel;
    fuel.type = 150;
    fuel.rate = hex("6400 0a00 c800 1e00"); // (100, 10), (200, 30)
    a.sensors.append(fuel);
    car = TestBuild::addObject(tdb->db(), a);
    van = TestBuild::addObject(tdb->db(), QStringLiteral("Van"), QStringLiteral("860000000000018"));
    // 'modem' values that are no device numbers are not loaded.
    TestBuild::addObject(tdb->db(), QStringLiteral("Text"), QStringLiteral("abc"));
    TestBuild::addObject(tdb->db(), QStringLiteral("Zero"), QStringLiteral("0"));
}

void TestGtx0Inlet::cleanup()
{
    delete tdb;
    tdb = nullptr;
}

void TestGtx0Inlet::recordsAndAnswers()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("Gtx0Inlet"));
    QVERIFY(h.start());
    const qint64 t = nowSecs() - 60;

    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    QVERIFY(dev.sendInPieces(Id42, 3));
    QCOMPARE(dev.readAnswer(3), ack(Id42));
    const int online = h.bus.waitAction("ServerMessage", "On_line");
    QVERIFY(online >= 0);
    {
        MobData m;
        QDataStream s(h.bus.actions.at(online).data);
        s.setVersion(QDataStream::Qt_4_5);
        s >> m;
        QCOMPARE(m.id, car);
    }

    // Two records in one packet, sent in pieces, number 0: the identified device.
    const QByteArray two = packet(1, 0, le16(0) + le16(0x0008) + rec0(t, 55987654, 37123456, 1234, 2705) + le16(0x0001)
                                            + rec0(t + 1, 55987655, 37123457, 100, 900) + le16(0x0000));
    QVERIFY(dev.sendInPieces(two, 4));
    QCOMPARE(dev.readAnswer(3), ack(two));
    QVERIFY(h.bus.waitRecords(2));
    // A burst: two packets in one write, both acknowledged.
    const QByteArray a = packet(1, 0, le16(42) + le16(0) + rec0(t + 2, 1000000, 2000000, 10, 20));
    const QByteArray b = packet(1, 1, le16(42) + QByteArray(1, '\0') + le16(0) + QByteArray(1, '\0') + le32(t + 3)
                                          + le32(-1000000) + le32(-2000000) + le16(30));
    QVERIFY(dev.send(a + b));
    QCOMPARE(dev.readAnswer(6), ack(a) + ack(b));
    QVERIFY(h.bus.waitRecords(4));
    QTest::qWait(200);
    QCOMPARE(h.bus.records.size(), 4);

    const quint32 now = nowSecs();
    for (const RecordMessage& m : h.bus.records)
        CHECK_RECORD(m, RecordExpect{'r', 0, now, 946684800, car});
    const MobData& r0 = h.bus.records.at(0).record;
    QCOMPARE(r0.sens_1, 371234560);
    QCOMPARE(r0.sens_2, 559876540);
    QCOMPARE(r0.sens_3, 123);
    QCOMPARE(r0.sens_4, 270);
    QCOMPARE(r0.time_unix, int(t));
    // 'work_in' 1 from the object's card: input bit 0 is the work input.
    QVERIFY(r0.sensors.contains(Sensor(255, 145, 1.0f, 0)));
    QVERIFY(!h.bus.records.at(1).record.sensors.contains(Sensor(255, 145, 1.0f, 0)));
    QCOMPARE(h.bus.records.at(3).record.sens_1, -20000000);
    QCOMPARE(h.bus.records.at(3).record.sens_2, -10000000);
    // Sensor 0 counts the device's records.
    QList<float> counts;
    for (const RecordMessage& m : h.bus.records) {
        for (const Sensor& s : m.record.sensors) {
            if (s.type == 0)
                counts << s.value;
        }
    }
    QCOMPARE(counts, (QList<float>{0, 1, 2, 3}));
    QCOMPARE(h.bus.records.at(2).packet, a.left(a.size() - 2));
}

void TestGtx0Inlet::newerConnectionReplacesOlder()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("Gtx0Inlet"));
    QVERIFY(h.start());
    DeviceStandIn first;
    QVERIFY(first.connectTo(h.port()));
    QVERIFY(first.send(Id42));
    QCOMPARE(first.readAnswer(3), ack(Id42));
    DeviceStandIn second;
    QVERIFY(second.connectTo(h.port()));
    QVERIFY(second.send(Id42));
    QCOMPARE(second.readAnswer(3), ack(Id42));
    QVERIFY(first.waitClosed());
    QVERIFY(second.isConnected());
    // An unknown device is not answered; a header of length 0 ends the connection.
    DeviceStandIn stranger;
    QVERIFY(stranger.connectTo(h.port()));
    QVERIFY(stranger.send(packet(0, 0, le16(77))));
    QVERIFY(stranger.readAnswer(1, 300).isEmpty());
    QVERIFY(stranger.send(hex("00 00 00 00")));
    QVERIFY(stranger.waitClosed());
}

void TestGtx0Inlet::templateBootstrap()
{
    REQUIRE_TEST_DB(*tdb);
    {
        ReceiverHarness h(*tdb, QStringLiteral("Gtx0Inlet"));
        QVERIFY(h.start());
        QCOMPARE(tdb->scalar(QStringLiteral("SELECT count(*) FROM \"TemplatesFirm-GTx0\"")).toInt(), 2);
        QCOMPARE(tdb->scalar(QStringLiteral("SELECT \"Name\" FROM \"TemplatesFirm-GTx0\" WHERE \"Class\" = 't'")).toString(),
                 QStringLiteral("GTx0"));
        QCOMPARE(tdb->scalar(QStringLiteral("SELECT \"Description\" FROM \"TemplatesFirm-GTx0\" WHERE \"Class\" = 't'")).toString(),
                 QStringLiteral("Naviset GTx0"));
        QCOMPARE(tdb->scalar(QStringLiteral("SELECT \"Owner\" FROM \"TemplatesFirm-GTx0\" WHERE \"Class\" = 'c'")).toInt(),
                 tdb->scalar(QStringLiteral("SELECT \"Owner\" FROM \"TemplatesFirm-GTx0\" WHERE \"Class\" = 't'")).toInt());
        const QByteArray specific =
            tdb->scalar(QStringLiteral("SELECT \"SpecificData\" FROM \"TemplatesFirm-GTx0\" WHERE \"Name\" = 'get_image'")).toByteArray();
        QDataStream s(specific);
        s.setVersion(QDataStream::Qt_4_5);
        qint32 code = 0;
        QByteArray server;
        s >> code >> server;
        QCOMPARE(code, 2);
        QCOMPARE(server, h.bus.receiverName.toUtf8());
        QCOMPARE(tdb->scalar(QStringLiteral("SELECT \"Description\" FROM \"TemplatesFirm-GTx0\" WHERE \"Name\" = 'get_image'")).toString(),
                 QString::fromUtf8("Получить изображение с камеры"));
        // The example device row, the command definition and its link.
        const int device = tdb->scalar(QStringLiteral("SELECT \"Id\" FROM \"ExampleControls-GTx0\" WHERE \"Owner\" = -1"
                                                      " AND \"Description\" = 'GTx0'")).toInt();
        QVERIFY(device > 0);
        QCOMPARE(tdb->scalar(QStringLiteral("SELECT \"SpecificInt\" FROM \"ExampleControls\" WHERE \"Owner\" = -2"
                                            " AND \"Name\" = 'get_image'")).toInt(),
                 3);
        QCOMPARE(tdb->scalar(QStringLiteral("SELECT count(*) FROM \"ExampleControls\" WHERE \"Owner\" = ?"
                                            " AND \"Name\" = 'get_image'"),
                             {device})
                     .toInt(),
                 1);
    }
    // A second start finds everything and adds nothing.
    const int templates = tdb->scalar(QStringLiteral("SELECT count(*) FROM \"TemplatesFirm\"")).toInt();
    const int controls = tdb->scalar(QStringLiteral("SELECT count(*) FROM \"ExampleControls\"")).toInt();
    QCOMPARE(controls, 3);
    {
        ReceiverHarness h(*tdb, QStringLiteral("Gtx0Inlet"));
        QVERIFY(h.start());
        QCOMPARE(tdb->scalar(QStringLiteral("SELECT count(*) FROM \"TemplatesFirm\"")).toInt(), templates);
        QCOMPARE(tdb->scalar(QStringLiteral("SELECT count(*) FROM \"ExampleControls\"")).toInt(), controls);
    }
}

void TestGtx0Inlet::deviceCommandsAndPicture()
{
    REQUIRE_TEST_DB(*tdb);
    const QSqlDatabase db = tdb->db();
    QVERIFY(TestBuild::addCommand(db, car, QStringLiteral("guard_on"), 5) > 0);
    const int admin = TestBuild::addUserStored(db, QStringLiteral("admin"), QStringLiteral("x"), true);
    const int granted = TestBuild::addUserStored(db, QStringLiteral("operator"), QStringLiteral("x"));
    const int stranger = TestBuild::addUserStored(db, QStringLiteral("stranger"), QStringLiteral("x"));
    QVERIFY(TestBuild::addRight(db, granted, car, 205));

    ReceiverHarness h(*tdb, QStringLiteral("Gtx0Inlet"));
    QVERIFY(h.start());
    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    QVERIFY(dev.send(Id42));
    QCOMPARE(dev.readAnswer(3), ack(Id42));

    // Without the right nothing reaches the device.
    QVERIFY(h.bus.sendCommand("guard_on", commandData(car), stranger));
    QVERIFY(h.waitLog(QStringLiteral("Command guard_on for object %1 refused").arg(car)));
    QVERIFY(dev.readAnswer(1, 300).isEmpty());
    QVERIFY(h.bus.sendCommand("guard_on", commandData(car), granted));
    QCOMPARE(dev.readAnswer(5), setCRC16(hex("02 0E 01")));
    QVERIFY(h.bus.sendCommand("out3_off", commandData(car), admin));
    QCOMPARE(dev.readAnswer(8), setCRC16(hex("02 0D 02 01 01 01")));

    // The server address: only a dotted IPv4 address with a port goes out.
    QVERIFY(h.bus.sendCommand("configure_ip", commandData(car, {{"host", "gps.example.org"}, {"port", "4046"}}), admin));
    QVERIFY(h.waitLog(QStringLiteral("Command configure_ip for object %1 not sent").arg(car)));
    QVERIFY(dev.readAnswer(1, 300).isEmpty());
    QVERIFY(h.bus.sendCommand("Input_Data_On", QByteArray(), admin));
    QVERIFY(h.bus.sendCommand("configure_ip", commandData(car, {{"host", "10.0.0.1"}, {"port", "4046"}}), admin));
    const QByteArray ip = setCRC16(hex("02 04 0A 00 00 01 CE 0F"));
    QCOMPARE(dev.readAnswer(10), ip);
    int sent = -1;
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (int i = 0; i < h.bus.actions.size(); ++i) {
                if (h.bus.actions.at(i).command == "InData" && h.bus.actions.at(i).second == "Sended data")
                    sent = i;
            }
            return sent >= 0;
        },
        3000));
    QCOMPARE(h.bus.actions.at(sent).data, ip);
    QVERIFY(h.bus.sendCommand("Input_Data_Off", QByteArray(), admin));

    // The camera: the request goes out, the picture comes back to the one who asked.
    QVERIFY(h.bus.sendCommand("get_image", commandData(car), admin));
    QCOMPARE(dev.readAnswer(6), setCRC16(hex("02 1A 00 03")));
    QByteArray picture(700, '\0');
    for (int i = 0; i < picture.size(); ++i)
        picture[i] = char(i * 13);
    const QByteArray start = packet(2, 0, hex("1a 00 00") + le32(picture.size()).left(3));
    const QByteArray f1 = packet(2, 0, hex("1a 00 01 00") + le16(400) + picture.left(400));
    const QByteArray f2 = packet(2, 0, hex("1a 00 01 00") + le16(300) + picture.mid(400));
    QVERIFY(dev.send(start));
    QVERIFY(dev.sendInPieces(f1 + f2, 5));
    const QByteArray ok = hex("02 1A 00 10 21 97");
    QCOMPARE(dev.readAnswer(18), ok + ok + ok);
    const int answer = h.bus.waitAction("get_image", "get_image");
    QVERIFY(answer >= 0);
    QCOMPARE(h.bus.actions.at(answer).id, admin);
    {
        QDataStream s(h.bus.actions.at(answer).data);
        s.setVersion(QDataStream::Qt_4_5);
        QByteArray bytes;
        MobData m;
        s >> bytes >> m;
        QCOMPARE(bytes, picture);
        QCOMPARE(m.id, car);
    }
    QVERIFY(h.bus.waitAction("MessageToServerPlugin") >= 0);
    QVERIFY(h.bus.waitInformation(2));
    QCOMPARE(h.bus.information.first().record.id, car);
    QCOMPARE(h.bus.information.first().text, QString::fromUtf8("Получен фрагмент изображения с камеры{304}").toUtf8());

    // A device without a connection gets nothing, and nobody is answered.
    const int before = h.bus.actions.size();
    QVERIFY(h.bus.sendCommand("guard_on", commandData(van), admin));
    QTest::qWait(300);
    QCOMPARE(h.bus.actions.size(), before);
}

// A picture a killed run did not write whole stays under its temporary name: the next start
// removes it, and the pictures written whole stay.
void TestGtx0Inlet::cutOffPictureRemovedAtStart()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("Gtx0Inlet"));
    // The picture folder is "../images" from the program's working folder, the harness's folder.
    const QDir images(QDir(h.dir()).filePath(QStringLiteral("../images")));
    QVERIFY(QDir().mkpath(images.path()));
    const QString stem = QStringLiteral("2014-05-06_10:00:00-") + QFileInfo(h.dir()).fileName();
    const QString cut = images.filePath(QLatin1Char('.') + stem + QStringLiteral(".jpg.part"));
    const QString whole = images.filePath(stem + QStringLiteral(".jpg"));
    for (const QString& path : {cut, whole}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("\xff\xd8 half a picture");
    }
    QVERIFY(h.start());
    QVERIFY(h.waitLog(QStringLiteral("/.%1.jpg.part of an interrupted run removed").arg(stem)));
    QVERIFY(!QFile::exists(cut));
    QVERIFY(QFile::remove(whole));
}

void TestGtx0Inlet::commandsWithoutConnection_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("params"); // "host:port" or empty
    QTest::addColumn<QByteArray>("frame");  // what the live view shows as sent; empty: nothing
    QTest::newRow("get_image") << QByteArray("get_image") << QByteArray() << setCRC16(hex("02 1A 00 03"));
    QTest::newRow("configure_ip") << QByteArray("configure_ip") << QByteArray("10.0.0.1:4046")
                                  << setCRC16(hex("02 04 0A 00 00 01 CE 0F"));
    QTest::newRow("guard_on") << QByteArray("guard_on") << QByteArray() << QByteArray();
}

void TestGtx0Inlet::commandsWithoutConnection()
{
    REQUIRE_TEST_DB(*tdb);
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, params);
    QFETCH(QByteArray, frame);
    const int admin = TestBuild::addUserStored(tdb->db(), QStringLiteral("admin"), QStringLiteral("x"), true);
    ReceiverHarness h(*tdb, QStringLiteral("Gtx0Inlet"));
    QVERIFY(h.start());
    QVERIFY(h.bus.sendCommand("Input_Data_On", QByteArray(), admin));

    // The device has no connection: the packet is dropped, the other steps still run.
    QList<QPair<QByteArray, QByteArray>> pairs;
    if (!params.isEmpty())
        pairs = {{"host", params.split(':').at(0)}, {"port", params.split(':').at(1)}};
    QVERIFY(h.bus.sendCommand(command, commandData(car, pairs), admin));
    const int shown = h.bus.waitAction("InData", "Sended data", frame.isEmpty() ? 500 : 5000);
    if (frame.isEmpty()) {
        QCOMPARE(shown, -1);
        return;
    }
    QVERIFY(shown >= 0);
    QCOMPARE(h.bus.actions.at(shown).data, frame);
    if (command != "get_image")
        return;

    // The request stays pending: a picture that the device sends once it is connected goes to
    // the one who asked.
    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    QVERIFY(dev.send(Id42));
    QCOMPARE(dev.readAnswer(3), ack(Id42));
    const QByteArray picture(100, 'p');
    QVERIFY(dev.send(packet(2, 0, hex("1a 00 00") + le32(picture.size()).left(3))
                     + packet(2, 0, hex("1a 00 01 00") + le16(picture.size()) + picture)));
    const int answer = h.bus.waitAction("get_image", "get_image");
    QVERIFY(answer >= 0);
    QCOMPARE(h.bus.actions.at(answer).id, admin);
}

void TestGtx0Inlet::about()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("Gtx0Inlet"));
    QVERIFY(h.start());
    DeviceStandIn bound;
    QVERIFY(bound.connectTo(h.port()));
    QVERIFY(bound.send(Id42));
    QCOMPARE(bound.readAnswer(3), ack(Id42));
    DeviceStandIn idle;
    QVERIFY(idle.connectTo(h.port()));
    QTest::qWait(200);
    QVERIFY(h.bus.sendCommand("About", QByteArray(), 17));
    const int about = h.bus.waitAction("About");
    QVERIFY(about >= 0);
    const QString text = QString::fromUtf8(h.bus.actions.at(about).second);
    QVERIFY2(text.contains(QStringLiteral("Версия модуля: 5.4.")), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("Загружено объектов: 2\nАктивных подключений: 1\nНеопределенных подключений: 1")),
             qPrintable(text));
}

QTEST_GUILESS_MAIN(TestGtx0Inlet)
#include "tst_gtx0inlet.moc"
