/*
 * Keeps each shard's queue on disk as a chain of append-only segment files and rebuilds those
 * queues at start. A segment tracks its state with byte offsets: entries are added at the end
 * offset, reads start from an offset the caller gives, and the header records how far entries
 * count as stored and which transaction may already cover some of them. A shard's chain takes new
 * entries at its tail and returned ones in front, and deletes segments as they are used up.
 * Loading first cleans up what an interrupted run left, then opens the files, moves entries of
 * another shard count into new files, and returns the queues in order for adopt(). Steps that
 * replace files go through a suffix, a sync and a rename, so a kill at any point leaves names the
 * next load can interpret.
 */
#include "servers/Archive/archivejournal.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Eight bytes with no terminating zero, so they are compared and copied by length. Which of the
// two a file carries decides its header size.
const char kMagic[8] = {'T', 'S', 'J', 'R', 'N', 'L', '0', '2'};
const char kMagicV1[8] = {'T', 'S', 'J', 'R', 'N', 'L', '0', '1'};

// Queue places: fresh shards count up from here; a stop puts segments in front (counting down);
// segments rewritten from another shard count start far below, so they come first.
constexpr quint64 kFirstSeq = 500000000000000000ull;
// The gap up to kFirstSeq leaves room for segments counted down from there, so those still sort
// behind rewritten ones.
constexpr quint64 kReshardSeq = 100000000000000000ull;

// The functions and classes here are not QObjects, so the translation context is given by hand.
QString tr(const char* text)
{
    return QCoreApplication::translate("ArchiveJournal", text);
}

// A rewrite into another shard count writes its files under this suffix (the loader takes only
// "*.jrn") and names the old files it replaces in the note; the note, written once the new files
// are whole, is the point from which the rewrite is finished rather than begun again.
const char kPartSuffix[] = ".part";
const char kReshardNote[] = "reshard.done";
// A segment a stop puts in front is written under this suffix and takes its name once whole.
const char kStopPartSuffix[] = ".stop.part";

