// The UDP file transfer: wire form, sender rhythm and receiver rules on direct wiring, and whole
// files over real loopback sockets through a proxy that loses, duplicates and reorders.

#include "servers/filetransfer/tests/lossyproxy.h"
#include "servers/filetransfer/tfiletransfer.h"
#include "testsupport/filesizelimit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <random>

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A given seed yields the same bytes on each run, so a failure can be repeated. Such bytes hardly
// compress, which lets a test choose the number of blocks through the file size.
QByteArray randomBytes(int n, quint32 seed)
{
    std::mt19937 rng(seed);
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        b[i] = char(rng() & 0xFF);
    return b;
}

// A short write counts as a failure too.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as empty, so a comparison with empty content does not show
// that the file exists; wholeFiles checks FileReceived as well.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sender and receiver wired directly; the test turns the sender's clock and decides what is lost.
struct Wire : QObject
{
    TFileTransfer sender{0, 0};
    TFileTransfer receiver{0, 0};
    QList<QByteArray> toReceiver;
    QList<QByteArray> toSender;
    QStringList received;
    int sended = 0;

    // Datagrams are copied into lists instead of being delivered from within the signal, so
    // neither engine is called back while it is still emitting. flush() delivers them afterwards.
    explicit Wire(const QString& folder)
    {
        receiver.SendPath(folder);
        connect(&sender, &TFileTransfer::SendData, this, [this](QByteArray& d) { toReceiver.append(d); });
        connect(&receiver, &TFileTransfer::SendDataTo, this,
                [this](QByteArray& d, const QString&) { toSender.append(d); });
        connect(&receiver, &TFileTransfer::FileReceived, this, [this](QString n) { received.append(n); });
        connect(&sender, &TFileTransfer::FileSended, this, [this] { ++sended; });
    }

    // Runs ticks, delivering everything, until the sender is done or ticks run out.
    bool run(int ticks, const std::function<bool(const QByteArray&)>& keep = {})
    {
        // A tick's datagrams and the answers to them are exchanged before the next tick, so the
        // sender sees a link without delay.
        for (int i = 0; i < ticks && sender.isSending(); ++i) {
            sender.tick();
            flush(keep);
        }
        return !sender.isSending();
    }

    // Alternates between the two directions until both lists are empty, since an answer may cause
    // a new datagram. keep is asked about datagrams for the receiver alone; acknowledgements
    // always arrive.
    void flush(const std::function<bool(const QByteArray&)>& keep = {})
    {
        while (!toReceiver.isEmpty() || !toSender.isEmpty()) {
            // The list is taken whole and emptied before delivery, so a datagram produced while
            // delivering is kept for a later step and not lost with clear().
            const QList<QByteArray> a = toReceiver;
            toReceiver.clear();
            for (const QByteArray& d : a) {
                if (!keep || keep(d))
                    receiver.ReceiveData(d.constData(), d.size(), QStringLiteral("peer"));
            }
            const QList<QByteArray> b = toSender;
            toSender.clear();
            for (const QByteArray& d : b)
                sender.ReceiveData(d.constData(), d.size());
        }
    }
};

} // namespace

// The tests read datagrams by fixed offsets: byte 2 is the sequence number, 9 the type (B1 data,
// B2 request, B3 acknowledgement), 10 the file id, 11 and 12 the block number or the count of
// listed numbers, high byte first, and the last two the checksum. Block 0 is the header; its data
// is the block count in two bytes, then the file name.
class TstFileTransfer : public QObject
{
    Q_OBJECT

private slots:
    // The last two bytes of a row are the checksum over all bytes before them. In the data row the
    // signed bytes add up to 135, hence 00 87; in the acknowledgement to -137, hence FF 77.
    void goldenBytes_data()
    {
        QTest::addColumn<QByteArray>("built");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("request, empty list") << TFileTransfer::buildRequest(0, 0x29, {})
                                             << hex("A4 D5 00 00 00 0D 00 01 02 B2 29 00 00 FF 64");
        QTest::newRow("data block abc") << TFileTransfer::buildData(5, 0x29, 1, "abc", 3)
                                        << hex("A4 D5 05 00 00 03 00 01 04 B1 29 00 01 61 62 63 00 87");
        // Acknowledgement: size bytes from the count of blocks held, then the listed numbers.
        QTest::newRow("ack of 1 and 2, 3 held") << TFileTransfer::buildAck(7, 0x29, 3, {1, 2})
                                                << hex("A4 D5 07 00 00 0F 00 01 06 B3 29 00 02 00 01 00 02 FF 77");
    }
    void goldenBytes()
    {
        QFETCH(QByteArray, built);
        QFETCH(QByteArray, expected);
        QCOMPARE(built.toHex(' '), expected.toHex(' '));
    }

