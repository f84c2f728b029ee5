// The confirmed FIFO against a platform played by a QTcpServer in this test: order, window,
// confirmation by key and in order, the opening, resending after a reconnect and after a
// confirmation time-out, and the bounded queue.

#include "servers/relaycore/relaykernel.h"
#include "servers/relaycore/relaylink.h"
#include "testsupport/writerguards.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

// Packets are "R<seq>:<object id>\n"; answers are lines: "K<seq>" confirms by key, "O" confirms
// the oldest, "H" accepts the opening, "X" is no answer.
class LineProtocol : public RelayProtocol
{
public:
    // Handed to the link as it stands. When a test sets it, the records have to wait for the
    // platform's H.
    QByteArray opening;
    // The number given last. Tests compare it to see that a resend encodes nothing again.
    quint32 seq = 0;
    QByteArray handshake() override { return opening; }
    QByteArray encode(const RecordMessage& r, quint32& key) override
    {
        // Counted up before use, so the first packet is R1 and its key 1; a K answer has to repeat
        // this number.
        key = ++seq;
        return "R" + QByteArray::number(key) + ":" + QByteArray::number(r.record.id) + "\n";
    }
    // Takes whole lines off the front of the buffer and adds up what they confirm in out. A line
    // without its newline yet stays in the buffer until more bytes arrive.
    void parse(QByteArray& buffer, RelayAnswers& out) override
    {
        int nl;
        while ((nl = buffer.indexOf('\n')) >= 0) {
            const QByteArray line = buffer.left(nl);
            if (line == "H")
                out.handshakeDone = true;
            else if (line == "O")
                ++out.inOrder;
            else if (line.startsWith('K'))
                out.keys.append(line.mid(1).toUInt());
            else {
                // The bad line stays in the buffer, and nothing behind it is looked at.
                out.problem = QStringLiteral("unknown answer"); // the answers before it count
                return;
            }
            // The newline goes too; otherwise the loop would find the same one for ever.
            buffer.remove(0, nl + 1);
        }
    }
};

// Keeps what arrived apart for each connection, in the order the connections came, so that
// conns.at(1) is the first reconnect and its packets can be told from those sent before.
class Platform : public QObject
{
public:
    Platform()
    {
        // No port is named, so the system picks a free one; the tests pass serverPort() on to the
        // link.
        QVERIFY(server.listen(QHostAddress::LocalHost));
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so all of them are taken.
            while (QTcpSocket* s = server.nextPendingConnection()) {
                conns.append(s);
                // Appended, because TCP may deliver a packet in pieces or several at once.
                connect(s, &QTcpSocket::readyRead, this, [this, s] { got[s] += s->readAll(); });
            }
        });
    }
    QTcpSocket* last() { return conns.isEmpty() ? nullptr : conns.last(); }
    QList<QByteArray> lines(QTcpSocket* s) const
    {
        // The newline at the end leaves an empty last piece: "R1:1\nR2:2\n" splits into three, of
        // which two remain.
        QList<QByteArray> l = got.value(s).split('\n');
        l.removeAll(QByteArray());
        return l;
    }
    void say(QTcpSocket* s, const QByteArray& text)
    {
        s->write(text);
        // Sends now what the socket can take, without waiting for the event loop.
        s->flush();
    }
    QTcpServer server;
    QList<QTcpSocket*> conns;
    QHash<QTcpSocket*, QByteArray> got;
};

RecordMessage rec(int id)
{
    // Only the id matters here: encode() writes nothing else of the record.
    RecordMessage m;
    m.record.id = id;
    return m;
}

// Times in milliseconds, short enough that a time-out and a reconnect fit into a test. The 300 ms
// for a confirmation stay longer than the pauses in which a test checks that nothing more is sent.
RelayLimits fast(int window = 64, int queue = 1000)
{
    RelayLimits l;
    l.window = window;
    l.queueSize = queue;
    l.confirmTimeoutMs = 300;
    l.reconnectMs = 50;
    l.overflowReportMs = 50;
    return l;
}

} // namespace

class TestRelayLink : public QObject
{
    Q_OBJECT
private slots:
    void everyCommandIsPlaced();
    void windowAndConfirmations_data();
    void windowAndConfirmations();
    void openingBeforeRecords();
    void resendAfterReconnect();
    void silentPlatformIsReconnected();
    void overflowDropsOldestOnce();
    void droppedOnlyWhatIsLost_data();
    void droppedOnlyWhatIsLost();
    void unknownAnswerResets();
    void confirmedBeforeADamagedAnswer();
};

