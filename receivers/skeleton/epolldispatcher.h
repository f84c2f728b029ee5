#pragma once

// The event loop of the receiver programs' main thread, on epoll.
//
// Qt's own dispatchers hand every socket notifier to poll() on every pass of the loop, so each
// pass costs in proportion to the open connections: with 5,000 devices that took a whole core.
// Here a notifier is registered with the kernel once, and a pass costs what is ready. Qt turns a
// socket's write notifier on and off around every write it flushes at once: such changes are
// handed to the kernel only before the next wait, and not at all when they cancel out.
// Timers are a plain list (a receiver runs a handful); posted events, wake-ups from other
// threads and interrupts behave as in Qt's Unix dispatcher. Install it before the application
// object exists (installForMainThread).
//
// A descriptor may also be read by an EpollReader of its owner instead of its read notifier
// (setReader): the owner reads it when the kernel says it is readable, with one read of its
// own, and turns the watch off while it wants nothing (setReading).

#include <QAbstractEventDispatcher>
#include <QAtomicInt>
#include <QHash>
#include <QList>
#include <QVector>

#include <sys/epoll.h>

class QSocketNotifier;

class EpollReader
{
public:
    // The descriptor given to setReader has input (or a hang-up or an error); `context` is the
    // one given with it.
    virtual void readyToRead(void* context) = 0;

protected:
    ~EpollReader() = default;
};

class EpollEventDispatcher : public QAbstractEventDispatcher
{
    Q_OBJECT
public:
    explicit EpollEventDispatcher(QObject* parent = nullptr);
    ~EpollEventDispatcher() override;

    // Makes it the main thread's loop; call before QCoreApplication is made. False, and Qt's own
    // loop stays, when the kernel gives no epoll or eventfd descriptor.
    static bool installForMainThread();
    bool isValid() const { return epollFd >= 0 && wakeFd >= 0; }
    // The current thread's dispatcher when it is one of these, else null.
    static EpollEventDispatcher* current();

    // Read readiness of fd goes to reader (with context) in place of its read notifier, while
    // reading is on (it starts on). Its write and exception notifiers stay as they are. Call
    // removeReader before the descriptor is closed: its number is soon another socket's.
    void setReader(int fd, EpollReader* reader, void* context);
    void setReading(int fd, bool on);
    void removeReader(int fd);

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;
    bool hasPendingEvents() override;

    void registerSocketNotifier(QSocketNotifier* notifier) override;
    void unregisterSocketNotifier(QSocketNotifier* notifier) override;

    void registerTimer(int timerId, int interval, Qt::TimerType timerType, QObject* object) override;
    bool unregisterTimer(int timerId) override;
    bool unregisterTimers(QObject* object) override;
    QList<TimerInfo> registeredTimers(QObject* object) const override;
    int remainingTime(int timerId) override;

    void wakeUp() override;
    void interrupt() override;
    void flush() override {}

private:
    // The notifiers of one descriptor: read, write, exception (QSocketNotifier::Type order).
    struct Watch
    {
        QSocketNotifier* notifiers[3] = {nullptr, nullptr, nullptr};
        EpollReader* reader = nullptr; // reads in place of notifiers[Read]
        void* context = nullptr;
        bool reading = false;
        uint32_t applied = 0;   // the events the kernel watches for
        bool inKernel = false;  // added to the epoll set
        bool changed = false;   // listed in changedFds
    };
    struct Timer
    {
        int id = 0;
        int interval = 0;
        Qt::TimerType type = Qt::CoarseTimer;
        QObject* object = nullptr;
        qint64 deadline = 0; // steady milliseconds
        bool running = false; // its event is being delivered: no nested delivery
    };

    static uint32_t wantedEvents(const Watch& watch);
    void markChanged(int fd, Watch& watch);
    // Hands the changed watches to the kernel; before every wait.
    void applyWatches();
    void updateWatch(int fd, Watch& watch);
    int activateNotifiers(int ready);
    int activateTimers();
    int waitMs(bool canWait, bool includeTimers) const;
    Timer* findTimer(int id);
    void drainWakeUp();
    void dropIfUnwatched(QHash<int, Watch>::iterator it);

    int epollFd = -1;
    int wakeFd = -1;
    QAtomicInt interrupted;
    QAtomicInt wakeWritten; // a wake-up is in the descriptor, not drained yet
    QAtomicInt ownWakeUp;   // this thread posted: the next pass does not wait
    QHash<int, Watch> watches;
    QVector<int> changedFds;
    // Notifiers (or, with none, the reader of fd) due in the pass being delivered; one
    // unregistered meanwhile leaves the list.
    struct Due
    {
        QSocketNotifier* notifier = nullptr;
        int fd = -1;
    };
    QList<Due> pending;
    QVector<Timer> timers;
    QVector<epoll_event> events;
};
