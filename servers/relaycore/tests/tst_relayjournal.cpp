// The relay queue's journal on a folder of its own: what a later run queues again after items
// left the queue or not, after a kill cut the last item off, and after the folder was emptied.

#include "servers/relaycore/relayjournal.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <deque>

namespace {

// A queue as the links keep it: items leave from the front.
struct Queue
{
    std::deque<QByteArray> items;
    int size() const { return int(items.size()); }
};

bool openOn(RelayJournal& j, const QString& dir, Queue& q)
{
    QString error;
    const bool ok = j.open(dir, [&q] { return q.size(); }, [&q](const QByteArray& b) { q.items.push_back(b); }, &error);
    if (!ok)
        qWarning("%s", qPrintable(error));
    return ok;
}

QByteArray item(int i)
{
    return "item " + QByteArray::number(i);
}

} // namespace

class TestRelayJournal : public QObject
{
    Q_OBJECT
private slots:
    void nextRunQueuesWhatHadNotLeft_data();
    void nextRunQueuesWhatHadNotLeft();
    void syncedBeforeTaken();
    void segmentsThatLeftAreRemoved();
};

void TestRelayJournal::nextRunQueuesWhatHadNotLeft_data()
{
    QTest::addColumn<int>("appended");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("cutBytes"); // bytes cut off the segment's end after the run
    QTest::addColumn<int>("requeued");
    QTest::newRow("none left") << 5 << 0 << 0 << 5;
    QTest::newRow("some left") << 5 << 3 << 0 << 2;
    QTest::newRow("all left") << 5 << 5 << 0 << 0;
    QTest::newRow("last item cut off") << 5 << 1 << 3 << 3;
    QTest::newRow("only its length written") << 5 << 1 << 6 << 3;
}

void TestRelayJournal::nextRunQueuesWhatHadNotLeft()
{
    QFETCH(int, appended);
    QFETCH(int, left);
    QFETCH(int, cutBytes);
    QFETCH(int, requeued);
    QTemporaryDir dir;
    Queue q;
    {
        RelayJournal j;
        QVERIFY(openOn(j, dir.path(), q));
        for (int i = 0; i < appended; ++i) {
            j.append(item(i));
            q.items.push_back(item(i));
        }
        QTRY_COMPARE(j.syncedCount(), quint64(appended));
        for (int i = 0; i < left; ++i)
            q.items.pop_front();
        j.writeDone();
    }
    if (cutBytes > 0) {
        const QStringList segs = QDir(dir.path()).entryList({QStringLiteral("*.seg")}, QDir::Files, QDir::Name);
        QVERIFY(!segs.isEmpty());
        QFile f(dir.filePath(segs.last()));
        QVERIFY(f.resize(f.size() - cutBytes));
    }
    Queue again;
    RelayJournal j;
    QVERIFY(openOn(j, dir.path(), again));
    QCOMPARE(again.size(), requeued);
    for (int k = 0; k < requeued; ++k)
        QCOMPARE(again.items[size_t(k)], item(left + k));
    // Numbers go on past every earlier item, so that none of the new ones counts as left.
    QCOMPARE(j.appendedCount(), quint64(cutBytes > 0 ? appended - 1 : appended));
}

// Appended items are on disk, and said so, only from the event loop's next turn on.
void TestRelayJournal::syncedBeforeTaken()
{
    QTemporaryDir dir;
    Queue q;
    RelayJournal j;
    QVERIFY(openOn(j, dir.path(), q));
    QSignalSpy progressed(&j, &RelayJournal::progressed);
    j.append(item(0));
    j.append(item(1));
    QCOMPARE(j.appendedCount(), quint64(2));
    QCOMPARE(j.syncedCount(), quint64(0));
    QVERIFY(progressed.wait(5000));
    QCOMPARE(j.syncedCount(), quint64(2));
    QCOMPARE(progressed.count(), 1);
}

// Items of 1 MiB: a segment takes eight of them, then the next begins.
void TestRelayJournal::segmentsThatLeftAreRemoved()
{
    QTemporaryDir dir;
    Queue q;
    const auto big = [](int i) { return item(i) + QByteArray(1024 * 1024, 'x'); };
    {
        RelayJournal j;
        QVERIFY(openOn(j, dir.path(), q));
        for (int i = 0; i < 10; ++i) {
            j.append(big(i));
            q.items.push_back(big(i));
        }
        QTRY_COMPARE(j.syncedCount(), quint64(10));
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.seg")}, QDir::Files).size(), 2);
        for (int i = 0; i < 9; ++i)
            q.items.pop_front();
        j.writeDone();
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.seg")}, QDir::Files).size(), 1);
    }
    Queue again;
    RelayJournal j;
    QVERIFY(openOn(j, dir.path(), again));
    QCOMPARE(again.size(), 1);
    QCOMPARE(again.items.front(), big(9));
}

QTEST_GUILESS_MAIN(TestRelayJournal)
#include "tst_relayjournal.moc"
