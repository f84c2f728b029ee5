// The marks of data frames on peer links, two connectors in this process: what has been handed
// to the system for a peer and what still waits in this process, with the peer slow or away.

#include "bus/tconnector.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QtTest>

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

} // namespace

class TestPeerMarks : public QObject
{
    Q_OBJECT
private slots:
    void stalledPeerHoldsTheMark();
    void peerAwayHoldsTheMarkUntilItIsBack();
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
    QCOMPARE(hub.writtenMark(), quint64(2));
    QVERIFY(written.count() > 0);
    QTRY_COMPARE_WITH_TIMEOUT(got, (QList<QByteArray>{"one", "two"}), 10000);
}

QTEST_GUILESS_MAIN(TestPeerMarks)
#include "tst_peermarks.moc"
