// The auxiliary plug-ins end to end: the real supervisor with Watchserver, Objectkeep,
// Profilekeep, the log-book server, the medical book server and the chat server on the test
// database. Operator A's client runs in this process (Linkgate, Lumo and the auxiliary plug-ins,
// offscreen); operator B's in a MainWindow process of its own (auxplugins_e2e_peer), driven by
// commands on its standard input. A and B may see different objects.

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

#include "common/clientprompter.h"
#include "plugins/Linkgate/tests/fakegateway.h"
#include "shell/mainwindow.h"
#include "testsupport/builders.h"
#include "testsupport/keldrunrig.h"
#include "testsupport/testdb.h"

namespace {

// Operator A's answers to the plug-ins' questions; the texts shown are kept.
class Prompts : public ClientPrompter
{
public:
    QStringList shown;
    bool answerYes = false;
    QString saveFile;
    QString folder;
    bool question(QWidget*, const QString&, const QString& text) override
    {
        shown << text;
        return answerYes;
    }
    void information(QWidget*, const QString&, const QString& text) override { shown << text; }
    void warning(QWidget*, const QString&, const QString& text) override { shown << text; }
    void critical(QWidget*, const QString&, const QString& text) override { shown << text; }
    int exec(QDialog*) override { return 0; }
    int questionYesNoCancel(QWidget*, const QString&, const QString&) override { return QMessageBox::No; }
    QString getSaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return saveFile; }
};

// The plug-ins a client folder gets when they are built (each with its translations).
const QStringList kAuxPlugins{QStringLiteral("Gatelog"), QStringLiteral("Pulselog"), QStringLiteral("Talkline"),
                              QStringLiteral("Clipvault"), QStringLiteral("Keyroster"), QStringLiteral("Ruler"),
                              QStringLiteral("Coordpeek"), QStringLiteral("About")};

} // namespace

class TestAuxPluginsE2E : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void bothClientsLogIn();

    // -- A1 --
    void gatelogArrivalAndMarkedDeparture();
    void gatelogOperatorBSeesOnlyHisObjects();
    void gatelogResponsibleAndSplitterAfterRelogin();
    void gatelogStatementPdf();
    void pulselogRowReachesOperatorB();

    // -- A2 --

    // -- A3 --

private:
    QString clientFolder(const QString& name, const QString& login, const QString& password);
    bool startPeer();
    // Sends one command line to B and returns B's lines up to its "done <verb>".
    QStringList peer(const QString& line, int timeoutMs = 40000);
    QObject* plugin(const QString& name) const
    {
        for (VeltPlugin* p : qAsConst(*host->GetPlugins()))
            if (p->plugin->Name() == name)
                return p->object;
        return nullptr;
    }
    bool loaded(const QString& name) const { return plugin(name) != nullptr; }
    template <typename T> T* find(const QString& objectName) const { return host->findChild<T*>(objectName); }
    // Logs A out and in again: a new host on the same folder.
    bool restartHostA();

    fake::Certificates certs;
    std::unique_ptr<TestDatabase> tdb;
    QTemporaryDir tmp;
    KeldrunRig rig;
    QString clientA, clientB;
    QProcess peerB;
    QByteArray peerOut;
    std::unique_ptr<MainWindow> host;
    bool connectedA = false;
    Prompts prompts;
    int userA = 0, userB = 0;
    int truck1 = 0, truck2 = 0, bus3 = 0;
};

