// The client end to end: the real supervisor with Watchserver and Objectkeep on the test database,
// the client host offscreen with Linkgate and Monitoring. Automatic login with a client
// certificate; the tree fills; a stopped supervisor is reported once and a restarted one gives a
// silent re-login and a rebuilt tree.

#include <QProcess>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

#include "common/clientprompter.h"
#include "plugins/Linkgate/tests/fakegateway.h"
#include "shell/mainwindow.h"
#include "testsupport/builders.h"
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
        return false;
    }
    void information(QWidget*, const QString&, const QString& text) override { asked << text; }
};

QStringList rowTexts(QStandardItemModel* m)
{
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r) {
        QStandardItem* it = m->item(r, 0);
        QString s = it->text();
        QStringList kids;
        for (int c = 0; c < it->rowCount(); ++c)
            kids << it->child(c, 0)->text();
        if (!kids.isEmpty())
            s += "[" + kids.join(",") + "]";
        out << s;
    }
    return out;
}

} // namespace

class tst_ClientE2E : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void loginFillsTree();
    void lossReportedOnceAndReloginRebuilds();

private:
    bool startKeldrun();
    void stopKeldrun();
    int logRows(const QString& callSign) const;

    fake::Certificates certs;
    std::unique_ptr<TestDatabase> tdb;
    QTemporaryDir tmp;
    QString server, client;
    quint16 port = 0;
    QProcess keldrun;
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
    const int carA = TestBuild::addObject(db, "Car A");
    const int carB = TestBuild::addObject(db, "Car B");
    const int hidden = TestBuild::addObject(db, "Hidden");
    QVERIFY(disp > 0 && carA > 0 && carB > 0 && hidden > 0);
    QVERIFY(TestBuild::addRight(db, disp, carA, 201, 1));
    QVERIFY(TestBuild::addRight(db, disp, carB, 201, 1));
    QSqlQuery q(db);
    QVERIFY(q.exec("INSERT INTO \"Groups\" (\"Id\", \"Name\", \"IsRoot\") VALUES (1, 'North', true), (2, 'Empty', true)"));
    QVERIFY(q.exec(QStringLiteral("INSERT INTO \"Groups_objects\" (\"Id_group\", \"Id_object\") VALUES (1, %1), (1, %2)")
                       .arg(carA)
                       .arg(hidden)));

    // The server side.
    server = tmp.path() + "/server";
    QVERIFY(QDir().mkpath(server + "/Settings"));
    QVERIFY(QDir().mkpath(server + "/Certificates"));
    for (const char* program : {"Keldrun", "Watchserver", "Objectkeep"})
        QVERIFY(QFile::copy(QStringLiteral(TESSIL_BIN_DIR "/") + program, server + "/" + program));
    QVERIFY(QFile::copy(certs.path("ca.pem"), server + "/Certificates/ca.pem"));
    QVERIFY(QFile::copy(certs.path("gateway.pem"), server + "/Certificates/server.pem"));
    QVERIFY(QFile::copy(certs.path("gateway-key.pem"), server + "/Certificates/server-key.pem"));
    const QString hub = "E2EClient" + QString::number(QCoreApplication::applicationPid());
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    {
        QSettings k(server + "/Settings/keldrun.ini", QSettings::IniFormat);
        tdb->writeBaseKeys(k);
        k.beginGroup("Base");
        k.setValue("AdminServerName", hub);
        k.setValue("AdminPort", port);
        k.setValue("RequestCertificates", 1);
        k.setValue("DelayedStartTimeout", 30);
        k.setValue("CountPlugins", 2);
        k.endGroup();
        k.setValue("Plugin0/PluginName", "Watchserver");
        k.setValue("Plugin0/PluginPath", "./Watchserver");
        k.setValue("Plugin1/PluginName", "Objectkeep");
        k.setValue("Plugin1/PluginPath", "./Objectkeep");
    }
    for (const QString& bus : {QStringLiteral("Watchserver1"), QStringLiteral("Objectkeep1")}) {
        QSettings s(server + "/Settings/" + bus + ".ini", QSettings::IniFormat);
        tdb->writeBaseKeys(s);
        s.setValue("Base/ServerName", bus);
        s.setValue("Base/AdminServerName", hub);
        s.setValue("Base/Connections", "");
        s.setValue("Keldrun/Enabled", "True");
    }
    QFile scheme(server + "/Settings/shema.conf");
    QVERIFY(scheme.open(QIODevice::WriteOnly));
    scheme.write("Watchserver Watchserver1 0 0 100 50 0 0\nObjectkeep Objectkeep1 0 60 100 50 0 0");
    scheme.close();
    QVERIFY(QDir().mkpath(tmp.path() + "/state"));
    QVERIFY(startKeldrun());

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
    return fake::waitFor(
        [&] {
            QTcpSocket probe;
            probe.connectToHost("127.0.0.1", port);
            return probe.waitForConnected(200);
        },
        30000);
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
    QVERIFY(fake::waitFor([&] { return host->GetObjectsModel()->rowCount() >= 2; }, 20000));
    // The empty group is pruned; "Hidden" is not the operator's.
    QCOMPARE(rowTexts(host->GetObjectsModel()), (QStringList{"North[Car A]", "Car B"}));
    QCOMPARE(host->GetObjectsModel()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Time"));
    QVERIFY(prompter.asked.isEmpty());
}

void tst_ClientE2E::lossReportedOnceAndReloginRebuilds()
{
    QVERIFY(host);
    QSignalSpy state(host->GetKernelNotifyer(), &KernelNotifyer::OnConnectionStateChangedSignal);
    stopKeldrun();
    QVERIFY(fake::waitFor([&] { return logRows(QString::fromUtf8("Нет связи")) == 1; }, 20000));
    QTest::qWait(2500); // refused reconnects meanwhile
    QCOMPARE(logRows(QString::fromUtf8("Нет связи")), 1);
    QVERIFY(!state.isEmpty());
    QCOMPARE(state.first().first().toBool(), false);

    QSignalSpy rebuilt(host->GetObjectsModel(), &QAbstractItemModel::modelReset);
    QVERIFY(startKeldrun());
    QVERIFY(fake::waitFor([&] { return state.size() >= 2 && state.last().first().toBool(); }, 30000));
    QVERIFY(fake::waitFor([&] { return !rebuilt.isEmpty() && host->GetObjectsModel()->rowCount() == 2; }, 20000));
    QCOMPARE(rowTexts(host->GetObjectsModel()), (QStringList{"North[Car A]", "Car B"}));
    QCOMPARE(logRows(QString::fromUtf8("Нет связи")), 1);
    QVERIFY(prompter.asked.isEmpty());
}

QTEST_MAIN(tst_ClientE2E)
#include "tst_client_e2e.moc"
