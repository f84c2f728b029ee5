/*
 * Runs a program as a Unix service and is also the command line tool that installs, removes and
 * controls it. exec() picks the role from the first argument: the service role opens a control
 * socket, writes a pid file and runs the event loop, while the control role talks to that socket
 * or falls back on signals to the pid. Both must use the same state folder, whose owner and mode
 * are checked first. Signals and socket commands end in the same request methods, which guard the
 * running, stopped and paused flags.
 */
#include "supervisor/serviceshell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

ServiceShell* ServiceShell::current = nullptr;

namespace {

// Global because a signal handler gets no object: onSignal() writes to end 1 and the notifier set
// up in runForeground() reads end 0. Until then both are -1 and the handler writes nothing.
int signalPipe[2] = {-1, -1};

// Answers that may wait for a control client; each reads its one answer, so one past this reads
// none of them.
constexpr qint64 ControlAnswerBytes = 64 * 1024;
// Every command is a short word; more than this with no line end is no client of ours.
constexpr qint64 ControlLineBytes = 4 * 1024;

// Passes the signal number on as one byte, since write() is one of the few calls allowed in a
// handler. errno is put back because the interrupted code may be about to read it.
void onSignal(int sig)
{
    const char c = char(sig);
    const int saved = errno;
    if (signalPipe[1] >= 0)
        (void)!::write(signalPipe[1], &c, 1);
    errno = saved;
}

void print(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

void printError(const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

bool processAlive(qint64 pid)
{
    // EPERM means that the process exists but belongs to another user, so it counts as alive. Zero
    // and negative ids are refused first, as kill() would take them for process groups.
    if (pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno != EPERM))
        return false;
    // A process that has ended but was not reaped yet by its parent is no longer running.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        // The program name stands in brackets and may itself hold blanks or brackets, so the state
        // letter is looked for after the last one: in "812 (a) b) Z 1" it is the Z two places on.
        const int close = line.lastIndexOf(')');
        if (close > 0 && close + 2 < line.size() && line.at(close + 2) == 'Z')
            return false;
    }
    return true;
}

// The program file a process runs, as /proc shows it; empty when it cannot be read (another
// user's process, or gone). A replaced file shows with " (deleted)" after its name.
QString processExecutable(qint64 pid)
{
    char buffer[4096];
    const QByteArray link = QByteArrayLiteral("/proc/") + QByteArray::number(pid) + QByteArrayLiteral("/exe");
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer - 1);
    if (n <= 0)
        return QString();
    QString path = QFile::decodeName(QByteArray(buffer, int(n)));
    // Cutting these 10 characters lets a service whose program file was replaced while it ran
    // still match the path in isOwnProcess().
    if (path.endsWith(QLatin1String(" (deleted)")))
        path.chop(10);
    return path;
}

// The text goes to a temporary file that commit() renames over the target, so a failure leaves an
// existing file as it was. A failed write() needs no test of its own: QSaveFile remembers it and
// commit() then returns false.
bool writeTextFile(const QString& path, const QByteArray& text, QFileDevice::Permissions permissions, QString* error)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    file.write(text);
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    QFile::setPermissions(path, permissions);
    return true;
}

QString shellQuote(const QString& text)
{
    QString quoted = text;
    // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
    // quote added and the string opened again: a'b becomes 'a'\''b'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// A word of a command line as systemd reads it: quoted, with its own escapes, and "%" doubled so
// that no specifier is expanded. systemd expands variables in the arguments only, never in the
// program's path: there a "$" stays as it is, in an argument it is doubled.
QString systemdQuote(const QString& text, bool argument)
{
    QString quoted;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%') || (argument && c == QLatin1Char('$')))
            quoted += c;
        quoted += c;
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// A line break would start a new setting of the unit, and systemd runs no program whose path holds
// a quote or a backslash ("special characters"): such a path cannot go into the unit.
bool unitCannotName(const QString& path)
{
    for (const QChar c : path) {
        if (c.category() == QChar::Other_Control || c == QLatin1Char('"') || c == QLatin1Char('\'')
            || c == QLatin1Char('\\'))
            return true;
    }
    return false;
}

// An account name as useradd takes it (the unit's "User=" and the scripts' runuser).
bool isAccountName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.-]{0,31}\\$?$"));
    return pattern.match(name).hasMatch();
}

} // namespace

