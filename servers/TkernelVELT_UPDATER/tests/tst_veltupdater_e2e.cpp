// A site update end to end. Two installations at revision 574 in temporary roots: the server host
// (velt_server/ with the supervisor run as a service through the init script it writes, the
// store and Watchserver on a test database; libs/; Updates/) and the client host (velt_client/
// with the client program and Linkgate; libs/; Updates/). The test packs velt-575-i686.tbz2 from
// stripped copies of the built programs, a marker file per package, with tar and lbzip2. The admin
// panel adds it through AdminVELTUpdater (a plain user's forged addition writes nothing) and
// starts the server update with 2 s; the updater stops the service, installs, records 575 and
// starts it again. The client program then logs in at 574, fetches 575, hands over to the updater
// and quits; the updater installs and starts it again, and that client logs in at 575 and is
// offered nothing. The server's updater switches the service through a pass-through "sudo" in the
// root and the init script there: nothing touches /etc.

#include "testsupport/testprocess.h"

#include <QAction>
#include <QDialog>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSpinBox>
#include <QSslKey>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

#include "admin/Morvane/testing/morvanerig.h"
#include "admin/interfaces/adminplugininterface.h"
#include "renewal/renewal.h"
#include "supervisor/tests/keldruntest.h"
#include "testsupport/filebytes.h"
#include "testsupport/testdb.h"

#include <cstring>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

namespace {

const QString kOld = QStringLiteral("574");
const QString kNew = QStringLiteral("575");
const QString kArchive = QStringLiteral("velt-575-i686.tbz2");
const QString kStore = QStringLiteral("VeltUpdater_Server1");
const QString kUser = QStringLiteral("driver");
const QString kUserPassword = QStringLiteral("Drive-575-ok");
// A second plain user on links of the test's own (one login per user: a second would push the
// client off).
const QString kClerk = QStringLiteral("clerk");
const QString kClerkPassword = QStringLiteral("Clerk-575-ok");
const qint64 kFrameLimit = 49000000;

const QByteArray kAdd = "Addition_OneArchives_from_Server_AdminVELTUpdater";
const QByteArray kList = "Get_LisdOvariros_from_Server_AdminVELTUpdater";
const QByteArray kDelete = "Delete_OneArchives_from_Server_AdminVELTUpdater";

QString revisionOf(const QString& folder)
{
    return Renewal::getFromVersionINI(QStringLiteral("revision"), QString(), folder);
}

// The run logs of an installation's updater, oldest first.
QStringList runLogs(const QString& root)
{
    const QDir logs(root + QStringLiteral("/Updates/log"));
    QStringList texts;
    for (const QString& name : logs.entryList(QDir::Files, QDir::Name))
        texts << QString::fromUtf8(FileBytes::read(logs.filePath(name)));
    return texts;
}

bool runLogDone(const QString& root)
{
    const QStringList logs = runLogs(root);
    return !logs.isEmpty() && logs.last().endsWith(QStringLiteral("\nDone!\nExit 0"));
}

// Runs a program to its end; its exit code, or -1 when it did not start, crashed or took too long.
int run(const QString& program, const QStringList& args, const QProcessEnvironment& env, QByteArray* output = nullptr,
        const QByteArray& input = QByteArray())
{
    TestProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(30000))
        return -1;
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    const bool ended = p.waitForFinished(180000);
    if (output)
        *output = p.readAll();
    if (!ended || p.exitStatus() != QProcess::NormalExit)
        return -1;
    return p.exitCode();
}

// The pids of running processes whose program file is this one.
QList<qint64> processesOf(const QString& program)
{
    const QString wanted = QFileInfo(program).canonicalFilePath();
    QList<qint64> pids;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        const QByteArray stat = FileBytes::read(QStringLiteral("/proc/%1/stat").arg(pid));
        const int close = stat.lastIndexOf(')');
        const bool zombie = close > 0 && close + 2 < stat.size() && stat.at(close + 2) == 'Z';
        if (!wanted.isEmpty() && exe == wanted && !zombie)
            pids << pid;
    }
    return pids;
}

QString userName()
{
    const passwd* pw = ::getpwuid(::geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QStringLiteral("root");
}

// Answers the panel's questions and dialogs for the test: every question box Yes, the file
// dialog with the files given, the start dialog accepted (its message kept); the host and the
// login as the rig's own prompter.
class UpdatePanelPrompter : public PanelPrompter
{
public:
    QStringList files;
    QStringList questions;
    QString startMessage;
    int exec(QDialog* dialog) override
    {
        if (qobject_cast<fdPassword*>(dialog))
            return PanelPrompter::exec(dialog);
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            questions << box->text();
            return QMessageBox::Yes;
        }
        if (auto* message = dialog->findChild<QPlainTextEdit*>())
            startMessage = message->toPlainText();
        return QDialog::Accepted;
    }
    QStringList getOpenFileNames(QWidget*, const QString&, const QString&, const QString&) override { return files; }
};

