/*
 * Runs a hub in the test process and real server processes beside it, which learn the hub's name
 * and short bus timings from generated ini files. Commands go out through the hub by server name,
 * and answers come back as signals while the event loop runs. The slots copy them into lists that
 * request() and received() search. A test starts a server, waits until it is linked and then
 * sends; waits for links or answers have to spin the event loop, or nothing arrives.
 */
#pragma once

// Plays the supervisor for bus tests: a hub that listens under the admin name, records the actions
// and bus messages that servers send it, and starts bus_testserver processes on ini files of its own.

#include "bus/busframe.h"
#include "bus/tconnector.h"
#include "testsupport/testprocess.h"
#include "testsupport/testtime.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDataStream>
#include <QDir>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QSettings>
#include <QSharedPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include <csignal>
#include <sys/types.h>

// An action kept after its signal has returned, with the sender's full bus name, prefix included,
// as UTF-8.
struct ReceivedAction
{
    BusFrame frame;
    QByteArray from;
};

inline QByteArray stream11(const std::function<void(QDataStream&)>& fill)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Payloads have to follow the bus's stream version, not the default of the Qt this is built
    // with.
    out.setVersion(BusFrame::StreamVersion);
    fill(out);
    return bytes;
}

class TestSupervisor : public QObject
{
    Q_OBJECT
public:
    // tag keeps the names of one test apart from those of the others.
    TestSupervisor(const QString& dir, const QString& tag, QObject* parent = nullptr)
        : QObject(parent)
        , folder(dir)
        , prefix(QStringLiteral("t%1_%2_").arg(QCoreApplication::applicationPid()).arg(tag))
    {
        adminName = prefix + QStringLiteral("Admin");
        hub = new TConnector(this);
        hub->setTickInterval(20);
        hub->setWaitTimeout(1000);
        // The signature text must match the NewAction variant that carries a colour; string-based
        // connects are checked only at run time, and a mismatch just logs a warning.
        connect(hub, SIGNAL(NewAction(QByteArray&,QByteArray&,QByteArray&,QColor&,int,TMyLocalSocket*)), this,
                SLOT(onAction(QByteArray&,QByteArray&,QByteArray&,QColor&,int,TMyLocalSocket*)));
        connect(hub, SIGNAL(NewBusMessage(QByteArray,QByteArray,int)), this,
                SLOT(onBusMessage(QByteArray,QByteArray,int)));
        // Comes last because naming the hub starts its tick: the intervals and slots are in place
        // before the first link is handled.
        hub->SetServerName(adminName);
    }

    // stopAll() runs while the hub still exists, since QObject deletes the children only after
    // this body.
    ~TestSupervisor() override { stopAll(); }

    // With process id 4711 and tag "echo", "A" becomes "t4711_echo_A". Bus calls take this full
    // name, while procs and stderrText are keyed by the short one.
    QString name(const QString& shortName) const { return prefix + shortName; }

    // connections is written as given, so server names in it must already carry the prefix.
    QString writeIni(const QString& shortName, const QString& connections, const QMap<QString, QString>& extra = {})
    {
        const QString path = folder + QLatin1Char('/') + shortName + QStringLiteral(".ini");
        // QSettings would merge with an existing file, and keys of an earlier run would survive.
        QFile::remove(path);
        QSettings s(path, QSettings::IniFormat);
        s.beginGroup(QStringLiteral("Base"));
        s.setValue(QStringLiteral("ServerName"), name(shortName));
        s.setValue(QStringLiteral("AdminServerName"), adminName);
        s.setValue(QStringLiteral("Connections"), connections);
        s.setValue(QStringLiteral("Log"), 1);
        s.setValue(QStringLiteral("LogName"), folder + QStringLiteral("/logs_") + shortName);
        s.setValue(QStringLiteral("BusTickInterval"), 40);
        s.setValue(QStringLiteral("BusWaitTimeout"), 2000);
        s.endGroup();
        // Written after the group is closed, so a key names its own group: "Base/BusTickInterval"
        // replaces the 40 set above.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            s.setValue(it.key(), it.value());
        // The server reads the file from another process, so it must be on disk before start()
        // launches it.
        s.sync();
        return path;
    }

    // Starts bus_testserver on ini shortName.ini (written by writeIni, or written here).
    QProcess* start(const QString& shortName, const QString& connections = QString(),
                    const QMap<QString, QString>& extra = {}, bool keepIni = false)
    {
        // With keepIni the file stays as it is, and connections and extra are ignored.
        const QString ini = keepIni ? folder + QLatin1Char('/') + shortName + QStringLiteral(".ini")
                                    : writeIni(shortName, connections, extra);
        auto* p = new TestProcess(this);
        p->setProgram(QStringLiteral(TESSIL_BIN_DIR "/bus_testserver"));
        p->setArguments({QStringLiteral("-settings"), ini});
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->start();
        // A failed start only warns and the pointer is still returned; the test notices when
        // waitLinked() times out.
        if (!p->waitForStarted(5000))
            qWarning("bus_testserver did not start: %s", qPrintable(p->errorString()));
        // Only the latest process of a name is kept, so end the old one with kill() before
        // starting the name again.
        procs[shortName] = p;
        return p;
    }

