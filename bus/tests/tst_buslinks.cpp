// The bus between real processes: bus_testserver programs linked to each other and to this test,
// which plays the supervisor.

#include "testbus.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

namespace {

QByteArray sendDataArgs(quint8 type, const QByteArray& payload, const QByteArray& target, qint32 count = 1)
{
    return stream11([&](QDataStream& out) { out << type << payload << target << count; });
}

QList<QByteArray> payloads(const QList<ReceivedAction>& list)
{
    QList<QByteArray> r;
    for (const ReceivedAction& a : list)
        r << a.frame.data;
    return r;
}

QList<QByteArray> numbered(const QByteArray& base, int from, int to)
{
    QList<QByteArray> r;
    for (int i = from; i <= to; ++i)
        r << base + QByteArray::number(i);
    return r;
}

// The server's own view of its links: peer links (name + "+" when up, "-" when down), accepted links.
bool linksOf(TestSupervisor& sv, const QString& server, QList<QByteArray>* outs, QList<QByteArray>* ins)
{
    static int id = 1000;
    ReceivedAction r;
    if (!sv.request(server, "GetLinks", QByteArray(), ++id, &r))
        return false;
    QDataStream in(r.frame.data);
    in.setVersion(BusFrame::StreamVersion);
    in >> *outs >> *ins;
    return in.status() == QDataStream::Ok;
}

bool peerLinkIs(TestSupervisor& sv, const QString& server, const QString& peer, bool up)
{
    QList<QByteArray> outs, ins;
    return linksOf(sv, server, &outs, &ins) && outs.contains(sv.name(peer).toUtf8() + (up ? "+" : "-"));
}

// Bytes that wait in server's write buffers for the links to peer.
qint64 unwrittenFor(TestSupervisor& sv, const QString& server, const QString& peer)
{
    static int id = 2000;
    ReceivedAction r;
    if (!sv.request(server, "QueueState", sv.name(peer).toUtf8(), ++id, &r))
        return -1;
    QDataStream in(r.frame.data);
    in.setVersion(BusFrame::StreamVersion);
    qint32 frames = 0;
    qint64 queued = 0;
    qint64 unwritten = 0;
    in >> frames >> queued >> unwritten;
    return in.status() == QDataStream::Ok ? unwritten : -1;
}

bool acceptedFrom(TestSupervisor& sv, const QString& server, const QString& peer)
{
    QList<QByteArray> outs, ins;
    return linksOf(sv, server, &outs, &ins) && ins.contains(sv.name(peer).toUtf8());
}

} // namespace

class TestBusLinks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void linkUpAndNames();
    void startUpWaitsForPeers();
    void framesBothWays();
    void peerRestartDeliversQueueInOrder();
    void peerQueueDropsOldest();
    void peerKilledWithBacklogLosesNoQueuedFrame();
    void stoppedPeerHoldsBoundedBacklog_data();
    void stoppedPeerHoldsBoundedBacklog();
    void oversizeLengthAbortsLink();
    void malformedFramesAreSurvived();
    void watchArrowMirrors();
    void quitSignalEndsServer();
    void adminLinkClosedExitsWith5();
    void supervisorReadingNothingEndsServer();
    void teardownEndsServersNormally();

private:
    QTemporaryDir tmp;
};

void TestBusLinks::initTestCase()
{
    QVERIFY(tmp.isValid());
    // Local server sockets of this test and of its servers live in our own folder.
    qputenv("TMPDIR", tmp.path().toUtf8());
    QVERIFY(QFile::exists(QStringLiteral(TESSIL_BIN_DIR "/bus_testserver")));
}