ServiceShell::ServiceShell(int argc_, char** argv_, const QString& name_, const QString& daemonName_)
    : argc(argc_)
    , argv(argv_)
    , name(name_)
    , daemonName(daemonName_)
{
    current = this;
    initScript = QStringLiteral("/etc/init.d/") + daemonName;
    unitPath = QStringLiteral("/etc/systemd/system/") + daemonName + QStringLiteral(".service");
    stateDir.clear();
    // The path options may stand anywhere and are taken out here, so that exec() finds the action
    // first in args. A service started with its own --state-dir must be controlled with the same
    // one, or its pid file and socket are not found.
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a.startsWith(QLatin1String("--init-script=")))
            initScript = a.mid(14);
        else if (a.startsWith(QLatin1String("--systemd-unit=")))
            unitPath = a.mid(15);
        else if (a.startsWith(QLatin1String("--state-dir=")))
            stateDir = a.mid(12);
        else
            args.append(a);
    }
    // The pid file and the control socket live where only the service's own user can write: a
    // folder of the installation, never the shared temporary folder.
    if (stateDir.isEmpty())
        stateDir = QFileInfo(executablePath()).absolutePath() + QStringLiteral("/Run");
}

ServiceShell::~ServiceShell()
{
    if (current == this)
        current = nullptr;
}

QString ServiceShell::executablePath() const
{
    // The link in /proc names the running file with links resolved, whatever argv[0] says; argv[0]
    // serves only when that gives nothing. isOwnProcess() compares with this path.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return self.isEmpty() ? QFileInfo(QString::fromLocal8Bit(argv[0])).absoluteFilePath() : self;
}

QString ServiceShell::pidFilePath() const
{
    return stateDir + QLatin1Char('/') + daemonName + QStringLiteral(".pid");
}

QString ServiceShell::controlSocketPath() const
{
    return stateDir + QLatin1Char('/') + daemonName + QStringLiteral(".ctl");
}

// Tests that the folder belongs to the effective user and that group and others have no write bit;
// otherwise why holds the cause. With create it makes only the last folder of the path, so the
// parent must exist, and an existing folder is tested but not changed. Because of the owner test,
// control commands have to run under the service's account, as the init script does with runuser.
bool ServiceShell::privateStateDir(bool create, QString* why) const
{
    const QByteArray path = QFile::encodeName(stateDir);
    if (create && ::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat st {};
    // lstat() looks at a link itself, so a link to a folder fails the folder test below.
    if (::lstat(path.constData(), &st) != 0) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *why = QStringLiteral("not a folder (a link or a file)");
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        *why = QStringLiteral("owned by another user");
        return false;
    }
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        *why = QStringLiteral("others may write in it");
        return false;
    }
    return true;
}

bool ServiceShell::isOwnProcess(qint64 pid) const
{
    // Only a process that runs this very program file is ours to signal.
    return processAlive(pid) && processExecutable(pid) == executablePath();
}

// runDaemon() forks before there is an application object, so exec() leaves this call out on that
// path and runForeground() makes it after the forks.
void ServiceShell::ensureApplication()
{
    if (!QCoreApplication::instance())
        createApplication(argc, argv);
}

int ServiceShell::exec()
{
    const QString a = args.isEmpty() ? QString() : args.first();
    if (a == QLatin1String("-i") || a == QLatin1String("-install")) {
        ensureApplication();
        return install(args.value(1), args.value(2));
    }
    if (a == QLatin1String("-u") || a == QLatin1String("-uninstall")) {
        ensureApplication();
        return uninstall();
    }
    if (a == QLatin1String("-e") || a == QLatin1String("-exec"))
        return runForeground();
    if (a == QLatin1String("-t") || a == QLatin1String("-terminate")) {
        ensureApplication();
        return terminate();
    }
    if (a == QLatin1String("-p") || a == QLatin1String("-pause")) {
        ensureApplication();
        return sendControl("pause");
    }
    if (a == QLatin1String("-r") || a == QLatin1String("-resume")) {
        ensureApplication();
        return sendControl("resume");
    }
    if (a == QLatin1String("-c") || a == QLatin1String("-command")) {
        ensureApplication();
        bool ok = false;
        const int code = args.value(1).toInt(&ok);
        if (!ok) {
            printError(QStringLiteral("The option %1 needs a number\n").arg(a));
            return -1;
        }
        return sendControl("command " + QByteArray::number(code));
    }
    if (a == QLatin1String("-v") || a == QLatin1String("-version")) {
        ensureApplication();
        return printState();
    }
    if (a == QLatin1String("-h") || a == QLatin1String("-help")) {
        printHelp();
        return 0;
    }
    // Reached with no argument and also with one that matches none of the options above.
    return runDaemon();
}