// The panel's update notices, as its update client shows them.
class NoticePrompter : public RenewalPrompter
{
public:
    QStringList notices;
    Answer question(const QString&, const QString&) override { return No; }
    void warning(const QString& title, const QString& text) override { notices << title + QLatin1Char('|') + text; }
    void information(const QString& text) override { notices << text; }
};

} // namespace

class TestVeltUpdaterE2E : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // The administrator adds the archive through the editor; it is listed and stored whole.
    void administratorAddsArchive();
    // An archive of a release's size (70 MB, above the bus's ceiling for other frames) reaches
    // the store whole through the real gateway, and the panel's link stays.
    void administratorAddsReleaseSizedArchive();
    // A plain user's forged addition, replacement and deletion change nothing and are not answered.
    void plainUserChangesNothing();
    // The timed update: notice, close command, the service stopped, 575 installed and recorded in
    // every server package, the service started again; the store then lists server version 575.
    void serverUpdate();
    // The client at 574 logs in, fetches 575, hands over and quits; the updater installs and
    // starts the client again, which logs in at 575 and is offered nothing.
    void clientUpdate();

private:
    void makeInstallation(const QString& root, const QString& package);
    void makeArchive();
    void installService();
    bool serviceCommand(const QString& command);
    bool gatewayOpen() const;
    bool openEditor();
    QLabel* serverVersionLabel() const;
    QStringList listedNames() const;
    bool clerkLogin(KeldrunTest::GatewayClient& client);
    // True once the store answers a list request on this link (it has joined the bus).
    bool storeAnswers(KeldrunTest::GatewayClient& link);
    QProcessEnvironment serverEnvironment() const;
    // Starts the client program of the client host; it and what it starts write into outFile
    // (a pipe would close when it quits).
    void startClient(const QString& outFile);
    bool clientEnded();

    TestDatabase* tdb = nullptr;
    MorvaneRig* rig = nullptr;
    UpdatePanelPrompter prompter;
    NoticePrompter notices;
    QString serverRoot;
    QString clientRoot;
    QString release;      // the tree the archive is packed from
    QString archiveFile;  // the archive on the administrator's machine
    QDockWidget* editor = nullptr;
    std::unique_ptr<KeldrunTest::GatewayClient> watcher; // the clerk's link
    TestProcess client;
    QElapsedTimer clock;
};

QProcessEnvironment TestVeltUpdaterE2E::serverEnvironment() const
{
    // The service and the updater it starts inherit these: the bus sockets and the service
    // registration stay in the run folder; a short watchdog tick.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), rig->runDir + QStringLiteral("/tmp"));
    env.insert(QStringLiteral("KELDRUN_TICK_MS"), QStringLiteral("100"));
    return env;
}

// A package folder at 574: its marker and version.ini.
void TestVeltUpdaterE2E::makeInstallation(const QString& root, const QString& package)
{
    const QString folder = root + QLatin1Char('/') + package;
    QVERIFY(FileBytes::write(folder + QStringLiteral("/marker.txt"), kOld.toUtf8()));
    QVERIFY(FileBytes::write(folder + QStringLiteral("/version.ini"), "[Base]\nrevision=" + kOld.toUtf8() + "\n"));
}

void TestVeltUpdaterE2E::makeArchive()
{
    // Stripped copies of the built programs, laid out as the installation holds them.
    release = rig->dir.path() + QStringLiteral("/release");
    const QString bin = QStringLiteral(TESSIL_BIN_DIR);
    const QList<QPair<QString, QString>> files{
        {bin + QStringLiteral("/Keldrun"), QStringLiteral("velt_server/Keldrun")},
        {bin + QStringLiteral("/TkernelVELT_UPDATER"), QStringLiteral("velt_server/TkernelVELT_UPDATER")},
        {bin + QStringLiteral("/MainWindow"), QStringLiteral("velt_client/MainWindow")},
        {QStringLiteral(LINKGATE_PLUGIN), QStringLiteral("velt_client/plugins/libLinkgate.so")},
        {bin + QStringLiteral("/libTessil.so"), QStringLiteral("libs/libTessil.so")},
        {bin + QStringLiteral("/libvizIruvidi.so"), QStringLiteral("libs/libvizIruvidi.so")},
        {bin + QStringLiteral("/VeltUpdater"), QStringLiteral("Updates/VeltUpdater")},
    };
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& f : files) {
        const QString target = release + QLatin1Char('/') + f.second;
        QVERIFY(QDir().mkpath(QFileInfo(target).path()));
        QByteArray out;
        QVERIFY2(run(QStringLiteral("strip"), {QStringLiteral("--strip-unneeded"), QStringLiteral("-o"), target, f.first},
                     env, &out) == 0,
                 out.constData());
        QVERIFY(QFileInfo(target).size() > 0);
    }
    for (const QString& package : {QStringLiteral("velt_server"), QStringLiteral("velt_client"), QStringLiteral("libs")})
        QVERIFY(FileBytes::write(release + QLatin1Char('/') + package + QStringLiteral("/marker.txt"), kNew.toUtf8()));
    QVERIFY(QDir().mkpath(rig->dir.path() + QStringLiteral("/adminfiles")));
    archiveFile = rig->dir.path() + QStringLiteral("/adminfiles/") + kArchive;
    QByteArray out;
    QVERIFY2(run(QStringLiteral("tar"),
                 {QStringLiteral("-C"), release, QStringLiteral("--use-compress-program=lbzip2"), QStringLiteral("-cf"),
                  archiveFile, QStringLiteral("velt_server"), QStringLiteral("velt_client"), QStringLiteral("libs"),
                  QStringLiteral("Updates")},
                 env, &out) == 0,
             out.constData());
    // It travels in one frame, to the store and to the client.
    QVERIFY(QFileInfo(archiveFile).size() > 0 && QFileInfo(archiveFile).size() < kFrameLimit);
}

