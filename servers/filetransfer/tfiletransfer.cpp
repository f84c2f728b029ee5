/*
 * Moves files both ways over checksummed datagrams that may be lost or repeated. OpenFile deflates
 * one file and cuts it into numbered blocks; tick then sends a block or asks which ones arrived,
 * and acknowledgements remove blocks until none is left. ReceiveData routes a checked datagram by
 * type: data collects in the Peer entry of its sender until the file is complete, then is inflated
 * and written under the folder given to SendPath. Both directions share quietTicks, which holds
 * back sending while the other side transmits, and heldTotal bounds the blocks kept for all peers
 * together.
 */
#include "servers/filetransfer/tfiletransfer.h"

#include "common/durablefile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimerEvent>

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

// Numbers the acknowledgements of every receiver of the process.
quint8 s_chPacketCounter = 0;

constexpr int HeaderBytes = 13;
constexpr int MaxHeaderBlock = 99;
constexpr int MaxPeers = 256;

void put16(QByteArray& b, quint16 v)
{
    b.append(char(v >> 8));
    b.append(char(v & 0xFF));
}

quint16 get16(const uchar* d)
{
    return quint16((d[0] << 8) | d[1]);
}

// Where a file of the folder is written before it takes its name; a hidden name no reader takes.
QString partPath(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('.') + name + QStringLiteral(".part");
}

QByteArray finish(QByteArray b)
{
    put16(b, TFileTransfer::checksum(b.constData(), b.size()));
    return b;
}

QByteArray head(quint8 sequence, quint8 size1, quint8 inner, quint8 type, quint8 id)
{
    QByteArray b;
    b.reserve(HeaderBytes + 252);
    b.append(char(0xA4));
    b.append(char(0xD5));
    b.append(char(sequence));
    b.append(char(0));
    b.append(char(0));
    b.append(char(size1));
    b.append(char(0));
    b.append(char(1));
    b.append(char(inner));
    b.append(char(type));
    b.append(char(id));
    return b;
}

} // namespace

// Adds the bytes as signed values and keeps the low 16 bits: A4 D5 gives -92 - 43 = -135, sent as
// 65401, where an unsigned sum would give 377. Both ends have to count the same way.
quint16 TFileTransfer::checksum(const char* data, int size)
{
    int sum = 0;
    for (int i = 0; i < size; ++i)
        sum += qint8(data[i]);
    return quint16(sum & 0xFFFF);
}

// The inner byte carries length + 1, from which onData recovers the length: 100 bytes of data give
// 101 and a datagram of 13 + 100 + 2 = 115 bytes. A length above 254 would not survive in that one
// byte.
QByteArray TFileTransfer::buildData(quint8 seq, quint8 id, quint16 block, const char* data, int length)
{
    QByteArray b = head(seq, quint8(length & 0xFF), quint8((length + 1) & 0xFF), TypeData, id);
    put16(b, block);
    b.append(data, length);
    return finish(b);
}

QByteArray TFileTransfer::buildRequest(quint8 seq, quint8 id, const QList<quint16>& blocks)
{
    QByteArray b = head(seq, 0x0D, 0x02, TypeRequest, id);
    put16(b, quint16(blocks.size()));
    for (quint16 n : blocks)
        put16(b, n);
    return finish(b);
}

QByteArray TFileTransfer::buildAck(quint8 seq, quint8 id, int held, const QList<quint16>& blocks)
{
    QByteArray b = head(seq, quint8((held + 12) & 0xFF), quint8((held + 3) & 0xFF), TypeAck, id);
    put16(b, quint16(blocks.size()));
    for (quint16 n : blocks)
        put16(b, n);
    return finish(b);
}

QByteArray TFileTransfer::deflateBytes(const QByteArray& plain)
{
    uLongf len = compressBound(uLong(plain.size()));
    QByteArray out(int(len), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(plain.constData()),
                  uLong(plain.size()), 7) != Z_OK)
        return QByteArray();
    out.resize(int(len));
    return out;
}

// Inflates in 64 KiB steps and tests the limit before appending, so out never grows past maxBytes
// however far the data would expand. True needs the end of the zlib stream; on false, out may hold
// the part inflated so far.
bool TFileTransfer::inflateBytes(const QByteArray& packed, qint64 maxBytes, QByteArray& out)
{
    out.clear();
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit(&zs) != Z_OK)
        return false;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    zs.avail_in = uInt(packed.size());
    char buf[65536];
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        const int got = int(sizeof buf - zs.avail_out);
        if (out.size() + qint64(got) > maxBytes) {
            inflateEnd(&zs);
            return false;
        }
        out.append(buf, got);
        if (rc == Z_BUF_ERROR && zs.avail_in == 0)
            break; // stream cut short
    }
    inflateEnd(&zs);
    return rc == Z_STREAM_END;
}

