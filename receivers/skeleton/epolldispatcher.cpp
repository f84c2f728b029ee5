#include "receivers/skeleton/epolldispatcher.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimerEvent>
#include <QVarLengthArray>

#include <sys/eventfd.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

// Qt's own dispatchers answer hasPendingEvents() from the same count.
Q_CORE_EXPORT uint qGlobalPostedEventsCount();

namespace {

constexpr int MaxEvents = 256;

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

EpollEventDispatcher::EpollEventDispatcher(QObject* parent)
    : QAbstractEventDispatcher(parent)
{
    epollFd = epoll_create1(EPOLL_CLOEXEC);
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (epollFd >= 0 && wakeFd >= 0) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = wakeFd;
        if (epoll_ctl(epollFd, EPOLL_CTL_ADD, wakeFd, &ev) != 0) {
            ::close(wakeFd);
            wakeFd = -1;
        }
    }
    events.resize(MaxEvents);
}

EpollEventDispatcher::~EpollEventDispatcher()
{
    if (wakeFd >= 0)
        ::close(wakeFd);
    if (epollFd >= 0)
        ::close(epollFd);
}

bool EpollEventDispatcher::installForMainThread()
{
    auto* dispatcher = new EpollEventDispatcher;
    if (!dispatcher->isValid()) {
        qWarning("epoll is not available (%s): Qt's own event loop is used", std::strerror(errno));
        delete dispatcher;
        return false;
    }
    QCoreApplication::setEventDispatcher(dispatcher);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The pass

bool EpollEventDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags)
{
    interrupted.storeRelaxed(0);
    emit awake();
    QCoreApplication::sendPostedEvents();

    const bool includeTimers = !(flags & QEventLoop::X11ExcludeTimers);
    const bool includeNotifiers = !(flags & QEventLoop::ExcludeSocketNotifiers);
    const bool canWait = (flags & QEventLoop::WaitForMoreEvents) && !interrupted.loadRelaxed();
    if (canWait)
        emit aboutToBlock();
    if (interrupted.loadRelaxed())
        return false;
    // Posted meanwhile by this thread (it wrote no wake-up): delivered in the next pass, unblocked.
    const bool postedHere = ownWakeUp.fetchAndStoreRelaxed(0) != 0 || qGlobalPostedEventsCount() > 0;
    const int timeout = postedHere ? 0 : waitMs(canWait, includeTimers);

    int handled = 0;
    if (includeNotifiers) {
        applyWatches();
        const int ready = epoll_wait(epollFd, events.data(), events.size(), timeout);
        if (ready < 0 && errno != EINTR)
            qWarning("epoll_wait: %s", std::strerror(errno));
        if (ready > 0)
            handled += activateNotifiers(ready);
    } else {
        // Only a wake-up may end the wait: ready sockets stay for a later pass.
        pollfd p{wakeFd, POLLIN, 0};
        if (::poll(&p, 1, timeout) > 0) {
            drainWakeUp();
            ++handled;
        }
    }
    if (includeTimers)
        handled += activateTimers();
    return handled > 0;
}

bool EpollEventDispatcher::hasPendingEvents()
{
    return qGlobalPostedEventsCount() > 0;
}

int EpollEventDispatcher::waitMs(bool canWait, bool includeTimers) const
{
    if (!canWait)
        return 0;
    if (!includeTimers)
        return -1;
    const qint64 now = steadyMs();
    qint64 wait = -1;
    for (const Timer& t : timers) {
        if (t.running)
            continue;
        const qint64 left = qMax<qint64>(0, t.deadline - now);
        if (wait < 0 || left < wait)
            wait = left;
    }
    return int(qMin<qint64>(wait, 24 * 3600 * 1000));
}

int EpollEventDispatcher::activateNotifiers(int ready)
{
    int handled = 0;
    for (int i = 0; i < ready; ++i) {
        const int fd = events.at(i).data.fd;
        const uint32_t what = events.at(i).events;
        if (fd == wakeFd) {
            drainWakeUp();
            ++handled;
            continue;
        }
        const auto it = watches.constFind(fd);
        if (it == watches.constEnd())
            continue;
        // As Qt's Unix loop maps poll(): a hang-up or an error wakes the reader (and the writer).
        if (what & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
            if (it->reader) {
                if (it->reading)
                    pending.append(Due{nullptr, fd});
            } else if (it->notifiers[QSocketNotifier::Read]) {
                pending.append(Due{it->notifiers[QSocketNotifier::Read], fd});
            }
        }
        if ((what & (EPOLLOUT | EPOLLERR)) && it->notifiers[QSocketNotifier::Write])
            pending.append(Due{it->notifiers[QSocketNotifier::Write], fd});
        if ((what & EPOLLPRI) && it->notifiers[QSocketNotifier::Exception])
            pending.append(Due{it->notifiers[QSocketNotifier::Exception], fd});
    }
    // Taken from the front one by one: a handler may run a nested loop that takes some itself,
    // and an unregistered notifier or a removed reader leaves the list before its turn.
    while (!pending.isEmpty()) {
        const Due due = pending.takeFirst();
        if (due.notifier) {
            QEvent event(QEvent::SockAct);
            QCoreApplication::sendEvent(due.notifier, &event);
        } else {
            // A reader an earlier handler turned off waits for its next turn on.
            const auto it = watches.constFind(due.fd);
            if (it == watches.constEnd() || !it->reader || !it->reading)
                continue;
            it->reader->readyToRead(it->context);
        }
        ++handled;
    }
    return handled;
}

