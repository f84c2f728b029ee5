// The client end to end: the real supervisor with Watchserver, Objectkeep, the archive and a
// Gos9601Inlet receiver on the test database, the client host offscreen with Linkgate and
// Monitoring. Automatic login with a client certificate; the tree fills; a device's position
// reaches the row and the details; a backup-power report becomes an alarm the operator sees,
// hears and accepts into the archive; a device command for the entitled operator only, another
// operator's forged one refused by the receiver; a stopped supervisor is reported once and a
// restarted one gives a silent re-login and a rebuilt tree.

#include "testsupport/keldrunrig.h"
#include "testsupport/testprocess.h"

#include <QProcess>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QAction>
#include <QCheckBox>
#include <QDirIterator>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSslKey>
#include <QTableView>
#include <QTreeView>
#include <QtTest>

#include "common/clientprompter.h"
#include "plugins/Linkgate/tests/fakegateway.h"
#include "receivers/skeleton/testing/receiverharness.h"
#include "shell/mainwindow.h"
#include "testsupport/builders.h"
#include "testsupport/freeport.h"
#include "testsupport/testdb.h"

namespace {

class NoDialogs : public ClientPrompter
{
public:
    QStringList asked;
    int exec(QDialog*) override
    {
        asked << QStringLiteral("login");
        return 0;
    }
    bool question(QWidget*, const QString&, const QString& text) override
    {
        asked << text;
        return confirm;
    }
    bool confirm = false;
    void information(QWidget*, const QString&, const QString& text) override { asked << text; }
};

QStringList rowTexts(QStandardItemModel* m)
{
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStandardItem* it = m->item(r, 0);
        QString s = it->text();
        QStringList kids;
        for (int c = 0; c < it->rowCount(); ++c) {
            QStandardItem* kid = it->child(c, 0);
            QString k = kid->text();
            QStringList grand;
            for (int g = 0; g < kid->rowCount(); ++g)
                grand << kid->child(g, 0)->text();
            if (!grand.isEmpty())
                k += "[" + grand.join(",") + "]";
            kids << k;
        }
        if (!kids.isEmpty())
            s += "[" + kids.join(",") + "]";
        out << s;
    }
    return out;
}

QByteArray bcd(int v)
{
    return QByteArray(1, char(((v / 10) << 4) | (v % 10)));
}

// A binary report of device 9070605040 at 55 deg 30' N, 37 deg 30' E; external power present or
// lost (backup power).
QByteArray gosReport(const QDateTime& t, bool externalPower)
{
    QByteArray r(48, '\0');
    r[0] = '$';
    const QByteArray head = QByteArray::fromHex("9070605040") + bcd(t.time().hour()) + bcd(t.time().minute())
        + bcd(t.time().second()) + bcd(t.date().day()) + bcd(t.date().month()) + bcd(t.date().year() - 2000)
        + QByteArray::fromHex("553000000003730000020101" "23");
    r.replace(1, head.size(), head);
    r[26] = char(externalPower ? 0x10 : 0x00);
    r[28] = char(0x02);
    r.replace(32, 4, QByteArray::fromHex("00012345"));
    return r;
}

QWidget* eventWindow(const QString& label)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() != "ObjectEventWindowClass")
            continue;
        auto* l = w->findChild<QLabel*>("EventLabel");
        if (l && l->text() == label)
            return w;
    }
    return nullptr;
}

} // namespace

class tst_ClientE2E : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void loginFillsTree();
    void devicePositionReachesTree();
    void alarmSeenHeardAndAccepted();
    void commandForEntitledOperatorOnly();
    void lossReportedOnceAndReloginRebuilds();

