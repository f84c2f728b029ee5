// The receivers' epoll event loop: timers, socket notifiers (also one dropped while its event is
// due, one switched off and on within a pass, a descriptor number reused within a pass), readers
// in place of read notifiers, posted events and wake-ups from other threads, and TCP traffic over
// many connections.

#include "receivers/skeleton/epolldispatcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace {

// Both ends of a local stream socket pair, closed with the object.
struct SocketPair
{
    int fds[2] = {-1, -1};
    SocketPair() { ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds); }
    ~SocketPair()
    {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    bool send() const { return ::write(fds[1], "x", 1) == 1; }
};

// Counts its calls and reads what waits (one byte a call, as a slice), or nothing when told.
struct CountingReader : EpollReader
{
    int fd = -1;
    int calls = 0;
    int bytes = 0;
    bool ended = false;
    bool readsNothing = false;
    void* lastContext = nullptr;
    std::function<void()> also;
    void readyToRead(void* context) override
    {
        ++calls;
        lastContext = context;
        if (!readsNothing) {
            char c = 0;
            const ssize_t n = ::read(fd, &c, 1);
            if (n == 1)
                ++bytes;
            else if (n == 0)
                ended = true;
        }
        if (also)
            also();
    }
};

class TimerCounter : public QObject
{
public:
    int fired = 0;
    int stopAfter = -1;

protected:
    void timerEvent(QTimerEvent* event) override
    {
        ++fired;
        if (fired == stopAfter)
            killTimer(event->timerId());
    }
};

} // namespace

class TestEpollDispatcher : public QObject
{
    Q_OBJECT
private slots:
    void installedForTheMainThread();
    void singleShotAndRepeatingTimers();
    void timerStoppedInItsOwnEvent();
    void remainingTimeAndRegisteredTimers();
    void readNotifierFiresWhileDataWaits();
    void notifierDroppedByAnEarlierHandlerIsNotDelivered();
    void notifierSwitchedWithinAPass();
    void descriptorReusedWithinAPass();
    void readerInPlaceOfTheReadNotifier();
    void readerRemovedByAnEarlierHandlerIsNotCalled();
    void hangUpWhileTheReaderIsOffLeavesTheLoopIdle();
    void postedEventsAndDeferredDeletes();
    void wakeUpFromAnotherThread();
    void tcpRoundTripsOverManyConnections();
};

void TestEpollDispatcher::installedForTheMainThread()
{
    QVERIFY(qobject_cast<EpollEventDispatcher*>(QCoreApplication::eventDispatcher()));
}

void TestEpollDispatcher::singleShotAndRepeatingTimers()
{
    int once = 0;
    QTimer::singleShot(30, this, [&] { ++once; });
    TimerCounter repeating;
    QElapsedTimer clock;
    clock.start();
    const int id = repeating.startTimer(20, Qt::PreciseTimer);
    QVERIFY(id > 0);
    QTRY_VERIFY_WITH_TIMEOUT(repeating.fired >= 5, 3000);
    // Five periods of 20 ms cannot be over before 100 ms.
    QVERIFY(clock.elapsed() >= 100 - 1);
    QCOMPARE(once, 1);
    QTest::qWait(100);
    QCOMPARE(once, 1);
    repeating.killTimer(id);
}

void TestEpollDispatcher::timerStoppedInItsOwnEvent()
{
    TimerCounter t;
    t.stopAfter = 2;
    t.startTimer(5);
    QTest::qWait(150);
    QCOMPARE(t.fired, 2);
}