void TestBusLinks::linkUpAndNames()
{
    TestSupervisor sv(tmp.path(), QStringLiteral("names"));
    sv.start(QStringLiteral("A"));
    QVERIFY(sv.waitLinked(QStringLiteral("A")));

    // The accepted link took its name from the hello frame.
    QCOMPARE(sv.hub->inConnections.size(), 1);
    QCOMPARE(sv.hub->inConnections.first()->peerName, sv.name(QStringLiteral("A")).toUtf8());

    ReceivedAction a;
    QVERIFY(sv.request(QStringLiteral("A"), "GetName", QByteArray(), 77, &a));
    QCOMPARE(a.frame.command, QByteArray("GetName"));
    QCOMPARE(a.frame.second, QByteArray("GetName"));
    QCOMPARE(a.frame.data, sv.name(QStringLiteral("A")).toUtf8());
    QCOMPARE(a.frame.colour, QColor(Qt::black));
    QCOMPARE(a.frame.id, 77);

    QVERIFY(sv.request(QStringLiteral("A"), "Echo", QByteArray("payload\0with zero", 17), -10, &a));
    QCOMPARE(a.frame.data, QByteArray("payload\0with zero", 17));
    QCOMPARE(a.frame.colour, QColor(Qt::blue));
    QCOMPARE(a.frame.id, -10);

    // Once its supervisor link is up the server listens under its own name.
    QLocalSocket probe;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            probe.abort();
            probe.connectToServer(sv.name(QStringLiteral("A")));
            return probe.waitForConnected(200);
        }(),
        5000);
}

void TestBusLinks::startUpWaitsForPeers()
{
    TestSupervisor sv(tmp.path(), QStringLiteral("order"));
    const QString b = sv.name(QStringLiteral("B"));
    sv.start(QStringLiteral("A"), b);

    // B is not running: A links to nobody and does not listen.
    QTest::qWait(600);
    QVERIFY(!sv.linked(QStringLiteral("A")));
    QLocalSocket probe;
    probe.connectToServer(sv.name(QStringLiteral("A")));
    QVERIFY(!probe.waitForConnected(200));

    sv.start(QStringLiteral("B"));
    QVERIFY(sv.waitLinked(QStringLiteral("B")));
    QVERIFY(sv.waitLinked(QStringLiteral("A")));

    QList<QByteArray> outs, ins;
    QVERIFY(linksOf(sv, QStringLiteral("A"), &outs, &ins));
    QCOMPARE(outs, QList<QByteArray>() << b.toUtf8() + "+");

    // B's accepted link from A carries A's name.
    QTRY_VERIFY_WITH_TIMEOUT(acceptedFrom(sv, QStringLiteral("B"), QStringLiteral("A")), 5000);
    QVERIFY(linksOf(sv, QStringLiteral("B"), &outs, &ins));
    QVERIFY(outs.isEmpty());
}