private:
    QStandardItem* itemOf(int id) const { return host->GetObjectItems()->value(uint(id), nullptr); }
    const MobData* recordOf(int id) const
    {
        QStandardItem* it = itemOf(id);
        return it ? reinterpret_cast<const MobData*>(quintptr(it->data(Qt::UserRole + 1).toULongLong())) : nullptr;
    }
    QString receiverLog() const;
    bool startKeldrun();
    void stopKeldrun();
    int logRows(const QString& callSign) const;

    fake::Certificates certs;
    std::unique_ptr<TestDatabase> tdb;
    QTemporaryDir tmp;
    QString server, client;
    quint16 port = 0;
    TestProcess keldrun;
    int carA = 0;
    quint16 gosPort = 0;
    QTcpSocket device;
    std::unique_ptr<MainWindow> host;
    NoDialogs prompter;
};

void tst_ClientE2E::initTestCase()
{
    QVERIFY2(certs.make(), qPrintable(certs.error));
    tdb.reset(new TestDatabase());
    REQUIRE_TEST_DB(*tdb);
    const QSqlDatabase db = tdb->db();
    const int disp = TestBuild::addUser(db, "disp", "pw");
    const int other = TestBuild::addUser(db, "other", "pw2");
    carA = TestBuild::addObject(db, "Car A", "9070605040", {13, 54, 65, 66});
    const int carB = TestBuild::addObject(db, "Car B");
    const int hidden = TestBuild::addObject(db, "Hidden");
    QVERIFY(disp > 0 && carA > 0 && carB > 0 && hidden > 0);
    QVERIFY(TestBuild::addRight(db, disp, carA, 201, 1));
    QVERIFY(TestBuild::addRight(db, disp, carB, 201, 1));
    // The operator hears of backup power (event 25) and may manage Car A; the other only watches.
    QVERIFY(TestBuild::addRight(db, disp, carA, 25, 1));
    QVERIFY(TestBuild::addRight(db, disp, carA, 202, 1));
    QVERIFY(other > 0 && TestBuild::addRight(db, other, carA, 201, 1));
    QVERIFY(TestBuild::addCommand(db, carA, "alarm_off", 2, "Alarm off", "Gos9601Inlet1") > 0);
    QVERIFY(TestBuild::addSensorColumns(db, {13, 54, 65, 66}));
    QSqlQuery q(db);
    // Depot lies inside North: the client shows it there, not the other way round.
    QVERIFY(q.exec("INSERT INTO \"Groups\" (\"Id\", \"Name\", \"IsRoot\") VALUES (1, 'North', true), (2, 'Empty', true), "
                   "(3, 'Depot', false)"));
    QVERIFY(q.exec("INSERT INTO \"Groups_groups\" (\"Id_owner_group\", \"Id_qroup\") VALUES (1, 3)"));
    QVERIFY(q.exec(QStringLiteral("INSERT INTO \"Groups_objects\" (\"Id_group\", \"Id_object\") VALUES (1, %1), (1, %2), (3, %3)")
                       .arg(carA)
                       .arg(hidden)
                       .arg(carB)));

    // The server side.
    server = tmp.path() + "/server";
    QVERIFY(QDir().mkpath(server + "/Settings"));
    QVERIFY(QDir().mkpath(server + "/Certificates"));
    for (const char* program : {"Keldrun", "Watchserver", "Objectkeep", "Archive", "Gos9601Inlet"})
        QVERIFY(QFile::copy(QStringLiteral(TESSIL_BIN_DIR "/") + program, server + "/" + program));
    QVERIFY(QFile::copy(certs.path("ca.pem"), server + "/Certificates/ca.pem"));
    QVERIFY(QFile::copy(certs.path("gateway.pem"), server + "/Certificates/server.pem"));
    QVERIFY(QFile::copy(certs.path("gateway-key.pem"), server + "/Certificates/server-key.pem"));
    const QString hub = "E2EClient" + QString::number(QCoreApplication::applicationPid());
    port = TestPorts::tcp();
    {
        QSettings k(server + "/Settings/keldrun.ini", QSettings::IniFormat);
        tdb->writeBaseKeys(k);
        k.beginGroup("Base");
        k.setValue("AdminServerName", hub);
        k.setValue("AdminPort", port);
        k.setValue("RequestCertificates", 1);
        k.setValue("DelayedStartTimeout", 30);
        k.setValue("CountPlugins", 4);
        k.endGroup();
        k.setValue("Plugin0/PluginName", "Watchserver");
        k.setValue("Plugin0/PluginPath", "./Watchserver");
        k.setValue("Plugin1/PluginName", "Objectkeep");
        k.setValue("Plugin1/PluginPath", "./Objectkeep");
        k.setValue("Plugin2/PluginName", "Archive");
        k.setValue("Plugin2/PluginPath", "./Archive");
        k.setValue("Plugin3/PluginName", "Gos9601Inlet");
        k.setValue("Plugin3/PluginPath", "./Gos9601Inlet");
    }
    gosPort = freeTcpPort();
    for (const QString& bus : {QStringLiteral("Watchserver1"), QStringLiteral("Objectkeep1"), QStringLiteral("DOvariro1"),
                               QStringLiteral("Gos9601Inlet1")}) {
        QSettings s(server + "/Settings/" + bus + ".ini", QSettings::IniFormat);
        tdb->writeBaseKeys(s);
        s.setValue("Base/ServerName", bus);
        s.setValue("Base/AdminServerName", hub);
        s.setValue("Base/Connections", bus == "Gos9601Inlet1" ? "Watchserver1 DOvariro1" : "");
        s.setValue("Base/Log", 1);
        s.setValue("Base/LogName", tmp.path() + "/logs/" + bus);
        s.setValue("Keldrun/Enabled", "True");
        if (bus == "Gos9601Inlet1")
            s.setValue("Main/TCP_Port", gosPort);
    }
    QVERIFY(QDir().mkpath(tmp.path() + "/logs"));
    QFile scheme(server + "/Settings/shema.conf");
    QVERIFY(scheme.open(QIODevice::WriteOnly));
    scheme.write("Watchserver Watchserver1 0 0 100 50 0 0\nObjectkeep Objectkeep1 0 60 100 50 0 0\n"
                 "Archive DOvariro1 0 120 100 50 0 0\nGos9601Inlet Gos9601Inlet1 0 180 100 50 0 0");
    scheme.close();
    QVERIFY(QDir().mkpath(tmp.path() + "/state"));
    QVERIFY(startKeldrun());
    // The gateway may open before the servers are on the bus; the supervisor drops what is sent to
    // a server not there yet.
    QVERIFY(KeldrunRig::waitJoined(tmp.path() + "/logs", {"Watchserver1", "Objectkeep1", "DOvariro1", "Gos9601Inlet1"}));

    // The client's folder: the plug-ins, their settings and a certificate from the gateway's CA.
    client = tmp.path() + "/client";
    QVERIFY(QDir().mkpath(client + "/plugins"));
    QVERIFY(QFile::copy(QStringLiteral(LINKGATE_PLUGIN), client + "/plugins/libLinkgate.so"));
    QVERIFY(QFile::copy(QStringLiteral(MONITORING_PLUGIN), client + "/plugins/libMonitoring.so"));
    QVERIFY(certs.installClient(client));
    {
        QSettings s(client + "/Settings/Linkgate.ini", QSettings::IniFormat);
        s.setValue("Base/Connection", QStringLiteral("localhost:%1").arg(port));
        s.setValue("Base/Login", "disp");
        s.setValue("Base/Password", "pw");
        s.setValue("Base/AuthorizationAtStartUp", true);
        s.setValue("Base/ReconnectionTime", 1);
        s.setValue("Base/CheckingUpdatesEnabled", false);
    }
    qputenv("TESSIL_CLIENT_DIR", client.toUtf8());
    ClientPrompter::setActive(&prompter);
}