void TestAuxPluginsE2E::initTestCase()
{
    QVERIFY2(certs.make(), qPrintable(certs.error));
    tdb.reset(new TestDatabase());
    REQUIRE_TEST_DB(*tdb);
    const QSqlDatabase db = tdb->db();
    userA = TestBuild::addUser(db, "opa", "pwa", false, "Operator A");
    userB = TestBuild::addUser(db, "opb", "pwb", false, "Operator B");
    truck1 = TestBuild::addObject(db, "Truck 1");
    truck2 = TestBuild::addObject(db, "Truck 2");
    bus3 = TestBuild::addObject(db, "Bus 3");
    QVERIFY(userA > 0 && userB > 0 && truck1 > 0 && truck2 > 0 && bus3 > 0);
    // A sees both trucks, B truck 1 and the bus.
    QVERIFY(TestBuild::addRight(db, userA, truck1, 201, 1));
    QVERIFY(TestBuild::addRight(db, userA, truck2, 201, 1));
    QVERIFY(TestBuild::addRight(db, userB, truck1, 201, 1));
    QVERIFY(TestBuild::addRight(db, userB, bus3, 201, 1));
    QSqlQuery q(db);
    QVERIFY(q.exec("INSERT INTO \"Groups\" (\"Id\", \"Name\", \"IsRoot\") VALUES (1, 'Garage', true)"));
    QVERIFY(q.exec(QStringLiteral("INSERT INTO \"Groups_objects\" (\"Id_group\", \"Id_object\") VALUES (1, %1), (1, %2), (1, %3)")
                       .arg(truck1)
                       .arg(truck2)
                       .arg(bus3)));

    QVERIFY(rig.prepare(*tdb, tmp.path(), QStringLiteral(TESSIL_BIN_DIR),
                        {{QStringLiteral("Watchserver"), QStringLiteral("Watchserver1")},
                         {QStringLiteral("Objectkeep"), QStringLiteral("Objectkeep1")},
                         {QStringLiteral("Profilekeep"), QStringLiteral("Profilekeep1")},
                         {QStringLiteral("Filekeep"), QStringLiteral("Gatelog_Server1")},
                         {QStringLiteral("Pulselog_Server"), QStringLiteral("Pulselog_Server1")},
                         {QStringLiteral("Talkhub"), QStringLiteral("ChatServer1")}}));
    QVERIFY(QFile::copy(certs.path("ca.pem"), rig.dir + "/Certificates/ca.pem"));
    QVERIFY(QFile::copy(certs.path("gateway.pem"), rig.dir + "/Certificates/server.pem"));
    QVERIFY(QFile::copy(certs.path("gateway-key.pem"), rig.dir + "/Certificates/server-key.pem"));
    QVERIFY(rig.start());
    QVERIFY(rig.waitLogged({QStringLiteral("Profilekeep1"), QStringLiteral("Gatelog_Server1"),
                            QStringLiteral("Pulselog_Server1"), QStringLiteral("ChatServer1")}));

    clientA = clientFolder(QStringLiteral("clientA"), QStringLiteral("opa"), QStringLiteral("pwa"));
    clientB = clientFolder(QStringLiteral("clientB"), QStringLiteral("opb"), QStringLiteral("pwb"));
    QVERIFY(!clientA.isEmpty() && !clientB.isEmpty());
    ClientPrompter::setActive(&prompts);
    QVERIFY(restartHostA());
    QVERIFY(startPeer());
}

void TestAuxPluginsE2E::cleanupTestCase()
{
    if (peerB.state() != QProcess::NotRunning) {
        peerB.write("quit\n");
        if (!peerB.waitForFinished(20000))
            peerB.kill();
    }
    host.reset();
    ClientPrompter::setActive(nullptr);
    rig.stop();
}

QString TestAuxPluginsE2E::clientFolder(const QString& name, const QString& login, const QString& password)
{
    const QString client = tmp.path() + "/" + name;
    if (!QDir().mkpath(client + "/plugins") || !certs.installClient(client))
        return QString();
    const QString built = QStringLiteral(TESSIL_BIN_DIR "/plugins/");
    QStringList files{QStringLiteral("libLinkgate.so"), QStringLiteral("libLumo.so")};
    for (const QString& p : kAuxPlugins)
        files << QStringLiteral("lib%1.so").arg(p) << QStringLiteral("%1_ru.qm").arg(p);
    for (const QString& f : files)
        if (QFile::exists(built + f) && !QFile::copy(built + f, client + "/plugins/" + f))
            return QString();
    QSettings s(client + "/Settings/Linkgate.ini", QSettings::IniFormat);
    s.setValue("Base/Connection", QStringLiteral("localhost:%1").arg(rig.port));
    s.setValue("Base/Login", login);
    s.setValue("Base/Password", password);
    s.setValue("Base/AuthorizationAtStartUp", true);
    s.setValue("Base/ReconnectionTime", 1);
    s.setValue("Base/CheckingUpdatesEnabled", false);
    return client;
}