TFileTransfer::TFileTransfer(int tickMs, int pauseTicks_, QObject* parent)
    : QObject(parent)
    , quietTicks(quint32(pauseTicks_))
    , pauseTicks(quint32(pauseTicks_))
{
    if (tickMs > 0)
        timerId = startTimer(tickMs);
}

void TFileTransfer::SendPath(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    receiveFolder = folder;
}

QStringList TFileTransfer::removeCutOffFiles()
{
    if (receiveFolder.isEmpty())
        return {};
    const QString pattern = QStringLiteral(".*.part");
    return removeCutOffParts(receiveFolder, pattern) + removeCutOffParts(receiveFolder + QStringLiteral("quarantine/"), pattern);
}

bool TFileTransfer::OpenFile(QString path)
{
    // Any file still being sent is given up here, even if the new one then can not be read, and no
    // FileSended follows for it.
    outgoingBlocks.clear();
    sending = false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        emit Problem(tr("Can not read file %1; it is kept and skipped").arg(path));
        return false;
    }
    const QByteArray plain = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        emit Problem(tr("Can not read file %1; it is kept and skipped").arg(path));
        return false;
    }
    const QByteArray name = QFileInfo(path).fileName().toLatin1();
    if (name.isEmpty() || name.size() > MaxNameBytes) {
        emit Problem(tr("File name %1 does not fit the transfer; the file is kept and skipped").arg(path));
        return false;
    }
    const QByteArray packed = deflateBytes(plain);
    if (packed.isEmpty() || packed.size() > qint64(MaxBlocks) * BlockBytes) {
        emit Problem(tr("File %1 is too big for the transfer; it is kept and skipped").arg(path));
        return false;
    }
    outPacked = packed;
    outName = QString::fromLatin1(name);
    restartFile();
    return true;
}

void TFileTransfer::restartFile()
{
    outgoingBlocks.clear();
    // A new id makes late acknowledgements of the previous attempt fail the test in onAck. Ids run
    // from 0 to 127: after 127 the qint8 cast turns negative and the id becomes 0.
    sendId = qint8(sendId + 1);
    if (sendId < 0)
        sendId = 0;
    // Rounds up, so one byte beyond two full blocks makes n = 3. Block 0 announces n with the high
    // byte first, 300 as 1 and 44, and the data takes numbers 1 to n.
    const int n = (outPacked.size() + BlockBytes - 1) / BlockBytes;
    const QByteArray name = outName.toLatin1();
    TTransferData h;
    h.data[0] = char(n >> 8);
    h.data[1] = char(n & 0xFF);
    std::memcpy(h.data + 2, name.constData(), size_t(name.size()));
    h.length = 2 + name.size();
    outgoingBlocks.insert(0, h);
    for (int i = 0; i < n; ++i) {
        TTransferData b;
        b.length = std::min(BlockBytes, outPacked.size() - i * BlockBytes);
        std::memcpy(b.data, outPacked.constData() + i * BlockBytes, size_t(b.length));
        outgoingBlocks.insert(i + 1, b);
    }
    sending = true;
    headerAcknowledged = false;
    recentBlocks.clear();
    requestTicks = 0;
    unansweredRequests = 0;
}

void TFileTransfer::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == timerId)
        tick();
}