bool tst_ClientE2E::startKeldrun()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KELDRUN_TICK_MS", "100");
    env.insert("TMPDIR", tmp.path() + "/state");
    keldrun.setProcessEnvironment(env);
    keldrun.setWorkingDirectory(server);
    keldrun.setProcessChannelMode(QProcess::ForwardedChannels);
    keldrun.start(server + "/Keldrun", {"-e"});
    if (!keldrun.waitForStarted())
        return false;
    return fake::waitFor([&] { return TestPorts::answers(port); }, 30000);
}

void tst_ClientE2E::stopKeldrun()
{
    if (keldrun.state() == QProcess::NotRunning)
        return;
    keldrun.terminate();
    if (!keldrun.waitForFinished(20000)) {
        keldrun.kill();
        keldrun.waitForFinished(5000);
    }
}

void tst_ClientE2E::cleanupTestCase()
{
    host.reset();
    stopKeldrun();
    ClientPrompter::setActive(nullptr);
}

int tst_ClientE2E::logRows(const QString& needle) const
{
    QWidget* log = host->journalTabs()->findChild<QWidget*>("MonitoringLog");
    if (!log)
        return -1;
    QAbstractItemModel* m = log->findChild<QTableView*>()->model();
    int n = 0;
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, 4).data().toString().contains(needle))
            ++n;
    return n;
}