void ServiceShell::printHelp() const
{
    print(QStringLiteral(
              "%1 -[i|u|e|t|p|r|c|v|h]\n"
              "\t-i(nstall) [account] [password]\t: Install the service, optionally running under an account\n"
              "\t-u(ninstall)\t: Uninstall the service.\n"
              "\t-e(xec)\t\t: Run as a regular application. Useful for debugging.\n"
              "\t-t(erminate)\t: Stop the service.\n"
              "\t-p(ause)\t: Pause the service.\n"
              "\t-r(esume)\t: Resume a paused service.\n"
              "\t-c(ommand) num\t: Send command code num to the service.\n"
              "\t-v(ersion)\t: Print version and status information.\n"
              "\t-h(elp)   \t: Show this help\n"
              "\tNo arguments\t: Start the service.\n"
              "\t--init-script=PATH --systemd-unit=PATH --state-dir=PATH : where install and control look\n")
              .arg(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName()));
}

// Returns 0 in every doubtful case: a folder that fails the check, no file, an empty file, text
// that is no number, or a pid now used by another program. The last can follow a crash, which
// leaves the pid file behind.
qint64 ServiceShell::runningPid() const
{
    QString why;
    if (!privateStateDir(false, &why))
        return 0;
    // Never through a link: only the file itself counts.
    const int fd = ::open(QFile::encodeName(pidFilePath()).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char buffer[32];
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0)
        return 0;
    const qint64 pid = QByteArray(buffer, int(n)).trimmed().toLongLong();
    return isOwnProcess(pid) ? pid : 0;
}

bool ServiceShell::writePidFile(QString* why) const
{
    const QByteArray path = QFile::encodeName(pidFilePath());
    // Whatever stands there (a stale file, a planted link) goes; the new file is made afresh.
    ::unlink(path.constData());
    // O_EXCL makes open() fail if something appears at the path after the unlink(), so the pid is
    // not written into a file that another process made.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const QByteArray text = QByteArray::number(qint64(::getpid())) + '\n';
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == ssize_t(text.size());
    if (!ok)
        *why = QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return ok;
}

bool ServiceShell::isInstalled() const
{
    QSettings registry(QSettings::SystemScope, QStringLiteral("Trolltech"));
    return registry.contains(QStringLiteral("services/%1/path").arg(name)) || QFileInfo::exists(initScript);
}