void TestRelayLink::windowAndConfirmations_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<QByteArray>("answers");
    // Written in one go, so that several confirmations can reach the link together.
    QTest::addColumn<int>("leftQueued");
    QTest::addColumn<QByteArray>("nextSent"); // the packets that go out after the answers

    // 5 records, window 2: R1 R2 out.
    QTest::newRow("in order") << 2 << QByteArray("O\n") << 4 << QByteArray("R3:3");
    QTest::newRow("by key, front") << 2 << QByteArray("K1\n") << 4 << QByteArray("R3:3");
    // A later packet confirmed first leaves only with the earlier one; the window frees a place.
    QTest::newRow("by key, out of order") << 2 << QByteArray("K2\n") << 5 << QByteArray("R3:3");
    // K2 alone releases nothing; K1 then lets both leave, so 5 - 2 = 3 stay and two places are
    // free for R3 and R4.
    QTest::newRow("both") << 2 << QByteArray("K2\nK1\n") << 3 << QByteArray("R3:3,R4:4");
    // No packet under way has key 9: all five stay, the window is still full and nothing goes out.
    QTest::newRow("unknown key") << 2 << QByteArray("K9\n") << 5 << QByteArray("");
}

void TestRelayLink::windowAndConfirmations()
{
    QFETCH(int, window);
    QFETCH(QByteArray, answers);
    QFETCH(int, leftQueued);
    QFETCH(QByteArray, nextSent);

    Platform p;
    LineProtocol proto;
    RelayLink link(&proto);
    link.setLimits(fast(window));
    link.setPeer(QStringLiteral("127.0.0.1"), p.server.serverPort());
    // Queued before the start, so the window alone decides how many go out at first.
    for (int i = 1; i <= 5; ++i)
        link.enqueue(rec(i));
    link.start();
    QTRY_VERIFY(p.last() && p.lines(p.last()).size() == 2);
    QCOMPARE(p.lines(p.last()), (QList<QByteArray>{"R1:1", "R2:2"}));
    QCOMPARE(link.unconfirmed(), 2);

    p.say(p.last(), answers);
    // Splitting an empty array gives one empty item, not an empty list, so that case is handled
    // apart.
    const QList<QByteArray> expected = nextSent.isEmpty() ? QList<QByteArray>() : nextSent.split(',');
    QTRY_COMPARE(link.queued(), leftQueued);
    // The first two lines are R1 and R2, checked above.
    QTRY_COMPARE(p.lines(p.last()).mid(2), expected);
    // The check above passes at the first match; the pause would reveal a packet sent beyond the
    // window.
    QTest::qWait(30);
    QCOMPARE(p.lines(p.last()).mid(2), expected);
}

void TestRelayLink::openingBeforeRecords()
{
    Platform p;
    LineProtocol proto;
    proto.opening = "LOGIN\n";
    RelayLink link(&proto);
    link.setLimits(fast());
    link.setPeer(QStringLiteral("127.0.0.1"), p.server.serverPort());
    link.enqueue(rec(7));
    link.start();
    QTRY_VERIFY(p.last() && !p.lines(p.last()).isEmpty());
    // Time in which the record would show up if it did not wait for the answer.
    QTest::qWait(50);
    QCOMPARE(p.lines(p.last()), QList<QByteArray>{"LOGIN"});
    p.say(p.last(), "H\n");
    // Number 1, object 7: the opening takes no packet number.
    QTRY_COMPARE(p.lines(p.last()), (QList<QByteArray>{"LOGIN", "R1:7"}));
}

