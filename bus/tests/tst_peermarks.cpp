// The marks of data frames on peer links, two connectors in this process: what the peer has
// taken and what still waits in this process, with the peer slow or away.

#include "bus/tconnector.h"
#include "testsupport/plainsockets.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QtTest>

#include <limits>
#include <memory>

namespace {

QString busName(const char* what)
{
    return QStringLiteral("marks%1_%2").arg(QCoreApplication::applicationPid()).arg(QLatin1String(what));
}

void quickTicks(TConnector& c)
{
    c.setTickInterval(20);
    c.setWaitTimeout(1000);
}

// A keeper listening under that bus name whose frames never come safe: it takes them but never
// says so (a stopped process, a disk that does not sync).
void listenHolding(TConnector& c, const char* what)
{
    quickTicks(c);
    c.setTakenGate([] { return quint64(1); }, [] { return quint64(0); });
    c.SetServerName(busName(what));
    c.tick();
}

// A peer of an older build: it reads every frame and writes nothing back.
struct OldPeer
{
    QLocalServer server;
    QList<QLocalSocket*> links;
    qint64 bytes = 0;

    explicit OldPeer(const char* what)
    {
        QLocalServer::removeServer(busName(what));
        QObject::connect(&server, &QLocalServer::newConnection, [this] {
            while (QLocalSocket* link = server.nextPendingConnection()) {
                links << link;
                QObject::connect(link, &QLocalSocket::readyRead, [this, link] { bytes += link->readAll().size(); });
            }
        });
        server.listen(busName(what));
    }
};

// A connector with a link to that peer and a short silence limit.
void linkTo(TConnector& c, const char* what, int silenceMs)
{
    quickTicks(c);
    c.setPeerSilenceLimit(silenceMs);
    c.addOutServerName(busName(what));
    c.tick();
}

// Ticks the sender through a silence of the peer well past its limit; the mark stays where the
// peer last put it. No fallback can come earlier than the limit, so the wait only asks for the
// time to have passed and for enough ticks in it, however slowly a loaded machine gives them.
void expectHeldThroughSilence(TConnector& sender, int ms, quint64 mark)
{
    QElapsedTimer silent;
    silent.start();
    for (int ticks = 0; silent.elapsed() < ms || ticks < 20; ++ticks) {
        sender.tick();
        QTest::qWait(20);
    }
    QCOMPARE(sender.writtenMark(), mark);
    QVERIFY(sender.peerBacklogBytes() > 0);
}

// A peer that sends on a bare socket and reads only when told: a program stuck in its own work,
// or one that never reads what comes back.
struct DeafPeer
{
    int fd = -1;
    BusFrameReader reader;
    quint64 lastTaken = 0;
    int takenWords = 0;

    explicit DeafPeer(const QString& path) : fd(PlainSockets::openLocal(path)) {}
    ~DeafPeer()
    {
        if (fd >= 0)
            ::close(fd);
    }
    void send(const QByteArray& bytes) { PlainSockets::sendAll(fd, bytes); }
    // Reads what has come and notes the newest "taken up to" count in it.
    void read()
    {
        char buf[65536];
        ssize_t n = 0;
        while ((n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0)
            reader.append(buf, int(n));
        BusFrame f;
        BusFrame::TakenKind kind;
        quint64 count = 0;
        while (reader.next(f) == BusFrameReader::Ready) {
            if (f.type == BusFrame::Taken && BusFrame::decodeTaken(f.data, &kind, &count) && kind == BusFrame::TakenUpTo) {
                lastTaken = count;
                ++takenWords;
            }
        }
    }
};

// A peer listening under that bus name that notes the number at the head of each data frame.
struct NumberedPeer
{
    TConnector hub;
    QList<int> got;