void TestVeltUpdaterE2E::installService()
{
    // The supervisor writes its init script into the root; "sudo" passes the command through.
    QByteArray out;
    const QString keldrun = serverRoot + QStringLiteral("/velt_server/Keldrun");
    QVERIFY2(run(keldrun,
                 {QStringLiteral("-i"), userName(), QStringLiteral("--init-script=") + serverRoot + QStringLiteral("/keldrundaemon"),
                  QStringLiteral("--systemd-unit=") + serverRoot + QStringLiteral("/keldrundaemon.service")},
                 serverEnvironment(), &out) == 0,
             out.constData());
    QVERIFY(FileBytes::write(serverRoot + QStringLiteral("/sudo"), "#!/bin/sh\nexec \"$@\"\n", true));
    QSettings ini(serverRoot + QStringLiteral("/velt_server/Settings/keldrun.ini"), QSettings::IniFormat);
    ini.setValue(QStringLiteral("Renewal/Sudo"), serverRoot + QStringLiteral("/sudo"));
    ini.setValue(QStringLiteral("Renewal/InitScript"), serverRoot + QStringLiteral("/keldrundaemon"));
}

bool TestVeltUpdaterE2E::serviceCommand(const QString& command)
{
    QByteArray out;
    const int code = run(serverRoot + QStringLiteral("/sudo"), {serverRoot + QStringLiteral("/keldrundaemon"), command},
                         serverEnvironment(), &out);
    if (code != 0)
        qWarning("init script %s: %d %s", qPrintable(command), code, out.constData());
    return code == 0;
}

bool TestVeltUpdaterE2E::gatewayOpen() const
{
    return TestPorts::answers(rig->port);
}