void TestEpollDispatcher::remainingTimeAndRegisteredTimers()
{
    QAbstractEventDispatcher* d = QCoreApplication::eventDispatcher();
    TimerCounter t;
    const int id = t.startTimer(10000);
    const int left = d->remainingTime(id);
    QVERIFY2(left > 9000 && left <= 10000, qPrintable(QString::number(left)));
    const QList<QAbstractEventDispatcher::TimerInfo> infos = d->registeredTimers(&t);
    QCOMPARE(infos.size(), 1);
    QCOMPARE(infos.at(0).timerId, id);
    QCOMPARE(infos.at(0).interval, 10000);
    QVERIFY(d->unregisterTimers(&t));
    QCOMPARE(d->remainingTime(id), -1);
    QVERIFY(d->registeredTimers(&t).isEmpty());
}

void TestEpollDispatcher::readNotifierFiresWhileDataWaits()
{
    SocketPair pair;
    QSocketNotifier n(pair.fds[0], QSocketNotifier::Read);
    int activations = 0;
    connect(&n, &QSocketNotifier::activated, this, [&] { ++activations; });
    QTest::qWait(50);
    QCOMPARE(activations, 0);
    QVERIFY(pair.send());
    QTRY_VERIFY(activations > 0);
    // Level-triggered, as poll(): unread data keeps it firing; a disabled one is silent.
    const int before = activations;
    QTRY_VERIFY(activations > before);
    n.setEnabled(false);
    QTest::qWait(20);
    const int disabled = activations;
    QTest::qWait(50);
    QCOMPARE(activations, disabled);
}

void TestEpollDispatcher::notifierDroppedByAnEarlierHandlerIsNotDelivered()
{
    // Both are ready in the same pass; whichever is delivered first deletes the other, as a
    // receiver closes another connection of a device that has just logged in again.
    SocketPair a;
    SocketPair b;
    QPointer<QSocketNotifier> na = new QSocketNotifier(a.fds[0], QSocketNotifier::Read);
    QPointer<QSocketNotifier> nb = new QSocketNotifier(b.fds[0], QSocketNotifier::Read);
    int delivered = 0;
    connect(na, &QSocketNotifier::activated, this, [&] {
        ++delivered;
        delete nb;
        na->setEnabled(false);
    });
    connect(nb, &QSocketNotifier::activated, this, [&] {
        ++delivered;
        delete na;
        nb->setEnabled(false);
    });
    QVERIFY(a.send());
    QVERIFY(b.send());
    QTest::qWait(100);
    QCOMPARE(delivered, 1);
    QCOMPARE(int(na.isNull()) + int(nb.isNull()), 1);
    delete na;
    delete nb;
}

void TestEpollDispatcher::notifierSwitchedWithinAPass()
{
    // As Qt does around a write it flushes at once: the write notifier on and off again in one
    // handler stays silent, though the socket is writable; off and on again, it fires.
    SocketPair pair;
    QSocketNotifier reader(pair.fds[0], QSocketNotifier::Read);
    QSocketNotifier writer(pair.fds[0], QSocketNotifier::Write);
    writer.setEnabled(false);
    int writable = 0;
    connect(&writer, &QSocketNotifier::activated, this, [&] {
        ++writable;
        writer.setEnabled(false);
    });
    int reads = 0;
    connect(&reader, &QSocketNotifier::activated, this, [&] {
        char c = 0;
        if (::read(pair.fds[0], &c, 1) != 1)
            return;
        ++reads;
        writer.setEnabled(true);
        writer.setEnabled(false);
        if (reads == 2) {
            writer.setEnabled(false);
            writer.setEnabled(true);
        }
    });
    QVERIFY(pair.send());
    QTRY_COMPARE(reads, 1);
    QTest::qWait(100);
    QCOMPARE(writable, 0);
    QVERIFY(pair.send());
    QTRY_COMPARE(reads, 2);
    QTRY_COMPARE(writable, 1);
    QTest::qWait(50);
    QCOMPARE(writable, 1);
}