// Each tick sends at most one block or one doubled request. Without pauses a new header goes out
// on ticks 1 and 2 and is asked about on tick 3; once it is acknowledged, four blocks go out
// between requests.
void TFileTransfer::tick()
{
    if (!peers.isEmpty())
        dropIdlePeers();
    if (!sending)
        return;
    ++requestTicks;
    ++quietTicks;
    // onData and onRequest zero quietTicks, so sending waits until the other side has been silent
    // for a while. requestTicks keeps counting meanwhile, so after a long pause a request goes out
    // first.
    if (quietTicks < pauseTicks)
        return;
    if ((requestTicks > 2 && !headerAcknowledged) || (requestTicks > 4 && headerAcknowledged)) {
        requestTicks = 0;
        // With maxUnanswered at 10, the eleventh request in a row without a usable answer restarts
        // the file instead of being sent; 0 turns restarts off.
        if (++unansweredRequests > maxUnanswered && maxUnanswered > 0) {
            // The receiver lost the transfer (restarted, or refused the file): begin again.
            emit Problem(tr("No answer to %1 requests for file %2; sending it again")
                             .arg(maxUnanswered)
                             .arg(outName));
            restartFile();
            return;
        }
        QByteArray r = buildRequest(sequence++, quint8(sendId), recentBlocks);
        QByteArray copy = r;
        emit SendData(r);
        emit SendData(copy);
        return;
    }
    if (outgoingBlocks.isEmpty())
        return;
    // The lowest number leads, which is the header until it is acknowledged. After that the first
    // block sent fewer times than the leading one is taken: counts 2, 2, 1 choose the third, and
    // equal counts choose the leading one, which starts a new round.
    auto chosen = outgoingBlocks.begin();
    if (headerAcknowledged) {
        const qint8 first = chosen->repeats;
        for (auto it = outgoingBlocks.begin(); it != outgoingBlocks.end(); ++it) {
            if (it->repeats < first) {
                chosen = it;
                break;
            }
        }
    }
    if (chosen->repeats < 127)
        ++chosen->repeats;
    // The next request asks about these numbers. The limit of 25 keeps it to 13 + 50 + 2 = 65
    // bytes; a block pushed off the list stays in outgoingBlocks and is listed again when it is
    // resent.
    recentBlocks.append(quint16(chosen.key()));
    if (recentBlocks.size() > 25)
        recentBlocks.removeFirst();
    QByteArray d = buildData(sequence++, quint8(sendId), quint16(chosen.key()), chosen->data, chosen->length);
    emit SendData(d);
}

TFileTransfer::Peer& TFileTransfer::peerState(const QString& peer)
{
    auto it = peers.find(peer);
    if (it == peers.end()) {
        if (peers.size() >= MaxPeers) {
            // Forget the peer heard from longest ago.
            auto oldest = peers.begin();
            for (auto p = peers.begin(); p != peers.end(); ++p) {
                if (p->lastUse < oldest->lastUse)
                    oldest = p;
            }
            // Has to come before the erase, or heldTotal would go on counting blocks that no
            // longer exist and leave less room for the other peers.
            dropBlocks(*oldest);
            peers.erase(oldest);
        }
        it = peers.insert(peer, Peer());
    }
    it->lastUse = ++useCounter;
    it->lastHeardMs = nowMs();
    return *it;
}

qint64 TFileTransfer::nowMs() const
{
    return clock ? clock() : QDateTime::currentMSecsSinceEpoch();
}

void TFileTransfer::dropBlocks(Peer& p)
{
    // heldTotal equals BlockCost times the blocks held by all peers. onData raises it for each new
    // block and it falls only here, so blocks must not be cleared any other way.
    heldTotal -= qint64(p.receivedBlocks.size()) * BlockCost;
    p.receivedBlocks.clear();
}

int TFileTransfer::maxBlocksPerFile() const
{
    // The packed form of the largest allowed file, in blocks, beside the header block.
    const qint64 packed = qint64(compressBound(uLong(qMin<qint64>(maxFileBytes, 0x7FFFFFFF))));
    const qint64 byFile = (packed + BlockBytes - 1) / BlockBytes;
    // The header block is held too, hence the minus one: room for 10 blocks allows a file of 9.
    const qint64 byCap = maxHeldBytes / BlockCost - 1;
    return int(qBound<qint64>(0, qMin(byFile, byCap), MaxBlocks));
}

// Frees the unfinished files of other peers, least recently used first, until one more block fits;
// false means no other peer has blocks to give up. Entries are emptied but not erased, which keeps
// the Peer reference in onData valid.
bool TFileTransfer::makeRoom(const QString& peer)
{
    while (heldTotal + BlockCost > maxHeldBytes) {
        auto victim = peers.end();
        for (auto it = peers.begin(); it != peers.end(); ++it) {
            if (it.key() != peer && !it->receivedBlocks.isEmpty() && !it->completed
                && (victim == peers.end() || it->lastUse < victim->lastUse))
                victim = it;
        }
        if (victim == peers.end())
            return false;
        emit Problem(tr("Unfinished file of %1 dropped (%2 blocks): files in transfer may hold at most %3 bytes")
                         .arg(victim.key())
                         .arg(victim->receivedBlocks.size())
                         .arg(maxHeldBytes));
        dropBlocks(*victim);
        // Its later data blocks are now ignored until a new header comes, and its requests are
        // answered with an empty list, which onAck does not count as an answer.
        victim->receiving = false;
    }
    return true;
}