void TestVeltUpdaterE2E::initTestCase()
{
    clock.start();
    tdb = new TestDatabase(QStringLiteral("veltupdater_e2e"));
    REQUIRE_TEST_DB(*tdb);
    rig = new MorvaneRig;
    rig->demoFleet = false;
    if (qEnvironmentVariableIsSet("VELT_E2E_KEEP")) {
        rig->dir.setAutoRemove(false);
        qInfo("kept: %s", qPrintable(rig->dir.path()));
    }
    // The server host's root is the rig's run folder; its application folder "app" is the
    // package velt_server/, so that the updater finds it.
    serverRoot = rig->dir.path() + QStringLiteral("/run");
    QVERIFY(QDir().mkpath(serverRoot + QStringLiteral("/velt_server")));
    QVERIFY(QFile::link(QStringLiteral("velt_server"), serverRoot + QStringLiteral("/app")));
    QVERIFY2(rig->prepare(*tdb, {QStringLiteral("Watchserver1"), kStore}), qPrintable(rig->error));
    QCOMPARE(rig->runDir, serverRoot);

    // The store runs from velt_server/ (a copy where the scheme linked it): its updates folder
    // and revision are found from its own folder.
    {
        QSettings keldrun(serverRoot + QStringLiteral("/velt_server/Settings/keldrun.ini"), QSettings::IniFormat);
        QString path;
        for (const QString& group : keldrun.childGroups()) {
            if (group.startsWith(QLatin1String("Plugin"))
                && keldrun.value(group + QStringLiteral("/PluginName")).toString() == QLatin1String("VeltUpdater_Server"))
                path = keldrun.value(group + QStringLiteral("/PluginPath")).toString();
        }
        QVERIFY2(!path.isEmpty(), "no VeltUpdater_Server entry in the default scheme");
        const QString program = serverRoot + QStringLiteral("/velt_server/") + QFileInfo(path).fileName();
        const QString target = QFileInfo(program).symLinkTarget();
        if (!target.isEmpty()) {
            QVERIFY(QFile::remove(program));
            QVERIFY(QFile::copy(target, program));
        }
    }
    for (const QString& package : {QStringLiteral("velt_server"), QStringLiteral("libs")})
        makeInstallation(serverRoot, package);
    QVERIFY(QDir().mkpath(serverRoot + QStringLiteral("/Updates")));
    QVERIFY(QFile::copy(QStringLiteral(TESSIL_BIN_DIR "/VeltUpdater"), serverRoot + QStringLiteral("/Updates/VeltUpdater")));

    // The client's user and the clerk: no administrators.
    for (const auto& user : {qMakePair(kUser, kUserPassword), qMakePair(kClerk, kClerkPassword)}) {
        QByteArray out;
        QVERIFY2(run(QStringLiteral(TESSIL_BIN_DIR "/KeldrunUser"),
                     {QStringLiteral("-ini"), serverRoot + QStringLiteral("/velt_server/Settings/keldrun.ini"),
                      QStringLiteral("-login"), user.first, QStringLiteral("-description"), user.first},
                     QProcessEnvironment::systemEnvironment(), &out, user.second.toUtf8() + '\n')
                     == 0,
                 out.constData());
    }

    // The client host at 574: the program with Linkgate, its certificate from the site's CA, an
    // automatic login with the password sealed as the client seals it, silent updates.
    clientRoot = rig->dir.path() + QStringLiteral("/client");
    const QString clientApp = clientRoot + QStringLiteral("/velt_client");
    for (const QString& package : {QStringLiteral("velt_client"), QStringLiteral("libs")})
        makeInstallation(clientRoot, package);
    QVERIFY(QDir().mkpath(clientApp + QStringLiteral("/plugins")));
    QVERIFY(QDir().mkpath(clientRoot + QStringLiteral("/Updates")));
    QVERIFY(QFile::copy(QStringLiteral(TESSIL_BIN_DIR "/MainWindow"), clientApp + QStringLiteral("/MainWindow")));
    QVERIFY(QFile::copy(QStringLiteral(LINKGATE_PLUGIN), clientApp + QStringLiteral("/plugins/libLinkgate.so")));
    QVERIFY(QFile::copy(QStringLiteral(TESSIL_BIN_DIR "/VeltUpdater"), clientRoot + QStringLiteral("/Updates/VeltUpdater")));
    {
        QByteArray out;
        const QString script = QStringLiteral(". '" TESSIL_SOURCE_DIR "/scripts/lib/certificates.sh' && "
                                              "issue_client_certificate \"$1\" \"$2\" \"$3\"");
        QVERIFY2(run(QStringLiteral("bash"),
                     {QStringLiteral("-c"), script, QStringLiteral("issue"), serverRoot + QStringLiteral("/velt_server/Certificates"),
                      clientApp + QStringLiteral("/Certificates"), kUser},
                     QProcessEnvironment::systemEnvironment(), &out)
                     == 0,
                 out.constData());
        QByteArray sealed;
        QVERIFY(QDir().mkpath(clientApp + QStringLiteral("/Settings")));
        QCOMPARE(run(QStringLiteral(TESSIL_BIN_DIR "/linkgate_storepassword"), {clientApp},
                     QProcessEnvironment::systemEnvironment(), &sealed, kUserPassword.toUtf8() + '\n'),
                 0);
        QSettings ini(clientApp + QStringLiteral("/Settings/Linkgate.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Base/Connection"), QStringLiteral("127.0.0.1:%1").arg(rig->port));
        ini.setValue(QStringLiteral("Base/Login"), kUser);
        ini.setValue(QStringLiteral("Base/Password"), QString::fromUtf8(sealed.trimmed()));
        ini.setValue(QStringLiteral("Base/AuthorizationAtStartUp"), true);
        ini.setValue(QStringLiteral("Base/ReconnectionTime"), 1);
        ini.setValue(QStringLiteral("Base/SilentUpdate"), true);
    }

    makeArchive();
    installService();
    QVERIFY(serviceCommand(QStringLiteral("start")));
    QVERIFY2(QTest::qWaitFor([&] { return gatewayOpen(); }, 120000), "the gateway did not open");

    // The panel's update notices come to the test, not to a message box.
    Renewal::setDefaultPrompter(&notices);
    QVERIFY2(rig->openPanel({QStringLiteral(ADMIN_PLUGIN)}), qPrintable(rig->error));
    prompter.host = rig->prompter.host;
    prompter.login = rig->prompter.login;
    prompter.password = rig->prompter.password;
    ClientPrompter::setActive(&prompter);

    watcher.reset(new KeldrunTest::GatewayClient);
    QVERIFY(clerkLogin(*watcher));
    QVERIFY2(storeAnswers(*watcher), "the store did not join the bus");
    qInfo("set up in %lld ms", clock.elapsed());
}

