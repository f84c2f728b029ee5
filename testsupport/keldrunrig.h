#pragma once

// The server side of an end-to-end test: the supervisor Keldrun in a folder of its own, with the
// server programs it starts (each under a bus name, on the test database, logging to a folder
// of its own). The caller adds the gateway's certificates under Certificates/ before start().
//
//   KeldrunRig rig;
//   rig.prepare(tdb, dir, TESSIL_BIN_DIR, {{"Watchserver", "Watchserver1"}, ...});
//   rig.start();                       // the gateway port answers
//   rig.waitJoined({"Profilekeep1"});  // those servers are on the supervisor's bus

#include "testsupport/testprocess.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPair>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "testsupport/freeport.h"
#include "testsupport/testdb.h"
#include "testsupport/testtime.h"

class KeldrunRig
{
public:
    QString dir;  // the supervisor's folder (programs, Settings/, Certificates/)
    QString logs; // one folder per bus name
    quint16 port = 0;
    TestProcess process;
    // A program Keldrun runs under, with its arguments (prlimit and a limit); empty: none.
    QStringList launcher;

    ~KeldrunRig() { stop(); }

    // programs: (program file in binDir, bus name), in start order.
    bool prepare(const TestDatabase& tdb, const QString& folder, const QString& binDir,
                 const QList<QPair<QString, QString>>& programs)
    {
        dir = folder + QStringLiteral("/server");
        logs = folder + QStringLiteral("/logs");
        if (!QDir().mkpath(dir + QStringLiteral("/Settings")) || !QDir().mkpath(dir + QStringLiteral("/Certificates"))
            || !QDir().mkpath(logs) || !QDir().mkpath(folder + QStringLiteral("/state")))
            return false;
        state = folder + QStringLiteral("/state");
        for (const auto& p : QList<QPair<QString, QString>>{{QStringLiteral("Keldrun"), QString()}} + programs) {
            if (!QFile::exists(dir + QLatin1Char('/') + p.first)
                && !QFile::copy(binDir + QLatin1Char('/') + p.first, dir + QLatin1Char('/') + p.first))
                return false;
        }
        port = TestPorts::tcp();
        const QString hub = QStringLiteral("E2E%1").arg(QCoreApplication::applicationPid());
        QSettings k(dir + QStringLiteral("/Settings/keldrun.ini"), QSettings::IniFormat);
        tdb.writeBaseKeys(k);
        TestDatabase::writeClientKeys(k);
        k.setValue(QStringLiteral("Base/AdminServerName"), hub);
        k.setValue(QStringLiteral("Base/AdminPort"), port);
        k.setValue(QStringLiteral("Base/RequestCertificates"), 1);
        k.setValue(QStringLiteral("Base/DelayedStartTimeout"), 30);
        k.setValue(QStringLiteral("Base/CountPlugins"), programs.size());
        QString scheme;
        for (int i = 0; i < programs.size(); ++i) {
            const QString& program = programs[i].first;
            const QString& bus = programs[i].second;
            k.setValue(QStringLiteral("Plugin%1/PluginName").arg(i), program);
            k.setValue(QStringLiteral("Plugin%1/PluginPath").arg(i), QStringLiteral("./") + program);
            QSettings s(dir + QStringLiteral("/Settings/") + bus + QStringLiteral(".ini"), QSettings::IniFormat);
            tdb.writeBaseKeys(s);
            s.setValue(QStringLiteral("Base/ServerName"), bus);
            s.setValue(QStringLiteral("Base/AdminServerName"), hub);
            s.setValue(QStringLiteral("Base/Connections"), QString());
            s.setValue(QStringLiteral("Base/Log"), 1);
            s.setValue(QStringLiteral("Base/LogName"), logs + QLatin1Char('/') + bus);
            s.setValue(QStringLiteral("Keldrun/Enabled"), QStringLiteral("True"));
            scheme += QStringLiteral("%1 %2 0 %3 100 50 0 0\n").arg(program, bus).arg(60 * i);
        }
        QFile schemeFile(dir + QStringLiteral("/Settings/shema.conf"));
        return schemeFile.open(QIODevice::WriteOnly) && schemeFile.write(scheme.trimmed().toUtf8()) > 0;
    }

    // Starts Keldrun; true once its gateway port answers.
    bool start(int timeoutMs = 30000)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KELDRUN_TICK_MS"), QStringLiteral("100"));
        env.insert(QStringLiteral("TMPDIR"), state);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(dir);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        const QStringList command = launcher + QStringList{dir + QStringLiteral("/Keldrun"), QStringLiteral("-e")};
        process.start(command.first(), command.mid(1));
        if (!process.waitForStarted(TestTime::deadline(30000)))
            return false;
        return QTest::qWaitFor([&] { return TestPorts::answers(port); }, TestTime::deadline(timeoutMs));
    }

    // True once each of these bus names is on the supervisor's bus, so that commands reach it: its
    // log says it listens, which a server does only after its link to the supervisor is up and has
    // sent its name. (A server logs other lines before, while that link is still to come.)
    bool waitJoined(const QStringList& buses, int timeoutMs = 60000) const { return waitJoined(logs, buses, timeoutMs); }

    // The same for servers that log into logs/<bus name>/ of a rig of their own.
    static bool waitJoined(const QString& logs, const QStringList& buses, int timeoutMs = 60000)
    {
        return QTest::qWaitFor(
            [&] {
                for (const QString& bus : buses) {
                    const QByteArray line = "Start server: " + bus.toUtf8() + " Ok";
                    bool found = false;
                    QDirIterator it(logs + QLatin1Char('/') + bus, QDir::Files, QDirIterator::Subdirectories);
                    while (!found && it.hasNext()) {
                        QFile f(it.next());
                        found = f.open(QIODevice::ReadOnly) && f.readAll().contains(line);
                    }
                    if (!found)
                        return false;
                }
                return true;
            },
            TestTime::deadline(timeoutMs));
    }

    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

private:
    QString state;
};