void TestBusLinks::framesBothWays()
{
    TestSupervisor sv(tmp.path(), QStringLiteral("frames"));
    const QString a = sv.name(QStringLiteral("A"));
    sv.start(QStringLiteral("B"));
    QVERIFY(sv.waitLinked(QStringLiteral("B")));
    sv.start(QStringLiteral("A"), sv.name(QStringLiteral("B")));
    QVERIFY(sv.waitLinked(QStringLiteral("A")));
    // B must have A's hello before SetData can find A by name; A's GetLinks shows its peer link up.
    QTRY_VERIFY_WITH_TIMEOUT(acceptedFrom(sv, QStringLiteral("B"), QStringLiteral("A")), 5000);

    // Data frame over the peer link (A -> B) ...
    QVERIFY(sv.request(QStringLiteral("A"), "SendData", sendDataArgs(7, "to-b", ""), 10));
    QTRY_COMPARE(sv.received(QStringLiteral("B")).size(), 1);
    ReceivedAction r = sv.received(QStringLiteral("B")).first();
    QCOMPARE(r.frame.second, QByteArray("7"));
    QCOMPARE(r.frame.data, QByteArray("to-b"));
    QCOMPARE(r.frame.colour, QColor(Qt::green));
    QCOMPARE(r.frame.id, 1);

    // ... and back over the accepted link (B -> A), by name.
    QVERIFY(sv.request(QStringLiteral("B"), "SendData", sendDataArgs(201, "to-a", a.toUtf8()), 11));
    QTRY_COMPARE(sv.received(QStringLiteral("A")).size(), 1);
    r = sv.received(QStringLiteral("A")).first();
    QCOMPARE(r.frame.second, QByteArray("201"));
    QCOMPARE(r.frame.data, QByteArray("to-a"));

    // An empty data frame is dropped; SetOutDataAll from B (no peer links) reaches nobody.
    QVERIFY(sv.request(QStringLiteral("A"), "SendData", sendDataArgs(5, "", ""), 12));
    QVERIFY(sv.request(QStringLiteral("B"), "SendData", sendDataArgs(6, "nobody", "*out"), 13));
    QVERIFY(sv.request(QStringLiteral("A"), "SendData", sendDataArgs(8, "marker", ""), 14));
    QTRY_COMPARE(sv.received(QStringLiteral("B")).size(), 2);
    QCOMPARE(sv.received(QStringLiteral("B")).at(1).frame.data, QByteArray("marker"));
    QCOMPARE(sv.received(QStringLiteral("A")).size(), 1);

    // Action with every field, server -> supervisor.
    const QColor colour(10, 20, 30, 40);
    const QByteArray args = stream11([&](QDataStream& out) {
        out << QByteArray("Act") << QByteArray("Sec") << QByteArray("Dat") << colour << qint32(-42);
    });
    QVERIFY(sv.send(QStringLiteral("A"), "RaiseAction", args, 0) == 1);
    ReceivedAction act;
    QTRY_VERIFY([&] {
        for (const ReceivedAction& x : qAsConst(sv.actions)) {
            if (x.frame.command == "Act") {
                act = x;
                return true;
            }
        }
        return false;
    }());
    QCOMPARE(act.frame.second, QByteArray("Sec"));
    QCOMPARE(act.frame.data, QByteArray("Dat"));
    QCOMPARE(act.frame.colour, colour);
    QCOMPARE(act.frame.id, -42);
    QCOMPARE(act.from, a.toUtf8());

    // Bus message.
    const QByteArray msg = stream11([](QDataStream& out) { out << QByteArray("First") << QByteArray("Second") << qint32(-3); });
    QVERIFY(sv.send(QStringLiteral("A"), "RaiseBusMessage", msg, 0) == 1);
    QTRY_COMPARE(sv.busMessages.size(), 1);
    QCOMPARE(sv.busMessages.first().command, QByteArray("First"));
    QCOMPARE(sv.busMessages.first().second, QByteArray("Second"));
    QCOMPARE(sv.busMessages.first().id, -3);
}

void TestBusLinks::peerRestartDeliversQueueInOrder()
{
    TestSupervisor sv(tmp.path(), QStringLiteral("restart"));
    const QString b = sv.name(QStringLiteral("B"));
    sv.start(QStringLiteral("B"));
    QVERIFY(sv.waitLinked(QStringLiteral("B")));
    sv.start(QStringLiteral("A"), b);
    QVERIFY(sv.waitLinked(QStringLiteral("A")));

    QVERIFY(sv.request(QStringLiteral("A"), "SendData", sendDataArgs(3, "pre", b.toUtf8(), 5), 1));
    QTRY_COMPARE(sv.received(QStringLiteral("B")).size(), 5);
    QCOMPARE(payloads(sv.received(QStringLiteral("B"))), numbered("pre", 1, 5));

    sv.kill(QStringLiteral("B"));
    QTRY_VERIFY(!sv.linked(QStringLiteral("B")));
    // Wait until A has seen its peer go.
    QTRY_VERIFY_WITH_TIMEOUT(peerLinkIs(sv, QStringLiteral("A"), QStringLiteral("B"), false), 5000);

    const int mark = sv.actions.size();
    QVERIFY(sv.request(QStringLiteral("A"), "SendData", sendDataArgs(3, "down", "", 40), 3));
    ReceivedAction q;
    QVERIFY(sv.request(QStringLiteral("A"), "QueueState", b.toUtf8(), 4, &q));
    qint32 frames = 0;
    qint64 bytes = 0;
    QDataStream qs(q.frame.data);
    qs.setVersion(BusFrame::StreamVersion);
    qs >> frames >> bytes;
    QCOMPARE(frames, 40);
    QVERIFY(bytes > 40 * 9);

    sv.start(QStringLiteral("B"), QString(), {}, true);
    QVERIFY(sv.waitLinked(QStringLiteral("B")));
    QTRY_COMPARE_WITH_TIMEOUT(sv.received(QStringLiteral("B"), mark).size(), 40, 10000);
    QVERIFY(sv.request(QStringLiteral("A"), "SendData", sendDataArgs(3, "after", "", 3), 5));
    QTRY_COMPARE(sv.received(QStringLiteral("B"), mark).size(), 43);
    QTest::qWait(300); // a few ticks: nothing more may come
    const QList<ReceivedAction> got = sv.received(QStringLiteral("B"), mark);
    QCOMPARE(payloads(got), numbered("down", 1, 40) + numbered("after", 1, 3));
    for (int i = 0; i < got.size(); ++i)
        QCOMPARE(got.at(i).frame.id, i + 1); // counted by the new B: each frame once

    QVERIFY(sv.request(QStringLiteral("A"), "QueueState", b.toUtf8(), 6, &q));
    QDataStream qs2(q.frame.data);
    qs2.setVersion(BusFrame::StreamVersion);
    qs2 >> frames >> bytes;
    QCOMPARE(frames, 0);
    QCOMPARE(bytes, qint64(0));
}