void TFileTransfer::dropIdlePeers()
{
    const qint64 now = nowMs();
    if (now - lastIdleCheck < 1000 && now >= lastIdleCheck)
        return;
    lastIdleCheck = now;
    for (auto it = peers.begin(); it != peers.end();) {
        if (now - it->lastHeardMs <= peerIdleMs) {
            ++it;
            continue;
        }
        if (it->receiving && !it->receivedBlocks.isEmpty())
            emit Problem(tr("Unfinished file of %1 dropped: nothing heard for %2 s").arg(it.key()).arg(peerIdleMs / 1000));
        dropBlocks(*it);
        it = peers.erase(it);
    }
}

int TFileTransfer::ReceiveData(const char* data, int size, const QString& peer)
{
    if (size < 2 || uchar(data[0]) != 0xA4 || uchar(data[1]) != 0xD5)
        return 0;
    if (size < HeaderBytes + 2)
        return 1;
    const auto* d = reinterpret_cast<const uchar*>(data);
    if (checksum(data, size - 2) != get16(d + size - 2))
        return 1; // damaged on the way: the sender repeats it
    switch (d[9]) {
    case TypeData:
        onData(peerState(peer), peer, d, size);
        break;
    case TypeRequest:
        onRequest(peerState(peer), peer, d, size);
        break;
    case TypeAck:
        onAck(d, size);
        break;
    default:
        break;
    }
    return 1;
}

void TFileTransfer::onData(Peer& p, const QString& peer, const uchar* d, int size)
{
    const int length = int(d[8]) - 1;
    if (length < 0 || length > BlockBytes || HeaderBytes + length + 2 != size)
        return;
    quietTicks = 0;
    const int block = get16(d + 11);
    if (block == 0) {
        if (length < 2 || length > MaxHeaderBlock)
            return;
        const QByteArray header(reinterpret_cast<const char*>(d + HeaderBytes), length);
        // A late copy of the header of the file just completed must not start it over: its
        // late data blocks would complete and hand on the same file twice.
        if (!p.receiving && p.completed && d[10] == p.receiveId && header == p.completedHeader)
            return;
        const int announced = get16(d + HeaderBytes);
        if (announced > maxBlocksPerFile()) {
            if (p.completedHeader != header)
                emit Problem(tr("File of %1 announcing %2 blocks refused: at most %3 are taken")
                                 .arg(peer)
                                 .arg(announced)
                                 .arg(maxBlocksPerFile()));
            dropBlocks(p);
            p.completedHeader = header;
            p.completed = false;
            p.receiving = false;
            return;
        }
        p.completed = false;
        p.completedHeader = header;
        p.expectedBlocks = announced;
        p.receiveId = d[10];
        dropBlocks(p);
        p.receiving = true;
        p.overCap = false;
    } else if (d[10] != p.receiveId || !p.receiving || block > p.expectedBlocks) {
        return;
    }
    if (!p.receivedBlocks.contains(block)) {
        if (!makeRoom(peer)) {
            if (!p.overCap)
                emit Problem(tr("Blocks of %1 refused: files in transfer may hold at most %2 bytes").arg(peer).arg(maxHeldBytes));
            p.overCap = true;
            return;
        }
        heldTotal += BlockCost;
    }
    TTransferData t;
    t.length = length;
    std::memcpy(t.data, d + HeaderBytes, size_t(length));
    p.receivedBlocks.insert(block, t);
    // Only numbers 0 to expectedBlocks get this far and repeats share a key, so the count alone
    // proves completeness: 3 announced blocks are complete at 4 entries.
    if (p.expectedBlocks > 0 && p.receivedBlocks.size() == p.expectedBlocks + 1)
        completeFile(p);
}

void TFileTransfer::completeFile(Peer& p)
{
    finishFile(p);
    // A finished file keeps no blocks: requests are answered from its block count.
    if (p.completed)
        dropBlocks(p);
}