// Forks twice: the first child leaves the terminal with setsid(), and the second, being no session
// leader, cannot gain a terminal by opening one. The tests come before the forks so that their
// messages still reach the caller; when runForeground() repeats them, output already goes to
// /dev/null. The caller's process gets 0 once the second fork has worked, which does not yet mean
// that start() has run.
int ServiceShell::runDaemon()
{
    QString why;
    if (!privateStateDir(true, &why)) {
        printError(QStringLiteral("The service %1 is not started: its state folder %2 is unsafe: %3\n").arg(name, stateDir, why));
        return -1;
    }
    if (runningPid() != 0) {
        printError(QStringLiteral("The service %1 is already running\n").arg(name));
        return -1;
    }
    // Text still in the buffers would be copied by fork() and could be printed by more than one
    // process.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t first = ::fork();
    if (first < 0) {
        printError(QStringLiteral("The service %1 could not be started: fork failed\n").arg(name));
        return -1;
    }
    if (first > 0) {
        int status = 0;
        ::waitpid(first, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::setsid();
    const pid_t second = ::fork();
    if (second < 0)
        ::_exit(1);
    if (second > 0)
        ::_exit(0);
    const int devNull = ::open("/dev/null", O_RDWR);
    if (devNull >= 0) {
        ::dup2(devNull, 0);
        ::dup2(devNull, 1);
        ::dup2(devNull, 2);
        // If a standard descriptor was closed at the start, open() may have returned 0, 1 or 2,
        // which has to stay open.
        if (devNull > 2)
            ::close(devNull);
    }
    return runForeground();
}

// Hosts the service until executeApplication() returns, and passes on its code. The order matters:
// the tests come first, since the socket file is deleted further down; then the application, which
// the notifier and the socket need; then signals, socket and pid file, so that the service can be
// reached before start() is called.
int ServiceShell::runForeground()
{
    QString why;
    if (!privateStateDir(true, &why)) {
        printError(QStringLiteral("The service %1 is not started: its state folder %2 is unsafe: %3\n").arg(name, stateDir, why));
        return -1;
    }
    if (runningPid() != 0) {
        printError(QStringLiteral("The service %1 is already running\n").arg(name));
        return -1;
    }
    ensureApplication();
    QCoreApplication* app = QCoreApplication::instance();

    // Signals arrive through a pipe, so they are handled on the event loop like everything else.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
        ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
        // Only the writing end is non-blocking: the handler must not hang on a full buffer, and a
        // byte that finds no room is dropped.
        signalNotifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, app);
        QObject::connect(signalNotifier, &QSocketNotifier::activated, app, [this]() {
            char sig = 0;
            if (::read(signalPipe[0], &sig, 1) != 1)
                return;
            if (sig == SIGTERM || sig == SIGINT || sig == SIGHUP)
                requestStop();
            else if (sig == SIGUSR1)
                requestPause();
            else if (sig == SIGUSR2)
                requestResume();
        });
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2})
            ::sigaction(sig, &sa, nullptr);
    }
    ::signal(SIGPIPE, SIG_IGN);

    control = new QLocalServer(app);
    control->setSocketOptions(QLocalServer::UserAccessOption);
    // A crashed service leaves its socket file, which would make listen() fail. The runningPid()
    // test above has already ruled out a live instance that is known by its pid file.
    QLocalServer::removeServer(controlSocketPath());
    // A failure here is not fatal: sendControl() can still stop, pause and resume through signals,
    // though numbered commands need the socket.
    if (!control->listen(controlSocketPath()))
        printError(QStringLiteral("Control socket %1: %2\n").arg(controlSocketPath(), control->errorString()));
    QObject::connect(control, &QLocalServer::newConnection, app, [this]() {
        while (QLocalSocket* client = control->nextPendingConnection()) {
            // deleteLater() waits for the event loop, so client stays valid in the reader below
            // even after abort() has disconnected it.
            QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            QObject::connect(client, &QLocalSocket::readyRead, client, [this, client]() {
                // Lines sent together come in one read: each is answered.
                while (client->state() == QLocalSocket::ConnectedState && client->canReadLine()) {
                    if (client->bytesToWrite() > ControlAnswerBytes) {
                        printError(QStringLiteral("A control client that reads none of its answers is closed\n"));
                        client->abort();
                        return;
                    }
                    answerControlLine(client, client->readLine().trimmed());
                    client->flush();
                }
                // For a client still connected, what remains here has no line end, so it can only
                // grow; past 4096 bytes the client is dropped.
                if (client->bytesAvailable() > ControlLineBytes) {
                    printError(QStringLiteral("A control client that sends a line without end is closed\n"));
                    client->abort();
                }
            });
        }
    });

    if (!writePidFile(&why))
        printError(QStringLiteral("Pid file %1: %2\n").arg(pidFilePath(), why));

    // Set before start(), as the request methods ignore everything while it is false.
    running = true;
    start();
    const int rc = executeApplication();
    // The loop can also end without requestStop(), for instance through a direct quit(); stop() is
    // then called here. The flag goes up first, so that a request coming in during stop() does not
    // call it twice.
    if (!stopped) {
        stopped = true;
        stop();
    }
    running = false;
    control->close();
    // Removed after stop(), so that a second start is refused as long as this one is still
    // shutting down.
    QFile::remove(pidFilePath());
    return rc;
}