void TestEpollDispatcher::descriptorReusedWithinAPass()
{
    // A connection dropped and a new one taken in the same handler, the new socket given the
    // number of the old one: the new one is watched, even with the old notifier still there.
    auto first = std::make_unique<SocketPair>();
    auto old = std::make_unique<QSocketNotifier>(first->fds[0], QSocketNotifier::Read);
    std::unique_ptr<SocketPair> second;
    std::unique_ptr<QSocketNotifier> fresh;
    int reused = -1;
    int freshReads = 0;
    connect(old.get(), &QSocketNotifier::activated, this, [&] {
        const int number = first->fds[0];
        old.release()->deleteLater(); // not inside its own signal
        first.reset();
        second = std::make_unique<SocketPair>();
        reused = second->fds[0] == number || second->fds[1] == number ? 1 : 0;
        const int watched = second->fds[0] == number ? second->fds[0] : second->fds[1];
        fresh = std::make_unique<QSocketNotifier>(watched, QSocketNotifier::Read);
        connect(fresh.get(), &QSocketNotifier::activated, this, [&, watched] {
            char c = 0;
            if (::read(watched, &c, 1) == 1)
                ++freshReads;
        });
        const int other = watched == second->fds[0] ? second->fds[1] : second->fds[0];
        QVERIFY(::write(other, "y", 1) == 1);
    });
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Multiple socket notifiers")));
    QVERIFY(first->send());
    QTRY_VERIFY(reused >= 0);
    QCOMPARE(reused, 1); // the system gives the lowest free number
    QTRY_COMPARE(freshReads, 1);
}

void TestEpollDispatcher::readerInPlaceOfTheReadNotifier()
{
    // As a receiver reads its device connections: the socket's read notifier stays registered,
    // and the readiness goes to the reader while it reads, to the notifier once it has gone.
    EpollEventDispatcher* loop = EpollEventDispatcher::current();
    QVERIFY(loop);
    SocketPair pair;
    QSocketNotifier n(pair.fds[0], QSocketNotifier::Read);
    int activations = 0;
    connect(&n, &QSocketNotifier::activated, this, [&] {
        char c = 0;
        if (::read(pair.fds[0], &c, 1) == 1)
            ++activations;
    });
    CountingReader reader;
    reader.fd = pair.fds[0];
    int context = 0;
    loop->setReader(pair.fds[0], &reader, &context);
    QVERIFY(pair.send());
    QTRY_COMPARE(reader.bytes, 1);
    QCOMPARE(reader.lastContext, static_cast<void*>(&context));
    QCOMPARE(activations, 0);

    // Off: what comes waits unread, and nobody is called.
    loop->setReading(pair.fds[0], false);
    const int calls = reader.calls;
    QVERIFY(pair.send());
    QTest::qWait(100);
    QCOMPARE(reader.calls, calls);
    QCOMPARE(activations, 0);
    // On again: the waiting byte is read, off and on within one pass changes nothing.
    loop->setReading(pair.fds[0], true);
    QTRY_COMPARE(reader.bytes, 2);
    loop->setReading(pair.fds[0], false);
    loop->setReading(pair.fds[0], true);
    QVERIFY(pair.send());
    QTRY_COMPARE(reader.bytes, 3);

    loop->removeReader(pair.fds[0]);
    QVERIFY(pair.send());
    QTRY_COMPARE(activations, 1);
    QCOMPARE(reader.bytes, 3);
}

void TestEpollDispatcher::readerRemovedByAnEarlierHandlerIsNotCalled()
{
    // Both ready in the same pass; whichever is called first removes the other's reader, as a
    // receiver closes a device's older connection when it logs in again.
    EpollEventDispatcher* loop = EpollEventDispatcher::current();
    QVERIFY(loop);
    SocketPair a;
    SocketPair b;
    CountingReader ra;
    CountingReader rb;
    ra.fd = a.fds[0];
    rb.fd = b.fds[0];
    ra.also = [&] {
        loop->removeReader(b.fds[0]);
        loop->removeReader(a.fds[0]);
    };
    rb.also = [&] {
        loop->removeReader(a.fds[0]);
        loop->removeReader(b.fds[0]);
    };
    loop->setReader(a.fds[0], &ra, nullptr);
    loop->setReader(b.fds[0], &rb, nullptr);
    QVERIFY(a.send());
    QVERIFY(b.send());
    QTest::qWait(100);
    QCOMPARE(ra.calls + rb.calls, 1);
}