    void checksumIsSignedByteSum()
    {
        // An unsigned sum of the request example would end 02 64.
        const QByteArray r = hex("A4 D5 00 00 00 0D 00 01 02 B2 29 00 00");
        // Bytes from 0x80 up count as negative: A4, D5 and B2 give -92, -43 and -78, the others
        // add 57, and the total of -156 in 16 bits is FF64.
        QCOMPARE(TFileTransfer::checksum(r.constData(), r.size()), quint16(0xFF64));
    }

    // A fresh engine numbers its first file 41, and a further OpenFile takes the next id even
    // though the file before it was not sent. After 127 comes 0, not 41 again.
    void firstIdsAndWrap()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + "/f";
        QVERIFY(writeFile(path, "x"));
        TFileTransfer t(0, 0);
        QVERIFY(t.OpenFile(path));
        QCOMPARE(int(t.currentSendId()), 41);
        // 86 further opens lead from 41 to 127.
        for (int i = 42; i <= 127; ++i)
            QVERIFY(t.OpenFile(path));
        QCOMPARE(int(t.currentSendId()), 127);
        QVERIFY(t.OpenFile(path));
        QCOMPARE(int(t.currentSendId()), 0);
    }

    // Nobody answers here, so the sender stays in its header phase. A round takes three ticks but
    // puts out four datagrams, because the request goes out twice in its tick; six ticks make two
    // rounds.
    void senderRhythm()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.path() + "/f", "hello"));
        TFileTransfer t(0, 0);
        QList<QByteArray> out;
        connect(&t, &TFileTransfer::SendData, this, [&](QByteArray& d) { out.append(d); });
        QVERIFY(t.OpenFile(dir.path() + "/f"));
        for (int i = 0; i < 6; ++i)
            t.tick();
        // Header phase: block 0, block 0, two requests listing 0 0; again.
        QCOMPARE(out.size(), 8);
        QCOMPARE(uchar(out[0][9]), uchar(0xB1));
        QCOMPARE(out[0].mid(11, 2), hex("0000"));
        QCOMPARE(uchar(out[2][9]), uchar(0xB2));
        QCOMPARE(out[2], out[3]);
        // A count of two, then block 0 twice: the request names the blocks sent in the two ticks
        // before it, repeats included.
        QCOMPARE(out[2].mid(11, 6), hex("0002 0000 0000"));
        // Sequence bytes count the datagrams built (the doubled request is one).
        QCOMPARE(uchar(out[0][2]), uchar(0));
        QCOMPARE(uchar(out[1][2]), uchar(1));
        QCOMPARE(uchar(out[2][2]), uchar(2));
        QCOMPARE(uchar(out[4][2]), uchar(3));
    }

    void wholeFiles_data()
    {
        QTest::addColumn<int>("size");
        // Even an empty file packs into a few bytes of zlib stream, so it still needs a data block
        // besides the header.
        QTest::newRow("empty") << 0;
        QTest::newRow("small") << 10;
        // Random bytes do not shrink, so this file takes more than 80 blocks of 250 bytes.
        QTest::newRow("many blocks") << 20000;
    }
    void wholeFiles()
    {
        QFETCH(int, size);
        QTemporaryDir out;
        QTemporaryDir in;
        const QByteArray bytes = randomBytes(size, quint32(size));
        QVERIFY(writeFile(in.path() + "/tempdb_1", bytes));
        Wire w(out.path());
        QVERIFY(w.sender.OpenFile(in.path() + "/tempdb_1"));
        QVERIFY(w.run(100000));
        QCOMPARE(w.sended, 1);
        QCOMPARE(w.received, QStringList{"tempdb_1"});
        QCOMPARE(readFile(out.path() + "/tempdb_1"), bytes);
    }

    // The header goes out first, and its count at bytes 13 and 14 covers the packed bytes, not the
    // 1,000 of the file. The division rounds up: 1,011 packed bytes would give (1,011 + 249) / 250
    // = 5 blocks.
    void blockCountFromCompressedSize()
    {
        QTemporaryDir out;
        QTemporaryDir in;
        const QByteArray bytes = randomBytes(1000, 3);
        const int packed = TFileTransfer::deflateBytes(bytes).size();
        QVERIFY(writeFile(in.path() + "/n", bytes));
        TFileTransfer t(0, 0);
        QList<QByteArray> sent;
        connect(&t, &TFileTransfer::SendData, this, [&](QByteArray& d) { sent.append(d); });
        QVERIFY(t.OpenFile(in.path() + "/n"));
        t.tick();
        QCOMPARE(int(uchar(sent[0][13]) << 8 | uchar(sent[0][14])), (packed + 249) / 250);
        // One more than the count, because the header has to be confirmed too.
        QCOMPARE(t.outstandingBlocks(), (packed + 249) / 250 + 1);
    }

    void lossOnDirectWire()
    {
        QTemporaryDir out;
        QTemporaryDir in;
        const QByteArray bytes = randomBytes(30000, 9);
        QVERIFY(writeFile(in.path() + "/data", bytes));
        Wire w(out.path());
        std::mt19937 rng(42);
        QVERIFY(w.sender.OpenFile(in.path() + "/data"));
        // Drops about three in ten datagrams on their way to the receiver. The generator has a
        // fixed seed, so the same ones are lost on each run.
        QVERIFY(w.run(200000, [&](const QByteArray&) { return rng() % 10 >= 3; }));
        QCOMPARE(readFile(out.path() + "/data"), bytes);
        // The sender repeats headers and blocks under loss; none of the copies may complete the
        // file a second time.
        QCOMPARE(w.received.size(), 1);
        QCOMPARE(w.sended, 1);
    }

    // ReceiveData returns 0 when the two marker bytes are not both there, and 1 once they match,
    // even if the datagram is then dropped for its checksum or length.
    void rejectedDatagrams_data()
    {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<int>("result");
        const QByteArray good = TFileTransfer::buildData(0, 0, 0, "\x00\x01n", 3);
        QByteArray badSecond = good;
        badSecond[1] = char(0xD6);
        QByteArray badFirst = good;
        badFirst[0] = char(0xA5);
        QByteArray badSum = good;
        // Flipping the lowest bit puts the stored sum off by one while the rest stays valid.
        badSum[good.size() - 1] = char(badSum[good.size() - 1] ^ 1);
        QByteArray longLength = good;
        longLength[8] = char(200); // claims more data than arrived
        QTest::newRow("second marker") << badSecond << 0;
        QTest::newRow("first marker") << badFirst << 0;
        QTest::newRow("checksum") << badSum << 1;
        QTest::newRow("length past the end") << longLength << 1;
        // Nine bytes end just before the type byte, with both markers intact, hence the result 1.
        QTest::newRow("truncated") << good.left(9) << 1;
        QTest::newRow("one byte") << QByteArray("\xA4", 1) << 0;
    }
    void rejectedDatagrams()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(int, result);
        TFileTransfer t(0, 0);
        QCOMPARE(t.ReceiveData(datagram.constData(), datagram.size(), "p"), result);
        // Nothing was taken in: a request for id 0 is answered with nothing held.
        QList<QByteArray> answers;
        connect(&t, &TFileTransfer::SendDataTo, this, [&](QByteArray& d, const QString&) { answers.append(d); });
        // The rejected datagrams carried id 0 and block 0, so a request for just that block would
        // reveal a header taken in by mistake.
        const QByteArray req = TFileTransfer::buildRequest(0, 0, {0});
        t.ReceiveData(req.constData(), req.size(), "p");
        // The answer goes out twice, and bytes 11 and 12, the count of listed blocks, must be
        // zero.
        QCOMPARE(answers.size(), 2);
        QCOMPARE(answers[0].mid(11, 2), hex("0000"));
    }

    // The header announces one block. If the stray block 7 counted towards that number, the file
    // would look complete without block 1 and FileReceived would come too early.
    void blocksBeyondTheCountIgnored()
    {
        QTemporaryDir out;
        TFileTransfer r(0, 0);
        r.SendPath(out.path());
        QStringList got;
        connect(&r, &TFileTransfer::FileReceived, this, [&](QString n) { got.append(n); });
        const QByteArray packed = TFileTransfer::deflateBytes("abc");
        // The literal is split because f is a hex digit: written together, \x01f would be a single
        // escape. The length is passed because the first byte is zero, which would end a plain
        // string.
        const QByteArray h = TFileTransfer::buildData(0, 5, 0, "\x00\x01" "f", 3);
        const QByteArray stray = TFileTransfer::buildData(1, 5, 7, "zz", 2);
        const QByteArray b1 = TFileTransfer::buildData(2, 5, 1, packed.constData(), packed.size());
        r.ReceiveData(h.constData(), h.size(), "p");
        r.ReceiveData(stray.constData(), stray.size(), "p");
        QVERIFY(got.isEmpty());
        r.ReceiveData(b1.constData(), b1.size(), "p");
        QCOMPARE(got, QStringList{"f"});
        QCOMPARE(readFile(out.path() + "/f"), QByteArray("abc"));
    }

    // The receiver keeps the last part of the name. Receiving into a subfolder gives the test a
    // parent folder to look at: "../evil" taken literally would land in out itself.
    void nameStaysInFolder()
    {
        QTemporaryDir out;
        QVERIFY(QDir(out.path()).mkdir("in"));
        TFileTransfer r(0, 0);
        r.SendPath(out.path() + "/in");
        QStringList got;
        connect(&r, &TFileTransfer::FileReceived, this, [&](QString n) { got.append(n); });
        const QByteArray packed = TFileTransfer::deflateBytes("x");
        // Nine bytes are the two of the block count and the seven of "../evil".
        const QByteArray h = TFileTransfer::buildData(0, 5, 0, "\x00\x01../evil", 9);
        const QByteArray b1 = TFileTransfer::buildData(1, 5, 1, packed.constData(), packed.size());
        r.ReceiveData(h.constData(), h.size(), "p");
        r.ReceiveData(b1.constData(), b1.size(), "p");
        QCOMPARE(got, QStringList{"evil"});
        QVERIFY(QFile::exists(out.path() + "/in/evil"));
        QVERIFY(!QFile::exists(out.path() + "/evil"));
    }

    void brokenStreamQuarantined_data()
    {
        QTest::addColumn<QByteArray>("packed");
        QTest::addColumn<qint64>("cap");
        QTest::newRow("not zlib") << QByteArray("garbage, no zlib stream") << qint64(1 << 20);
        // 5,000 equal bytes pack into one small block, so the header passes the block limit and
        // the cap is met during unpacking.
        QTest::newRow("over the cap") << TFileTransfer::deflateBytes(QByteArray(5000, 'a')) << qint64(4000);
        // 400 random bytes pack into far more than 100, so the end of the stream is really
        // missing.
        QTest::newRow("cut short") << TFileTransfer::deflateBytes(randomBytes(400, 1)).left(100) << qint64(1 << 20);
    }
    void brokenStreamQuarantined()
    {
        QFETCH(QByteArray, packed);
        QFETCH(qint64, cap);
        QTemporaryDir out;
        TFileTransfer r(0, 0);
        r.SendPath(out.path());
        r.setMaxFileBytes(cap);
        QStringList got;
        QStringList problems;
        connect(&r, &TFileTransfer::FileReceived, this, [&](QString n) { got.append(n); });
        connect(&r, &TFileTransfer::Problem, this, [&](QString n) { problems.append(n); });
        // The header below announces one block, so the whole stream has to fit into 250 bytes.
        QVERIFY(packed.size() <= 250);
        const QByteArray h = TFileTransfer::buildData(0, 5, 0, "\x00\x01q", 3);
        const QByteArray b1 = TFileTransfer::buildData(1, 5, 1, packed.constData(), packed.size());
        r.ReceiveData(h.constData(), h.size(), "p");
        r.ReceiveData(b1.constData(), b1.size(), "p");
        QVERIFY(got.isEmpty());
        QVERIFY(!QFile::exists(out.path() + "/q"));
        QCOMPARE(problems.size(), 1);
        // The received bytes are not thrown away: they are kept as one file in the quarantine
        // folder, apart from the good files.
        QCOMPARE(QDir(out.path() + "/quarantine").entryList(QDir::Files).size(), 1);
    }

    // A write stopped half way by the file size limit, as by a full disk or a kill, leaves
    // nothing under the file's name and no temporary file either.
    void cutOffWriteLeavesNothing_data()
    {
        QTest::addColumn<QByteArray>("packed");
        QTest::addColumn<QString>("folder");
        // The 200,000 bytes that come out of unpacking and the 100,000 raw ones both exceed the 64
        // KiB limit set below, so either write is cut off part way. The second row is no zlib
        // stream and so takes the quarantine path.
        QTest::newRow("received file") << TFileTransfer::deflateBytes(randomBytes(200000, 3)) << QString();
        QTest::newRow("quarantined file") << randomBytes(100000, 4) << QStringLiteral("quarantine");
    }
    void cutOffWriteLeavesNothing()
    {
        QFETCH(QByteArray, packed);
        QFETCH(QString, folder);
        QTemporaryDir out;
        TFileTransfer r(0, 0);
        r.SendPath(out.path());
        QStringList got;
        QStringList problems;
        connect(&r, &TFileTransfer::FileReceived, this, [&](QString n) { got.append(n); });
        connect(&r, &TFileTransfer::Problem, this, [&](QString n) { problems.append(n); });
        QList<QByteArray> blocks;
        for (int at = 0; at < packed.size(); at += TFileTransfer::BlockBytes)
            blocks.append(packed.mid(at, TFileTransfer::BlockBytes));
        // The count goes high byte first: 100,000 bytes make 400 blocks, written as 01 90. The
        // five bytes are the count and the name "big".
        const char header[] = {char(blocks.size() >> 8), char(blocks.size() & 0xFF), 'b', 'i', 'g'};
        const QByteArray h = TFileTransfer::buildData(0, 7, 0, header, 5);
        r.ReceiveData(h.constData(), h.size(), "p");
        for (int b = 0; b < blocks.size() - 1; ++b) {
            // With more than 256 blocks the sequence byte wraps and repeats, while the 16-bit
            // block number goes on and tells where the data belongs.
            const QByteArray d = TFileTransfer::buildData(quint8(b), 7, quint16(b + 1), blocks[b].constData(), blocks[b].size());
            r.ReceiveData(d.constData(), d.size(), "p");
        }
        const QByteArray last = TFileTransfer::buildData(0, 7, quint16(blocks.size()), blocks.last().constData(), blocks.last().size());
        // Only the last block completes the file: the limit holds for its write alone.
        {
            FileSizeLimit limit(64 * 1024);
            QVERIFY(limit.active());
            r.ReceiveData(last.constData(), last.size(), "p");
        }
        QVERIFY(got.isEmpty());
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems.first().contains("not acknowledged"), qPrintable(problems.first()));
        // An empty folder name gives the output folder itself. Hidden entries are listed as well,
        // since the temporary names begin with a dot and would be missed otherwise.
        QDir written(out.filePath(folder));
        QStringList left;
        for (const QFileInfo& fi : written.entryInfoList(QDir::Files | QDir::Hidden))
            left << QStringLiteral("%1 (%2 bytes)").arg(fi.fileName()).arg(fi.size());
        // The leftovers are compared as text, so a failure prints their names and sizes.
        QCOMPARE(left.join(QStringLiteral(", ")), QString());
    }

    // What a killed run left under the temporary names is removed; finished files stay.
    void cutOffFilesRemoved()
    {
        QTemporaryDir out;
        QVERIFY(QDir().mkpath(out.filePath("quarantine")));
        // A temporary name has both a leading dot and the ending .part. "x.part" lacks the dot, so
        // it counts as a finished file and stays.
        const QStringList cut{".tempdb_1.part", "quarantine/.q.20260101000000000.part"};
        const QStringList whole{"tempdb_2", "quarantine/q.20260101000000000", "x.part"};
        for (const QString& name : cut + whole)
            QVERIFY(writeFile(out.filePath(name), "bytes"));
        TFileTransfer r(0, 0);
        r.SendPath(out.path());
        QStringList removed = r.removeCutOffFiles();
        // Both lists are sorted, so the order in which the files are found does not matter.
        removed.sort();
        QStringList expected;
        for (const QString& name : cut)
            expected << out.path() + QLatin1Char('/') + name;
        expected.sort();
        QCOMPARE(removed, expected);
        for (const QString& name : whole)
            QVERIFY2(QFile::exists(out.filePath(name)), qPrintable(name));
    }

    // The receiver gets the whole file but cannot store it, so it does not confirm it. After five
    // requests without an answer the sender begins again under a new id, and it goes on trying
    // until the folder exists.
    void unwritableFileNotAcknowledgedThenRestarted()
    {
        QTemporaryDir out;
        QTemporaryDir in;
        QVERIFY(writeFile(in.path() + "/f", "payload"));
        Wire w(out.path() + "/missing-folder");
        w.sender.setMaxUnansweredRequests(5);
        QVERIFY(w.sender.OpenFile(in.path() + "/f"));
        const int firstId = w.sender.currentSendId();
        QVERIFY(!w.run(200));
        QCOMPARE(w.sended, 0);
        QVERIFY(w.sender.currentSendId() != firstId); // started again under a new id
        // Once the folder can be written, the file goes through.
        QVERIFY(QDir().mkpath(out.path() + "/missing-folder"));
        QVERIFY(w.run(1000));
        QCOMPARE(readFile(out.path() + "/missing-folder/f"), QByteArray("payload"));
    }

    // The acceptor decides after the file has arrived. Its false on the first call holds back both
    // FileReceived and the confirmation, so after three unanswered requests the file is sent
    // afresh, and the second call takes it.
    void acceptorRefusalRepeatsTheFile()
    {
        QTemporaryDir out;
        QTemporaryDir in;
        QVERIFY(writeFile(in.path() + "/f", "payload"));
        Wire w(out.path());
        w.sender.setMaxUnansweredRequests(3);
        int calls = 0;
        w.receiver.setAcceptor([&](const QString&) { return ++calls >= 2; });
        QVERIFY(w.sender.OpenFile(in.path() + "/f"));
        QVERIFY(w.run(2000));
        QCOMPARE(calls, 2);
        QCOMPARE(w.received.size(), 1);
        QCOMPARE(w.sended, 1);
    }

    // A failed OpenFile leaves the engine idle: a later tick has nothing to send, and the caller
    // can go on to its next file.
    void unreadableFileIsSkipped()
    {
        TFileTransfer t(0, 0);
        QList<QByteArray> sent;
        connect(&t, &TFileTransfer::SendData, this, [&](QByteArray& d) { sent.append(d); });
        QVERIFY(!t.OpenFile("/nonexistent/file"));
        t.tick();
        QVERIFY(sent.isEmpty());
        QVERIFY(!t.isSending());
    }

    // UDP may deliver copies after the file is complete. The receiver has to remember that this id
    // is finished; otherwise the second header and block would produce the same file again.
    void lateHeaderCopyDoesNotRepeatTheFile()
    {
        QTemporaryDir out;
        TFileTransfer r(0, 0);
        r.SendPath(out.path());
        QStringList got;
        connect(&r, &TFileTransfer::FileReceived, this, [&](QString n) { got.append(n); });
        const QByteArray packed = TFileTransfer::deflateBytes("abc");
        const QByteArray h = TFileTransfer::buildData(0, 5, 0, "\x00\x01" "f", 3);
        const QByteArray b1 = TFileTransfer::buildData(1, 5, 1, packed.constData(), packed.size());
        for (const QByteArray& d : {h, b1, h, b1})
            r.ReceiveData(d.constData(), d.size(), "p");
        QCOMPARE(got.size(), 1);
    }

    // Fresh senders both begin at id 41, so an id alone does not identify a transfer and the peer
    // name has to be part of the key. The interleaved order below would mix the two files if it
    // were not.
    void twoSendersOneIdStayApart()
    {
        QTemporaryDir out;
        TFileTransfer r(0, 0);
        r.SendPath(out.path());
        QStringList got;
        connect(&r, &TFileTransfer::FileReceived, this, [&](QString n) { got.append(n); });
        const QByteArray pa = TFileTransfer::deflateBytes("from a");
        const QByteArray pb = TFileTransfer::deflateBytes("from b");
        const QByteArray ha = TFileTransfer::buildData(0, 41, 0, "\x00\x01" "a", 3);
        const QByteArray hb = TFileTransfer::buildData(0, 41, 0, "\x00\x01" "b", 3);
        const QByteArray ba = TFileTransfer::buildData(1, 41, 1, pa.constData(), pa.size());
        const QByteArray bb = TFileTransfer::buildData(1, 41, 1, pb.constData(), pb.size());
        r.ReceiveData(ha.constData(), ha.size(), "relayA");
        r.ReceiveData(hb.constData(), hb.size(), "relayB");
        r.ReceiveData(ba.constData(), ba.size(), "relayA");
        r.ReceiveData(bb.constData(), bb.size(), "relayB");
        got.sort();
        QCOMPARE(got, (QStringList{"a", "b"}));
        QCOMPARE(readFile(out.path() + "/a"), QByteArray("from a"));
        QCOMPARE(readFile(out.path() + "/b"), QByteArray("from b"));
    }

    // Header and the given data blocks of a file of id 9 announcing `blocks` blocks.
    static void announce(TFileTransfer& r, const QString& peer, int blocks, const QList<int>& send)
    {
        const char header[] = {char(blocks >> 8), char(blocks & 0xFF), 'f'};
        const QByteArray h = TFileTransfer::buildData(0, 9, 0, header, 3);
        r.ReceiveData(h.constData(), h.size(), peer);
        for (int b : send) {
            const QByteArray d = TFileTransfer::buildData(quint8(b), 9, quint16(b), "xxxx", 4);
            r.ReceiveData(d.constData(), d.size(), peer);
        }
    }

    // Ten blocks may be held in all: "a" holds 6 (header and 5), then "b" needs room for its
    // 5th and the partial file of "a", heard from longest ago, is dropped.
    void heldBytesCapped()
    {
        TFileTransfer r(0, 0);
        QStringList problems;
        connect(&r, &TFileTransfer::Problem, this, [&](QString t) { problems.append(t); });
        r.setMaxHeldBytes(10 * TFileTransfer::BlockCost);
        announce(r, "a", 8, {1, 2, 3, 4, 5});
        announce(r, "b", 8, {1, 2, 3});
        // A held block is charged at the fixed BlockCost whatever its size: 6 of a and 4 of b make
        // 10, although the blocks here carry 3 or 4 bytes. Reaching the limit exactly is still
        // allowed.
        QCOMPARE(r.heldBytes(), 10 * TFileTransfer::BlockCost);
        QVERIFY(problems.isEmpty());
        announce(r, "b", 8, {}); // a repeated header starts b over: 1 block
        // The header starts b over once more. With the 6 of a, blocks 1 to 3 fill the limit again;
        // block 4 would be the eleventh held, so a goes. b ends with its header and five blocks.
        announce(r, "b", 8, {1, 2, 3, 4, 5});
        QCOMPARE(r.heldBlocks("a"), 0);
        QCOMPARE(r.heldBlocks("b"), 6);
        QCOMPARE(r.heldBytes(), 6 * TFileTransfer::BlockCost);
        QCOMPARE(problems.size(), 1);
        QVERIFY(problems.first().contains(QStringLiteral("of a dropped")));
        // a's blocks are no longer taken until its header comes again.
        const QByteArray late = TFileTransfer::buildData(6, 9, 6, "xxxx", 4);
        r.ReceiveData(late.constData(), late.size(), "a");
        QCOMPARE(r.heldBlocks("a"), 0);
    }

    // With files of at most 1,000 bytes, a packed file takes compressBound(1000) = 1,013 bytes,
    // 5 blocks of 250: a header announcing more is refused and nothing of it is held.
    void announcedBlocksCapped_data()
    {
        QTest::addColumn<int>("blocks");
        QTest::addColumn<bool>("taken");
        QTest::newRow("as many blocks as the largest file packs into") << 5 << true;
        QTest::newRow("one block more") << 6 << false;
        QTest::newRow("the protocol's largest count") << 65535 << false;
    }
    void announcedBlocksCapped()
    {
        QFETCH(int, blocks);
        QFETCH(bool, taken);
        TFileTransfer r(0, 0);
        int problems = 0;
        connect(&r, &TFileTransfer::Problem, this, [&] { ++problems; });
        r.setMaxFileBytes(1000);
        QCOMPARE(r.maxBlocksPerFile(), 5);
        announce(r, "a", blocks, {1, 2});
        // Three held are the header and blocks 1 and 2. After a refused header the same two blocks
        // find no transfer to join, and they raise no further problem.
        QCOMPARE(r.heldBlocks("a"), taken ? 3 : 0);
        QCOMPARE(problems, taken ? 0 : 1);
    }

    // A peer silent for more than a minute is forgotten with its unfinished file; one heard
    // from within the minute stays.
    void idlePeersForgotten()
    {
        TFileTransfer r(0, 0);
        qint64 now = 1000000;
        // The clock counts milliseconds and reads now by reference, so moving now forward ages the
        // peers without waiting.
        r.setClock([&now] { return now; });
        announce(r, "a", 8, {1, 2});
        now += 30000;
        announce(r, "b", 8, {1});
        now += 30000;
        // Here a has been silent for 60,000 ms, exactly the limit, and b for 30,000.
        r.tick();
        QCOMPARE(r.peerCount(), 2); // a: exactly 60 s
        now += 1000;
        // Now a is at 61,000 ms and is dropped; b, at 31,000, keeps its header and one block.
        r.tick();
        QCOMPARE(r.peerCount(), 1);
        QCOMPARE(r.heldBlocks("b"), 2);
        QCOMPARE(r.heldBytes(), 2 * TFileTransfer::BlockCost);
        now += 60001;
        // By now b has been silent for 91,001 ms, and its blocks are released with it.
        r.tick();
        QCOMPARE(r.peerCount(), 0);
        QCOMPARE(r.heldBytes(), 0);
    }

    // A finished file keeps no blocks; the sender's requests are still answered in full.
    void finishedFileKeepsNoBlocks()
    {
        QTemporaryDir in, out;
        Wire w(out.path());
        QVERIFY(writeFile(in.filePath("f"), randomBytes(3000, 5)));
        QVERIFY(w.sender.OpenFile(in.filePath("f")));
        QVERIFY(w.run(200));
        QCOMPARE(w.received, QStringList{"f"});
        QCOMPARE(w.receiver.heldBytes(), 0);
    }

    // Real sockets: several files from two senders through lossy proxies, 30 % loss.
    void lossyLoopback()
    {
        QTemporaryDir out;
        QTemporaryDir in;
        QUdpSocket serverSocket;
        QVERIFY(serverSocket.bind(QHostAddress(QHostAddress::LocalHost), 0));
        TFileTransfer receiver(1000, 0);
        receiver.SendPath(out.path());
        QStringList got;
        connect(&receiver, &TFileTransfer::FileReceived, this, [&](QString n) { got.append(n); });
        connect(&serverSocket, &QUdpSocket::readyRead, this, [&] {
            while (serverSocket.hasPendingDatagrams()) {
                const QNetworkDatagram d = serverSocket.receiveDatagram();
                // Address and port together name the peer. The port is that of the proxy's own
                // socket, which keeps the two senders apart although their file ids are the same.
                const QString peer = d.senderAddress().toString() + ':' + QString::number(d.senderPort());
                receiver.ReceiveData(d.data().constData(), d.data().size(), peer);
            }
        });
        connect(&receiver, &TFileTransfer::SendDataTo, this, [&](QByteArray& d, const QString& peer) {
            // The last colon is taken because an IPv6 address has colons of its own.
            const int colon = peer.lastIndexOf(':');
            serverSocket.writeDatagram(d, QHostAddress(peer.left(colon)), quint16(peer.mid(colon + 1).toUInt()));
        });

        struct Sender
        {
            TFileTransfer engine{1, 0};
            QUdpSocket socket;
            LossyProxy* proxy = nullptr;
            QStringList queue;
            int done = 0;
        };
        Sender senders[2];
        QMap<QString, QByteArray> expected;
        for (int s = 0; s < 2; ++s) {
            Sender& x = senders[s];
            // Different seeds give the two links different losses. The proxy belongs to the test
            // object, so it outlives this function.
            x.proxy = new LossyProxy(QHostAddress::LocalHost, serverSocket.localPort(), quint32(100 + s), 0.3, 0.1,
                                     0.1, QHostAddress::LocalHost, this);
            QVERIFY(x.socket.bind(QHostAddress(QHostAddress::LocalHost), 0));
            for (int f = 0; f < 3; ++f) {
                const QString name = QStringLiteral("tempdb_%1_%2").arg(s).arg(f);
                const QByteArray bytes = randomBytes(3000 + 1500 * f, quint32(s * 10 + f));
                QVERIFY(writeFile(in.path() + '/' + name, bytes));
                expected.insert(name, bytes);
                x.queue.append(in.path() + '/' + name);
            }
            const quint16 proxyPort = x.proxy->port();
            // proxyPort is copied because it ends with this pass of the loop, while x refers to an
            // array element that lives until the function returns.
            connect(&x.engine, &TFileTransfer::SendData, this,
                    [&x, proxyPort](QByteArray& d) { x.socket.writeDatagram(d, QHostAddress::LocalHost, proxyPort); });
            connect(&x.socket, &QUdpSocket::readyRead, this, [&x] {
                while (x.socket.hasPendingDatagrams()) {
                    const QNetworkDatagram d = x.socket.receiveDatagram();
                    x.engine.ReceiveData(d.data().constData(), d.data().size());
                }
            });
            // The end of one file opens the next, so a sender has one file under way at a time.
            // The first is opened after these connections are made, and done reaches 3 when the
            // queue is empty and the last file is confirmed.
            connect(&x.engine, &TFileTransfer::FileSended, this, [&x] {
                ++x.done;
                if (!x.queue.isEmpty())
                    x.engine.OpenFile(x.queue.takeFirst());
            });
            x.engine.OpenFile(x.queue.takeFirst());
        }
        QElapsedTimer t;
        t.start();
        // Waiting ends at three confirmed files per sender or after 60 seconds; the comparisons
        // that follow then show which sender fell short.
        while ((senders[0].done < 3 || senders[1].done < 3) && t.elapsed() < 60000)
            QTest::qWait(5);
        QCOMPARE(senders[0].done, 3);
        QCOMPARE(senders[1].done, 3);
        // Without a lost datagram the test would say nothing about recovery.
        QVERIFY(senders[0].proxy->dropped > 0);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(readFile(out.path() + '/' + it.key()), it.value());
        // Two senders with three files each make six announcements, so no duplicated datagram has
        // led to a seventh.
        QCOMPARE(got.size(), 6);
    }
};

QTEST_MAIN(TstFileTransfer)
#include "tst_filetransfer.moc"
