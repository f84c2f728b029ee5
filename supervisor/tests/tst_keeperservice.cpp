// The service shell of the supervisor, run as a real program: install and uninstall into a
// temporary folder, the state, and what start, pause, resume and stop send to the servers.
// No database: the supervisor names its bus hub before it opens the database, so a server link
// sees every order while the load keeps failing.

#include "keldruntest.h"
#include "testsupport/plainsockets.h"

#include <QStandardPaths>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

using namespace KeldrunTest;

class tst_KeeperService : public QObject
{
    Q_OBJECT

private:
    // systemd's own check of a unit file: its settings, and that its program is there to run.
    static void verifyUnit(const QString& unit)
    {
        const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
        if (analyze.isEmpty()) {
            qWarning("systemd-analyze is not installed: the unit %s is not verified by systemd", qPrintable(unit));
            return;
        }
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(analyze, {QStringLiteral("verify"), unit});
        QVERIFY(p.waitForFinished(60000));
        const QByteArray said = p.readAll();
        QVERIFY2(p.exitCode() == 0, said.constData());
        QVERIFY2(!said.contains("not executable"), said.constData());
    }

private slots:
    void initTestCase();
    void cleanup();
    void help();
    void installAndUninstall();
    void installQuotesUnitValues_data();
    void installQuotesUnitValues();
    void installRefusesBadAccount_data();
    void installRefusesBadAccount();
    void pauseResumeStop();
    void signalHandling();
    void controlClientThatReadsNothingIsClosed();
    void controlLinesSentTogether();
    void daemonMode();
    void cutUpdateRecoveredAtStart_data();
    void cutUpdateRecoveredAtStart();
    void plantedPidNotSignalled_data();
    void plantedPidNotSignalled();
    void unsafeStateFolderRefused_data();
    void unsafeStateFolderRefused();

private:
    int run(const QStringList& args, QByteArray* out = nullptr, int ms = 60000);
    QProcessEnvironment env() const;
    QString stateDir() const { return tmp.path() + "/state"; }
    QString runDir() const { return app + "/Run"; } // pid file and control socket
    bool linkServer(FakeServer& srv) const;
    // The supervisor in the foreground ("-e"), its output passed on.
    bool startForeground(QProcess& service) const;

    QTemporaryDir tmp;
    QString app;
    QString hub;
};

bool tst_KeeperService::startForeground(QProcess& service) const
{
    service.setProcessEnvironment(env());
    service.setWorkingDirectory(app);
    service.setProcessChannelMode(QProcess::ForwardedChannels);
    service.start(app + "/Keldrun", {"-e"});
    return service.waitForStarted();
}

QProcessEnvironment tst_KeeperService::env() const
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("TMPDIR", stateDir());
    e.insert("KELDRUN_TICK_MS", "50");
    return e;
}

int tst_KeeperService::run(const QStringList& args, QByteArray* out, int ms)
{
    QProcess p;
    p.setProcessEnvironment(env());
    p.setWorkingDirectory(app);
    p.start(app + "/Keldrun", args);
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished();
        return -100;
    }
    if (out)
        *out = p.readAllStandardOutput() + p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A server's link to the running service; true once the service has taken it in (its stops go
// to those links only).
bool tst_KeeperService::linkServer(FakeServer& srv) const
{
    const int links = keldrunLog(app).count("New In Connection");
    return srv.connectTo(stateDir() + "/" + hub, "SrvS")
        && waitUntil([&]() { return keldrunLog(app).count("New In Connection") > links; }, 10000);
}

void tst_KeeperService::initTestCase()
{
    app = tmp.path() + "/app";
    QVERIFY(QDir().mkpath(app + "/Settings"));
    QVERIFY(QDir().mkpath(stateDir()));
    QVERIFY(QFile::copy(QStringLiteral(TESSIL_BIN_DIR "/Keldrun"), app + "/Keldrun"));
    hub = QStringLiteral("SvcAdm%1").arg(QCoreApplication::applicationPid());
    QSettings k(app + "/Settings/keldrun.ini", QSettings::IniFormat);
    k.setValue("Base/AdminServerName", hub);
    k.setValue("Base/AdminPort", freePort());
    k.setValue("Base/SqlHostName", "127.0.0.1");
    k.setValue("Base/SqlPort", freePort()); // nothing listens there: every load fails quickly
}

// A check that failed while the daemon ran leaves it stopped, so the next test starts clean.
void tst_KeeperService::cleanup()
{
    if (QTest::currentTestFailed())
        run({"-t"});
}

