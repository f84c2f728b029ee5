#pragma once

// MorvaneRig: an admin panel logged in as the administrator on a real supervisor. The server side
// is prepared by scripts/lib/start-server-side.sh (TESSIL_PREPARE_ONLY) on a test database with
// the chosen servers of the default scheme, each receiver on a port of its own; Keldrun runs as a
// process with a 100 ms tick. The panel gets a certificate from the server side's local CA
// (scripts/lib/admin.sh), the admin plug-in files given, and a PanelPrompter for its dialogs.
//
//   TestDatabase tdb;
//   MorvaneRig rig;
//   QVERIFY2(rig.prepare(tdb, {"Objectkeep1", "Watchserver1"}), qPrintable(rig.error));
//   QVERIFY2(rig.start(), qPrintable(rig.error));
//   QVERIFY2(rig.waitServers({"Objectkeep1", "Watchserver1"}), qPrintable(rig.error));
//   QVERIFY2(rig.openPanel({pluginFile}), qPrintable(rig.error));   // the scheme has arrived
//   rig.panel->SetCommand(...), rig.waitFrames("Some_answer", 1) ...
//
// Needs TESSIL_SOURCE_DIR and TESSIL_BIN_DIR (add_module_test defines both), Keldrun, KeldrunUser,
// Morvane and the server programs built, and psql and openssl on the path.

#include "testsupport/testprocess.h"
#include "testsupport/testtime.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "admin/Morvane/mwmorvane.h"
#include "admin/Morvane/testing/panelprompter.h"
#include "testsupport/freeport.h"
#include "testsupport/testdb.h"

class MorvaneRig
{
public:
    QTemporaryDir dir;
    QString runDir;     // the server side's run folder (app/, tmp/, Updates/)
    QString serverDir;  // Keldrun's application folder: run/app
    QString panelDir;   // the panel's application folder
    quint16 port = 0;   // the gateway
    QString adminPassword = QStringLiteral("Rig-admin-9");
    bool demoFleet = true; // the demo fleet of scripts/run in the test database
    TestProcess keldrun;
    QByteArray keldrunOutput; // what Keldrun wrote so far (also passed on to stderr)
    PanelPrompter prompter;
    mwMorvane* panel = nullptr;
    QString error;

    ~MorvaneRig()
    {
        delete panel;
        panel = nullptr;
        if (ClientPrompter::active() == &prompter)
            ClientPrompter::setActive(nullptr);
        stop();
    }

    static quint16 freePort()
    {
        return TestPorts::tcp();
    }

    // buses: bus names of the default scheme ("Objectkeep1", "Watchserver1", "DOvariro1",
    // "Gos9601Inlet1", ...); only those run.
    bool prepare(const TestDatabase& tdb, const QStringList& buses)
    {
        runDir = dir.path() + QStringLiteral("/run");
        serverDir = runDir + QStringLiteral("/app");
        port = freePort();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TESSIL_RUN_DIR"), runDir);
        env.insert(QStringLiteral("TESSIL_SERVER_PROGRAMS"), buses.join(QLatin1Char(' ')));
        env.insert(QStringLiteral("TESSIL_ADMIN_PORT"), QString::number(port));
        env.insert(QStringLiteral("TESSIL_ADMIN_PASSWORD"), adminPassword);
        env.insert(QStringLiteral("TESSIL_PREPARE_ONLY"), QStringLiteral("1"));
        env.insert(QStringLiteral("TESSIL_RESET_SCHEME"), QStringLiteral("1"));
        if (!demoFleet)
            env.insert(QStringLiteral("TESSIL_NO_DEMO"), QStringLiteral("1"));
        const QString build = QFileInfo(QStringLiteral(TESSIL_BIN_DIR)).absolutePath();
        if (!run(QStringLiteral(TESSIL_SOURCE_DIR "/scripts/lib/start-server-side.sh"),
                 {build, QString::number(TestDatabase::port()), tdb.name()}, env))
            return false;
        // Receivers of parallel tests must not meet on the template's fixed ports; a short wait
        // for the bus before the gateway opens.
        const QDir settings(serverDir + QStringLiteral("/Settings"));
        for (const QString& name : settings.entryList({QStringLiteral("*.ini")}, QDir::Files)) {
            QSettings ini(settings.filePath(name), QSettings::IniFormat);
            if (ini.contains(QStringLiteral("Main/TCP_Port")))
                ini.setValue(QStringLiteral("Main/TCP_Port"), freePort());
        }
        QSettings keldrunIni(settings.filePath(QStringLiteral("keldrun.ini")), QSettings::IniFormat);
        keldrunIni.setValue(QStringLiteral("Base/DelayedStartTimeout"), 20);
        return true;
    }