void TestVeltUpdaterE2E::cleanupTestCase()
{
    watcher.reset();
    if (client.state() != QProcess::NotRunning) {
        client.kill();
        client.waitForFinished(5000);
    }
    // The client the updater started again.
    if (!clientRoot.isEmpty()) {
        for (qint64 pid : processesOf(clientRoot + QStringLiteral("/velt_client/MainWindow")))
            ::kill(pid_t(pid), SIGTERM);
    }
    if (rig && QFileInfo::exists(serverRoot + QStringLiteral("/keldrundaemon")))
        serviceCommand(QStringLiteral("stop"));
    if (ClientPrompter::active() == &prompter)
        ClientPrompter::setActive(nullptr);
    Renewal::setDefaultPrompter(nullptr);
    delete rig;
    rig = nullptr;
    delete tdb;
    tdb = nullptr;
    qInfo("whole run %lld ms", clock.elapsed());
}

void TestVeltUpdaterE2E::startClient(const QString& outFile)
{
    const QString clientApp = clientRoot + QStringLiteral("/velt_client");
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.setStandardOutputFile(outFile);
    client.setWorkingDirectory(clientApp);
    client.start(clientApp + QStringLiteral("/MainWindow"), QStringList());
    QVERIFY(client.waitForStarted());
}

bool TestVeltUpdaterE2E::clientEnded()
{
    // Waited for with the event loop running: the panel keeps answering the supervisor's pings.
    return QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, 120000);
}

bool TestVeltUpdaterE2E::clerkLogin(KeldrunTest::GatewayClient& link)
{
    const QString certs = clientRoot + QStringLiteral("/velt_client/Certificates/");
    QFile key(certs + QStringLiteral("client.key"));
    const QList<QSslCertificate> own = QSslCertificate::fromPath(certs + QStringLiteral("client.crt"));
    if (!key.open(QIODevice::ReadOnly) || own.isEmpty())
        return false;
    if (!link.connectTo(rig->port, QSslCertificate::fromPath(certs + QStringLiteral("ca.pem")), own.first(),
                        QSslKey(key.readAll(), QSsl::Rsa)))
        return false;
    return link.login(kClerk, kClerkPassword);
}

bool TestVeltUpdaterE2E::storeAnswers(KeldrunTest::GatewayClient& link)
{
    // The gateway may open before every server has joined the bus; a request sent before the store
    // joined goes nowhere, so it is asked again until it answers.
    return QTest::qWaitFor(
        [&] {
            const int from = link.events.size();
            link.send(kList, kStore.toUtf8(), QByteArray(""));
            return link.waitFor(kList, 1000, from);
        },
        120000);
}

QLabel* TestVeltUpdaterE2E::serverVersionLabel() const
{
    if (!editor)
        return nullptr;
    for (QLabel* l : editor->findChildren<QLabel*>()) {
        if (l->text().contains(QLatin1String("Server version: ")))
            return l;
    }
    return nullptr;
}

QStringList TestVeltUpdaterE2E::listedNames() const
{
    QStringList names;
    QTableView* view = editor ? editor->findChild<QTableView*>() : nullptr;
    if (!view || !view->model())
        return names;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        names << view->model()->index(r, 0).data().toString();
    return names;
}

// The panel's menu action for the store, as the scheme's context menu triggers it.
bool TestVeltUpdaterE2E::openEditor()
{
    AdminPluginInterface* plugin = nullptr;
    for (AdminPluginInterface* p : rig->panel->adminPlugins()) {
        if (p->NamePlugins().contains(QStringLiteral("VeltUpdater_Server")))
            plugin = p;
    }
    if (!plugin || !plugin->ListMenuActions() || plugin->ListMenuActions()->isEmpty())
        return false;
    QAction* action = plugin->ListMenuActions()->first();
    action->setData(kStore.toUtf8());
    action->trigger();
    editor = nullptr;
    for (QDockWidget* d : rig->panel->findChildren<QDockWidget*>()) {
        if (QByteArray(d->metaObject()->className()).endsWith("SetupUFiles") && d->isVisible())
            editor = d;
    }
    // The list answer sets the server version.
    return editor && QTest::qWaitFor([&] { return serverVersionLabel() != nullptr; }, 60000);
}

void TestVeltUpdaterE2E::administratorAddsArchive()
{
    QElapsedTimer t;
    t.start();
    QVERIFY(openEditor());
    QCOMPARE(serverVersionLabel()->text(), QStringLiteral(" Server version: ") + kOld);
    QVERIFY(!listedNames().contains(kArchive));

    prompter.files = QStringList{archiveFile};
    QAction* add = editor->findChild<QAction*>(QStringLiteral("aAdd"));
    QVERIFY(add);
    add->trigger();
    QVERIFY2(QTest::qWaitFor([&] { return listedNames().contains(kArchive); }, 60000), qPrintable(listedNames().join(',')));
    QCOMPARE(prompter.questions.last(),
             QStringLiteral("You are really addition \"%1\" to updates files on server? ").arg(kArchive));
    QCOMPARE(FileBytes::read(serverRoot + QStringLiteral("/Updates/") + kArchive), FileBytes::read(archiveFile));
    // Only the archive: no temporary file of the write is left beside it.
    QCOMPARE(QDir(serverRoot + QStringLiteral("/Updates")).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{QStringLiteral("VeltUpdater"), kArchive}));
    qInfo("archive added in %lld ms", t.elapsed());
}