// Handles one trimmed line and writes one reply line, which sendControl() reads up to the line
// end. For pause and resume "ok" means only that the service supports them: pausing a paused
// service also gets it, although requestPause() then does nothing.
void ServiceShell::answerControlLine(QIODevice* client, const QByteArray& line)
{
    QByteArray reply = "ok\n";
    if (line == "terminate") {
        // Put off to the event loop so that the reply and the flush after it go out first; stop()
        // may take long.
        QTimer::singleShot(0, QCoreApplication::instance(), [this]() { requestStop(); });
    } else if (line == "pause") {
        if (flags & CanBeSuspended)
            requestPause();
        else
            reply = "refused\n";
    } else if (line == "resume") {
        if (flags & CanBeSuspended)
            requestResume();
        else
            reply = "refused\n";
    } else if (line.startsWith("command ")) {
        requestCommand(line.mid(8).toInt());
    } else if (line == "state") {
        reply = paused ? "paused\n" : "running\n";
    } else {
        reply = "unknown\n";
    }
    client->write(reply);
}

// Sets stopped before it calls stop(), so that a repeated request, say a second SIGTERM, returns
// at the first test. quit() then ends the event loop, and runForeground() sees the flag and does
// not stop again.
void ServiceShell::requestStop()
{
    if (stopped || !running)
        return;
    if (flags & CannotBeStopped)
        return;
    stopped = true;
    stop();
    QCoreApplication::quit();
}

// CanBeSuspended is tested here too because SIGUSR1 comes straight from the notifier, without
// passing answerControlLine().
void ServiceShell::requestPause()
{
    if (!running || stopped || paused || !(flags & CanBeSuspended))
        return;
    paused = true;
    pause();
}

void ServiceShell::requestResume()
{
    if (!running || stopped || !paused || !(flags & CanBeSuspended))
        return;
    paused = false;
    resume();
}

void ServiceShell::requestCommand(int code)
{
    if (running && !stopped)
        processCommand(code);
}

// Sends one command line to the running service and returns 0 on "ok", otherwise -1 with a
// message. It uses blocking waits, so the control role needs no event loop. After the fallback to
// a signal, 0 means only that the signal was sent, as no answer comes back.
int ServiceShell::sendControl(const QByteArray& command)
{
    QString why;
    if (!privateStateDir(false, &why)) {
        printError(QStringLiteral("The service %1 is not controlled: its state folder %2 is unsafe: %3\n").arg(name, stateDir, why));
        return -1;
    }
    QLocalSocket socket;
    socket.connectToServer(controlSocketPath());
    if (!socket.waitForConnected(3000)) {
        // Without the control socket a signal still does it.
        const qint64 pid = runningPid();
        int sig = 0;
        if (command == "pause")
            sig = SIGUSR1;
        else if (command == "resume")
            sig = SIGUSR2;
        else if (command == "terminate")
            sig = SIGTERM;
        // runningPid() names only a process that runs this program.
        if (pid != 0 && sig != 0 && ::kill(pid_t(pid), sig) == 0)
            return 0;
        printError(QStringLiteral("The service %1 is not running\n").arg(name));
        return -1;
    }
    socket.write(command + '\n');
    socket.flush();
    // flush() may have sent everything already, and waitForBytesWritten() would then return false
    // with nothing left to write; hence the first test.
    if (socket.bytesToWrite() > 0 && !socket.waitForBytesWritten(3000)) {
        printError(QStringLiteral("The service %1 does not listen\n").arg(name));
        return -1;
    }
    QByteArray reply;
    // Ends at the line break, or when 5 s pass without data or the service closes the connection;
    // an empty reply then counts as a failure.
    while (!reply.contains('\n') && socket.waitForReadyRead(5000))
        reply += socket.readAll();
    reply = reply.trimmed();
    if (reply == "ok")
        return 0;
    printError(QStringLiteral("The service %1 answered \"%2\"\n").arg(name, QString::fromUtf8(reply)));
    return -1;
}

int ServiceShell::terminate()
{
    // Read before the command goes out, because the service deletes its pid file while it stops.
    const qint64 pid = runningPid();
    if (sendControl("terminate") != 0)
        return -1;
    // Stopping the servers takes a few seconds each; wait for the process to end.
    for (int i = 0; i < 1200 && processAlive(pid); ++i)
        QThread::msleep(100);
    // 1200 rounds of 100 ms make 120 s, the same limit as TimeoutStopSec in the unit. An ended
    // process that was not reaped yet counts as gone in processAlive().
    if (processAlive(pid)) {
        printError(QStringLiteral("The service %1 did not stop within 120 s\n").arg(name));
        return -1;
    }
    print(QStringLiteral("The service %1 has been stopped\n").arg(name));
    return 0;
}