    // Starts Keldrun; true once its gateway answers (it opens when every server is on the bus).
    bool start(int timeoutMs = 120000)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KELDRUN_TICK_MS"), QStringLiteral("100"));
        env.insert(QStringLiteral("TMPDIR"), runDir + QStringLiteral("/tmp"));
        keldrun.setProcessEnvironment(env);
        keldrun.setWorkingDirectory(serverDir);
        keldrun.setProcessChannelMode(QProcess::MergedChannels);
        // Started again (a restart), it is read once still.
        if (!reading) {
            reading = true;
            QObject::connect(&keldrun, &QProcess::readyRead, [this] {
                const QByteArray bytes = keldrun.readAll();
                keldrunOutput += bytes;
                fputs(bytes.constData(), stderr);
            });
        }
        keldrun.start(serverDir + QStringLiteral("/Keldrun"), {QStringLiteral("-e")});
        if (!keldrun.waitForStarted()) {
            error = QStringLiteral("Keldrun did not start: ") + keldrun.errorString();
            return false;
        }
        const bool up = QTest::qWaitFor([&] { return TestPorts::answers(port); }, TestTime::deadline(timeoutMs));
        if (!up)
            error = QStringLiteral("the gateway did not open on port %1").arg(port);
        return up;
    }

    // True once each of these servers is on the supervisor's bus, so commands reach it. The
    // gateway may open before (DelayedStartTimeout).
    bool waitServers(const QStringList& buses, int timeoutMs = 120000)
    {
        const bool up = QTest::qWaitFor(
            [&] {
                for (const QString& bus : buses)
                    if (!keldrunOutput.contains("Start server: " + bus.toUtf8() + " Ok"))
                        return false;
                return true;
            },
            TestTime::deadline(timeoutMs));
        if (!up)
            error = QStringLiteral("not every one of %1 joined the bus").arg(buses.join(QLatin1Char(' ')));
        return up;
    }

    // The panel with these admin plug-in files in its plugins folder, logged in as "admin"; true
    // once the scheme ("Shema") has arrived.
    bool openPanel(const QStringList& pluginFiles = {}, int timeoutMs = 60000)
    {
        panelDir = dir.path() + QStringLiteral("/admin");
        QDir().mkpath(panelDir + QStringLiteral("/plugins"));
        QDir().mkpath(panelDir + QStringLiteral("/Settings"));
        for (const QString& file : pluginFiles) {
            const QString target = panelDir + QStringLiteral("/plugins/") + QFileInfo(file).fileName();
            QFile::remove(target);
            if (!QFile::copy(file, target)) {
                error = QStringLiteral("cannot copy ") + file;
                return false;
            }
        }
        const QString script = QStringLiteral(". '" TESSIL_SOURCE_DIR "/scripts/lib/admin.sh' && "
                                              "admin_issue_certificate \"$1\" \"$2\" admin");
        if (!run(QStringLiteral("bash"),
                 {QStringLiteral("-c"), script, QStringLiteral("admin"), serverDir + QStringLiteral("/Certificates"),
                  panelDir + QStringLiteral("/Certificates")},
                 QProcessEnvironment::systemEnvironment()))
            return false;
        {
            QSettings ini(panelDir + QStringLiteral("/Settings/Morvane.ini"), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Base/Connection"), QStringLiteral("127.0.0.1:%1").arg(port));
            ini.setValue(QStringLiteral("Base/CheckingUpdatesEnabled"), false);
        }
        prompter.host = QStringLiteral("127.0.0.1:%1").arg(port);
        prompter.login = QStringLiteral("admin");
        prompter.password = adminPassword;
        ClientPrompter::setActive(&prompter);
        panel = new mwMorvane(nullptr, panelDir);
        panel->show();
        panel->Open();
        if (!waitFrames("Shema", 1, timeoutMs)) {
            error = QStringLiteral("no scheme within %1 ms (logged in: %2; last drop: %3)")
                        .arg(timeoutMs)
                        .arg(panel->isLoggedIn())
                        .arg(panel->lastDropReason());
            return false;
        }
        return true;
    }

    // True once the panel has handled this many frames of the command.
    bool waitFrames(const QByteArray& command, int count, int timeoutMs = 30000)
    {
        return QTest::qWaitFor([&] { return panel && panel->framesHandled(command) >= count; },
                               TestTime::deadline(timeoutMs));
    }

    // A server's log file of today (LogName of its ini, as the supervisor reads it).
    QString logsFolder() const { return serverDir + QStringLiteral("/Logs"); }

    void stop()
    {
        if (keldrun.state() == QProcess::NotRunning)
            return;
        keldrun.terminate();
        if (!keldrun.waitForFinished(30000)) {
            keldrun.kill();
            keldrun.waitForFinished(5000);
        }
    }

private:
    bool reading = false; // Keldrun's output is read

    bool run(const QString& program, const QStringList& args, const QProcessEnvironment& env)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        if (!p.waitForFinished(180000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            error = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAll());
            return false;
        }
        return true;
    }
};