void TestVeltUpdaterE2E::administratorAddsReleaseSizedArchive()
{
    QVERIFY(openEditor());
    const QString name = QStringLiteral("velt-576-i686.tbz2");
    const QString big = rig->dir.path() + QStringLiteral("/adminfiles/") + name;
    // Incompressible, so that no layer on the way makes it smaller.
    QByteArray bytes(70 * 1000 * 1000, Qt::Uninitialized);
    quint32 state = 0x9e3779b9u;
    for (int i = 0; i < bytes.size(); i += 4) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        std::memcpy(bytes.data() + i, &state, 4);
    }
    QVERIFY(FileBytes::write(big, bytes));
    prompter.files = QStringList{big};
    QElapsedTimer t;
    t.start();
    editor->findChild<QAction*>(QStringLiteral("aAdd"))->trigger();
    QVERIFY2(QTest::qWaitFor([&] { return listedNames().contains(name); }, 120000), qPrintable(listedNames().join(',')));
    qInfo("70 MB archive added in %lld ms", t.elapsed());
    QCOMPARE(prompter.questions.last(), QStringLiteral("You are really addition \"%1\" to updates files on server? ").arg(name));
    QVERIFY(FileBytes::read(serverRoot + QStringLiteral("/Updates/") + name) == bytes);
    // Gone again before the update: the sites are to get 575.
    QVERIFY(QFile::remove(serverRoot + QStringLiteral("/Updates/") + name));
    editor->findChild<QAction*>(QStringLiteral("aReload"))->trigger();
    QVERIFY(QTest::qWaitFor([&] { return !listedNames().contains(name) && listedNames().contains(kArchive); }, 60000));
}

void TestVeltUpdaterE2E::plainUserChangesNothing()
{
    QVERIFY(watcher && watcher->connected());
    const QByteArray stored = FileBytes::read(serverRoot + QStringLiteral("/Updates/") + kArchive);
    QVERIFY(!stored.isEmpty());
    const int from = watcher->events.size();
    const QByteArray receiver = kStore.toUtf8();
    watcher->send(kAdd, receiver,
                  KeldrunTest::stream11([](QDataStream& s) { s << QStringLiteral("velt-576-i686.tbz2") << QByteArray("evil"); }));
    watcher->send(kAdd, receiver, KeldrunTest::stream11([](QDataStream& s) { s << kArchive << QByteArray("truncated"); }));
    watcher->send(kDelete, receiver, KeldrunTest::stream11([](QDataStream& s) { s << qint32(0) << kArchive; }));
    // The store handles one link's commands in order: the list answer comes after the three.
    watcher->send(kList, receiver, QByteArray(""));
    QVERIFY2(watcher->waitFor(kList, 30000, from), "no list answer for the plain user");
    QCOMPARE(watcher->count(kAdd), 0);
    QCOMPARE(watcher->count(kDelete), 0);
    QCOMPARE(FileBytes::read(serverRoot + QStringLiteral("/Updates/") + kArchive), stored);
    QVERIFY(!QFileInfo::exists(serverRoot + QStringLiteral("/Updates/velt-576-i686.tbz2")));
    // The list the user saw: the archive, the server at 574.
    QDataStream in(watcher->last(kList).data);
    in.setVersion(QDataStream::Qt_4_5);
    QStringList names;
    QString version;
    in >> names >> version;
    QCOMPARE(names, QStringList{kArchive});
    QCOMPARE(version, kOld);
}

