#include "testsupport/testprocess.h"
#include "testsupport/testtime.h"

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The reaper's loop: only async-signal-safe calls, the test may have threads. It keeps none of
// the test's descriptors (a listening socket held here would still take connections) and
// outlives a signal sent to the test's group.
[[noreturn]] void runReaper(int readFd)
{
    ::setpgid(0, 0);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT})
        ::sigaction(sig, &ignore, nullptr);
    ::dup2(readFd, 3);
    ::syscall(SYS_close_range, 4u, ~0u, 0u);
    const int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(devNull, 0);
    ::dup2(devNull, 1);
    ::dup2(devNull, 2);
    if (devNull > 3)
        ::close(devNull);
    enum { MaxGroups = 4096 };
    pid_t groups[MaxGroups];
    int count = 0;
    pid_t message = 0;
    while (::read(3, &message, sizeof message) == sizeof message) {
        if (message > 0 && count < MaxGroups) {
            groups[count++] = message;
        } else if (message < 0) {
            for (int i = 0; i < count; ++i) {
                if (groups[i] == -message) {
                    groups[i] = groups[--count];
                    break;
                }
            }
        }
    }
    for (int i = 0; i < count; ++i)
        ::kill(-groups[i], SIGKILL);
    ::_exit(0);
}

// Write end of the reaper's pipe; -1 when the reaper could not be started.
int reaperFd()
{
    static const int fd = [] {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return -1;
        const pid_t pid = ::fork();
        if (pid == 0)
            runReaper(fds[0]);
        ::close(fds[0]);
        if (pid < 0) {
            ::close(fds[1]);
            return -1;
        }
        return fds[1];
    }();
    return fd;
}

} // namespace

TestProcess::TestProcess(QObject* parent)
    : QProcess(parent)
    , reaper(reaperFd())
    , testPid(::getpid())
{
    connect(this, &QProcess::started, this, [this] {
        release();
        group = processId();
    });
}

TestProcess::~TestProcess()
{
    // Still running at teardown: asked to stop as a stop signal does, and killed only past the
    // deadline, since a killed process writes no sanitizer leak report.
    if (group > 0 && state() != QProcess::NotRunning) {
        const auto pid = pid_t(processId());
        ::kill(pid, SIGCONT);
        ::kill(pid, SIGTERM);
        waitForFinished(TestTime::deadline(10000));
    }
    endGroup();
}

void TestProcess::endGroup()
{
    release();
    if (state() != QProcess::NotRunning)
        waitForFinished(10000);
}

void TestProcess::setupChildProcess()
{
    ::setpgid(0, 0);
    const pid_t self = ::getpid();
    if (reaper >= 0)
        (void)!::write(reaper, &self, sizeof self);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The test died before the line above took effect.
    if (::getppid() != pid_t(testPid))
        ::_exit(127);
}

void TestProcess::release()
{
    if (group <= 0)
        return;
    ::kill(-pid_t(group), SIGKILL);
    if (reaper >= 0) {
        const pid_t message = -pid_t(group);
        (void)!::write(reaper, &message, sizeof message);
    }
    group = 0;
}