// The completed flag decides what the sender learns. Left true, requests are answered as if all
// blocks were held, and the sender finishes; set to false with the blocks dropped, the answers are
// empty and the sender repeats. Unusable names and quarantined files therefore count as done,
// while failed writes and refusals by acceptor do not.
void TFileTransfer::finishFile(Peer& p)
{
    p.receiving = false;
    p.completed = true;
    const TTransferData& h = p.receivedBlocks.first();
    QByteArray raw(h.data + 2, h.length - 2);
    const int zero = raw.indexOf('\0');
    if (zero >= 0)
        raw.truncate(zero);
    const QString name = QFileInfo(QString::fromLatin1(raw)).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        emit Problem(tr("Received file without a usable name dropped"));
        return;
    }
    QByteArray packed;
    for (auto it = std::next(p.receivedBlocks.cbegin()); it != p.receivedBlocks.cend(); ++it)
        packed.append(it->data, it->length);
    QByteArray plain;
    if (!inflateBytes(packed, maxFileBytes, plain)) {
        // Kept aside, not handed on: a broken or oversized file must not reach the archive.
        const QString dir = receiveFolder + QStringLiteral("quarantine/");
        QDir().mkpath(dir);
        const QString kept =
            name + QLatin1Char('.') + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
        const QString path = dir + kept;
        if (!writeDurable(path, packed, partPath(dir, kept))) {
            dropBlocks(p);
            p.completed = false;
            emit Problem(tr("File %1 failed to inflate and could not be quarantined; not acknowledged").arg(name));
            return;
        }
        emit Problem(tr("File %1 failed to inflate or is over %2 bytes; quarantined as %3")
                         .arg(name)
                         .arg(maxFileBytes)
                         .arg(path));
        return;
    }
    // Whole under its name or not there: the owner reads it as a finished file.
    const QString path = receiveFolder + name;
    if (!writeDurable(path, plain, partPath(receiveFolder, name))) {
        // Not acknowledged: the sender repeats and finally starts the file again.
        dropBlocks(p);
        p.completed = false;
        emit Problem(tr("Can not write received file %1; not acknowledged").arg(path));
        return;
    }
    // Asked only after the file has been written under its name; a refusal does not remove it
    // here.
    if (acceptor && !acceptor(name)) {
        dropBlocks(p);
        p.completed = false;
        return;
    }
    emit FileReceived(name);
}

void TFileTransfer::onRequest(Peer& p, const QString& peer, const uchar* d, int size)
{
    const int n = get16(d + 11);
    if (HeaderBytes + 2 * n + 2 != size)
        return;
    quietTicks = 0;
    if (d[10] != p.receiveId)
        return;
    QList<quint16> asked;
    asked.reserve(n);
    for (int i = 0; i < n; ++i)
        asked.append(get16(d + HeaderBytes + 2 * i));
    std::sort(asked.begin(), asked.end());
    QList<quint16> held;
    for (quint16 b : asked) {
        // A completed file has no blocks left, so each number up to expectedBlocks counts as held:
        // with 3 announced, 0 to 3 are confirmed and 4 is not.
        if (p.completed ? b <= p.expectedBlocks : p.receivedBlocks.contains(b))
            held.append(b);
    }
    const int count = p.completed ? p.expectedBlocks + 1 : p.receivedBlocks.size();
    const QByteArray a = buildAck(s_chPacketCounter++, p.receiveId, count, held);
    emitTo(a, peer);
    emitTo(a, peer);
}

void TFileTransfer::emitTo(QByteArray datagram, const QString& peer)
{
    if (peer.isEmpty())
        emit SendData(datagram);
    else
        emit SendDataTo(datagram, peer);
}

void TFileTransfer::onAck(const uchar* d, int size)
{
    const int n = get16(d + 11);
    if (HeaderBytes + 2 * n + 2 != size)
        return;
    // An empty list must not reset unansweredRequests: its growth is how a receiver that has lost
    // the file brings about a restart.
    if (!sending || qint8(d[10]) != sendId || n == 0)
        return;
    unansweredRequests = 0;
    for (int i = 0; i < n; ++i) {
        const quint16 b = get16(d + HeaderBytes + 2 * i);
        if (b == 0)
            headerAcknowledged = true;
        recentBlocks.removeAll(b);
        outgoingBlocks.remove(b);
        if (outgoingBlocks.isEmpty()) {
            // Cleared before the signal, and the loop left after it, because a directly connected
            // slot may call OpenFile: the remaining numbers would then remove blocks of the new
            // file.
            sending = false;
            emit FileSended();
            return;
        }
    }
}