void TestEpollDispatcher::hangUpWhileTheReaderIsOffLeavesTheLoopIdle()
{
    // A device gone while its connection waits for its answers: the loop does not wake for the
    // hang-up again and again, and the reader learns of the end once it reads again.
    EpollEventDispatcher* loop = EpollEventDispatcher::current();
    QVERIFY(loop);
    SocketPair pair;
    QSocketNotifier n(pair.fds[0], QSocketNotifier::Read); // the socket's own, never delivered
    CountingReader reader;
    reader.fd = pair.fds[0];
    loop->setReader(pair.fds[0], &reader, nullptr);
    loop->setReading(pair.fds[0], false);
    QTest::qWait(20);
    ::close(pair.fds[1]);
    pair.fds[1] = -1;
    int passes = 0;
    const QMetaObject::Connection counting = connect(loop, &QAbstractEventDispatcher::awake, this, [&] { ++passes; });
    // A loop of its own: it waits for events (qWait polls).
    QEventLoop idle;
    QTimer::singleShot(200, &idle, &QEventLoop::quit);
    idle.exec();
    disconnect(counting);
    // A loop woken by the hang-up passes tens of thousands of times; an idle one a handful.
    QVERIFY2(passes < 100, qPrintable(QString::number(passes)));
    QCOMPARE(reader.calls, 0);
    loop->setReading(pair.fds[0], true);
    QTRY_VERIFY(reader.ended);
    loop->removeReader(pair.fds[0]);
}

void TestEpollDispatcher::postedEventsAndDeferredDeletes()
{
    int called = 0;
    QMetaObject::invokeMethod(this, [&] { ++called; }, Qt::QueuedConnection);
    QPointer<QObject> doomed = new QObject;
    doomed->deleteLater();
    QTRY_VERIFY(called == 1 && doomed.isNull());
}

void TestEpollDispatcher::wakeUpFromAnotherThread()
{
    // Nothing else is due: only the wake-up can end the wait.
    QEventLoop loop;
    std::unique_ptr<QThread> other(QThread::create([&loop] {
        QThread::msleep(50);
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    }));
    other->start();
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
    guard.start(60000);
    // 0: the wake-up ended the wait, not the guard.
    QCOMPARE(loop.exec(), 0);
    other->wait();
}

void TestEpollDispatcher::tcpRoundTripsOverManyConnections()
{
    // Echo server and clients in one loop: read and write notifiers come and go on every socket.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    connect(&server, &QTcpServer::newConnection, this, [&server] {
        while (QTcpSocket* s = server.nextPendingConnection()) {
            s->setParent(&server);
            connect(s, &QIODevice::readyRead, s, [s] { s->write(s->readAll()); });
        }
    });
    constexpr int count = 300;
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    int echoed = 0;
    for (int i = 0; i < count; ++i) {
        clients.emplace_back(new QTcpSocket);
        QTcpSocket* c = clients.back().get();
        const QByteArray text = "device " + QByteArray::number(i) + "\n";
        connect(c, &QAbstractSocket::connected, c, [c, text] { c->write(text); });
        connect(c, &QIODevice::readyRead, c, [c, text, &echoed] {
            if (c->bytesAvailable() >= text.size() && c->readAll() == text)
                ++echoed;
        });
        c->connectToHost(QHostAddress::LocalHost, server.serverPort());
    }
    QTRY_COMPARE_WITH_TIMEOUT(echoed, count, 10000);
}

int main(int argc, char* argv[])
{
    EpollEventDispatcher::installForMainThread();
    QCoreApplication app(argc, argv);
    TestEpollDispatcher test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_epolldispatcher.moc"