void TestVeltUpdaterE2E::serverUpdate()
{
    QElapsedTimer t;
    t.start();
    QVERIFY(editor);
    auto* revision = editor->findChild<QLineEdit*>(QStringLiteral("leRevision"));
    auto* delay = editor->findChild<QSpinBox*>(QStringLiteral("sbDelay"));
    QVERIFY(revision && delay);
    revision->setText(kNew);
    delay->setValue(2);
    // The client host at 574 is logged in: its update check found nothing newer.
    const QString before = clientRoot + QStringLiteral("/client-574.out");
    startClient(before);
    QVERIFY2(QTest::qWaitFor([&] { return FileBytes::read(before).contains("InputData: \"Objects_data\""); }, 60000),
             FileBytes::read(before).constData());
    const QList<qint64> service = processesOf(serverRoot + QStringLiteral("/velt_server/Keldrun"));
    QCOMPARE(service.size(), 1);
    const int from = watcher->events.size();
    QAction* start = editor->findChild<QAction*>(QStringLiteral("aStartUpdate"));
    QVERIFY(start);
    start->trigger();
    const QString message = QStringLiteral("In 2 seconds the server will be rebooted, please finish your work and close the "
                                           "application, otherwise it will be automatically closed!");
    QCOMPARE(prompter.startMessage, message);

    // The notice to every connection, then the close command.
    QVERIFY2(watcher->waitFor("CloseServerCommand_StartTimer", 30000, from), "no notice");
    const int notice = watcher->indexOf("CloseServerCommand_StartTimer", from);
    {
        QDataStream in(watcher->events.at(notice).data);
        in.setVersion(QDataStream::Qt_4_5);
        qint32 seconds = 0;
        QByteArray text;
        in >> seconds >> text;
        QCOMPARE(seconds, 2);
        QCOMPARE(QString::fromUtf8(text), message);
    }
    QVERIFY2(watcher->waitFor("CommandCloseAllClients", 30000, notice), "no close command after the notice");
    QVERIFY(QTest::qWaitFor([&] { return !notices.notices.isEmpty(); }, 10000));
    QVERIFY2(notices.notices.first().endsWith(QLatin1Char('\n') + message), qPrintable(notices.notices.first()));
    QVERIFY(QTest::qWaitFor([&] { return !rig->panel->isVisible(); }, 10000));
    // The client host took the notice, then the close command, and ended.
    QVERIFY2(clientEnded(), FileBytes::read(before).constData());
    {
        const QByteArray out = FileBytes::read(before);
        const int shown = out.indexOf("InputData: \"CloseServerCommand_StartTimer\"");
        QVERIFY2(shown > 0 && shown < out.indexOf("InputData: \"CommandCloseAllClients\""), out.constData());
        QVERIFY(!out.contains("InputData: \"ExamineUpdateVersion\""));
    }

    // The updater on the server host: stop, install, record, start.
    QVERIFY2(QTest::qWaitFor([&] { return runLogDone(serverRoot); }, 180000), qPrintable(runLogs(serverRoot).join("\n=====\n")));
    const QString log = runLogs(serverRoot).last();
    QVERIFY(log.contains(QStringLiteral("\nWho: -server \n")));
    // Checked and unpacked while the server still ran; down for the backup and the switch only.
    const int untar = log.indexOf(QStringLiteral("Script untar"));
    const int stop = log.indexOf(QStringLiteral("----------------Info about stop server----------------"));
    const int backup = log.indexOf(QStringLiteral("Create backup success done - OK!"));
    const int startAgain = log.indexOf(QStringLiteral("----------------Info about start server----------------"));
    QVERIFY2(untar > 0 && untar < stop && stop < backup && backup < startAgain, qPrintable(log));
    QVERIFY(log.contains(QStringLiteral("Server stop is made by command:\" ") + serverRoot + QStringLiteral("/sudo ")
                         + serverRoot + QStringLiteral("/keldrundaemon stop - Ok!")));
    QVERIFY(log.contains(QStringLiteral("Server start is made by command:\" ") + serverRoot + QStringLiteral("/sudo ")
                         + serverRoot + QStringLiteral("/keldrundaemon start - Ok!")));
    for (const QString& package : {QStringLiteral("velt_server"), QStringLiteral("libs")}) {
        const QString folder = serverRoot + QLatin1Char('/') + package;
        QCOMPARE(revisionOf(folder), kNew);
        QCOMPARE(FileBytes::read(folder + QStringLiteral("/marker.txt")), kNew.toUtf8());
    }
    QCOMPARE(FileBytes::read(serverRoot + QStringLiteral("/velt_server/Keldrun")), FileBytes::read(release + QStringLiteral("/velt_server/Keldrun")));
    QCOMPARE(FileBytes::read(serverRoot + QStringLiteral("/velt_server/TkernelVELT_UPDATER")),
             FileBytes::read(release + QStringLiteral("/velt_server/TkernelVELT_UPDATER")));
    QCOMPARE(FileBytes::read(serverRoot + QStringLiteral("/libs/libTessil.so")), FileBytes::read(release + QStringLiteral("/libs/libTessil.so")));
    QVERIFY(QFileInfo::exists(serverRoot + QStringLiteral("/velt_server/Settings/keldrun.ini")));
    QCOMPARE(QDir(serverRoot + QStringLiteral("/Backups")).entryList(QDir::Files).size(), 1);

    // The service is back with the new programs; the store lists the server at 575.
    QVERIFY2(QTest::qWaitFor([&] { return gatewayOpen(); }, 120000), "the gateway did not open again");
    // Another process: the service was stopped and started again.
    const QList<qint64> restarted = processesOf(serverRoot + QStringLiteral("/velt_server/Keldrun"));
    QCOMPARE(restarted.size(), 1);
    QVERIFY(restarted != service);
    watcher.reset(new KeldrunTest::GatewayClient);
    QVERIFY(clerkLogin(*watcher));
    QVERIFY2(storeAnswers(*watcher), "the store did not join the bus again");
    delete rig->panel;
    rig->panel = nullptr;
    editor = nullptr;
    QVERIFY2(rig->openPanel({QStringLiteral(ADMIN_PLUGIN)}), qPrintable(rig->error));
    ClientPrompter::setActive(&prompter);
    QVERIFY(QTest::qWaitFor([&] { return openEditor(); }, 60000));
    QCOMPARE(serverVersionLabel()->text(), QStringLiteral(" Server version: ") + kNew);
    QCOMPARE(listedNames(), QStringList{kArchive});
    qInfo("server update in %lld ms", t.elapsed());
}

