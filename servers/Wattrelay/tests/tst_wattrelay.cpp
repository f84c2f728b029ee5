// The site relay: which payloads are kept, the TCP link (files wait while it is down, go in
// name order, are deleted once acknowledged, or once written to a server that does not
// acknowledge), big files, the lock file, and UDP sending.

#include "servers/Archive/tests/busrig.h"
#include "servers/Wattrelay/wattrelay.h"
#include "servers/filetransfer/tfiletransfer.h"
#include "servers/metering/meterbody.h"
#include "testsupport/testtime.h"
#include "testsupport/writerguards.h"

#include <QDirIterator>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <sys/time.h>
#include <utime.h>

namespace {

QByteArray payload(const QByteArray& tag, const QString& name, const QByteArray& body)
{
    return stream11([&](QDataStream& s) { s << tag << name << body; });
}

} // namespace

class TstWattrelay : public QObject
{
    Q_OBJECT

    struct Rig
    {
        BusRig bus{QStringLiteral("relay")};
        QTemporaryDir dir;
        std::unique_ptr<Wattrelay> kernel;
        QString folder() const { return dir.filePath("tmp"); }
        void start(const QString& protocol, quint16 port, quint16 localPort = 0)
        {
            const QString ini = dir.filePath("Wattrelay.ini");
            bus.writeIni(ini, "Wattrelay1", QString(),
                         {{"Main/TempDir", folder()}, {"Main/Protocol", protocol}, {"Main/Port", port},
                          {"Main/LocalPort", localPort}, {"Main/Timeout", 2}, {"Main/ReconnectionTimeout", 1}},
                         dir.filePath("logs"));
            kernel = std::make_unique<Wattrelay>();
            kernel->setHelloWait(300);
            kernel->LoadSettings(ini);
            kernel->Start();
        }
        void feed(const QByteArray& tag, const QString& name, const QByteArray& body)
        {
            QByteArray p = payload(tag, name, body);
            kernel->NewData(5, p, nullptr);
        }
        QStringList files() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden); }
        // A file as an earlier run left it (many of them cost no synced write each).
        void store(const QString& name, const QByteArray& content)
        {
            QVERIFY(QDir().mkpath(folder()));
            QFile f(folder() + "/" + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(content), qint64(content.size()));
        }
        QByteArray log() const
        {
            QByteArray text;
            QDirIterator it(dir.filePath("logs"), QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile f(it.next());
                if (f.open(QIODevice::ReadOnly))
                    text += f.readAll();
            }
            return text;
        }
    };

    // Reads site frames from the relay's link.
    struct Site
    {
        QTcpServer server;
        QTcpSocket* link = nullptr;
        QByteArray buffer;
        QList<QByteArray> bodies()
        {
            if (!link)
                return {};
            buffer += link->readAll();
            QList<QByteArray> out;
            int at = 0;
            while (buffer.size() - at >= 4) {
                const quint32 n = quint32(uchar(buffer[at])) | quint32(uchar(buffer[at + 1])) << 8
                                  | quint32(uchar(buffer[at + 2])) << 16 | quint32(uchar(buffer[at + 3])) << 24;
                if (buffer.size() - at - 4 < int(n))
                    break;
                out.append(buffer.mid(at + 4, int(n)));
                at += 4 + int(n);
            }
            return out;
        }
    };

