/*
 * Carries a signal out of its handler into the Qt event loop: install() opens the pair and sets
 * the handlers, onStopSignal() sends the number as one byte, onReadable() turns it into
 * received().
 */
#include "bus/stopsignals.h"

#include "common/tlog.h"

#include <QSocketNotifier>

#include <csignal>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Global because a signal handler is passed no object; -1 means no pair is open.
int signalPair[2] = {-1, -1};

const int stopSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onStopSignal(int number)
{
    // write() may change errno, which the interrupted code may still have to read.
    const int saved = errno;
    const char c = char(number);
    if (signalPair[0] >= 0)
        (void)!::write(signalPair[0], &c, 1);
    errno = saved;
}

} // namespace

StopSignals::StopSignals(QObject* parent)
    : QObject(parent)
{
}

StopSignals::~StopSignals()
{
    if (!notifier)
        return;
    // Before the closes, so that a late signal finds no handler writing to a closed descriptor.
    for (const int number : stopSignals)
        ::signal(number, SIG_DFL);
    ::close(signalPair[0]);
    ::close(signalPair[1]);
    signalPair[0] = signalPair[1] = -1;
}

bool StopSignals::install()
{
    if (notifier)
        return true;
    if (signalPair[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPair) != 0) {
        logMessage(QStringLiteral("Stop signals are not handled: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    notifier = new QSocketNotifier(signalPair[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &StopSignals::onReadable);
    struct sigaction sa = {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (const int number : stopSignals)
        sigaction(number, &sa, nullptr);
    return true;
}

void StopSignals::onReadable()
{
    // One byte per activation; those left raise the notifier again: SIGTERM, then SIGINT give
    // received(15), received(2).
    char c = 0;
    if (::read(signalPair[1], &c, 1) != 1)
        return;
    emit received(int(c));
}