    explicit NumberedPeer(const char* what)
    {
        quickTicks(hub);
        QObject::connect(&hub, &TConnector::NewData, [this](uchar type, QByteArray& data) {
            if (type == 3)
                got << data.left(data.indexOf(':')).toInt();
        });
        hub.SetServerName(busName(what));
        hub.tick();
    }
};

// A sender linked to that peer with small bounds, writing count frames of 1 KiB in one turn.
void burstTo(TConnector& sender, const char* what, qint64 bound, int count)
{
    quickTicks(sender);
    sender.setLinkWriteLimit(bound);
    sender.setPeerQueueLimit(bound);
    sender.addOutServerName(busName(what));
    sender.tick();
    const QByteArray padding(1020, 'p');
    for (int i = 0; i < count; ++i)
        sender.SetOutDataAll(3, QByteArray::number(i) + ':' + padding);
}

} // namespace

class TestPeerMarks : public QObject
{
    Q_OBJECT
private slots:
    void stalledPeerHoldsTheMark();
    void peerAwayHoldsTheMarkUntilItIsBack();
    void framesNotTakenComeAgainAfterTheLinkDrops();
    void commandsGoOnlyToThePeerTheyWereWrittenFor();
    void peerThatHasConfirmedIsNeverTakenForOneThatDoesNot();
    void keeperSilentFromItsFirstLinkHoldsTheMark();
    void peerThatReadsNothingHasOneTakenWordWaiting_data();
    void peerThatReadsNothingHasOneTakenWordWaiting();
    void burstPastBothBoundsReachesAPeerThatReads();
    void takerThatReadsNothingLosesItsOldestPastTheBound();
    void keeperAwayGetsEveryFrame_data();
    void keeperAwayGetsEveryFrame();
    void onlyKeepersHoldTheMark_data();
    void onlyKeepersHoldTheMark();
};

void TestPeerMarks::stalledPeerHoldsTheMark()
{
    TConnector peer;
    quickTicks(peer);
    peer.SetServerName(busName("slow"));
    peer.tick();
    int received = 0;
    connect(&peer, &TConnector::NewData, this, [&](uchar type) { received += type == 3 ? 1 : 0; });
    TConnector hub;
    quickTicks(hub);
    hub.addOutServerName(peer.GetServerName());
    hub.tick();
    QTRY_COMPARE_WITH_TIMEOUT(peer.inConnections.size(), 1, 10000);
    QCOMPARE(hub.writtenMark(), hub.dataMark());
    TMyLocalSocket* in = peer.inConnections.first();
    in->setReadBufferSize(1); // the peer takes nothing more

    QSignalSpy written(&hub, &TConnector::dataWritten);
    int sent = 0;
    while (hub.writtenMark() == hub.dataMark() && sent < 10000) {
        hub.SetOutDataAll(3, QByteArray(65536, 'x'));
        ++sent;
    }
    // The last frame did not wholly leave; every one before it did.
    QCOMPARE(hub.dataMark(), quint64(sent));
    QCOMPARE(hub.writtenMark(), quint64(sent - 1));
    QVERIFY(hub.peerBacklogBytes() > 0);
    hub.SetOutDataAll(3, QByteArray(100, 'y'));
    QCOMPARE(hub.writtenMark(), quint64(sent - 1));
    QCOMPARE(hub.dataMark(), quint64(sent + 1));

    in->setReadBufferSize(TMyLocalServer::ReadBufferLimit);
    peer.SlotNewData(in);
    QTRY_COMPARE_WITH_TIMEOUT(hub.writtenMark(), hub.dataMark(), 20000);
    QVERIFY(written.count() > 0);
    QCOMPARE(hub.peerBacklogBytes(), qint64(0));
    QTRY_COMPARE_WITH_TIMEOUT(received, sent + 1, 20000);
}

void TestPeerMarks::peerAwayHoldsTheMarkUntilItIsBack()
{
    TConnector hub;
    quickTicks(hub);
    hub.addOutServerName(busName("away"));
    hub.SetOutDataAll(3, QByteArray("one"));
    hub.SetOutDataAll(3, QByteArray("two"));
    QCOMPARE(hub.dataMark(), quint64(2));
    QCOMPARE(hub.writtenMark(), quint64(0));
    QCOMPARE(hub.peerBacklogBytes(), hub.queuedBytes(busName("away")));

    TConnector peer;
    quickTicks(peer);
    QList<QByteArray> got;
    connect(&peer, &TConnector::NewData, this, [&](uchar, QByteArray& data) { got << data; });
    peer.SetServerName(busName("away"));
    peer.tick();
    QSignalSpy written(&hub, &TConnector::dataWritten);
    hub.tick();
    // Written, but taken only once the peer says so.
    QCOMPARE(hub.writtenMark(), quint64(0));
    QTRY_COMPARE_WITH_TIMEOUT(got, (QList<QByteArray>{"one", "two"}), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(hub.writtenMark(), quint64(2), 10000);
    QVERIFY(written.count() > 0);
    QCOMPARE(hub.peerBacklogBytes(), qint64(0));
}

// A peer that keeps frames says it took them only when its gate comes due; one that goes away
// before gets them again on the next link, each announced as sent before.
void TestPeerMarks::framesNotTakenComeAgainAfterTheLinkDrops()
{
    auto keeper = std::make_unique<TConnector>();
    quickTicks(*keeper);
    quint64 due = 0;
    keeper->setTakenGate([] { return quint64(1); }, [&due] { return due; });
    QList<QByteArray> got;
    connect(keeper.get(), &TConnector::NewData, this, [&](uchar, QByteArray& data) { got << data; });
    keeper->SetServerName(busName("keeper"));
    keeper->tick();

    TConnector hub;
    quickTicks(hub);
    hub.addOutServerName(busName("keeper"));
    hub.tick();
    hub.SetOutDataAll(3, QByteArray("one"));
    hub.SetOutDataAll(3, QByteArray("two"));
    QTRY_COMPARE_WITH_TIMEOUT(got, (QList<QByteArray>{"one", "two"}), 10000);
    QTest::qWait(100);
    QCOMPARE(hub.writtenMark(), quint64(0));
    QVERIFY(hub.peerBacklogBytes() > 0);
    keeper.reset(); // killed before it said so

    TConnector again;
    quickTicks(again);
    QList<QPair<QByteArray, bool>> gotAgain;
    connect(&again, &TConnector::NewData, this,
            [&](uchar, QByteArray& data) { gotAgain << qMakePair(data, again.receivingResent()); });
    again.SetServerName(busName("keeper"));
    again.tick();
    QTRY_VERIFY_WITH_TIMEOUT((hub.tick(), gotAgain.size() == 2), 20000);
    QCOMPARE(gotAgain.at(0), qMakePair(QByteArray("one"), true));
    QCOMPARE(gotAgain.at(1), qMakePair(QByteArray("two"), true));
    QTRY_COMPARE_WITH_TIMEOUT(hub.writtenMark(), quint64(2), 10000);
    // New frames are not announced.
    hub.SetOutDataAll(3, QByteArray("three"));
    QTRY_COMPARE_WITH_TIMEOUT(gotAgain.size(), 3, 10000);
    QCOMPARE(gotAgain.at(2), qMakePair(QByteArray("three"), false));
}

// A command is meant for the peer process it was written to: written between records the peer had
// not yet said it took, it is not sent again to the peer that takes the link next (a server
// started again after "QuitSignal" would be stopped by the old one). The records are.
void TestPeerMarks::commandsGoOnlyToThePeerTheyWereWrittenFor()
{
    auto keeper = std::make_unique<TConnector>();
    quickTicks(*keeper);
    keeper->setTakenGate([] { return quint64(1); }, [] { return quint64(0); });
    QList<QByteArray> got;
    connect(keeper.get(), &TConnector::NewData, this, [&](uchar, QByteArray& data) { got << data; });
    connect(keeper.get(), &TConnector::NewCommand, this,
            [&](QByteArray& command, QByteArray&, int, TMyLocalSocket*) { got << "command " + command; });
    keeper->SetServerName(busName("quitted"));
    keeper->tick();

    TConnector hub;
    quickTicks(hub);
    hub.addOutServerName(busName("quitted"));
    hub.tick();
    QTRY_VERIFY_WITH_TIMEOUT(!hub.links(busName("quitted")).isEmpty(), 10000);
    hub.SetOutDataAll(3, QByteArray("one"));
    QCOMPARE(hub.SetCommand(busName("quitted"), "QuitSignal", QByteArray(), -1), 1);
    hub.SetOutDataAll(3, QByteArray("two"));
    QTRY_COMPARE_WITH_TIMEOUT(got, (QList<QByteArray>{"one", "command QuitSignal", "two"}), 10000);
    keeper.reset(); // it stops before it says it took the records

    TConnector again;
    quickTicks(again);
    QList<QByteArray> gotAgain;
    connect(&again, &TConnector::NewData, this, [&](uchar, QByteArray& data) { gotAgain << data; });
    connect(&again, &TConnector::NewCommand, this,
            [&](QByteArray& command, QByteArray&, int, TMyLocalSocket*) { gotAgain << "command " + command; });
    again.SetServerName(busName("quitted"));
    again.tick();
    QTRY_VERIFY_WITH_TIMEOUT((hub.tick(), gotAgain.size() >= 2), 20000);
    hub.SetOutDataAll(3, QByteArray("three"));
    QTRY_VERIFY_WITH_TIMEOUT(gotAgain.contains("three"), 10000);
    QCOMPARE(gotAgain, (QList<QByteArray>{"one", "two", "three"}));
}

// A peer that has said what it takes and then stays silent on a new link (stopped, or busy with
// a slow disk) still keeps the sender's frames: they never count as taken merely written.
void TestPeerMarks::peerThatHasConfirmedIsNeverTakenForOneThatDoesNot()
{
    constexpr int silenceMs = 300;
    auto keeper = std::make_unique<TConnector>();
    quickTicks(*keeper);
    keeper->SetServerName(busName("busy"));
    keeper->tick();
    TConnector hub;
    linkTo(hub, "busy", silenceMs);
    hub.SetOutDataAll(3, QByteArray("one"));
    QTRY_COMPARE_WITH_TIMEOUT(hub.writtenMark(), quint64(1), 10000);

    // The same peer again, now saying nothing of what it takes.
    keeper.reset();
    TConnector busy;
    int got = 0;
    connect(&busy, &TConnector::NewData, this, [&](uchar) { ++got; });
    listenHolding(busy, "busy");
    hub.SetOutDataAll(3, QByteArray("two"));
    QTRY_VERIFY_WITH_TIMEOUT((hub.tick(), got == 1), 20000);
    expectHeldThroughSilence(hub, 4 * silenceMs, 1);

    // A peer never heard to say it (an old one) still counts frames as taken once written.
    OldPeer old("old");
    TConnector sender;
    linkTo(sender, "old", silenceMs);
    sender.SetOutDataAll(3, QByteArray("one"));
    QTRY_COMPARE_WITH_TIMEOUT((sender.tick(), sender.writtenMark()), quint64(1), 20000);
    QVERIFY(old.bytes > 0);
}

// A keeper stopped or busy from the very first link of a sender that has never heard from it:
// it said at the link's start that it says what it takes, so nothing counts as taken merely
// written, however long the silence.
void TestPeerMarks::keeperSilentFromItsFirstLinkHoldsTheMark()
{
    constexpr int silenceMs = 300;
    TConnector keeper;
    int got = 0;
    connect(&keeper, &TConnector::NewData, this, [&](uchar) { ++got; });
    listenHolding(keeper, "stalled");
    TConnector sender;
    linkTo(sender, "stalled", silenceMs);
    sender.SetOutDataAll(3, QByteArray("one"));
    QTRY_VERIFY_WITH_TIMEOUT((sender.tick(), got == 1), 20000);
    expectHeldThroughSilence(sender, 4 * silenceMs, 0);
}

void TestPeerMarks::peerThatReadsNothingHasOneTakenWordWaiting_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("hellos");
    QTest::newRow("records kept one at a time") << 3000 << 0;
    QTest::newRow("a hello again and again") << 1 << 3000;
}

// A keeper tells its sender what it took each time the count moves, and answers each hello with
// the count. A sender that reads none of it leaves the keeper only the newest count waiting, not
// one word per record or hello; a sender beside it that reads is confirmed meanwhile, and the deaf
// one has its records confirmed in full once it reads.
void TestPeerMarks::peerThatReadsNothingHasOneTakenWordWaiting()
{
    QFETCH(int, records);
    QFETCH(int, hellos);
    TConnector keeper;
    quickTicks(keeper);
    int got = 0;
    int hellosHeard = 0;
    quint64 due = 0;
    connect(&keeper, &TConnector::NewData, this, [&](uchar) { ++got; });
    connect(&keeper, &TConnector::PeerHello, this, [&] { ++hellosHeard; });
    // Records come safe one after the other, as the test says.
    keeper.setTakenGate([&got] { return quint64(got); }, [&due] { return due; });
    keeper.SetServerName(busName("deaf"));
    keeper.tick();
    QVERIFY(keeper.localServer->isListening());

    DeafPeer deaf(keeper.localServer->fullServerName());
    QVERIFY(deaf.fd >= 0);
    const QByteArray hello = BusFrame::encodeHello("deafpeer");
    deaf.send(hello);
    QTRY_COMPARE_WITH_TIMEOUT(hellosHeard, 1, 10000);
    QCOMPARE(keeper.inConnections.size(), 1);
    TMyLocalSocket* in = keeper.inConnections.first();
    QByteArray burst;
    for (int i = 0; i < records; ++i)
        burst += BusFrame::encodeData(3, QByteArray::number(i));
    deaf.send(burst);
    QTRY_COMPARE_WITH_TIMEOUT(got, records, 20000);
    for (int i = 1; i <= records; ++i) {
        due = quint64(i);
        keeper.takenProgress();
    }
    QByteArray again;
    for (int i = 0; i < hellos; ++i)
        again += hello;
    deaf.send(again);
    QTRY_COMPARE_WITH_TIMEOUT(hellosHeard, 1 + hellos, 20000);
    const qint64 oneWord = BusFrame::encodeTaken(BusFrame::TakenUpTo, 0).size();
    QVERIFY2(in->bytesToWrite() <= oneWord,
             qPrintable(QStringLiteral("%1 bytes wait for the peer that reads nothing").arg(in->bytesToWrite())));

    due = std::numeric_limits<quint64>::max();
    TConnector sender;
    linkTo(sender, "deaf", TMyLocalSocket::LegacyAfterMs);
    sender.SetOutDataAll(3, QByteArray("beside"));
    QTRY_COMPARE_WITH_TIMEOUT(sender.writtenMark(), sender.dataMark(), 10000);
    QCOMPARE(sender.dataMark(), quint64(1));
    QVERIFY(in->bytesToWrite() <= oneWord);

    QTRY_COMPARE_WITH_TIMEOUT((deaf.read(), deaf.lastTaken), quint64(records), 20000);
    QVERIFY(deaf.takenWords > 0);
}

// A burst many times the link's write bound and the queue's, written in one turn to a peer that
// reads: every frame arrives, in order (a server resending all it holds to a keeper back).
void TestPeerMarks::burstPastBothBoundsReachesAPeerThatReads()
{
    constexpr qint64 Bound = 64 * 1024;
    constexpr int Frames = 4000; // 4 MB, 64 times the bounds together
    NumberedPeer peer("reads");
    TConnector sender;
    burstTo(sender, "reads", Bound, Frames);
    QVERIFY(sender.peerBacklogBytes() > 2 * Bound);
    QTRY_COMPARE_WITH_TIMEOUT(peer.got.size(), Frames, 60000);
    for (int i = 0; i < Frames; ++i)
        QCOMPARE(peer.got.at(i), i);
    QTRY_COMPARE_WITH_TIMEOUT(sender.writtenMark(), sender.dataMark(), 20000);
    QCOMPARE(sender.queuedFrames(busName("reads")), 0);
}

// A taker up but reading nothing (stopped, hung): what waits for it past the queue bound goes,
// the oldest first, and it gets the newest when it reads again.
void TestPeerMarks::takerThatReadsNothingLosesItsOldestPastTheBound()
{
    constexpr qint64 Bound = 64 * 1024;
    constexpr int Frames = 4000;
    NumberedPeer peer("hung");
    TConnector sender;
    sender.setPeerAwayLimit(300);
    sender.setPeerTakesOnly(busName("hung"));
    burstTo(sender, "hung", Bound, 0); // linked first, then the peer stops reading
    QTRY_COMPARE_WITH_TIMEOUT(peer.hub.inConnections.size(), 1, 10000);
    TMyLocalSocket* in = peer.hub.inConnections.first();
    in->setReadBufferSize(1);
    burstTo(sender, "hung", Bound, Frames);
    const QString name = busName("hung");
    QTRY_VERIFY_WITH_TIMEOUT((sender.tick(), sender.queuedBytes(name) <= Bound), 20000);
    QVERIFY(sender.queuedFrames(name) > 0);
    in->setReadBufferSize(TMyLocalServer::ReadBufferLimit);
    peer.hub.SlotNewData(in);
    QTRY_VERIFY_WITH_TIMEOUT(!peer.got.isEmpty() && peer.got.last() == Frames - 1, 20000);
    QVERIFY2(peer.got.size() < Frames / 2, qPrintable(QString::number(peer.got.size())));
    for (int i = 1; i < peer.got.size(); ++i)
        QVERIFY(peer.got.at(i) > peer.got.at(i - 1));
}

void TestPeerMarks::keeperAwayGetsEveryFrame_data()
{
    QTest::addColumn<bool>("hung"); // else not running
    QTest::newRow("keeper not running") << false;
    QTest::newRow("keeper hung") << true;
}

// A keeper away (not running, or hung) however long, with far more than the bounds waiting for it:
// a frame dropped would count as done, and its record be answered with no keeper holding it.
// The mark stays on the first frame, and the keeper gets every frame in order once back.
void TestPeerMarks::keeperAwayGetsEveryFrame()
{
    QFETCH(bool, hung);
    constexpr qint64 Bound = 64 * 1024;
    constexpr int Frames = 4000;
    const char* what = hung ? "awayhung" : "awaydown";
    std::unique_ptr<NumberedPeer> peer;
    TConnector sender;
    sender.setPeerAwayLimit(300);
    TMyLocalSocket* in = nullptr;
    if (hung) {
        peer = std::make_unique<NumberedPeer>(what);
        burstTo(sender, what, Bound, 0);
        QTRY_COMPARE_WITH_TIMEOUT(peer->hub.inConnections.size(), 1, 10000);
        in = peer->hub.inConnections.first();
        in->setReadBufferSize(1);
    }
    burstTo(sender, what, Bound, Frames);
    // Ticks past the away limit: nothing goes.
    QElapsedTimer away;
    away.start();
    while (away.elapsed() < 1000) {
        sender.tick();
        QTest::qWait(20);
    }
    QCOMPARE(sender.writtenMark(), quint64(0));
    QVERIFY(sender.peerBacklogBytes() >= Frames * 1000);
    if (hung) {
        in->setReadBufferSize(TMyLocalServer::ReadBufferLimit);
        peer->hub.SlotNewData(in);
    } else {
        peer = std::make_unique<NumberedPeer>(what);
    }
    QTRY_COMPARE_WITH_TIMEOUT((sender.tick(), peer->got.size()), Frames, 60000);
    for (int i = 0; i < Frames; ++i)
        QCOMPARE(peer->got.at(i), i);
    QTRY_COMPARE_WITH_TIMEOUT(sender.writtenMark(), sender.dataMark(), 20000);
}

void TestPeerMarks::onlyKeepersHoldTheMark_data()
{
    QTest::addColumn<QString>("peer"); // "down", "holding" (takes, never safe), "hung" (reads nothing)
    QTest::addColumn<bool>("takesOnly");
    // How the hub learns it: "named" a taker (or not), "told" the keepers (the scheme's program
    // kinds, as the supervisor passes them), the peer among them or not.
    QTest::addColumn<QString>("sort");
    for (const char* state : {"down", "holding", "hung"}) {
        QTest::addRow("keeper %s", state) << QString::fromLatin1(state) << false << QStringLiteral("named");
        QTest::addRow("taker %s", state) << QString::fromLatin1(state) << true << QStringLiteral("named");
        QTest::addRow("told keeper %s", state) << QString::fromLatin1(state) << false << QStringLiteral("told");
        QTest::addRow("not told a keeper %s", state) << QString::fromLatin1(state) << true << QStringLiteral("told");
    }
}

// Whatever state a peer that only takes is in, nothing waits for it: not the mark, not the
// backlog a writer holds back on, not the start-up (the hub listens). A keeper in the same state
// holds all three.
void TestPeerMarks::onlyKeepersHoldTheMark()
{
    QFETCH(QString, peer);
    QFETCH(bool, takesOnly);
    QFETCH(QString, sort);
    const QByteArray tag = (QStringLiteral("only%1%2%3").arg(peer).arg(takesOnly).arg(sort)).toUtf8();
    TConnector other;
    int got = 0;
    connect(&other, &TConnector::NewData, this, [&](uchar) { ++got; });
    if (peer != QLatin1String("down"))
        listenHolding(other, tag.constData());
    TConnector hub;
    quickTicks(hub);
    hub.setLinkWriteLimit(64 * 1024);
    if (sort == QLatin1String("told"))
        hub.setPeerKeepers(takesOnly ? QStringList{busName("otherkeeper")} : QStringList{busName(tag.constData())});
    else if (takesOnly)
        hub.setPeerTakesOnly(busName(tag.constData()));
    hub.addOutServerName(busName(tag.constData()));
    hub.SetServerName(busName(tag + "hub"));
    for (int i = 0; i < 5; ++i)
        hub.tick();
    if (peer == QLatin1String("hung")) {
        QTRY_COMPARE_WITH_TIMEOUT(other.inConnections.size(), 1, 10000);
        other.inConnections.first()->setReadBufferSize(1);
    }
    const QByteArray record(1024, 'r');
    for (int i = 0; i < 1000; ++i)
        hub.SetOutDataAll(3, record);
    if (peer == QLatin1String("holding"))
        QTRY_COMPARE_WITH_TIMEOUT(got, 1000, 10000);
    QTest::qWait(100);
    hub.tick();
    QCOMPARE(hub.writtenMark() == hub.dataMark(), takesOnly);
    QCOMPARE(hub.peerBacklogBytes() == 0, takesOnly);
    QCOMPARE(hub.localServer->isListening(), takesOnly || peer != QLatin1String("down"));
}

QTEST_GUILESS_MAIN(TestPeerMarks)
#include "tst_peermarks.moc"