void tst_ClientE2E::loginFillsTree()
{
    host = std::make_unique<MainWindow>(client);
    host->setFlushInterval(50);
    QSignalSpy state(host->GetKernelNotifyer(), &KernelNotifyer::OnConnectionStateChangedSignal);
    QCOMPARE(host->start(), 2);
    QVERIFY(fake::waitFor([&] { return !state.isEmpty(); }, 20000));
    QCOMPARE(state.first().first().toBool(), true);
    QVERIFY(fake::waitFor([&] { return host->GetObjectsModel()->rowCount() >= 1; }, 20000));
    // The empty group is pruned; "Hidden" is not the operator's.
    QCOMPARE(rowTexts(host->GetObjectsModel()), (QStringList{"North[Depot[Car B],Car A]"}));
    QCOMPARE(host->GetObjectsModel()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Time"));
    QVERIFY(prompter.asked.isEmpty());
}

QString tst_ClientE2E::receiverLog() const
{
    QString all;
    QDirIterator it(tmp.path() + "/logs", QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.contains("Gos9601Inlet1"))
            continue;
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            all += QString::fromUtf8(f.readAll());
    }
    return all;
}

void tst_ClientE2E::devicePositionReachesTree()
{
    QVERIFY(host);
    QVERIFY(itemOf(carA));
    // The receiver starts once Watchserver runs: its port opens a little after the login.
    QVERIFY2(fake::waitFor(
                 [&] {
                     // A connect retried at a local port nobody listens on yet can meet itself
                     // (source port = destination port): that is no receiver.
                     if (device.state() == QAbstractSocket::ConnectedState && device.localPort() != gosPort)
                         return true;
                     device.abort();
                     device.connectToHost("127.0.0.1", gosPort);
                     return device.waitForConnected(500) && device.localPort() != gosPort;
                 },
                 30000),
             "the receiver's device port never opened");
    const QDateTime t = QDateTime::currentDateTimeUtc().addSecs(-30).addMSecs(-QDateTime::currentDateTimeUtc().time().msec());
    QVERIFY(device.write(gosReport(t, true)) > 0);
    device.flush();
    QVERIFY2(fake::waitFor([&] { const MobData* r = recordOf(carA); return r && r->time_unix == int(t.toSecsSinceEpoch()); }, 20000),
             "the device's record did not reach the row");
    const MobData* r = recordOf(carA);
    QVERIFY(qAbs(r->sens_1 - 375000000) < 100 && qAbs(r->sens_2 - 555000000) < 100);
    QStandardItem* row = itemOf(carA);
    QStandardItem* group = row->parent();
    QStandardItem* timeCell = group ? group->child(row->row(), 2) : host->GetObjectsModel()->item(row->row(), 2);
    // The row shows it at the next tick (a reload of the objects' data meanwhile keeps it).
    const QString shown = QString::asprintf("%10.10d", int(t.toSecsSinceEpoch()));
    QVERIFY(fake::waitFor([&] { return timeCell->data(Qt::UserRole).toString() == shown; }, 10000));

    // Selected in the tree, the details show the record.
    auto* tree = host->pluginPanel()->findChild<QTreeView*>();
    QVERIFY(tree);
    tree->expandAll();
    const QModelIndexList found = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, "Car A", 1,
                                                       Qt::MatchExactly | Qt::MatchRecursive);
    QCOMPARE(found.size(), 1);
    tree->setCurrentIndex(found.first());
    auto* details = host->pluginPanel()->findChild<QTableView*>("propertyTable");
    QVERIFY(details);
    QVERIFY(details->model()->rowCount() >= 2);
    QCOMPARE(details->model()->index(0, 0).data().toString(), QStringLiteral("Course, grad"));
}