void TestBusLinks::peerQueueDropsOldest()
{
    TestSupervisor sv(tmp.path(), QStringLiteral("drop"));
    const QString b = sv.name(QStringLiteral("B"));
    sv.start(QStringLiteral("B"));
    QVERIFY(sv.waitLinked(QStringLiteral("B")));
    // Frames below are 9 + 90 + 1 or 2 digits bytes: 1000 bytes hold the last 9 (22..30, 909 bytes).
    // B only takes: a keeper's queue drops nothing.
    sv.start(QStringLiteral("A"), b, {{QStringLiteral("Base/PeerQueueBytes"), QStringLiteral("1000")}, {QStringLiteral("Base/Takers"), b}});
    QVERIFY(sv.waitLinked(QStringLiteral("A")));
    sv.kill(QStringLiteral("B"));
    QTRY_VERIFY_WITH_TIMEOUT(peerLinkIs(sv, QStringLiteral("A"), QStringLiteral("B"), false), 5000);

    const int mark = sv.actions.size();
    QVERIFY(sv.request(QStringLiteral("A"), "SendData", sendDataArgs(4, QByteArray(90, 'x'), "", 30), 3));
    QTRY_VERIFY_WITH_TIMEOUT(sv.errorText(QStringLiteral("A")).contains("dropped from its queue"), 5000);
    const QByteArray err = sv.errorText(QStringLiteral("A"));
    QVERIFY2(err.contains("21 data frames (2112 bytes) dropped"), err.right(600).constData());

    sv.start(QStringLiteral("B"), QString(), {}, true);
    QTRY_COMPARE_WITH_TIMEOUT(sv.received(QStringLiteral("B"), mark).size(), 9, 10000);
    QTest::qWait(300);
    QCOMPARE(payloads(sv.received(QStringLiteral("B"), mark)), numbered(QByteArray(90, 'x'), 22, 30));
}