// Syncing a file does not make its name durable; a new or renamed entry needs its folder synced as
// well. A folder that cannot be opened is passed over without an error.
void syncFolder(const QString& dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The old files named in the note go, the new ones take their names, the note goes last.
bool finishReshard(const QDir& d, QStringList* messages)
{
    // Each step can be repeated: a file already removed is simply not there, and a part already
    // renamed no longer matches the suffix. So a run cut off here is finished by calling this
    // again, as long as the note exists.
    QFile note(d.filePath(QLatin1String(kReshardNote)));
    if (!note.open(QIODevice::ReadOnly)) {
        if (messages)
            messages->append(tr("cannot read %1: %2").arg(note.fileName(), note.errorString()));
        return false;
    }
    const QList<QByteArray> names = note.readAll().split('\n');
    note.close();
    // Only names shaped like a segment file are deleted, so an empty line or any other text in the
    // note removes nothing.
    for (const QByteArray& n : names) {
        int count = 0;
        int shard = 0;
        quint64 seq = 0;
        const QString name = QString::fromUtf8(n);
        if (ShardSpill::parseName(name, &count, &shard, &seq))
            QFile::remove(d.filePath(name));
    }
    const QString suffix = QLatin1String(kPartSuffix);
    // Cutting the suffix gives the final name: "2-1-00100000000000000000.jrn.part" becomes
    // "2-1-00100000000000000000.jrn".
    for (const QString& part : d.entryList({QLatin1Char('*') + suffix}, QDir::Files)) {
        const QString name = part.left(part.size() - suffix.size());
        if (::rename(QFile::encodeName(d.filePath(part)).constData(), QFile::encodeName(d.filePath(name)).constData()) != 0) {
            if (messages)
                messages->append(tr("cannot rename %1: %2").arg(d.filePath(part), QString::fromLocal8Bit(std::strerror(errno))));
            // The note stays in place, so the next load takes up the renaming where it stopped.
            return false;
        }
    }
    // The renames must be durable before the note goes. Without it, parts still under their suffix
    // would be dropped at the next load although the old files are gone.
    syncFolder(d.path());
    return note.remove();
}

// What a stop killed while writing a segment in front left: never a whole segment, so never
// one to read (its transaction may not be noted yet).
void dropStopParts(const QDir& d, QStringList* messages)
{
    for (const QString& part : d.entryList({QLatin1Char('*') + QLatin1String(kStopPartSuffix)}, QDir::Files)) {
        QFile::remove(d.filePath(part));
        if (messages)
            messages->append(tr("%1 of a stop cut off by the last run removed").arg(d.filePath(part)));
    }
}

// What a start killed in a rewrite left: finished when its note is there, else dropped (the
// old files still hold every entry).
void recoverReshard(const QDir& d, QStringList* messages)
{
    if (QFileInfo::exists(d.filePath(QLatin1String(kReshardNote)))) {
        if (finishReshard(d, messages) && messages)
            messages->append(tr("rewrite into another worker count cut off by the last run finished"));
        return;
    }
    const QString suffix = QLatin1String(kPartSuffix);
    for (const QString& part : d.entryList({QLatin1Char('*') + suffix}, QDir::Files)) {
        QFile::remove(d.filePath(part));
        if (messages)
            messages->append(tr("%1 of a rewrite cut off by the last run removed").arg(d.filePath(part)));
    }
}

// The new files are whole on disk: the note that says so, then the switch over to them.
bool commitReshard(const QDir& d, const QStringList& oldNames, QStringList* messages)
{
    // The names of the new files must reach the disk before a note that relies on them.
    syncFolder(d.path());
    // QSaveFile writes to a temporary file and renames it on commit, so the note is either
    // complete or absent, never half a list of names.
    QSaveFile note(d.filePath(QLatin1String(kReshardNote)));
    const QByteArray text = oldNames.join(QLatin1Char('\n')).toUtf8();
    if (!note.open(QIODevice::WriteOnly) || note.write(text) != text.size() || !note.commit()) {
        if (messages)
            messages->append(tr("cannot write %1: %2; the old files stay for the next start")
                                 .arg(note.fileName(), note.errorString()));
        // With no note written, this takes the branch that deletes the new parts. The old files
        // are untouched and still hold the entries.
        recoverReshard(d, nullptr);
        return false;
    }
    syncFolder(d.path());
    return finishReshard(d, messages);
}

} // namespace

// --- JournalSegment --------------------------------------------------------------------------------

JournalSegment::~JournalSegment()
{
    close();
}