    // Everything the process wrote to stderr so far (the log's echo).
    QByteArray errorText(const QString& shortName)
    {
        QProcess* p = procs.value(shortName);
        if (!p)
            return QByteArray();
        // Reading drains the process's buffer, so the text is gathered here. It also outlives a
        // restart under the same name.
        stderrText[shortName] += p->readAllStandardError();
        return stderrText[shortName];
    }

    void kill(const QString& shortName)
    {
        QProcess* p = procs.value(shortName);
        if (!p)
            return;
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(5000);
        }
        // Collects the last output now, before a restart replaces the entry in procs.
        errorText(shortName);
    }

    // Ends the servers still running as a stop signal does, killing only those that outlast the
    // deadline: a killed process writes no leak report, so under the sanitizers the code a test
    // ran in a server would go unchecked.
    void stopAll()
    {
        // All servers are signalled before any is waited for, so they shut down side by side
        // rather than one after another.
        for (QProcess* p : qAsConst(procs)) {
            if (p->state() == QProcess::NotRunning)
                continue;
            const auto pid = pid_t(p->processId());
            ::kill(pid, SIGCONT); // a test may have left it stopped
            ::kill(pid, SIGTERM);
        }
        for (QProcess* p : qAsConst(procs)) {
            if (p->state() != QProcess::NotRunning && !p->waitForFinished(TestTime::deadline(10000))) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    bool linked(const QString& shortName) const
    {
        const QList<TMyLocalSocket*> l = hub->links(name(shortName));
        for (const TMyLocalSocket* s : l) {
            if (s->state() == QLocalSocket::ConnectedState)
                return true;
        }
        return false;
    }

    bool waitLinked(const QString& shortName, int ms = 10000)
    {
        QElapsedTimer t;
        t.start();
        // qWait() runs the event loop, in which the hub accepts links and reads their names.
        while (!linked(shortName) && t.elapsed() < TestTime::deadline(ms))
            QTest::qWait(10);
        return linked(shortName);
    }

    int send(const QString& shortName, const QByteArray& command, const QByteArray& data, int id)
    {
        return hub->SetCommand(name(shortName), command, data, id);
    }

    // Sends a command and waits for the action that answers it (same command and id).
    bool request(const QString& shortName, const QByteArray& command, const QByteArray& data, int id,
                 ReceivedAction* answer = nullptr, int ms = 10000)
    {
        // Only actions that arrive after this point count, so an earlier answer with the same
        // command and id is not mistaken for this one.
        const int from = actions.size();
        if (send(shortName, command, data, id) < 1)
            return false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < TestTime::deadline(ms)) {
            for (int i = from; i < actions.size(); ++i) {
                const ReceivedAction& a = actions.at(i);
                if (a.frame.command == command && a.frame.id == id && a.from == name(shortName).toUtf8()) {
                    if (answer)
                        *answer = a;
                    return true;
                }
            }
            QTest::qWait(5);
        }
        return false;
    }

    // Data frames that a server reported ("DataReceived"), in arrival order.
    QList<ReceivedAction> received(const QString& shortName, int from = 0) const
    {
        // from is an index into actions, which holds the actions of all servers, not into the list
        // returned. To see only new reports, pass the actions.size() noted beforehand.
        QList<ReceivedAction> r;
        for (int i = from; i < actions.size(); ++i) {
            if (actions.at(i).frame.command == "DataReceived" && actions.at(i).from == name(shortName).toUtf8())
                r.append(actions.at(i));
        }
        return r;
    }

    TConnector* hub = nullptr;
    QString folder;
    QString prefix;
    QString adminName;
    QList<ReceivedAction> actions;
    QList<BusFrame> busMessages;
    QMap<QString, QProcess*> procs;
    QMap<QString, QByteArray> stderrText;

private slots:
    void onAction(QByteArray& command, QByteArray& second, QByteArray& data, QColor& colour, int id,
                  TMyLocalSocket* link)
    {
        ReceivedAction a;
        a.frame.type = BusFrame::Action;
        a.frame.command = command;
        a.frame.second = second;
        a.frame.data = data;
        a.frame.colour = colour;
        a.frame.id = id;
        // Without a link the sender stays empty, and request() will not match the action to a
        // server.
        a.from = link ? link->peerName : QByteArray();
        actions.append(a);
    }
    void onBusMessage(QByteArray first, QByteArray second, int id)
    {
        BusFrame f;
        f.type = BusFrame::BusMessage;
        f.command = first;
        f.second = second;
        f.id = id;
        busMessages.append(f);
    }
};