void TestRelayLink::resendAfterReconnect()
{
    Platform p;
    LineProtocol proto;
    RelayLink link(&proto);
    link.setLimits(fast(3));
    link.setPeer(QStringLiteral("127.0.0.1"), p.server.serverPort());
    link.start();
    for (int i = 1; i <= 4; ++i)
        link.enqueue(rec(i));
    QTRY_VERIFY(p.last() && p.lines(p.last()).size() == 3);
    QTcpSocket* first = p.last();
    p.say(first, "K1\nK3\n"); // R2 stays unconfirmed, R3 confirmed, R4 goes out
    // R4 needs a place freed by a confirmation, so its arrival shows that the link has handled
    // answers before the connection is cut.
    QTRY_COMPARE(p.lines(first).size(), 4);
    first->abort();
    QTRY_VERIFY(p.conns.size() == 2 && p.lines(p.last()).size() == 2);
    // The same bytes from the first unconfirmed, confirmed ones skipped, no new numbers.
    QCOMPARE(p.lines(p.last()), (QList<QByteArray>{"R2:2", "R4:4"}));
    // Still four: R2 and R4 were sent again without another call of encode().
    QCOMPARE(proto.seq, 4u);
    // In order means the oldest still unconfirmed: the first O is for R2, the second for R4, with
    // R3 passed over.
    p.say(p.last(), "O\nO\n");
    QTRY_COMPARE(link.queued(), 0);
    QCOMPARE(link.confirmedTotal(), 4);
}

void TestRelayLink::silentPlatformIsReconnected()
{
    Platform p;
    LineProtocol proto;
    RelayLink link(&proto);
    link.setLimits(fast());
    link.setPeer(QStringLiteral("127.0.0.1"), p.server.serverPort());
    QStringList logs;
    connect(&link, &RelayLink::logLine, this, [&logs](const QString& t) { logs << t; });
    link.start();
    link.enqueue(rec(1));
    QTRY_VERIFY(p.last() && p.lines(p.last()).size() == 1);
    // The second connection is named by its index, not by last(): the platform stays silent, so a
    // third may already have followed.
    QTRY_VERIFY_WITH_TIMEOUT(p.conns.size() >= 2 && p.lines(p.conns.at(1)).size() == 1, 3000);
    QCOMPARE(p.lines(p.conns.at(1)), QList<QByteArray>{"R1:1"});
    QVERIFY(!logs.isEmpty());
    QVERIFY2(logs.first().contains(QStringLiteral("confirmed none")), qPrintable(logs.first()));
}

void TestRelayLink::overflowDropsOldestOnce()
{
    Platform p;
    LineProtocol proto;
    RelayLink link(&proto);
    link.setLimits(fast(64, 3));
    QStringList logs;
    connect(&link, &RelayLink::logLine, this, [&logs](const QString& t) { logs << t; });
    link.setPeer(QStringLiteral("127.0.0.1"), p.server.serverPort());
    for (int i = 1; i <= 7; ++i)
        link.enqueue(rec(i));
    // The link is not started, so nothing has left by being sent: of 7 records the queue keeps 5,
    // 6 and 7.
    QCOMPARE(link.queued(), 3);
    QCOMPARE(link.droppedTotal(), 4);
    // The report comes after overflowReportMs, which gathers the four drops into one line.
    QTRY_COMPARE(logs.size(), 1);
    QVERIFY2(logs.first().contains(QStringLiteral("the 4 oldest")), qPrintable(logs.first()));
    link.start();
    QTRY_VERIFY(p.last() && p.lines(p.last()).size() == 3);
    // Numbers are given on sending, not on queueing, so the dropped records leave no gap: object 5
    // gets R1.
    QCOMPARE(p.lines(p.last()), (QList<QByteArray>{"R1:5", "R2:6", "R3:7"}));
    // Twice the report interval, enough for a needless second report to appear.
    QTest::qWait(100);
    QCOMPARE(logs.size(), 1);
}

void TestRelayLink::droppedOnlyWhatIsLost_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("queue");
    // Here the window is as large as the queue; in the last two rows most of the queue waits
    // unsent.
    QTest::newRow("in order, window 3, queue 3") << false << 3 << 3;
    QTest::newRow("by key, window 3, queue 3") << true << 3 << 3;
    QTest::newRow("in order, window 8, queue 20") << false << 8 << 20;
    QTest::newRow("by key, window 8, queue 20") << true << 8 << 20;
}