void TestBusLinks::peerKilledWithBacklogLosesNoQueuedFrame()
{
    // B stops reading while A sends far more than the socket holds; then B dies. Whatever had not
    // left A goes to the new B, in order and once; only what sat in the dead socket is lost.
    TestSupervisor sv(tmp.path(), QStringLiteral("backlog"));
    const QString b = sv.name(QStringLiteral("B"));
    sv.start(QStringLiteral("B"));
    QVERIFY(sv.waitLinked(QStringLiteral("B")));
    sv.start(QStringLiteral("A"), b);
    QVERIFY(sv.waitLinked(QStringLiteral("A")));
    QTRY_VERIFY_WITH_TIMEOUT(peerLinkIs(sv, QStringLiteral("A"), QStringLiteral("B"), true), 5000);

    ::kill(pid_t(sv.procs.value(QStringLiteral("B"))->processId()), SIGSTOP);
    const int n = 120;
    QVERIFY(sv.request(QStringLiteral("A"), "SendData", sendDataArgs(3, QByteArray(65536, 'p') + "#", "", n), 2));
    sv.kill(QStringLiteral("B"));
    QTRY_VERIFY_WITH_TIMEOUT(peerLinkIs(sv, QStringLiteral("A"), QStringLiteral("B"), false), 5000);
    const int mark = sv.actions.size();
    sv.start(QStringLiteral("B"), QString(), {}, true);
    QVERIFY(sv.waitLinked(QStringLiteral("B")));
    const auto lastArrived = [&] {
        const QList<ReceivedAction> got = sv.received(QStringLiteral("B"), mark);
        return !got.isEmpty() && got.last().frame.data.endsWith("#" + QByteArray::number(n));
    };
    QTRY_VERIFY_WITH_TIMEOUT(lastArrived(), 15000);
    QTest::qWait(300);
    const QList<ReceivedAction> got = sv.received(QStringLiteral("B"), mark);
    int last = 0;
    for (const ReceivedAction& r : got) {
        const int k = r.frame.data.mid(r.frame.data.indexOf('#') + 1).toInt();
        QVERIFY2(k > last, qPrintable(QStringLiteral("frame %1 after %2").arg(k).arg(last)));
        last = k;
    }
    QCOMPARE(last, n);
    // The dead socket held at most a few hundred KiB.
    QVERIFY2(got.size() >= n - 12, qPrintable(QString::number(got.size())));
}

void TestBusLinks::stoppedPeerHoldsBoundedBacklog_data()
{
    QTest::addColumn<bool>("toAccepted");
    QTest::addColumn<QByteArray>("logged");
    QTest::newRow("accepted link, closed") << true << QByteArray("KiB wait for it, link closed");
    QTest::newRow("peer link, frames queued") << false << QByteArray("KiB wait for it, its data frames are queued");
}

// A sends to B over its peer link, so B has an accepted link from A. The receiving end is
// stopped while the other sends it far more than the link bound: the sender holds no more than
// the bound in the link, says so once, and the flow goes on once the stopped one runs again.
void TestBusLinks::stoppedPeerHoldsBoundedBacklog()
{
    QFETCH(bool, toAccepted);
    QFETCH(QByteArray, logged);
    constexpr qint64 Bound = 1024 * 1024;
    const QMap<QString, QString> bounded{{QStringLiteral("Base/LinkWriteBytes"), QString::number(Bound)}};
    TestSupervisor sv(tmp.path(), toAccepted ? QStringLiteral("stopin") : QStringLiteral("stopout"));
    const QString a = QStringLiteral("A");
    const QString b = QStringLiteral("B");
    sv.start(b, QString(), toAccepted ? bounded : QMap<QString, QString>());
    QVERIFY(sv.waitLinked(b));
    sv.start(a, sv.name(b), toAccepted ? QMap<QString, QString>() : bounded);
    QVERIFY(sv.waitLinked(a));
    QTRY_VERIFY_WITH_TIMEOUT(acceptedFrom(sv, b, a), 10000);

    const QString sender = toAccepted ? b : a;
    const QString stopped = toAccepted ? a : b;
    const pid_t pid = pid_t(sv.procs.value(stopped)->processId());
    ::kill(pid, SIGSTOP);
    const int n = 64; // 4 MiB of 64 KiB frames
    const QByteArray frame = QByteArray(65536, 'p') + "#";
    const int mark = sv.actions.size();
    QVERIFY(sv.request(sender, "SendData", sendDataArgs(3, frame, sv.name(stopped).toUtf8(), n), 1));
    QTRY_VERIFY_WITH_TIMEOUT(sv.errorText(sender).contains(logged), 10000);
    const QByteArray err = sv.errorText(sender);
    QVERIFY2(err.contains(QByteArray("Peer ") + sv.name(stopped).toUtf8() + " takes nothing: more than 1024 KiB"),
             err.right(600).constData());
    const qint64 unwritten = unwrittenFor(sv, sender, stopped);
    QVERIFY2(unwritten >= 0 && unwritten <= Bound + frame.size() + 64,
             qPrintable(QStringLiteral("%1 bytes wait for the stopped peer").arg(unwritten)));
    QCOMPARE(err.count(logged), 1);
    ::kill(pid, SIGCONT);

    if (toAccepted) {
        // A finds its link gone, links again and goes on sending.
        QTRY_VERIFY_WITH_TIMEOUT(acceptedFrom(sv, b, a), 15000);
        const int from = sv.actions.size();
        QVERIFY(sv.request(a, "SendData", sendDataArgs(3, "again", sv.name(b).toUtf8(), 3), 2));
        QTRY_COMPARE_WITH_TIMEOUT(payloads(sv.received(b, from)), numbered("again", 1, 3), 15000);
        QVERIFY(sv.received(a, mark).size() < n);
    } else {
        // Nothing was dropped: every frame reaches B, in order and once.
        QTRY_COMPARE_WITH_TIMEOUT(sv.received(b, mark).size(), n, 20000);
        QTest::qWait(300);
        const QList<ReceivedAction> got = sv.received(b, mark);
        QCOMPARE(got.size(), n);
        for (int i = 0; i < n; ++i)
            QCOMPARE(got.at(i).frame.data, frame + QByteArray::number(i + 1));
        QCOMPARE(unwrittenFor(sv, a, b), qint64(0));
    }
}