void EpollEventDispatcher::drainWakeUp()
{
    quint64 count = 0;
    while (::read(wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
    }
    // From here a wake-up writes again; what was posted before is delivered at the next pass's
    // start, before any wait.
    wakeWritten.storeRelease(0);
}

void EpollEventDispatcher::wakeUp()
{
    // The loop's own thread is not waiting while it posts: the next pass does not block
    // (processEvents), and no write is needed. Every posted event asks for a wake-up, and with a
    // write each they were a third of the loop's system calls.
    if (QThread::currentThread() == thread()) {
        ownWakeUp.storeRelaxed(1);
        return;
    }
    // One write until the loop has drained it, as Qt's own loop does.
    if (!wakeWritten.testAndSetAcquire(0, 1))
        return;
    const quint64 one = 1;
    // A full counter (EAGAIN) already wakes the loop.
    while (::write(wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void EpollEventDispatcher::interrupt()
{
    interrupted.storeRelaxed(1);
    wakeUp();
}

// ---------------------------------------------------------------------------------------------
// Socket notifiers

void EpollEventDispatcher::registerSocketNotifier(QSocketNotifier* notifier)
{
    const int fd = int(notifier->socket());
    const int type = int(notifier->type());
    Watch& w = watches[fd];
    if (w.notifiers[type] && w.notifiers[type] != notifier) {
        qWarning("QSocketNotifier: Multiple socket notifiers for same socket %d and type %d", fd, type);
        // Likely closed and opened again behind our back: the kernel may have dropped it.
        w.inKernel = false;
    }
    w.notifiers[type] = notifier;
    markChanged(fd, w);
}

void EpollEventDispatcher::unregisterSocketNotifier(QSocketNotifier* notifier)
{
    if (!pending.isEmpty())
        pending.erase(std::remove_if(pending.begin(), pending.end(), [notifier](const Due& d) { return d.notifier == notifier; }),
                      pending.end());
    const int fd = int(notifier->socket());
    const int type = int(notifier->type());
    const auto it = watches.find(fd);
    if (it == watches.end() || it->notifiers[type] != notifier)
        return;
    it->notifiers[type] = nullptr;
    dropIfUnwatched(it);
}

void EpollEventDispatcher::dropIfUnwatched(QHash<int, Watch>::iterator it)
{
    const int fd = it.key();
    if (!it->notifiers[0] && !it->notifiers[1] && !it->notifiers[2] && !it->reader) {
        // At once: the descriptor may be closed and its number given to a new socket before the
        // next wait. Fails harmlessly when it is already closed: the kernel dropped it then.
        if (it->inKernel)
            epoll_ctl(epollFd, EPOLL_CTL_DEL, fd, nullptr);
        watches.erase(it);
        return;
    }
    markChanged(fd, *it);
}

EpollEventDispatcher* EpollEventDispatcher::current()
{
    return qobject_cast<EpollEventDispatcher*>(QAbstractEventDispatcher::instance());
}

void EpollEventDispatcher::setReader(int fd, EpollReader* reader, void* context)
{
    if (fd < 0 || !reader)
        return;
    Watch& w = watches[fd];
    w.reader = reader;
    w.context = context;
    w.reading = true;
    markChanged(fd, w);
}

void EpollEventDispatcher::setReading(int fd, bool on)
{
    const auto it = watches.find(fd);
    if (it == watches.end() || !it->reader || it->reading == on)
        return;
    it->reading = on;
    // Handed to the kernel before the next wait, and not at all when turned back meanwhile.
    markChanged(fd, *it);
}

void EpollEventDispatcher::removeReader(int fd)
{
    const auto it = watches.find(fd);
    if (it == watches.end() || !it->reader)
        return;
    if (!pending.isEmpty())
        pending.erase(std::remove_if(pending.begin(), pending.end(),
                                     [fd](const Due& d) { return !d.notifier && d.fd == fd; }),
                      pending.end());
    it->reader = nullptr;
    it->context = nullptr;
    it->reading = false;
    dropIfUnwatched(it);
}

uint32_t EpollEventDispatcher::wantedEvents(const Watch& watch)
{
    const bool read = watch.reader ? watch.reading : watch.notifiers[QSocketNotifier::Read] != nullptr;
    return (read ? EPOLLIN : 0u)
        | (watch.notifiers[QSocketNotifier::Write] ? EPOLLOUT : 0u)
        | (watch.notifiers[QSocketNotifier::Exception] ? EPOLLPRI : 0u);
}

void EpollEventDispatcher::markChanged(int fd, Watch& watch)
{
    if (watch.changed)
        return;
    watch.changed = true;
    changedFds.append(fd);
}

void EpollEventDispatcher::applyWatches()
{
    // A handler of a nested pass may change watches meanwhile: walk a list of our own.
    QVector<int> fds;
    fds.swap(changedFds);
    for (const int fd : qAsConst(fds)) {
        const auto it = watches.find(fd);
        // Gone since, or listed twice (dropped and watched again).
        if (it == watches.end() || !it->changed)
            continue;
        it->changed = false;
        if (!it->inKernel || wantedEvents(*it) != it->applied)
            updateWatch(fd, *it);
    }
    if (changedFds.isEmpty()) {
        fds.clear();
        changedFds.swap(fds); // keeps the capacity
    }
}

void EpollEventDispatcher::updateWatch(int fd, Watch& watch)
{
    epoll_event ev{};
    ev.data.fd = fd;
    ev.events = wantedEvents(watch);
    if (ev.events == 0) {
        // A reader turned off and nothing else: out of the set, or the kernel would still
        // report a hang-up or an error on every wait.
        if (watch.inKernel)
            epoll_ctl(epollFd, EPOLL_CTL_DEL, fd, nullptr);
        watch.inKernel = false;
        watch.applied = 0;
        return;
    }
    int op = watch.inKernel ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
    bool done = epoll_ctl(epollFd, op, fd, &ev) == 0;
    // A descriptor closed and opened again behind our back, or still known to the kernel.
    if (!done && (errno == ENOENT || errno == EEXIST)) {
        op = errno == ENOENT ? EPOLL_CTL_ADD : EPOLL_CTL_MOD;
        done = epoll_ctl(epollFd, op, fd, &ev) == 0;
    }
    if (!done) {
        qWarning("QSocketNotifier: socket %d cannot be watched: %s", fd, std::strerror(errno));
        return;
    }
    watch.inKernel = true;
    watch.applied = ev.events;
}

// ---------------------------------------------------------------------------------------------
// Timers

void EpollEventDispatcher::registerTimer(int timerId, int interval, Qt::TimerType timerType, QObject* object)
{
    Timer t;
    t.id = timerId;
    t.interval = qMax(0, interval);
    t.type = timerType;
    t.object = object;
    t.deadline = steadyMs() + t.interval;
    timers.append(t);
}

bool EpollEventDispatcher::unregisterTimer(int timerId)
{
    for (int i = 0; i < timers.size(); ++i) {
        if (timers.at(i).id == timerId) {
            timers.remove(i);
            return true;
        }
    }
    return false;
}

bool EpollEventDispatcher::unregisterTimers(QObject* object)
{
    const int before = timers.size();
    timers.erase(std::remove_if(timers.begin(), timers.end(), [object](const Timer& t) { return t.object == object; }),
                 timers.end());
    return timers.size() != before;
}

QList<QAbstractEventDispatcher::TimerInfo> EpollEventDispatcher::registeredTimers(QObject* object) const
{
    QList<TimerInfo> out;
    for (const Timer& t : timers) {
        if (t.object == object)
            out.append(TimerInfo(t.id, t.interval, t.type));
    }
    return out;
}

int EpollEventDispatcher::remainingTime(int timerId)
{
    for (const Timer& t : qAsConst(timers)) {
        if (t.id == timerId)
            return int(qMax<qint64>(0, t.deadline - steadyMs()));
    }
    return -1;
}

int EpollEventDispatcher::activateTimers()
{
    if (timers.isEmpty())
        return 0;
    const qint64 now = steadyMs();
    // Ids first: a handler may start, stop or restart timers.
    QVarLengthArray<int, 16> due;
    for (const Timer& t : qAsConst(timers)) {
        if (!t.running && t.deadline <= now)
            due.append(t.id);
    }
    int handled = 0;
    for (const int id : due) {
        Timer* t = findTimer(id);
        if (!t || t->running)
            continue;
        // The next deadline keeps the rhythm; one missed altogether starts from now.
        t->deadline += t->interval;
        if (t->deadline <= now)
            t->deadline = now + t->interval;
        t->running = true;
        QObject* object = t->object;
        QTimerEvent event(id);
        QCoreApplication::sendEvent(object, &event);
        ++handled;
        if (Timer* after = findTimer(id))
            after->running = false;
    }
    return handled;
}

EpollEventDispatcher::Timer* EpollEventDispatcher::findTimer(int id)
{
    for (Timer& t : timers) {
        if (t.id == id)
            return &t;
    }
    return nullptr;
}