// Rewrites the whole header in place from the current fields, in the form the file already has. It
// leaves the file position behind the header, which is why append() and the readers seek first.
bool JournalSegment::writeHeader(QString* error)
{
    char head[HeaderSize];
    const bool v1 = headerSize == HeaderSizeV1;
    std::memcpy(head, v1 ? kMagicV1 : kMagic, 8);
    qToBigEndian<qint64>(readOffset, head + 8);
    qToBigEndian<qint64>(txid, head + 16);
    if (!v1)
        qToBigEndian<qint64>(txidEnd, head + 24);
    if (!file.seek(0) || file.write(head, headerSize) != headerSize) {
        if (error)
            *error = tr("cannot write %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    return true;
}

// The file starts with the long header and no pending end, so read and end offset are both 32 and
// the segment counts as consumed until something is appended.
bool JournalSegment::create(const QString& path, qint64 xid, QString* error)
{
    close();
    file.setFileName(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        if (error)
            *error = tr("cannot create %1: %2").arg(path, file.errorString());
        return false;
    }
    txid = xid;
    txidEnd = 0;
    headerSize = HeaderSize;
    readOffset = endOffset = HeaderSize;
    entryCount = 0;
    return writeHeader(error);
}

// A true result can still come with text in error: a torn tail was cut off and the segment is
// usable. Callers must go by the return value and treat the text as a message.
bool JournalSegment::open(const QString& path, QString* error)
{
    close();
    file.setFileName(path);
    if (!file.open(QIODevice::ReadWrite)) {
        if (error)
            *error = tr("cannot open %1: %2").arg(path, file.errorString());
        return false;
    }
    char head[HeaderSize];
    const qint64 got = file.read(head, HeaderSize);
    // The short form is tested first and needs only 24 bytes, since such a file without entries is
    // smaller than the long header.
    if (got >= HeaderSizeV1 && std::memcmp(head, kMagicV1, 8) == 0) {
        headerSize = HeaderSizeV1;
    } else if (got == HeaderSize && std::memcmp(head, kMagic, 8) == 0) {
        headerSize = HeaderSize;
    } else {
        if (error)
            *error = tr("%1 is not a journal file").arg(path);
        file.close();
        return false;
    }
    readOffset = qFromBigEndian<qint64>(head + 8);
    txid = qFromBigEndian<qint64>(head + 16);
    txidEnd = headerSize == HeaderSize ? qFromBigEndian<qint64>(head + 24) : 0;
    // Find the end of the last whole entry, counting entries from the read offset.
    const qint64 size = file.size();
    qint64 pos = headerSize;
    entryCount = 0;
    bool cut = false;
    // Walk the length fields through large blocks; a journal may hold millions of entries.
    QByteArray block;
    qint64 blockStart = 0;
    while (pos + 4 <= size) {
        // A new block is loaded whenever the four length bytes are not wholly inside the current
        // one. It starts exactly at pos, so a length is never split between two blocks.
        if (pos < blockStart || pos + 4 > blockStart + block.size()) {
            if (!file.seek(pos))
                break;
            block = file.read(4 * 1024 * 1024);
            blockStart = pos;
            if (block.size() < 4)
                break;
        }
        const quint32 n = qFromBigEndian<quint32>(block.constData() + (pos - blockStart));
        // A length above the limit or reaching past the end of the file means the entry was not
        // written whole. Nothing behind it can be located, because each entry is found only
        // through the lengths before it.
        if (n > MaxEntrySize || pos + 4 + qint64(n) > size) {
            cut = true;
            break;
        }
        // An entry counts as pending when its end lies past the read offset. With a 32-byte header
        // and entries of 10 and 20 bytes the ends are 46 and 70; a read offset of 46 leaves one
        // entry.
        pos += 4 + n;
        if (pos > readOffset)
            ++entryCount;
    }
    if (pos < size)
        cut = true;
    endOffset = pos;
    if (cut) {
        if (error)
            *error = tr("%1: torn entry at offset %2 cut off").arg(path).arg(pos);
        file.resize(pos);
    }
    // Cutting the tail can leave the stored offset beyond the new end. The count above still fits:
    // an offset past the end counted nothing, one before the header counted everything. The
    // corrected values live in memory until the next header write.
    if (readOffset < headerSize || readOffset > endOffset)
        readOffset = qBound<qint64>(headerSize, readOffset, endOffset);
    // A transaction of the first form, or one whose end was cut off, covers what is left.
    if (txid != 0 && (txidEnd <= readOffset || txidEnd > endOffset))
        txidEnd = endOffset;
    if (txid == 0)
        txidEnd = 0;
    return true;
}

// The batch is joined into one buffer and written with a single call at endOffset. The offset and
// the count move only after that write succeeds, so readers never see a partly written batch.
bool JournalSegment::append(const std::vector<QByteArray>& entries, QString* error)
{
    if (!file.isOpen()) {
        if (error)
            *error = tr("journal segment is not open");
        return false;
    }
    QByteArray block;
    qint64 total = 0;
    for (const QByteArray& e : entries)
        total += 4 + e.size();
    // The cap limits only the memory reserved up front; a larger batch still grows the buffer as
    // needed.
    block.reserve(int(std::min<qint64>(total, 256 * 1024 * 1024)));
    for (const QByteArray& e : entries) {
        char len[4];
        qToBigEndian<quint32>(quint32(e.size()), len);
        block.append(len, 4);
        block.append(e);
    }
    if (!file.seek(endOffset) || file.write(block) != block.size()) {
        if (error)
            *error = tr("cannot write %1: %2").arg(file.fileName(), file.errorString());
        // Whatever part was written is not counted; the next append writes over it.
        return false;
    }
    endOffset += block.size();
    entryCount += qint64(entries.size());
    // Hands the bytes to the system, so they outlive this process. Surviving a power loss takes
    // flush(true).
    file.flush();
    return true;
}

// On a read error the items decoded so far and *next stay filled in, so the caller can tell how
// far it got.
bool JournalSegment::read(qint64 from, int maxItems, qint64 maxBytes, std::vector<ArchiveItem>& items,
                          std::vector<qint64>& ends, qint64* next, int* skipped, QString* error, qint64 until)
{
    const qint64 stop = until > 0 ? std::min(until, endOffset) : endOffset;
    items.clear();
    ends.clear();
    if (next)
        *next = from;
    if (!file.isOpen()) {
        if (error)
            *error = tr("journal segment is not open");
        return false;
    }
    qint64 pos = from;
    qint64 bytes = 0;
    // Read in large blocks: entries are small and many.
    constexpr qint64 kBlock = 4 * 1024 * 1024;
    QByteArray block;
    qint64 blockStart = pos;
    auto fail = [&] {
        if (error)
            *error = tr("cannot read %1: %2").arg(file.fileName(), file.errorString());
        return false;
    };
    // Makes [at, at + size) available in block.
    auto have = [&](qint64 at, qint64 size) {
        if (at >= blockStart && at + size <= blockStart + block.size())
            return true;
        // Reads at least a full block but never past endOffset, where the remains of a failed
        // append may lie. An entry larger than 4 MiB gets a block of its own size.
        const qint64 want = std::min(std::max(size, kBlock), endOffset - at);
        if (want < size || !file.seek(at))
            return false;
        block = file.read(want);
        blockStart = at;
        return block.size() >= size;
    };
    // The limits are checked before each entry, so the last one may overshoot maxBytes: with a
    // limit of 100 and entries of 60 bytes, two are taken. A single entry larger than the limit is
    // therefore still delivered.
    while (pos < stop && (maxItems <= 0 || int(items.size()) < maxItems) && (maxBytes <= 0 || bytes < maxBytes)) {
        if (!have(pos, 4))
            return fail();
        const quint32 n = qFromBigEndian<quint32>(block.constData() + (pos - blockStart));
        // This may replace the block with one that starts at the body, so the length was copied
        // out before and the body's place is worked out again from blockStart.
        if (!have(pos + 4, n))
            return fail();
        // Wraps the bytes inside block without copying them; body is valid only until the next
        // load replaces the block.
        const QByteArray body = QByteArray::fromRawData(block.constData() + (pos + 4 - blockStart), int(n));
        pos += 4 + n;
        bytes += n;
        if (next)
            *next = pos;
        ArchiveItem item;
        if (ArchiveItem::decode(body, item)) {
            items.push_back(std::move(item));
            ends.push_back(pos);
        } else {
            // Three entries ending at 46, 70 and 90, the middle one undecodable, give ends {70,
            // 90}: marking the first item stored passes the bad entry too. If no item decodes at
            // all, only *next shows the progress.
            if (skipped)
                ++*skipped;
            // The place moves past an entry that can never be written.
            if (!ends.empty())
                ends.back() = pos;
        }
    }
    return true;
}

// The read offset only moves forward; a position at or before it succeeds without touching the
// header.
bool JournalSegment::setReadPos(qint64 pos, QString* error, qint64 passed)
{
    if (pos <= readOffset)
        return true;
    pos = std::min(pos, endOffset);
    // Counting walks the length fields from the old read offset, one small read per entry, so a
    // caller that knows the number saves that work.
    if (passed < 0) {
        passed = 0;
        qint64 p = readOffset;
        while (p < pos && p + 4 <= endOffset) {
            char len[4];
            if (!file.seek(p) || file.read(len, 4) != 4)
                break;
            p += 4 + qFromBigEndian<quint32>(len);
            ++passed;
        }
    }
    readOffset = pos;
    entryCount = readOffset >= endOffset ? 0 : std::max<qint64>(0, entryCount - passed);
    // The transaction stays noted while part of its range is still ahead. With its end at 100,
    // moving to 70 keeps the id and moving to 100 clears it.
    if (txid != 0 && readOffset >= txidEnd) {
        txid = 0;
        txidEnd = 0;
    }
    const bool ok = writeHeader(error);
    file.flush();
    return ok;
}

// The note covers everything from the current read offset to end, limited to what the segment
// holds. An xid of 0 clears it.
bool JournalSegment::setXid(qint64 xid, qint64 end, QString* error)
{
    txid = xid;
    txidEnd = xid != 0 ? std::min(end, endOffset) : 0;
    // For example, an end of 70 in a file that goes on to 90 is refused, as open() would later
    // stretch the transaction to 90.
    if (headerSize == HeaderSizeV1 && txid != 0 && txidEnd < endOffset) {
        // The short header cannot say where the transaction ends: it would cover too much.
        if (error)
            *error = tr("%1: a transaction over part of an old journal file cannot be noted").arg(file.fileName());
        return false;
    }
    const bool ok = writeHeader(error);
    file.flush();
    return ok;
}

// The first step empties Qt's buffer into the system; only fsync makes the data durable, and it
// would miss whatever still sat in that buffer.
void JournalSegment::flush(bool sync)
{
    if (!file.isOpen())
        return;
    file.flush();
    if (sync)
        ::fsync(file.handle());
}

// May be called repeatedly. The path and offsets stay readable afterwards, which the renaming code
// relies on when it asks a closed segment for its path.
void JournalSegment::close()
{
    if (file.isOpen()) {
        file.flush();
        file.close();
    }
}

bool JournalSegment::removeFile()
{
    close();
    return file.remove();
}

// --- ShardSpill ------------------------------------------------------------------------------------

void ShardSpill::setup(const QString& dir_, int shardCount, int shard)
{
    dir = dir_;
    count = shardCount;
    index = shard;
    nextSeq = kFirstSeq;
}

// New tails must be numbered above everything taken over. A last segment at kFirstSeq + 3 makes
// the next one kFirstSeq + 4, while segments that all lie below kFirstSeq leave the start value as
// it is.
void ShardSpill::adopt(std::vector<std::unique_ptr<JournalSegment>> adopted)
{
    for (auto& seg : adopted) {
        nextSeq = std::max(nextSeq, seg->seq + 1);
        seg->earlierRun = true;
        segments.push_back(std::move(seg));
    }
}

qint64 ShardSpill::pendingEntries() const
{
    qint64 n = 0;
    for (const auto& seg : segments)
        n += seg->entries();
    return n;
}

// The padding makes text order equal number order: count 4, shard 1 and seq 500000000000000000
// give "4-1-00500000000000000000.jrn".
QString ShardSpill::fileName(int shardCount, int shard, quint64 seq)
{
    return QStringLiteral("%1-%2-%3.jrn").arg(shardCount).arg(shard).arg(seq, 20, 10, QLatin1Char('0'));
}

// The whole name must match, so files still under a part suffix are refused. The outputs may be
// set even when the result is false.
bool ShardSpill::parseName(const QString& name, int* shardCount, int* shard, quint64* seq)
{
    static const QRegularExpression re(QStringLiteral("^([0-9]{1,4})-([0-9]{1,4})-([0-9]{20})\\.jrn$"));
    const QRegularExpressionMatch m = re.match(name);
    if (!m.hasMatch())
        return false;
    *shardCount = m.captured(1).toInt();
    *shard = m.captured(2).toInt();
    // Twenty digits can exceed 64 bits, and a shard must be below its count: a name starting
    // "4-4-" is not accepted.
    bool ok = false;
    *seq = m.captured(3).toULongLong(&ok);
    return ok && *shardCount > 0 && *shard < *shardCount;
}

bool ShardSpill::append(const std::vector<QByteArray>& entries, QString* error)
{
    if (entries.empty())
        return true;
    JournalSegment* tail = segments.empty() ? nullptr : segments.back().get();
    // The limit is checked before writing and a batch is never split, so a segment may end up
    // larger than segmentLimit by part of one batch.
    if (!tail || tail->endPos() >= segmentLimit || tail->firstForm()) {
        if (!QDir().mkpath(dir)) {
            if (error)
                *error = tr("cannot create the journal folder %1").arg(dir);
            return false;
        }
        auto seg = std::make_unique<JournalSegment>();
        // A number is used up even when the file cannot be created. Gaps do no harm, since only
        // the order of the numbers matters.
        seg->seq = nextSeq++;
        if (!seg->create(dir + QLatin1Char('/') + fileName(count, index, seg->seq), 0, error))
            return false;
        if (tail) {
            // What the full segment holds must be on disk before anything newer is.
            tail->flush(true);
            // A used-up segment was kept only because it was the tail. Now that another takes
            // over, its file can go; the old pointer is dead after the pop and is set anew below.
            if (tail->consumed()) {
                tail->removeFile();
                segments.pop_back();
            }
        }
        segments.push_back(std::move(seg));
        created = true;
        tail = segments.back().get();
    }
    return tail->append(entries, error);
}

bool ShardSpill::prepend(const std::vector<QByteArray>& entries, qint64 xid, QString* error)
{
    if (entries.empty())
        return true;
    if (!QDir().mkpath(dir)) {
        if (error)
            *error = tr("cannot create the journal folder %1").arg(dir);
        return false;
    }
    // One below the current front, or just below the first fresh number when the queue is empty.
    // With the front at 500000000000000000 the new segment gets 499999999999999999, and a further
    // one 499999999999999998.
    quint64 seq = kFirstSeq - 1;
    if (!segments.empty())
        seq = segments.front()->seq - 1;
    // Under its name only once whole: a kill before its transaction is noted would leave
    // entries that transaction may have stored, to be stored again at the next start.
    const QString path = dir + QLatin1Char('/') + fileName(count, index, seq);
    const QString part = path + QLatin1String(kStopPartSuffix);
    auto seg = std::make_unique<JournalSegment>();
    if (!seg->create(part, 0, error) || !seg->append(entries, error)) {
        seg->removeFile();
        return false;
    }
    // The transaction covers the whole segment, so it is set after the entries are in and endPos()
    // is final.
    if (xid != 0 && !seg->setXid(xid, seg->endPos(), error)) {
        seg->removeFile();
        return false;
    }
    // Contents and header must be on disk before the rename, or the final name could appear over
    // an incomplete file after a power loss.
    seg->flush(true);
    seg->close();
    if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0) {
        if (error)
            *error = tr("cannot rename %1: %2").arg(part, QString::fromLocal8Bit(std::strerror(errno)));
        QFile::remove(part);
        return false;
    }
    syncFolder(dir);
    // The segment still carries the part name; opening it by the final path lets later writes and
    // removeFile() act on the right file.
    if (!seg->open(path, error))
        return false;
    seg->seq = seq;
    segments.push_front(std::move(seg));
    created = true;
    return true;
}

bool ShardSpill::advanceHead(qint64 pos, QString* error, qint64 passed)
{
    JournalSegment* h = head();
    if (!h)
        return true;
    return advance(h, pos, error, passed);
}

// A segment that is not in this queue is ignored and counts as success. When the segment is used
// up and is not the tail it is destroyed here, so the caller must not use its pointer afterwards.
bool ShardSpill::advance(JournalSegment* seg, qint64 pos, QString* error, qint64 passed)
{
    for (auto it = segments.begin(); it != segments.end(); ++it) {
        if (it->get() != seg)
            continue;
        const bool ok = seg->setReadPos(pos, error, passed);
        // A used-up tail stays to take the next entries; any other goes.
        if (seg->consumed() && std::next(it) != segments.end()) {
            seg->removeFile();
            segments.erase(it);
        }
        // Returning at once also matters because erase() has invalidated the iterator.
        return ok;
    }
    return true;
}

// Unlike advance() this may leave the queue without any segment, so head() and tail() can be null
// afterwards; the next append() starts a new file.
void ShardSpill::dropConsumed()
{
    for (auto it = segments.begin(); it != segments.end();) {
        if ((*it)->consumed()) {
            (*it)->removeFile();
            it = segments.erase(it);
        } else {
            ++it;
        }
    }
}

// Entries not yet stored are deleted together with the file.
void ShardSpill::dropHead()
{
    if (segments.empty())
        return;
    segments.front()->removeFile();
    segments.pop_front();
}

void ShardSpill::flush(bool sync)
{
    for (auto& seg : segments)
        seg->flush(sync);
}

// --- loading ---------------------------------------------------------------------------------------

std::vector<std::vector<std::unique_ptr<JournalSegment>>> loadJournal(const QString& dir, int shardCount,
                                                                      QStringList* messages)
{
    // At least one queue is returned, even for a count of zero or less.
    std::vector<std::vector<std::unique_ptr<JournalSegment>>> out(size_t(std::max(1, shardCount)));
    QDir d(dir);
    if (!d.exists())
        return out;

    // Must run before the rewrite's recovery: names ending in ".stop.part" also match "*.part",
    // and finishing a rewrite would rename them to "….jrn.stop".
    dropStopParts(d, messages);
    recoverReshard(d, messages);
    // (count, shard) -> segments by seq
    std::map<std::pair<int, int>, std::map<quint64, std::unique_ptr<JournalSegment>>> found;
    const QStringList names = d.entryList(QStringList() << QStringLiteral("*.jrn"), QDir::Files, QDir::Name);
    for (const QString& name : names) {
        int count = 0;
        int shard = 0;
        quint64 seq = 0;
        if (!ShardSpill::parseName(name, &count, &shard, &seq))
            continue;
        auto seg = std::make_unique<JournalSegment>();
        QString error;
        // A file that cannot be opened as a journal is reported and stays on disk.
        if (!seg->open(d.filePath(name), &error)) {
            if (messages)
                messages->append(error);
            continue;
        }
        if (!error.isEmpty() && messages)
            messages->append(error);
        seg->seq = seq;
        // Every entry in it is stored already, so the file is deleted instead of being queued.
        if (seg->consumed()) {
            seg->removeFile();
            continue;
        }
        // The inner map is ordered by seq, so walking it later yields the segments in queue order.
        found[{count, shard}][seq] = std::move(seg);
    }

    // Rewrite segments of another shard count first: they are older than anything of this count.
    struct Target
    {
        std::vector<std::unique_ptr<JournalSegment>> segs;
        quint64 seq = kReshardSeq;
    };
    std::vector<Target> targets(out.size());
    std::vector<std::unique_ptr<JournalSegment>> oldOnes;
    for (auto& group : found) {
        if (group.first.first == shardCount)
            continue;
        for (auto& entry : group.second) {
            std::unique_ptr<JournalSegment>& seg = entry.second;
            // Moves the entries of [from, until) into the targets; those of a transaction that
            // may have stored them stay in segments of their own, with its id.
            auto move = [&](qint64 from, qint64 until, qint64 xid) {
                // Entries are collected in memory per target first, so a read error returns before
                // anything of this range has been appended.
                std::vector<std::vector<QByteArray>> parts(out.size());
                qint64 pos = from;
                while (pos < until) {
                    std::vector<ArchiveItem> items;
                    std::vector<qint64> ends;
                    qint64 next = pos;
                    int skipped = 0;
                    QString error;
                    if (!seg->read(pos, 10000, 0, items, ends, &next, &skipped, &error, until)) {
                        if (messages)
                            messages->append(error);
                        return false;
                    }
                    if (skipped && messages)
                        messages->append(tr("%1: %2 entries that cannot be read skipped").arg(seg->path()).arg(skipped));
                    // An object's entries all come from one old shard and go to one new one, read
                    // in sequence, so their order holds. Going from 4 shards to 2, object 7 moves
                    // from shard 3 to shard 1.
                    for (const ArchiveItem& item : items)
                        parts[size_t(shardOf(item.objectId(), shardCount))].push_back(item.encode());
                    // Ends the loop if a read made no progress, which would otherwise repeat
                    // forever.
                    if (next <= pos)
                        break;
                    pos = next;
                }
                for (size_t t = 0; t < parts.size(); ++t) {
                    if (parts[t].empty())
                        continue;
                    Target& target = targets[t];
                    JournalSegment* tail = target.segs.empty() ? nullptr : target.segs.back().get();
                    // A header notes one transaction, and it starts at the read offset. Appending
                    // its entries behind unmarked ones would cover those too, so they start a
                    // fresh segment, and later unmarked entries do not join it.
                    if (!tail || tail->xid() != 0 || xid != 0) {
                        auto fresh = std::make_unique<JournalSegment>();
                        fresh->seq = target.seq++;
                        QString error;
                        const QString name = ShardSpill::fileName(shardCount, int(t), fresh->seq);
                        if (!fresh->create(d.filePath(name + QLatin1String(kPartSuffix)), 0, &error)) {
                            if (messages)
                                messages->append(error);
                            continue;
                        }
                        target.segs.push_back(std::move(fresh));
                        tail = target.segs.back().get();
                    }
                    QString error;
                    if (!tail->append(parts[t], &error) && messages)
                        messages->append(error);
                    if (xid != 0 && !tail->setXid(xid, tail->endPos(), &error) && messages)
                        messages->append(error);
                }
                return true;
            };
            // With a read offset of 46, a transaction end of 70 and an end of 90, [46, 70) is
            // moved with the id and [70, 90) without. When no transaction is noted, the second
            // call takes everything.
            const qint64 split = seg->xid() != 0 ? seg->xidEnd() : seg->readPos();
            if (seg->xid() != 0 && !move(seg->readPos(), split, seg->xid()))
                continue; // left on disk as it is
            if (!move(split, seg->endPos(), 0))
                continue;
            // Only segments moved completely get here, and only these are named in the note for
            // deletion.
            oldOnes.push_back(std::move(seg));
        }
    }
    // The new files take their names only once all are whole, so that a kill before leaves the
    // old files alone to be read again, and one after leaves nothing read twice.
    bool rewritten = false;
    for (Target& t : targets) {
        for (auto& seg : t.segs) {
            // The note will declare these files whole, so their contents have to be on disk before
            // it is written.
            seg->flush(true);
            seg->close();
            rewritten = true;
        }
    }
    // Old segments whose entries all failed to decode produce no new file, yet still have to be
    // switched out.
    if (rewritten || !oldOnes.empty()) {
        QStringList oldNames;
        for (auto& seg : oldOnes) {
            oldNames << QFileInfo(seg->path()).fileName();
            seg->close();
        }
        oldOnes.clear();
        const bool switched = commitReshard(d, oldNames, messages);
        for (Target& t : targets) {
            for (auto& seg : t.segs) {
                QString path = seg->path();
                // The closed segment still reports its part name; without the suffix this is the
                // name the file was given by the switch.
                path.chop(int(qstrlen(kPartSuffix)));
                const quint64 seq = seg->seq;
                seg = std::make_unique<JournalSegment>();
                seg->seq = seq;
                QString error;
                // If the switch did not complete, no rewritten segment is queued in this run; what
                // is on disk is left to the next load.
                if (!switched || !seg->open(path, &error)) {
                    if (switched && messages)
                        messages->append(error);
                    seg.reset();
                }
            }
            t.segs.erase(std::remove(t.segs.begin(), t.segs.end(), nullptr), t.segs.end());
        }
    }

    // Rewritten segments go first, then this count's own by seq: the queue order that adopt()
    // expects.
    for (size_t t = 0; t < out.size(); ++t) {
        for (auto& seg : targets[t].segs)
            out[t].push_back(std::move(seg));
        auto it = found.find({shardCount, int(t)});
        if (it != found.end()) {
            for (auto& entry : it->second)
                out[t].push_back(std::move(entry.second));
        }
    }
    return out;
}
