#pragma once

// A small service shell with the command line of the usual Qt service helper:
//
//   (no option)            start as a daemon (detached, in the background)
//   -e, -exec              run in the foreground
//   -i, -install [account [password]]   write the init script and the systemd unit
//   -u, -uninstall         remove them again
//   -t, -terminate         stop the running instance
//   -p, -pause / -r, -resume             pause or resume the running instance
//   -c, -command <n>       send the numeric command n to the running instance
//   -v, -version           print the version and the state
//   -h, -help              print this help
//
// Extra options, anywhere on the line (tests point them into a temporary folder):
//   --init-script=PATH   (default /etc/init.d/<daemon name>)
//   --systemd-unit=PATH  (default /etc/systemd/system/<daemon name>.service)
//   --state-dir=PATH     (default "Run" beside the program file) where the pid file and the
//                        control socket live; it must be a folder of the service's user that no
//                        one else may write, or nothing is started or signalled
//
// A running instance is controlled through a local socket in the state folder, or with signals:
// SIGTERM and SIGINT stop it, SIGUSR1 pauses, SIGUSR2 resumes. A signal goes only to a process that
// runs this same program file.

#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QStringList>

class QIODevice;
class QLocalServer;
class QSocketNotifier;

class ServiceShell
{
public:
    enum ServiceFlag {
        Default = 0x00,
        CanBeSuspended = 0x01,
        CannotBeStopped = 0x02,
        NeedsStopOnShutdown = 0x04,
    };
    enum StartupType { AutoStartup = 0, ManualStartup };

    ServiceShell(int argc, char** argv, const QString& name, const QString& daemonName);
    virtual ~ServiceShell();

    int exec();

    QString serviceName() const { return name; }
    QString serviceDescription() const { return description; }
    void setServiceDescription(const QString& text) { description = text; }
    int serviceFlags() const { return flags; }
    void setServiceFlags(int f) { flags = f; }
    StartupType startupType() const { return startup; }
    void setStartupType(StartupType type) { startup = type; }

    QString initScriptPath() const { return initScript; }
    QString systemdUnitPath() const { return unitPath; }
    QString pidFilePath() const;
    QString controlSocketPath() const;

    static ServiceShell* instance() { return current; }

    // Used by the control channel and the signal handlers of a running instance.
    void requestStop();
    void requestPause();
    void requestResume();
    void requestCommand(int code);
    bool isPaused() const { return paused; }

protected:
    virtual void createApplication(int& argc, char** argv) = 0;
    virtual int executeApplication() = 0;
    virtual void start() = 0;
    virtual void stop() {}
    virtual void pause() {}
    virtual void resume() {}
    virtual void processCommand(int) {}

private:
    int runForeground();
    int runDaemon();
    int install(const QString& account, const QString& password);
    int uninstall();
    int sendControl(const QByteArray& command);
    void answerControlLine(QIODevice* client, const QByteArray& line);
    int terminate();
    int printState();
    void printHelp() const;
    qint64 runningPid() const;
    bool privateStateDir(bool create, QString* why) const;
    bool isOwnProcess(qint64 pid) const;
    bool writePidFile(QString* why) const;
    bool isInstalled() const;
    QString executablePath() const;
    void ensureApplication();

    int argc;
    char** argv;
    QStringList args;
    QString name;
    QString daemonName;
    QString description;
    int flags = Default;
    StartupType startup = AutoStartup;
    QString initScript;
    QString unitPath;
    QString stateDir;
    bool running = false;
    bool stopped = false;
    bool paused = false;
    QLocalServer* control = nullptr;
    QSocketNotifier* signalNotifier = nullptr;

    static ServiceShell* current;
};

template <typename Application>
class ServiceBase : public ServiceShell
{
public:
    ServiceBase(int argc, char** argv, const QString& name, const QString& daemonName)
        : ServiceShell(argc, argv, name, daemonName)
    {
    }
    ~ServiceBase() override { delete app; }

protected:
    Application* application() const { return app; }
    void createApplication(int& argc, char** argv) override
    {
        if (!app)
            app = new Application(argc, argv);
    }
    int executeApplication() override { return app->exec(); }

private:
    Application* app = nullptr;
};