void TestBusLinks::oversizeLengthAbortsLink()
{
    TestSupervisor sv(tmp.path(), QStringLiteral("oversize"));
    sv.start(QStringLiteral("A"));
    QVERIFY(sv.waitLinked(QStringLiteral("A")));

    QLocalSocket atLimit;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            atLimit.abort();
            atLimit.connectToServer(sv.name(QStringLiteral("A")));
            return atLimit.waitForConnected(200);
        }(),
        5000);
    // Exactly the limit: the link waits for the rest.
    atLimit.write(QByteArray::fromHex("02FAF080 05 000000"));
    atLimit.flush();

    QLocalSocket over;
    over.connectToServer(sv.name(QStringLiteral("A")));
    QVERIFY(over.waitForConnected(1000));
    over.write(QByteArray::fromHex("02FAF081 05 000000"));
    over.flush();
    QTRY_COMPARE_WITH_TIMEOUT(over.state(), QLocalSocket::UnconnectedState, 5000);
    QVERIFY(sv.errorText(QStringLiteral("A")).contains("is too long: link aborted"));
    QTest::qWait(200);
    QCOMPARE(atLimit.state(), QLocalSocket::ConnectedState);

    // The server goes on.
    QVERIFY(sv.request(QStringLiteral("A"), "Echo", "still here", 5));
}

void TestBusLinks::malformedFramesAreSurvived()
{
    TestSupervisor sv(tmp.path(), QStringLiteral("malformed"));
    sv.start(QStringLiteral("A"));
    QVERIFY(sv.waitLinked(QStringLiteral("A")));
    QLocalSocket raw;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            raw.abort();
            raw.connectToServer(sv.name(QStringLiteral("A")));
            return raw.waitForConnected(200);
        }(),
        5000);
    QByteArray junk;
    junk += QByteArray::fromHex("FFFFFFF0");                 // negative length: only the length is read
    junk += QByteArray::fromHex("00000000");                 // zero length
    junk += QByteArray::fromHex("00000005 CB 7FFFFFFF");     // command whose name claims 2 GB
    junk += QByteArray::fromHex("00000006 CA 00000001 63");  // action cut short
    junk += QByteArray::fromHex("00000002 C8 00");           // hello cut short
    junk += QByteArray::fromHex("00000003 11 0000");         // data frame cut short
    junk += BusFrame::encodeHello("raw-peer");
    junk += BusFrame::encodeCommand("Echo", "after junk", 99); // a command on an accepted link
    raw.write(junk);
    raw.flush();
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const ReceivedAction& a : qAsConst(sv.actions)) {
                if (a.frame.command == "Echo" && a.frame.id == 99)
                    return a.frame.data == "after junk";
            }
            return false;
        }(),
        5000);
    QCOMPARE(raw.state(), QLocalSocket::ConnectedState);
    QCOMPARE(sv.procs.value(QStringLiteral("A"))->state(), QProcess::Running);
}