// Bursts far beyond the queue while the platform confirms what it got between them: every
// record either reaches the platform or is counted dropped, never both, and the queue waits
// with no more than its size.
void TestRelayLink::droppedOnlyWhatIsLost()
{
    QFETCH(bool, byKey);
    QFETCH(int, window);
    QFETCH(int, queue);
    Platform p;
    LineProtocol proto;
    RelayLink link(&proto);
    link.setLimits(fast(window, queue));
    link.setPeer(QStringLiteral("127.0.0.1"), p.server.serverPort());
    link.start();
    QTRY_VERIFY(link.ready());
    int next = 0;
    // Kept between calls, so that each packet is answered once.
    int answered = 0;
    auto answerAll = [&] {
        const QList<QByteArray> lines = p.lines(p.last());
        QByteArray text;
        // For "R12:34" the colon is at 3, so mid(1, 2) gives "12" and the answer is "K12".
        for (; answered < lines.size(); ++answered)
            text += byKey ? "K" + lines.at(answered).mid(1, lines.at(answered).indexOf(':') - 1) + "\n" : QByteArray("O\n");
        if (!text.isEmpty())
            p.say(p.last(), text);
    };
    for (int burst = 0; burst < 20; ++burst) {
        // With a queue of 3 the bursts grow from 15 to 34 records, all queued before the event
        // loop runs again.
        for (int k = 0; k < 5 * queue + burst; ++k)
            link.enqueue(rec(++next));
        // Packets under way count in queued() too, hence the window on top: at most 6 for 3 and 3,
        // 28 for 20 and 8.
        QVERIFY(link.queued() <= queue + window);
        for (int turn = 0; turn < 3; ++turn) {
            QTest::qWait(5);
            answerAll();
        }
    }
    // Each poll answers first, since packets still go out as the confirmations free places.
    QTRY_VERIFY_WITH_TIMEOUT((answerAll(), link.queued() == 0), 10000);
    // Each record reached the platform at most once (no reconnect here).
    QSet<QByteArray> delivered;
    for (const QByteArray& line : p.lines(p.last()))
        delivered.insert(line.mid(line.indexOf(':') + 1));
    // The set would be smaller than the list if an object id had arrived twice.
    QCOMPARE(delivered.size(), p.lines(p.last()).size());
    QCOMPARE(link.confirmedTotal(), qint64(delivered.size()));
    QCOMPARE(link.droppedTotal() + link.confirmedTotal(), qint64(next));
}

void TestRelayLink::unknownAnswerResets()
{
    Platform p;
    LineProtocol proto;
    RelayLink link(&proto);
    link.setLimits(fast());
    link.setPeer(QStringLiteral("127.0.0.1"), p.server.serverPort());
    link.enqueue(rec(1));
    link.start();
    QTRY_VERIFY(p.last() && p.lines(p.last()).size() == 1);
    p.say(p.last(), "garbage\n");
    QTRY_VERIFY(p.conns.size() >= 2 && p.lines(p.conns.at(1)).size() == 1);
    // The garbage confirmed nothing, so the record is still held after being sent again.
    QCOMPARE(link.queued(), 1);
}

void TestRelayLink::confirmedBeforeADamagedAnswer()
{
    Platform p;
    LineProtocol proto;
    RelayLink link(&proto);
    link.setLimits(fast());
    link.setPeer(QStringLiteral("127.0.0.1"), p.server.serverPort());
    for (int i = 1; i <= 3; ++i)
        link.enqueue(rec(i));
    link.start();
    QTRY_VERIFY(p.last() && p.lines(p.last()).size() == 3);
    // One read: two confirmations, then an answer that makes no sense.
    p.say(p.last(), "K1\nK3\ngarbage\n");
    QTRY_VERIFY(p.conns.size() >= 2 && p.lines(p.conns.at(1)).size() == 1);
    // Only the record nobody confirmed goes again.
    QCOMPARE(p.lines(p.conns.at(1)), QList<QByteArray>{"R2:2"});
    // R1 and R3 count although the same read ended in a reset.
    QCOMPARE(link.confirmedTotal(), 2);
    p.say(p.conns.at(1), "O\n");
    QTRY_COMPARE(link.queued(), 0);
    QCOMPARE(link.confirmedTotal(), 3);
}

// Every name the relays' shared dispatch compares with is placed as a writer or a reader, so a
// branch added to it must be placed.
void TestRelayLink::everyCommandIsPlaced()
{
    const QList<QByteArray> taken = WriterGuards::dispatchedNames(QStringLiteral(TESSIL_SOURCE_DIR "/servers/relaycore/relaykernel.cpp"));
    // A scan that found no names would leave nothing to compare, and the next check would prove
    // nothing.
    QVERIFY(taken.size() >= 7);
    QCOMPARE(WriterGuards::placementProblem(taken, RelayKernel::writingCommands(), RelayKernel::readingCommands()), QString());
}

// Sockets and timers need the application object and event loop this sets up.
QTEST_MAIN(TestRelayLink)
#include "tst_relaylink.moc"