void tst_ClientE2E::alarmSeenHeardAndAccepted()
{
    QVERIFY(host);
    // The operator's subscriptions arrived with the login.
    QVERIFY(fake::waitFor([&] { return eventWindow("Alarm") != nullptr; }, 5000));
    QWidget* alarms = eventWindow("Alarm");
    QObject* sound = nullptr;
    for (QObject* o : alarms->findChildren<QObject*>())
        if (QByteArray(o->metaObject()->className()) == "EventSound")
            sound = o;
    QVERIFY(sound);
    QSignalSpy heard(sound, SIGNAL(requested(QString)));
    // The server raises it in Russian; the English client shows it in English.
    const int logBefore = logRows(QStringLiteral("backup power"));

    const QDateTime t = QDateTime::currentDateTimeUtc().addSecs(-20).addMSecs(-QDateTime::currentDateTimeUtc().time().msec());
    QVERIFY(device.write(gosReport(t, false)) > 0);
    device.flush();
    QVERIFY2(fake::waitFor([&] { return alarms->isVisible(); }, 20000), "no alarm window");
    auto* list = alarms->findChild<QTableView*>("EventsList");
    QVERIFY(list);
    QAbstractItemModel* m = list->model();
    QCOMPARE(m->rowCount(), 1);
    QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("Car A"));
    QCOMPARE(m->index(0, 2).data().toString(), QStringLiteral("Switched to backup power. "));
    QVERIFY(!heard.isEmpty());
    QCOMPARE(heard.first().first().toString(), QStringLiteral("play"));
    QCOMPARE(logRows(QStringLiteral("backup power")), logBefore + 1);

    // Accepted: the archive stores who accepted what.
    QVERIFY(m->setData(m->index(0, 0), Qt::Checked, Qt::CheckStateRole));
    QTest::mouseClick(alarms->findChild<QPushButton*>("AcceptButton"), Qt::LeftButton);
    QVERIFY(!alarms->isVisible());
    QCOMPARE(heard.last().first().toString(), QStringLiteral("stop"));
    QVERIFY(logRows(QString::fromUtf8("is accepted")) >= 1 || logRows(QString::fromUtf8("принято")) >= 1);
    QSqlQuery q(tdb->db());
    QVERIFY2(fake::waitFor(
                 [&] {
                     return q.exec(QStringLiteral("SELECT \"Text\" FROM archive.\"Logs\" WHERE \"Id_object\" = %1 "
                                                  "AND \"Text\" LIKE '%%disp%%'").arg(carA))
                         && q.next();
                 },
                 20000),
             "the acceptance did not reach the archive");
    // The archive is told the text as the server sent it.
    QVERIFY(q.value(0).toString().contains(QString::fromUtf8("резервное электропитание")));
}