void tst_KeeperService::help()
{
    QByteArray out;
    QCOMPARE(run({"-h"}, &out), 0);
    QVERIFY(out.contains("-i(nstall)"));
    QVERIFY(out.contains("-t(erminate)"));
    QVERIFY(out.contains(QString("(Example uses dummy settings file: %1/Trolltech.conf)").arg(stateDir()).toUtf8()));
}

void tst_KeeperService::installAndUninstall()
{
    const QString script = tmp.path() + "/etc/init.d/keldrundaemon";
    const QString unit = tmp.path() + "/etc/systemd/keldrundaemon.service";
    const QStringList where{"--init-script=" + script, "--systemd-unit=" + unit};
    QByteArray out;
    QCOMPARE(run(QStringList{"-i", "tessil"} + where, &out), 0);
    QFile s(script);
    QVERIFY(s.open(QIODevice::ReadOnly));
    const QByteArray text = s.readAll();
    QVERIFY(text.startsWith("#!/bin/sh\n"));
    QVERIFY(text.contains("DAEMON='" + app.toUtf8() + "/Keldrun'"));
    QVERIFY(text.contains("RUNAS='tessil'"));
    QVERIFY(text.contains("stop)    run -t"));
    // A cut-off update is recovered before the daemon starts.
    QVERIFY(text.contains("start)   recover || exit 3; cd "));
    QVERIFY(text.contains("\"$U/VeltUpdater\" --recover"));
    QVERIFY(QFileInfo(script).isExecutable());
    QFile u(unit);
    QVERIFY(u.open(QIODevice::ReadOnly));
    const QByteArray unitText = u.readAll();
    QVERIFY(unitText.contains("ExecStart=\"" + app.toUtf8() + "/Keldrun\" -e\n"));
    QVERIFY(unitText.contains("User=tessil\n"));
    QVERIFY(unitText.contains("Description=Velt5 Keldrun Daemon\n"));
    QVERIFY(unitText.contains("WantedBy=multi-user.target"));
    // Gateway connections and server links are descriptors: far more than systemd's 1,024.
    QVERIFY(unitText.contains("LimitNOFILE=65536\n"));
    verifyUnit(unit);

    QCOMPARE(run(QStringList{"-v"} + where, &out), 0);
    QVERIFY2(out.contains("is installed and not running"), out.constData());
    QSettings registry(stateDir() + "/Trolltech.conf", QSettings::NativeFormat);
    QCOMPARE(registry.value("services/Velt5 Keldrun/path").toString(), app + "/Keldrun");

    QCOMPARE(run(QStringList{"-u"} + where, &out), 0);
    QVERIFY(!QFile::exists(script));
    QVERIFY(!QFile::exists(unit));
    QVERIFY(run(QStringList{"-u"} + where, &out) != 0);

    // A folder that cannot be written: reported, nothing registered.
    QVERIFY(run(QStringList{"-i", "--init-script=/proc/no/such", "--systemd-unit=" + unit}, &out) != 0);
    QVERIFY(!QFile::exists(unit));
}

void tst_KeeperService::installQuotesUnitValues_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QByteArray>("execStart"); // empty: not installed
    QTest::addColumn<QByteArray>("workingDirectory");
    QTest::newRow("blank, percent sign and dollar sign")
        << "odd app 50%n $HOME" << QByteArray("ExecStart=\"@/odd app 50%%n $HOME/Keldrun\" -e\n")
        << QByteArray("WorkingDirectory=@/odd app 50%%n $HOME\n");
    QTest::newRow("quote") << "odd \"q\"" << QByteArray() << QByteArray();
    QTest::newRow("backslash") << "odd \\q" << QByteArray() << QByteArray();
}