void TestBusLinks::watchArrowMirrors()
{
    TestSupervisor sv(tmp.path(), QStringLiteral("watch"));
    const QString b = sv.name(QStringLiteral("B"));
    sv.start(QStringLiteral("B"));
    QVERIFY(sv.waitLinked(QStringLiteral("B")));
    sv.start(QStringLiteral("A"), b);
    QVERIFY(sv.waitLinked(QStringLiteral("A")));

    QCOMPARE(sv.send(QStringLiteral("B"), "Watch_Arrow_On", QByteArray(), 0), 1);
    QVERIFY(sv.request(QStringLiteral("B"), "Echo", "sync", 1)); // same link: the switch is done

    const int mark = sv.actions.size();
    QVERIFY(sv.request(QStringLiteral("A"), "SendData", sendDataArgs(5, "", b.toUtf8()), 2)); // empty: nothing
    QVERIFY(sv.request(QStringLiteral("A"), "SendData", sendDataArgs(17, "w1", b.toUtf8()), 3));
    QTRY_COMPARE(sv.received(QStringLiteral("B"), mark).size(), 1);

    QList<ReceivedAction> fromB;
    for (int i = mark; i < sv.actions.size(); ++i) {
        if (sv.actions.at(i).from == b.toUtf8())
            fromB << sv.actions.at(i);
    }
    QCOMPARE(fromB.size(), 2);
    const BusFrame& w = fromB.at(0).frame; // the copy comes before the frame is handled
    QCOMPARE(w.command, QByteArray("Watch_Arrow"));
    QCOMPARE(w.second, QByteArray("17"));
    QCOMPARE(w.data, QByteArray("w1"));
    QCOMPARE(w.colour, QColor(Qt::blue));
    QCOMPARE(w.id, -1);
    QCOMPARE(fromB.at(1).frame.command, QByteArray("DataReceived"));

    QCOMPARE(sv.send(QStringLiteral("B"), "Watch_Arrow_Off", QByteArray(), 0), 1);
    QVERIFY(sv.request(QStringLiteral("B"), "Echo", "sync", 4));
    const int mark2 = sv.actions.size();
    QVERIFY(sv.request(QStringLiteral("A"), "SendData", sendDataArgs(17, "w2", b.toUtf8()), 5));
    QTRY_COMPARE(sv.received(QStringLiteral("B"), mark2).size(), 1);
    for (int i = mark2; i < sv.actions.size(); ++i)
        QVERIFY(sv.actions.at(i).frame.command != "Watch_Arrow");

    // The switches never reached the kernel (it answers commands it does not know).
    for (const ReceivedAction& a : qAsConst(sv.actions))
        QVERIFY(!a.frame.command.startsWith("Watch_Arrow_"));
}

void TestBusLinks::quitSignalEndsServer()
{
    TestSupervisor sv(tmp.path(), QStringLiteral("quit"));
    QProcess* p = sv.start(QStringLiteral("A"));
    QVERIFY(sv.waitLinked(QStringLiteral("A")));
    QCOMPARE(sv.send(QStringLiteral("A"), "QuitSignal", QByteArray(), 0), 1);
    QTRY_COMPARE_WITH_TIMEOUT(p->state(), QProcess::NotRunning, 5000);
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(p->exitCode(), 0);
    // A normal end is not a lost supervisor.
    QVERIFY(!sv.errorText(QStringLiteral("A")).contains("Admin connection is closed"));
}