void tst_ClientE2E::commandForEntitledOperatorOnly()
{
    QVERIFY(host);
    auto* tree = host->pluginPanel()->findChild<QTreeView*>();
    const QModelIndexList found = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, "Car A", 1,
                                                       Qt::MatchExactly | Qt::MatchRecursive);
    QCOMPARE(found.size(), 1);
    tree->setCurrentIndex(found.first());
    QAction* manage = nullptr;
    for (QAction* a : tree->findChildren<QAction*>())
        if (a->text() == "Object Management")
            manage = a;
    QVERIFY(manage);
    prompter.asked.clear();
    prompter.confirm = true;
    device.readAll();
    manage->trigger();
    QWidget* window = nullptr;
    QVERIFY2(fake::waitFor(
                 [&] {
                     for (QWidget* w : QApplication::topLevelWidgets())
                         if (w->isVisible() && w->windowTitle() == "Manage object Car A")
                             window = w;
                     return window != nullptr;
                 },
                 20000),
             "no command window");
    QPushButton* button = nullptr;
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->text() == "Alarm off")
            button = b;
    QVERIFY(button);
    button->click();
    QVERIFY(fake::waitFor([&] { return !prompter.asked.isEmpty(); }, 20000));
    QCOMPARE(prompter.asked.first(), QStringLiteral("Are you sure you want to send command 'Alarm off' to object 'Car A'?"));
    QByteArray got;
    QVERIFY2(fake::waitFor(
                 [&] {
                     got += device.readAll();
                     return got.contains("*HQ,9070605040,R7,926025#");
                 },
                 20000),
             got.constData());
    prompter.confirm = false;
    window->close();

    // The other operator is offered nothing, and his own command frame is refused.
    fake::RawClient other;
    QVERIFY(other.login(port, certs, "other", "pw2"));
    other.send("Get_object_command", "Watchserver1", fake::v11([&](QDataStream& s) { s << qint32(carA) << qint32(2); }));
    QVERIFY(fake::waitFor([&] { return other.has("Get_object_command"); }, 20000));
    QByteArray answer = other.last("Get_object_command");
    {
        QDataStream in(answer);
        in.setVersion(QDataStream::Qt_4_5);
        qint32 id = 0, n = -1;
        in >> id >> n;
        QCOMPARE(id, carA);
        QCOMPARE(n, 0);
    }
    prompter.asked.clear();
    for (VeltPlugin* p : *host->GetPlugins()) {
        if (p->plugin->Name() == "MonitoringPlugin") {
            QByteArray c("Get_object_command");
            p->plugin->AnswerFromServer(c, answer);
        }
    }
    QCOMPARE(prompter.asked, QStringList{"There are not accessible commands"});
    prompter.asked.clear();
    other.send("alarm_off", "Gos9601Inlet1",
               fake::v11([&](QDataStream& s) { s << qint32(carA) << qint32(0) << qint32(0); }));
    QVERIFY2(fake::waitFor([&] { return receiverLog().contains(QStringLiteral("Command alarm_off for object %1 refused").arg(carA)); },
                           20000),
             "the receiver did not refuse the forged command");
    QVERIFY(!device.readAll().contains("R7"));
}

void tst_ClientE2E::lossReportedOnceAndReloginRebuilds()
{
    QVERIFY(host);
    prompter.asked.clear();
    QSignalSpy state(host->GetKernelNotifyer(), &KernelNotifyer::OnConnectionStateChangedSignal);
    stopKeldrun();
    QVERIFY(fake::waitFor([&] { return logRows(QStringLiteral("No link to the server")) == 1; }, 20000));
    QTest::qWait(2500); // refused reconnects meanwhile
    QCOMPARE(logRows(QStringLiteral("No link to the server")), 1);
    QVERIFY(!state.isEmpty());
    QCOMPARE(state.first().first().toBool(), false);

    QSignalSpy rebuilt(host->GetObjectsModel(), &QAbstractItemModel::modelReset);
    QVERIFY(startKeldrun());
    QVERIFY(fake::waitFor([&] { return state.size() >= 2 && state.last().first().toBool(); }, 30000));
    QVERIFY(fake::waitFor([&] { return !rebuilt.isEmpty() && host->GetObjectsModel()->rowCount() == 1; }, 20000));
    QCOMPARE(rowTexts(host->GetObjectsModel()), (QStringList{"North[Depot[Car B],Car A]"}));
    QCOMPARE(logRows(QStringLiteral("No link to the server")), 1);
    QVERIFY(prompter.asked.isEmpty());
}

QTEST_MAIN(tst_ClientE2E)
#include "tst_client_e2e.moc"