// A program folder with a blank, a percent sign and a dollar sign: the unit names it as one word,
// systemd expands nothing in it (no specifier; in the program's path no variable either, so its
// "$" stays single) and finds the program. systemd runs no program whose path holds a quote or a
// backslash: such a folder is refused.
void tst_KeeperService::installQuotesUnitValues()
{
    QFETCH(QString, folder);
    QFETCH(QByteArray, execStart);
    QFETCH(QByteArray, workingDirectory);
    const QString odd = tmp.path() + "/" + folder;
    QVERIFY(QDir().mkpath(odd + "/Settings"));
    QVERIFY(QFile::copy(app + "/Keldrun", odd + "/Keldrun") || QFile::exists(odd + "/Keldrun"));
    const QString unit = tmp.path() + "/etc/systemd/odd.service";
    const QStringList where{"--init-script=" + tmp.path() + "/etc/init.d/odd", "--systemd-unit=" + unit};
    QProcess p;
    p.setProcessEnvironment(env());
    p.setWorkingDirectory(odd);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(odd + "/Keldrun", QStringList{"-i", "tessil"} + where);
    QVERIFY(p.waitForFinished(60000));
    if (execStart.isEmpty()) {
        QVERIFY(p.exitCode() != 0);
        QVERIFY2(p.readAll().contains("which a systemd unit cannot name"), "no reason given");
        QVERIFY(!QFile::exists(unit));
        return;
    }
    QCOMPARE(p.exitCode(), 0);
    QFile u(unit);
    QVERIFY(u.open(QIODevice::ReadOnly));
    const QByteArray text = u.readAll();
    const QByteArray base = tmp.path().toUtf8();
    QVERIFY2(text.contains(execStart.replace('@', base)), text.constData());
    QVERIFY2(text.contains(workingDirectory.replace('@', base)), text.constData());
    verifyUnit(unit);
    p.start(odd + "/Keldrun", QStringList{"-u"} + where);
    QVERIFY(p.waitForFinished(60000));
}

void tst_KeeperService::installRefusesBadAccount_data()
{
    QTest::addColumn<QString>("account");
    QTest::newRow("line break and a setting") << "tessil\nExecStartPre=/bin/sh -c id";
    QTest::newRow("blank") << "tessil other";
    QTest::newRow("option") << "-root";
    QTest::newRow("specifier") << "%u";
}

void tst_KeeperService::installRefusesBadAccount()
{
    QFETCH(QString, account);
    const QString unit = tmp.path() + "/etc/systemd/bad.service";
    QByteArray out;
    QVERIFY(run(QStringList{"-i", account, "--init-script=" + tmp.path() + "/etc/init.d/bad", "--systemd-unit=" + unit}, &out) != 0);
    QVERIFY2(out.contains("is no account name"), out.constData());
    QVERIFY(!QFile::exists(unit));
}

void tst_KeeperService::pauseResumeStop()
{
    QProcess service;
    QVERIFY(startForeground(service));

    FakeServer srv;
    QVERIFY(linkServer(srv));
    QByteArray out;
    QCOMPARE(run({"-v"}, &out), 0);
    QVERIFY2(out.contains("and running"), out.constData());

    QCOMPARE(run({"-p"}), 0);
    QVERIFY(srv.waitFor("SelfStop"));
    const BusFrame f = srv.received.at(srv.indexOf("SelfStop"));
    QCOMPARE(f.data, QByteArray("SelfStop"));
    QCOMPARE(f.id, -1);
    QCOMPARE(run({"-r"}), 0);
    QCOMPARE(run({"-c", "7"}), 0);
    QTest::qWait(300);
    QCOMPARE(srv.count("SelfStop"), 1);
    QCOMPARE(srv.received.size(), 1);

    QCOMPARE(run({"-t"}, &out), 0);
    QVERIFY(service.waitForFinished(10000));
    QCOMPARE(service.exitCode(), 0);
    QTRY_COMPARE(srv.count("SelfStop"), 2);
    QVERIFY(srv.indexOf("QuitSignal") > srv.indexOf("SelfStop", 1));
    QVERIFY(!QFile::exists(stateDir() + "/" + hub));
    QVERIFY(run({"-t"}) != 0); // nothing runs any more
}

void tst_KeeperService::signalHandling()
{
    QProcess service;
    QVERIFY(startForeground(service));
    FakeServer srv;
    QVERIFY(linkServer(srv));
    ::kill(pid_t(service.processId()), SIGUSR1);
    QVERIFY(srv.waitFor("SelfStop"));
    ::kill(pid_t(service.processId()), SIGUSR2);
    ::kill(pid_t(service.processId()), SIGTERM);
    QVERIFY(service.waitForFinished(10000));
    QCOMPARE(service.exitStatus(), QProcess::NormalExit);
    QTRY_VERIFY(srv.indexOf("QuitSignal") >= 0);
    QCOMPARE(srv.count("SelfStop"), 2);
}

