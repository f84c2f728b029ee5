// The record stream peers run as programs: each joins the bus under its name, passes every data
// frame its senders put on the link on to its Connections unchanged (frames it cannot read too),
// answers "About", and ends on "QuitSignal".

#include "servers/Archive/tests/busrig.h"

#include "common/recordmessage.h"
#include "common/tlog.h"
#include "testsupport/testprocess.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestBusPeers : public QObject
{
    Q_OBJECT

private slots:
    void peer_data();
    void peer();
};

void TestBusPeers::peer_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("busName");
    // Blockinlet sends to "Fixsieve1", Routewatch to "Mailherald1".
    QTest::newRow("Fixsieve") << "Fixsieve" << "Fixsieve1";
    QTest::newRow("Mailherald") << "Mailherald" << "Mailherald1";
    QTest::newRow("Formulasense") << "Formulasense" << "Formulasense1";
    QTest::newRow("Clockmend") << "Clockmend" << "Clockmend1";
    QTest::newRow("Sightkeeper") << "Sightkeeper" << "Sightkeeper1";
}

void TestBusPeers::peer()
{
    QFETCH(QString, program);
    QFETCH(QString, busName);
    QTemporaryDir dir;
    BusRig bus(QStringLiteral("peer") + program);
    const QString name = bus.name(busName);
    const QString ini = dir.filePath(program + QStringLiteral(".ini"));
    const QString logs = dir.filePath(QStringLiteral("logs"));
    // Downstream: the next stage on the record road.
    bus.addPeer(QStringLiteral("Next"));
    bus.writeIni(ini, busName, bus.name(QStringLiteral("Next")), {}, logs);

    TestProcess proc;
    proc.setProcessChannelMode(QProcess::ForwardedChannels);
    proc.start(QStringLiteral(TESSIL_BIN_DIR "/") + program, {QStringLiteral("-settings"), ini});
    QVERIFY(proc.waitForStarted(5000));
    // It reports to the supervisor's place first, then takes links under its own name.
    QTRY_VERIFY_WITH_TIMEOUT(BusRig::linkUp(bus.admin, name), 20000);
    TConnector* sender = bus.addPeer(QStringLiteral("Sender"), {name});
    QVERIFY(BusRig::waitLinked(sender, name, 20000));

    RecordMessage rec;
    rec.record.id = 5;
    rec.record.time_unix = 1730000000;
    rec.record.sensors.append(Sensor(255, 49, 0.0f, 0));
    InformationMessage info;
    info.record.id = 5;
    info.text = "Alarm {101}";
    QList<RigData> sent;
    for (int i = 0; i < 100; ++i) {
        rec.record.time_unix = 1730000000 + i;
        sent.append({BusDataRecord, rec.encode(), QByteArray()});
        sent.append({BusDataInformation, info.encode(), QByteArray()});
    }
    sent.append({BusDataRecord, QByteArray("\x00\x00\x00", 3), QByteArray()});
    sent.append({77, QByteArray("whatever"), QByteArray()});
    for (const RigData& d : qAsConst(sent))
        sender->SetOutDataAll(d.type, d.data);
    sender->SetCommand(name, QByteArrayLiteral("Unknown_command"), QByteArray("x"), 3);
    BusRig::drain(sender);
    QTRY_COMPARE_WITH_TIMEOUT(bus.received.size(), sent.size(), 10000);
    for (int i = 0; i < sent.size(); ++i) {
        QCOMPARE(bus.received.at(i).type, sent.at(i).type);
        QCOMPARE(bus.received.at(i).data, sent.at(i).data);
        QCOMPARE(bus.received.at(i).from, name.toUtf8());
    }
    QCOMPARE(proc.state(), QProcess::Running);
    QVERIFY(BusRig::linkUp(sender, name));

    // The supervisor forwards "About" with the asking user's id; the answer goes back to it.
    sender->SetCommand(name, QByteArrayLiteral("About"), QByteArray(), 17);
    QTRY_VERIFY_WITH_TIMEOUT(!bus.actions.isEmpty(), 10000);
    const RigAction about = bus.actions.last();
    QCOMPARE(about.command, QByteArray("About"));
    QCOMPARE(about.id, 17);
    QVERIFY(about.data.isEmpty());
    const QString text = QString::fromUtf8(about.second);
    QVERIFY2(text.startsWith(QString::fromUtf8("----\nИнформация о сборке.\nВерсия модуля: 5.4.")), qPrintable(text));
    QVERIFY2(text.contains(getTessilVersion()), qPrintable(text));

    sender->SetCommand(name, QByteArrayLiteral("QuitSignal"), QByteArrayLiteral("QuitSignal"), -1);
    QVERIFY(proc.waitForFinished(10000));
    QCOMPARE(proc.exitStatus(), QProcess::NormalExit);
    QCOMPARE(proc.exitCode(), 0);
    QVERIFY(QDir(logs).entryList(QStringList() << QStringLiteral("*.txt"), QDir::Files).size() == 1);
}

QTEST_GUILESS_MAIN(TestBusPeers)
#include "tst_buspeers.moc"