bool TestAuxPluginsE2E::restartHostA()
{
    if (host)
        host->close();
    host.reset();
    connectedA = false;
    qputenv("TESSIL_CLIENT_DIR", clientA.toUtf8());
    host = std::make_unique<MainWindow>(clientA);
    connect(host->GetKernelNotifyer(), &KernelNotifyer::OnConnectionStateChangedSignal, this,
            [this](bool on, QString) { connectedA = connectedA || on; });
    if (host->start() <= 0)
        return false;
    return QTest::qWaitFor([&] { return connectedA; }, 30000);
}

bool TestAuxPluginsE2E::startPeer()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TESSIL_CLIENT_DIR"), clientB);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    peerB.setProcessEnvironment(env);
    peerB.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peerB.start(QStringLiteral(PEER_PROGRAM), QStringList());
    if (!peerB.waitForStarted())
        return false;
    return QTest::qWaitFor(
        [&] {
            peerOut += peerB.readAllStandardOutput();
            return peerOut.contains("connected 1\n");
        },
        40000);
}

QStringList TestAuxPluginsE2E::peer(const QString& line, int timeoutMs)
{
    peerOut.clear();
    peerB.write(line.toUtf8() + '\n');
    const QByteArray end = "done " + line.section(QLatin1Char(' '), 0, 0).toUtf8() + '\n';
    (void)QTest::qWaitFor(
        [&] {
            peerOut += peerB.readAllStandardOutput();
            return peerOut.contains(end);
        },
        timeoutMs);
    QStringList lines = QString::fromUtf8(peerOut).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!lines.isEmpty() && lines.last() + QLatin1Char('\n') == QString::fromUtf8(end))
        lines.removeLast();
    return lines;
}

void TestAuxPluginsE2E::bothClientsLogIn()
{
    QVERIFY(connectedA);
    QTRY_VERIFY_WITH_TIMEOUT(host->GetObjectItems()->contains(uint(truck2)), 30000);
    const QStringList b = peer(QStringLiteral("plugins"));
    QVERIFY2(!b.isEmpty() && b.first().startsWith(QLatin1String("plugins ")), qPrintable(b.join('\n')));
    QVERIFY(b.first().contains(QLatin1String("LinkgatePlugin")) || b.first().contains(QLatin1String("Linkgate")));
}

// -- A1 --

void TestAuxPluginsE2E::gatelogArrivalAndMarkedDeparture()
{
    if (!loaded(QStringLiteral("GatelogPlugin")))
        QSKIP("Gatelog is not built");
}

void TestAuxPluginsE2E::gatelogOperatorBSeesOnlyHisObjects()
{
    if (!loaded(QStringLiteral("GatelogPlugin")))
        QSKIP("Gatelog is not built");
}

void TestAuxPluginsE2E::gatelogResponsibleAndSplitterAfterRelogin()
{
    if (!loaded(QStringLiteral("GatelogPlugin")))
        QSKIP("Gatelog is not built");
}

void TestAuxPluginsE2E::gatelogStatementPdf()
{
    if (!loaded(QStringLiteral("GatelogPlugin")))
        QSKIP("Gatelog is not built");
}

void TestAuxPluginsE2E::pulselogRowReachesOperatorB()
{
    if (!loaded(QStringLiteral("PulselogPlugin")))
        QSKIP("Pulselog is not built");
}

// -- A2 --

// -- A3 --

QTEST_MAIN(TestAuxPluginsE2E)
#include "tst_auxplugins_e2e.moc"