void TestVeltUpdaterE2E::clientUpdate()
{
    QElapsedTimer t;
    t.start();
    const QString clientApp = clientRoot + QStringLiteral("/velt_client");
    const QByteArray oldProgram = FileBytes::read(clientApp + QStringLiteral("/MainWindow"));
    // Started again, it logs in at 574, saves 575, hands over to the updater and ends.
    startClient(clientRoot + QStringLiteral("/client.out"));
    QVERIFY2(clientEnded(), FileBytes::read(clientRoot + QStringLiteral("/client.out")).constData());
    QVERIFY2(QTest::qWaitFor([&] { return runLogDone(clientRoot); }, 180000), qPrintable(runLogs(clientRoot).join("\n=====\n")));
    QCOMPARE(runLogs(clientRoot).size(), 1);
    const QString log = runLogs(clientRoot).last();
    QVERIFY(log.contains(QStringLiteral("\nWho: -client \n")));
    QVERIFY(log.contains(QStringLiteral("Start program: \"%1/MainWindow\"").arg(QFileInfo(clientApp).canonicalFilePath())));
    for (const QString& package : {QStringLiteral("velt_client"), QStringLiteral("libs")}) {
        const QString folder = clientRoot + QLatin1Char('/') + package;
        QCOMPARE(revisionOf(folder), kNew);
        QCOMPARE(FileBytes::read(folder + QStringLiteral("/marker.txt")), kNew.toUtf8());
    }
    QCOMPARE(FileBytes::read(clientApp + QStringLiteral("/MainWindow")), FileBytes::read(release + QStringLiteral("/velt_client/MainWindow")));
    QVERIFY(FileBytes::read(clientApp + QStringLiteral("/MainWindow")) != oldProgram);
    QCOMPARE(FileBytes::read(clientApp + QStringLiteral("/plugins/libLinkgate.so")),
             FileBytes::read(release + QStringLiteral("/velt_client/plugins/libLinkgate.so")));
    QCOMPARE(FileBytes::read(clientRoot + QStringLiteral("/Updates/VeltUpdater")), FileBytes::read(release + QStringLiteral("/Updates/VeltUpdater")));
    QCOMPARE(FileBytes::read(clientRoot + QStringLiteral("/Updates/") + kArchive), FileBytes::read(archiveFile));
    // Its settings and certificate survived the switch.
    QVERIFY(QFileInfo::exists(clientApp + QStringLiteral("/Settings/Linkgate.ini")));
    QVERIFY(QFileInfo::exists(clientApp + QStringLiteral("/Certificates/client.crt")));

    // The client the updater started logs in at 575: the panel's list of users shows it.
    QVERIFY2(QTest::qWaitFor([&] { return processesOf(clientApp + QStringLiteral("/MainWindow")).size() == 1; }, 30000),
             "the updater did not start the client again");
    QStandardItemModel* users = rig->panel->activeUsersModel();
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     for (int r = 0; r < users->rowCount(); ++r) {
                         if (users->index(r, 0).data().toString() == kUser && users->index(r, 2).data().toString() == kNew)
                             return true;
                     }
                     return false;
                 },
                 60000),
             "the new client did not log in at 575");
    // Nothing is offered at 575. Linkgate notes every frame it takes; after the list of
    // connections it asks for an update, then for the objects' data. The supervisor handles one
    // link's frames in order, so an offer would come before the objects' data: the data arrives
    // and no second offer was taken.
    const QString out = clientRoot + QStringLiteral("/client.out");
    const auto afterSecondLogin = [&] {
        const QByteArray text = FileBytes::read(out);
        const int first = text.indexOf("InputData: \"Connection\"");
        const int second = first < 0 ? -1 : text.indexOf("InputData: \"Connection\"", first + 1);
        return second < 0 ? QByteArray() : text.mid(second);
    };
    QVERIFY2(QTest::qWaitFor([&] { return afterSecondLogin().contains("InputData: \"Objects_data\""); }, 60000),
             FileBytes::read(out).constData());
    QCOMPARE(FileBytes::read(out).count("InputData: \"ExamineUpdateVersion\""), 1);
    // The client is still running and started no further update.
    QCOMPARE(processesOf(clientApp + QStringLiteral("/MainWindow")).size(), 1);
    QCOMPARE(runLogs(clientRoot).size(), 1);
    qInfo("client update in %lld ms", t.elapsed());
}

QTEST_MAIN(TestVeltUpdaterE2E)
#include "tst_veltupdater_e2e.moc"