int ServiceShell::printState()
{
    const QString version = QCoreApplication::applicationVersion();
    print(QStringLiteral("The service\n\t\"%1\"\n\t%2\n\t%3\n\nis %4 and %5.\n")
              .arg(name, executablePath(), version.isEmpty() ? QStringLiteral("(no version)") : version,
                   isInstalled() ? QStringLiteral("installed") : QStringLiteral("not installed"),
                   runningPid() != 0 ? QStringLiteral("running") : QStringLiteral("not running")));
    return 0;
}

// Tests its input before it writes, then puts down the init script, the systemd unit and the
// settings that isInstalled() looks up. It neither enables nor starts the service. Both files name
// the program's present path, so moving the program calls for a new install.
int ServiceShell::install(const QString& account, const QString& password)
{
    if (!password.isEmpty())
        print(QStringLiteral("The password is not used: the service account needs none here, and it is not stored.\n"));
    const QString exe = executablePath();
    const QString dir = QFileInfo(exe).absolutePath();
    const QString user = account.isEmpty() ? QStringLiteral("root") : account;
    if (!isAccountName(user)) {
        printError(QStringLiteral("The service %1 is not installed: \"%2\" is no account name\n").arg(name, user));
        return -1;
    }
    if (unitCannotName(exe)) {
        printError(QStringLiteral("The service %1 is not installed: its program path holds a control character, a quote "
                                  "or a backslash, which a systemd unit cannot name\n")
                       .arg(name));
        return -1;
    }

    // In the script, run() changes to the service's account only when the caller is another user,
    // because privateStateDir() demands the owner. recover() starts the updater only when it finds
    // traces of an unfinished update, and only its exit status 3 keeps the service down. A restart
    // stops the service first and recovers next, so the recovery comes after the request to stop.
    QByteArray script;
    script += "#!/bin/sh\n"
              "### BEGIN INIT INFO\n"
              "# Provides:          " + daemonName.toUtf8() + "\n"
              "# Required-Start:    $network $remote_fs $syslog\n"
              "# Required-Stop:     $network $remote_fs $syslog\n"
              "# Should-Start:      postgresql\n"
              "# Default-Start:     " + QByteArray(startup == AutoStartup ? "2 3 4 5" : "") + "\n"
              "# Default-Stop:      0 1 6\n"
              "# Short-Description: " + description.toUtf8() + "\n"
              "### END INIT INFO\n"
              "# Written by \"" + exe.toUtf8() + " -install\".\n"
              "DAEMON=" + shellQuote(exe).toUtf8() + "\n"
              "RUNAS=" + shellQuote(user).toUtf8() + "\n"
              "[ -r /lib/lsb/init-functions ] && . /lib/lsb/init-functions\n"
              "run() {\n"
              "  if [ \"$(id -un)\" = \"$RUNAS\" ]; then \"$DAEMON\" \"$@\"; else runuser -u \"$RUNAS\" -- \"$DAEMON\" \"$@\"; fi\n"
              "}\n"
              "# An update cut off by a kill or a power loss is undone or finished before anything runs;\n"
              "# while an update has the server down for its switch, the start waits for it or fails (3).\n"
              "recover() {\n"
              "  R=\"$(dirname \"$DAEMON\")/..\"; U=\"$R/Updates\"\n"
              "  if [ -x \"$U/VeltUpdater\" ] && { [ -f \"$U/.update.journal\" ] || [ -e \"$R/.velt.stage\" ] || ls -A \"$R/Backups\" \"$R/.velt.backups\" 2>/dev/null | grep -q '^\\.velt-'; }; then\n"
              "    if [ \"$(id -un)\" = \"$RUNAS\" ]; then \"$U/VeltUpdater\" --recover; else runuser -u \"$RUNAS\" -- \"$U/VeltUpdater\" --recover; fi\n"
              "    [ $? -ne 3 ] || { echo \"An update holds the installation: the service is not started now.\" >&2; return 3; }\n"
              "  fi\n"
              "  return 0\n"
              "}\n"
              "case \"$1\" in\n"
              "  start)   recover || exit 3; cd \"$(dirname \"$DAEMON\")\" && run ;;\n"
              "  stop)    run -t ;;\n"
              "  restart|force-reload) run -t; recover || exit 3; cd \"$(dirname \"$DAEMON\")\" && run ;;\n"
              "  status)  run -v ;;\n"
              "  *) echo \"Usage: $0 {start|stop|restart|status}\" >&2; exit 3 ;;\n"
              "esac\n";

    // The unit runs -e, which does not fork, as Type=simple takes the started process for the
    // service itself. KillMode=mixed sends SIGTERM to that process alone, which gives stop() up to
    // TimeoutStopSec to finish; what is left is then killed. WorkingDirectory is not quoted, but
    // its "%" is doubled like the one in ExecStart.
    QByteArray unit;
    unit += "[Unit]\n"
            "Description=" + description.toUtf8() + "\n"
            "After=network.target postgresql.service\n"
            "\n"
            "[Service]\n"
            "Type=simple\n"
            "ExecStart=" + systemdQuote(exe, false).toUtf8() + " -e\n"
            "WorkingDirectory=" + QString(dir).replace(QLatin1Char('%'), QStringLiteral("%%")).toUtf8() + "\n"
            "User=" + user.toUtf8() + "\n"
            "KillMode=mixed\n"
            // Every gateway connection and server link takes a descriptor: systemd's 1,024 are
            // soon gone under a flood of connects.
            "LimitNOFILE=65536\n"
            "TimeoutStopSec=120\n"
            "Restart=on-failure\n"
            "\n"
            "[Install]\n"
            "WantedBy=multi-user.target\n";

    QString error;
    if (!writeTextFile(initScript, script,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                           | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther,
                       &error)) {
        printError(QStringLiteral("The service %1 could not be installed: %2: %3\n").arg(name, initScript, error));
        return -1;
    }
    if (!writeTextFile(unitPath, unit,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther,
                       &error)) {
        // Without this the init script alone would make isInstalled() report an installed service.
        QFile::remove(initScript);
        printError(QStringLiteral("The service %1 could not be installed: %2: %3\n").arg(name, unitPath, error));
        return -1;
    }

    QSettings registry(QSettings::SystemScope, QStringLiteral("Trolltech"));
    registry.beginGroup(QStringLiteral("services/%1").arg(name));
    registry.setValue(QStringLiteral("path"), exe);
    registry.setValue(QStringLiteral("description"), description);
    registry.setValue(QStringLiteral("automaticStartup"), int(startup));
    registry.setValue(QStringLiteral("user"), user);
    registry.setValue(QStringLiteral("initScript"), initScript);
    registry.setValue(QStringLiteral("systemdUnit"), unitPath);
    registry.endGroup();
    registry.sync();

    print(QStringLiteral("The service %1 has been installed under: %2\n"
                         "Init script: %3\nsystemd unit: %4 (enable it with \"systemctl enable %5\")\n")
              .arg(name, exe, initScript, unitPath, daemonName));
    return 0;
}