void TestBusLinks::adminLinkClosedExitsWith5()
{
    TestSupervisor sv(tmp.path(), QStringLiteral("exit5"));
    QProcess* p = sv.start(QStringLiteral("A"));
    QVERIFY(sv.waitLinked(QStringLiteral("A")));
    sv.hub->links(sv.name(QStringLiteral("A"))).first()->abort();
    QTRY_COMPARE_WITH_TIMEOUT(p->state(), QProcess::NotRunning, 5000);
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(p->exitCode(), 5);
    QVERIFY(sv.errorText(QStringLiteral("A")).contains("Admin connection is closed. Stopping application."));
}

// A supervisor that reads nothing gets no more than the link bound and the answers of what it sent
// before from a server: past the bound the server reads no more of its commands and keeps the link
// (a slow supervisor is no gone one); only once it has taken nothing at all for the hung limit does
// the server close the link and end as on losing its supervisor, which starts it again.
void TestBusLinks::supervisorReadingNothingEndsServer()
{
    TestSupervisor sv(tmp.path(), QStringLiteral("deafadmin"));
    const QString deafName = sv.name(QStringLiteral("DeafAdmin"));
    QLocalServer::removeServer(deafName);
    QLocalServer deaf;
    QVERIFY(deaf.listen(deafName));
    constexpr qint64 Bound = 1024 * 1024;
    QProcess* p = sv.start(QStringLiteral("A"), QString(),
                           {{QStringLiteral("Base/AdminServerName"), deafName},
                            {QStringLiteral("Base/LinkWriteBytes"), QString::number(Bound)}});
    QVERIFY(deaf.waitForNewConnection(TestTime::deadline(10000)));
    QLocalSocket* link = deaf.nextPendingConnection();
    QVERIFY(link);
    link->setReadBufferSize(1);
    // Each answer carries the 64 KiB asked with: 4 MiB the supervisor never reads.
    const QByteArray payload(65536, 'e');
    QByteArray asks;
    for (int i = 0; i < 64; ++i)
        asks += BusFrame::encodeCommand("Echo", payload, i + 1);
    link->write(asks);
    QTRY_VERIFY_WITH_TIMEOUT(sv.errorText(QStringLiteral("A")).contains("reads slower than it sends"), 20000);
    QCOMPARE(p->state(), QProcess::Running);
    QTRY_COMPARE_WITH_TIMEOUT(p->state(), QProcess::NotRunning, TConnector::AdminHungMs + 30000);
    QCOMPARE(p->exitCode(), 5);
    const QByteArray err = sv.errorText(QStringLiteral("A"));
    QVERIFY2(err.contains(QByteArray("Supervisor ") + deafName.toUtf8() + " has taken nothing for 60 s: link closed"),
             err.right(600).constData());
    QVERIFY(err.contains("Admin connection is closed. Stopping application."));
}

QTEST_GUILESS_MAIN(TestBusLinks)
// The supervisor's teardown ends the servers as a stop signal does, a stopped one included, so
// each writes its sanitizer leak report; a killed process writes none.
void TestBusLinks::teardownEndsServersNormally()
{
    TestSupervisor sv(tmp.path(), QStringLiteral("teardown"));
    QProcess* b = sv.start(QStringLiteral("B"));
    QVERIFY(sv.waitLinked(QStringLiteral("B")));
    QProcess* a = sv.start(QStringLiteral("A"), sv.name(QStringLiteral("B")));
    QVERIFY(sv.waitLinked(QStringLiteral("A")));
    QTRY_VERIFY_WITH_TIMEOUT(acceptedFrom(sv, QStringLiteral("B"), QStringLiteral("A")), TestTime::deadline(5000));
    QVERIFY(sv.request(QStringLiteral("A"), "SendData", sendDataArgs(7, "to-b", ""), 10));
    QTRY_COMPARE_WITH_TIMEOUT(sv.received(QStringLiteral("B")).size(), 1, TestTime::deadline(5000));
    ::kill(pid_t(b->processId()), SIGSTOP);

    sv.stopAll();
    for (QProcess* p : {a, b}) {
        QCOMPARE(p->state(), QProcess::NotRunning);
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
    }
}

#include "tst_buslinks.moc"