private slots:
    void everyCommandIsPlaced();
    void whatIsKept_data()
    {
        QTest::addColumn<QByteArray>("tag");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("kept");
        QTest::newRow("tempdb") << QByteArray("tempdb") << "a" << true;
        QTest::newRow("tempdb_t") << QByteArray("tempdb_t") << "a" << true;
        QTest::newRow("error") << QByteArray("error") << "a" << true;
        QTest::newRow("case differs") << QByteArray("Tempdb") << "a" << false;
        QTest::newRow("one character off") << QByteArray("tempdc") << "a" << false;
        QTest::newRow("empty tag") << QByteArray() << "a" << false;
        QTest::newRow("empty name") << QByteArray("tempdb") << "" << false;
        QTest::newRow("path") << QByteArray("tempdb") << "../x" << false;
        QTest::newRow("dot dot") << QByteArray("tempdb") << ".." << false;
        QTest::newRow("hidden") << QByteArray("tempdb") << ".lock" << false;
    }
    void whatIsKept()
    {
        QFETCH(QByteArray, tag);
        QFETCH(QString, name);
        QFETCH(bool, kept);
        Rig rig;
        rig.start("UDP", 1);
        rig.kernel->scanner()->stop();
        rig.feed(tag, name, "body");
        QCOMPARE(rig.files().size(), kept ? 1 : 0);
        if (kept) {
            QFile f(rig.folder() + "/" + name);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), tag + "body");
        }
    }

    // The server here never writes (one without acknowledgement): after the wait for its
    // "acks" files go plain and are deleted once written.
    void tcpWaitsAndDrainsInOrder()
    {
        Site site;
        QVERIFY(site.server.listen(QHostAddress::LocalHost, 0));
        const quint16 port = site.server.serverPort();
        site.server.close(); // down for now
        Rig rig;
        rig.start("TCP", port);
        rig.feed("tempdb", "b", "-b");
        rig.feed("tempdb", "A", "-A");
        rig.feed("tempdb_t", "c", "T");
        QByteArray big(Wattrelay::MaxFrameBody + 1, 'x');
        rig.feed("tempdb", "big", big);
        QCOMPARE(rig.files().size(), 4);
        QVERIFY(site.server.listen(QHostAddress::LocalHost, port));
        QTRY_VERIFY_WITH_TIMEOUT(site.server.hasPendingConnections(), 60000);
        site.link = site.server.nextPendingConnection();
        QTRY_COMPARE_WITH_TIMEOUT(site.bodies().size(), 3, 60000);
        const QList<QByteArray> b = site.bodies();
        QCOMPARE(b[0], QByteArray("tempdb-A"));
        QCOMPARE(b[1], QByteArray("tempdb-b"));
        QCOMPARE(b[2], QByteArray("tempdb_tT"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.files(), QStringList{"big"}, 60000); // too long for a site frame: kept
        // A new payload while connected goes at once.
        rig.feed("error", "e", "1#2014-05-06 10:00:00#ERROR:55");
        QTRY_COMPARE_WITH_TIMEOUT(site.bodies().size(), 4, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.files(), QStringList{"big"}, 60000);
    }

    // A server that says "acks": files go keyed and stay until their key is answered; what was
    // not answered goes again, with the same keys, after the link was cut.
    void tcpAcknowledged()
    {
        Site site;
        QVERIFY(site.server.listen(QHostAddress::LocalHost, 0));
        Rig rig;
        rig.start("TCP", site.server.serverPort());
        QTRY_VERIFY_WITH_TIMEOUT(site.server.hasPendingConnections(), 5000);
        site.link = site.server.nextPendingConnection();
        site.link->write(siteFrame(SiteHello));
        rig.feed("tempdb", "a", "-a");
        rig.feed("error", "b", "-b");
        QTRY_COMPARE(site.bodies().size(), 2);
        QList<QByteArray> b = site.bodies();
        QCOMPARE(b[0], SiteKeyed + siteBodyKey("a", "tempdb-a") + "tempdb-a");
        QCOMPARE(b[1], SiteKeyed + siteBodyKey("b", "error-b") + "error-b");
        QVERIFY(rig.kernel->serverAcknowledges());
        QTest::qWait(300);
        QCOMPARE(rig.files(), (QStringList{"a", "b"})); // written, not answered: kept
        // "b" answered, then the link is cut before "a" is.
        site.link->write(siteFrame(SiteAck + siteBodyKey("b", "error-b")));
        site.link->flush();
        QTRY_COMPARE(rig.files(), QStringList{"a"});
        site.link->abort();
        delete site.link;
        site.buffer.clear();
        QTRY_VERIFY_WITH_TIMEOUT(site.server.hasPendingConnections(), 5000);
        site.link = site.server.nextPendingConnection();
        site.link->write(siteFrame(SiteHello));
        QTRY_COMPARE(site.bodies().size(), 1);
        QCOMPARE(site.bodies()[0], b[0]);
        site.link->write(siteFrame(SiteAck + siteBodyKey("a", "tempdb-a")));
        QTRY_VERIFY(rig.files().isEmpty());
    }

    // More files than go out unacknowledged at once, to a server that never answers: the drain
    // goes on as the first ones are written, with no new payload to start it again.
    void plainDrainGoesPastItsWindow()
    {
        Site site;
        QVERIFY(site.server.listen(QHostAddress::LocalHost, 0));
        const quint16 port = site.server.serverPort();
        site.server.close();
        Rig rig;
        const int count = Wattrelay::MaxUnacknowledged + 20;
        for (int i = 0; i < count; ++i)
            rig.store(QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0')), "tempdb-");
        rig.start("TCP", port);
        QVERIFY(site.server.listen(QHostAddress::LocalHost, port));
        QTRY_VERIFY_WITH_TIMEOUT(site.server.hasPendingConnections(), 60000);
        site.link = site.server.nextPendingConnection();
        const auto stored = [&site] {
            const QList<QByteArray> b = site.bodies();
            return int(std::count_if(b.begin(), b.end(), [](const QByteArray& x) { return x.startsWith("tempdb"); }));
        };
        QTRY_COMPARE_WITH_TIMEOUT(stored(), count, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(rig.files().isEmpty(), 60000);
    }

    // A server that greets and then takes no more: it acknowledges nothing, or reads nothing
    // (the frames pile up in the relay's socket). The link is cut and made again; every file
    // waits for the next one.
    void stalledServerIsReconnected_data()
    {
        QTest::addColumn<bool>("reads");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("size");
        QTest::newRow("greets, then acknowledges nothing") << true << 3 << 10;
        // More than the system buffers of both ends hold.
        QTest::newRow("greets, then reads nothing") << false << 24 << int(Wattrelay::MaxFrameBody) - 100;
    }
    void stalledServerIsReconnected()
    {
        QFETCH(bool, reads);
        QFETCH(int, count);
        QFETCH(int, size);
        Site site;
        QVERIFY(site.server.listen(QHostAddress::LocalHost, 0));
        Rig rig;
        for (int i = 0; i < count; ++i)
            rig.store(QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0')), "tempdb" + QByteArray(size, char('a' + i % 26)));
        rig.start("TCP", site.server.serverPort());
        rig.kernel->setStallWait(1500);
        rig.kernel->setHelloWait(60000); // a server that acknowledges, however late its "acks"
        QTRY_VERIFY_WITH_TIMEOUT(site.server.hasPendingConnections(), 5000);
        site.link = site.server.nextPendingConnection();
        if (!reads)
            site.link->setReadBufferSize(1);
        site.link->write(siteFrame(SiteHello));
        QTRY_VERIFY_WITH_TIMEOUT(rig.kernel->serverAcknowledges(), 20000);
        // What the socket holds unwritten stays within its bound (one frame may pass it).
        QVERIFY2(rig.kernel->link()->bytesToWrite() <= Wattrelay::MaxUnwrittenBytes + Wattrelay::MaxFrameBody + 64,
                 qPrintable(QString::number(rig.kernel->link()->bytesToWrite())));
        if (reads)
            QTRY_COMPARE_WITH_TIMEOUT(site.bodies().size(), count, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(site.server.hasPendingConnections(), 30000);
        QCOMPARE(rig.files().size(), count);
        QTRY_VERIFY_WITH_TIMEOUT(rig.log().contains("took nothing of"), 20000);
        // The next server takes everything, as fast as a loaded machine lets this test read and
        // acknowledge: its link is not to be judged by the short wait that found the stall.
        rig.kernel->setStallWait(TestTime::deadline(20000));
        site.link = site.server.nextPendingConnection();
        site.buffer.clear();
        site.link->write(siteFrame(SiteHello));
        int acked = 0;
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QList<QByteArray> b = site.bodies();
                for (; acked < b.size(); ++acked)
                    site.link->write(siteFrame(SiteAck + b[acked].mid(SiteKeyed.size(), SiteKeyBytes)));
                return rig.files().isEmpty();
            },
            60000));
        QCOMPARE(acked, count);
    }

    // A payload a killed run did not write whole is removed at the next start.
    void cutOffAtStart()
    {
        Rig rig;
        QVERIFY(QDir().mkpath(rig.folder()));
        {
            QFile f(rig.folder() + "/.x.part");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("temp");
        }
        rig.start("UDP", 1);
        rig.kernel->scanner()->stop();
        QVERIFY(!rig.files().contains(".x.part"));
    }

    void lockFile()
    {
        Rig rig;
        rig.start("UDP", 1);
        rig.kernel->scanner()->stop();
        const QString lock = rig.folder() + "/.lock";
        {
            QFile f(lock);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // A fresh lock: the wait ends (an endless one runs into the test's time limit) and
        // nothing is stored.
        QVERIFY(!rig.kernel->MakeTmpFile(rig.folder() + "/x", "tempdb"));
        // A lock left over from an interrupted run is cleared.
        struct utimbuf old;
        old.actime = old.modtime = time(nullptr) - 120;
        QCOMPARE(utime(QFile::encodeName(lock).constData(), &old), 0);
        QVERIFY(rig.kernel->MakeTmpFile(rig.folder() + "/x", "tempdb"));
        QVERIFY(!QFile::exists(lock));
        QVERIFY(QFile::exists(rig.folder() + "/x"));
    }

    void udpSendsAndDeletes()
    {
        QTemporaryDir out;
        QUdpSocket server;
        QVERIFY(server.bind(QHostAddress(QHostAddress::LocalHost), 0));
        TFileTransfer receiver(0, 0);
        receiver.SendPath(out.path());
        QStringList got;
        connect(&receiver, &TFileTransfer::FileReceived, this, [&](QString n) { got.append(n); });
        connect(&server, &QUdpSocket::readyRead, this, [&] {
            while (server.hasPendingDatagrams()) {
                const QNetworkDatagram d = server.receiveDatagram();
                receiver.ReceiveData(d.data().constData(), d.data().size(),
                                     d.senderAddress().toString() + "|" + QString::number(d.senderPort()));
            }
        });
        connect(&receiver, &TFileTransfer::SendDataTo, this, [&](QByteArray& d, const QString& peer) {
            const int bar = peer.lastIndexOf('|');
            server.writeDatagram(d, QHostAddress(peer.left(bar)), quint16(peer.mid(bar + 1).toUInt()));
        });
        Rig rig;
        rig.start("UDP", server.localPort());
        rig.feed("tempdb", "c", "-c");
        rig.feed("tempdb", "B", "-B");
        rig.feed("tempdb", "a", "-a");
        rig.feed("tempdb", ".hidden", "x");
        QTRY_VERIFY_WITH_TIMEOUT(got.size() == 3, 20000);
        QCOMPARE(got, (QStringList{"a", "B", "c"}));
        QTRY_VERIFY_WITH_TIMEOUT(rig.files().isEmpty(), 5000);
        QFile f(out.path() + "/B");
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("tempdb-B"));
    }
};

// Every name the dispatch compares with is placed as a writer or a reader, so a branch added to it
// must be placed.
void TstWattrelay::everyCommandIsPlaced()
{
    const QList<QByteArray> taken = WriterGuards::dispatchedNames(QStringLiteral(TESSIL_SOURCE_DIR "/servers/Wattrelay/wattrelay.cpp"));
    QVERIFY(taken.size() >= 4);
    QCOMPARE(WriterGuards::placementProblem(taken, Wattrelay::writingCommands(), Wattrelay::readingCommands()), QString());
}

QTEST_MAIN(TstWattrelay)
#include "tst_wattrelay.moc"