// Each part is removed only if it is there, so a half-finished install can be cleared and a second
// try goes on where the first one failed. Finding no part at all is an error. A running service is
// not stopped here.
int ServiceShell::uninstall()
{
    bool any = false;
    if (QFileInfo::exists(initScript)) {
        any = true;
        if (!QFile::remove(initScript)) {
            printError(QStringLiteral("The service %1 could not be uninstalled: %2 stays\n").arg(name, initScript));
            return -1;
        }
    }
    if (QFileInfo::exists(unitPath)) {
        any = true;
        if (!QFile::remove(unitPath)) {
            printError(QStringLiteral("The service %1 could not be uninstalled: %2 stays\n").arg(name, unitPath));
            return -1;
        }
    }
    QSettings registry(QSettings::SystemScope, QStringLiteral("Trolltech"));
    if (registry.childGroups().contains(QStringLiteral("services"))) {
        registry.beginGroup(QStringLiteral("services"));
        if (registry.childGroups().contains(name))
            any = true;
        // Drops the whole group of this service and leaves those of other services alone.
        registry.remove(name);
        registry.endGroup();
        registry.sync();
    }
    if (!any) {
        printError(QStringLiteral("The service %1 is not installed\n").arg(name));
        return -1;
    }
    print(QStringLiteral("The service %1 has been uninstalled.\n").arg(name));
    return 0;
}