// A control client sends its line and reads the answer. One that sends line after line and
// reads none of the answers is closed before they pile up in the service; others are answered.
void tst_KeeperService::controlClientThatReadsNothingIsClosed()
{
    QProcess service;
    QVERIFY(startForeground(service));
    QByteArray out;
    QVERIFY(waitUntil([&]() { return run({"-v"}, &out) == 0 && out.contains("and running"); }, 20000));

    const int fd = PlainSockets::openLocal(runDir() + "/keldrundaemon.ctl");
    QVERIFY(fd >= 0);
    constexpr int lines = 40000;
    int sent = 0;
    bool closed = false;
    while (sent < lines && !closed) {
        const ssize_t n = ::send(fd, "state\n", 6, MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            QThread::usleep(100);
            continue;
        }
        closed = n != 6;
        ++sent;
        // Each line on its own, once the service has read the one before.
        int queued = 1;
        QElapsedTimer t;
        t.start();
        while (!closed && ::ioctl(fd, SIOCOUTQ, &queued) == 0 && queued > 0 && t.elapsed() < TestTime::deadline(5000))
            QThread::usleep(20);
    }
    ::close(fd);
    QVERIFY2(closed, qPrintable(QStringLiteral("still open after %1 answers left unread").arg(sent)));

    QCOMPARE(run({"-v"}, &out), 0);
    QVERIFY2(out.contains("and running"), out.constData());
    QCOMPARE(run({"-t"}), 0);
    QVERIFY(service.waitForFinished(10000));
    QCOMPARE(service.exitCode(), 0);
}

// Lines that arrive in one read are each answered; one that never ends is no client's.
void tst_KeeperService::controlLinesSentTogether()
{
    QProcess service;
    QVERIFY(startForeground(service));
    QByteArray out;
    QVERIFY(waitUntil([&]() { return run({"-v"}, &out) == 0 && out.contains("and running"); }, 20000));

    QLocalSocket client;
    client.connectToServer(runDir() + "/keldrundaemon.ctl");
    QVERIFY(client.waitForConnected(5000));
    client.write("state\nbogus\nstate\n");
    QByteArray answers;
    QVERIFY2(waitUntil([&]() {
        answers += client.readAll();
        return answers.count('\n') >= 3;
    }, 10000), answers.constData());
    QCOMPARE(answers, QByteArray("running\nunknown\nrunning\n"));

    // A megabyte with no line end: closed, not kept.
    const QByteArray endless(1024 * 1024, 'x');
    qint64 written = 0;
    QVERIFY(waitUntil([&]() {
        if (client.state() != QLocalSocket::ConnectedState)
            return true;
        if (written < endless.size() && client.bytesToWrite() < 65536)
            written += client.write(endless.mid(int(written), 65536));
        return false;
    }, 20000));
    QVERIFY2(written < endless.size(), qPrintable(QStringLiteral("open after %1 bytes with no line end").arg(written)));

    QCOMPARE(run({"-v"}, &out), 0);
    QVERIFY2(out.contains("and running"), out.constData());
    QCOMPARE(run({"-t"}), 0);
    QVERIFY(service.waitForFinished(10000));
    QCOMPARE(service.exitCode(), 0);
}

void tst_KeeperService::daemonMode()
{
    QByteArray out;
    QCOMPARE(run({}, &out), 0);
    QVERIFY(waitUntil([&]() {
        run({"-v"}, &out);
        return out.contains("and running");
    }, 10000));
    QVERIFY(run({}) != 0); // a second start finds it running
    QCOMPARE(run({"-t"}, &out), 0);
    QVERIFY2(out.contains("has been stopped"), out.constData());
    run({"-v"}, &out);
    QVERIFY(out.contains("not running"));
}

void tst_KeeperService::cutUpdateRecoveredAtStart_data()
{
    QTest::addColumn<QString>("left"); // what the cut-off update left, below the installation root
    QTest::newRow("its journal") << QStringLiteral("Updates/.update.journal");
    QTest::newRow("only its stage, killed before the backup") << QStringLiteral(".velt.stage");
}

