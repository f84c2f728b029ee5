#pragma once

// One server program run as the supervisor runs it: started with "-settings" on an ini that points
// at the test database, its supervisor link held by the admin hub of a BusRig in the test process.
// Actions and bus messages that the program sends to the supervisor are collected.

#include "servers/Archive/tests/busrig.h"
#include "testsupport/testdb.h"
#include "testsupport/testprocess.h"
#include "testsupport/testtime.h"

#include <QProcess>
#include <QTemporaryDir>

#include <functional>

struct RigBusMessage
{
    QByteArray first;
    QByteArray second;
    int id = 0;
};

class ProgramRig
{
public:
    // program: the executable's name; the bus name is the rig's name for program + "1".
    ProgramRig(const QString& tag, const QString& program)
        : rig(tag)
        , program(program)
    {
        QObject::connect(rig.admin, &TConnector::NewBusMessage, &rig,
                         [this](QByteArray first, QByteArray second, int id) { busMessages.append({first, second, id}); });
    }

    ~ProgramRig()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    QString serverName() const { return rig.name(program + QStringLiteral("1")); }
    QString iniPath() const { return dir.filePath(program + QStringLiteral(".ini")); }
    QString logDir() const { return dir.filePath(QStringLiteral("logs")); }

    // Writes the ini (database keys of db, plus extra "Group/Key" values) and starts the program;
    // true once its supervisor link is up.
    bool start(const TestDatabase& db, const QMap<QString, QVariant>& extra = {})
    {
        rig.writeIni(iniPath(), program + QStringLiteral("1"), QString(), extra, logDir());
        {
            QSettings s(iniPath(), QSettings::IniFormat);
            db.writeBaseKeys(s);
            s.sync();
        }
        process.setProgram(QStringLiteral(TESSIL_BIN_DIR "/") + program);
        process.setArguments({QStringLiteral("-settings"), iniPath()});
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        if (!process.waitForStarted(5000))
            return false;
        return BusRig::waitLinked(rig.admin, serverName());
    }

    int send(const QByteArray& command, const QByteArray& data, int userId)
    {
        return rig.admin->SetCommand(serverName(), command, data, userId);
    }

    static bool waitFor(const std::function<bool()>& done, int ms = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < TestTime::deadline(ms))
            QTest::qWait(5);
        return done();
    }

    // Index of the first action from index from on with that command, -1 when none came in time.
    int waitAction(const QByteArray& command, int from = 0, int ms = 10000)
    {
        int found = -1;
        waitFor([&] {
            for (int i = from; i < rig.actions.size(); ++i) {
                if (rig.actions.at(i).command == command) {
                    found = i;
                    return true;
                }
            }
            return false;
        }, ms);
        return found;
    }

    // The program's answer to "About" marks the end of everything sent to it before.
    bool sync(int userId = 1)
    {
        const int from = rig.actions.size();
        send("About", QByteArray(), userId);
        return waitAction("About", from) >= 0;
    }

    // "QuitSignal" from a user is ignored; from the supervisor (-1) it ends the program with 0.
    bool quitsOnlyForSupervisor(int userId)
    {
        send("QuitSignal", QByteArray(), userId);
        if (!sync(userId) || process.state() != QProcess::Running)
            return false;
        send("QuitSignal", QByteArray(), -1);
        return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
    }

    BusRig rig;
    QString program;
    QTemporaryDir dir;
    TestProcess process;
    QList<RigBusMessage> busMessages;
};