void tst_KeeperService::cutUpdateRecoveredAtStart()
{
    // What a cut-off update left: the service's start runs the updater's recovery before the
    // kernel, and runs on. The stand-in updater notes its arguments and removes what was left.
    QFETCH(QString, left);
    const QString updates = tmp.path() + "/Updates";
    const QString noted = tmp.path() + "/recovery-args";
    const QString leftover = tmp.path() + QLatin1Char('/') + left;
    QVERIFY(QDir().mkpath(updates));
    {
        if (left.endsWith(QLatin1String(".velt.stage"))) {
            QVERIFY(QDir().mkpath(leftover + "/libs"));
        } else {
            QFile journal(leftover);
            QVERIFY(journal.open(QIODevice::WriteOnly));
            journal.write("phase=switch\nrevision=101\npackage=libs\n");
        }
        QFile updater(updates + "/VeltUpdater");
        QVERIFY(updater.open(QIODevice::WriteOnly));
        // It takes a moment, as a real recovery does.
        updater.write("#!/bin/sh\necho \"$@\" >> '" + noted.toUtf8() + "'\nsleep 1\nrm -rf '" + leftover.toUtf8() + "'\n");
        updater.close();
        QVERIFY(updater.setPermissions(updater.permissions() | QFileDevice::ExeOwner));
    }
    QByteArray out;
    const auto startRunning = [&]() {
        return run({}, &out) == 0 && waitUntil([&]() {
            run({"-v"}, &out);
            return out.contains("and running");
        }, 30000);
    };
    QVERIFY(startRunning());
    // The service counts as running from its first moment, while the recovery may still run.
    QVERIFY(waitUntil([&]() { return !QFileInfo::exists(leftover); }, 30000));
    QFile args(noted);
    QVERIFY(args.open(QIODevice::ReadOnly));
    QCOMPARE(args.readAll(), QByteArray("--recover\n"));
    QCOMPARE(run({"-t"}, &out), 0);

    // Nothing left: the next start does not call it.
    QVERIFY(startRunning());
    QCOMPARE(run({"-t"}, &out), 0);
    args.close();
    QVERIFY(args.open(QIODevice::ReadOnly));
    QCOMPARE(args.readAll(), QByteArray("--recover\n"));
    QVERIFY(QDir(updates).removeRecursively());
    QFile::remove(noted);
}

void tst_KeeperService::plantedPidNotSignalled_data()
{
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("pid of another program") << false;
    QTest::newRow("pid file is a link") << true;
}

void tst_KeeperService::plantedPidNotSignalled()
{
    QFETCH(bool, throughLink);
    // Some other process of the same user, named by the pid file: never signalled.
    QProcess victim;
    victim.start("sleep", {"30"});
    QVERIFY(victim.waitForStarted());
    QVERIFY(QDir().mkpath(runDir()));
    QFile::setPermissions(runDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString pidFile = runDir() + "/keldrundaemon.pid";
    const QString planted = tmp.path() + "/planted.pid";
    QFile::remove(pidFile);
    {
        QFile f(throughLink ? planted : pidFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::number(victim.processId()) + "\n");
    }
    if (throughLink)
        QVERIFY(QFile::link(planted, pidFile));

    QByteArray out;
    QVERIFY(run({"-t"}, &out) != 0);
    QVERIFY2(out.contains("is not running"), out.constData());
    QCOMPARE(run({"-v"}, &out), 0);
    QVERIFY(out.contains("not running"));
    QTest::qWait(200);
    QCOMPARE(victim.state(), QProcess::Running);

    // The service still starts (the stale file is replaced, not followed) and stops.
    QCOMPARE(run({}, &out), 0);
    QVERIFY(waitUntil([&]() {
        run({"-v"}, &out);
        return out.contains("and running");
    }, 10000));
    QVERIFY(!QFileInfo(pidFile).isSymLink());
    QCOMPARE(run({"-t"}, &out), 0);
    QCOMPARE(victim.state(), QProcess::Running);
    if (throughLink) {
        QFile f(planted);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().trimmed().toLongLong(), victim.processId());
    }
    victim.kill();
    victim.waitForFinished();
}

void tst_KeeperService::unsafeStateFolderRefused_data()
{
    QTest::addColumn<bool>("link");
    QTest::newRow("others may write") << false;
    QTest::newRow("a link to elsewhere") << true;
}

void tst_KeeperService::unsafeStateFolderRefused()
{
    QFETCH(bool, link);
    QDir(runDir()).removeRecursively();
    QFile::remove(runDir());
    const QString elsewhere = tmp.path() + "/elsewhere";
    if (link) {
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(QFile::link(elsewhere, runDir()));
    } else {
        QVERIFY(QDir().mkpath(runDir()));
        QVERIFY(::chmod(QFile::encodeName(runDir()).constData(), 0777) == 0);
    }
    QByteArray out;
    QVERIFY(run({"-e"}, &out, 20000) != 0);
    QVERIFY2(out.contains("unsafe"), out.constData());
    QVERIFY(run({"-t"}, &out) != 0);
    QVERIFY2(out.contains("unsafe"), out.constData());
    QVERIFY(!QFile::exists(runDir() + "/keldrundaemon.pid"));

    QFile::remove(runDir());
    QDir(runDir()).removeRecursively();
    QDir(elsewhere).removeRecursively();
}

QTEST_MAIN(tst_KeeperService)
#include "tst_keeperservice.moc"
