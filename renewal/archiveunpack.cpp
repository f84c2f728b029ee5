/*
 * Unpacks a compressed tar archive while checking it, in one pass over the stream. unpackChecked
 * drives it: the archive library asks feedRead for bytes, feedRead takes them from a Source and
 * shows them to TarWalk before the library sees them, and each entry the library then reports is
 * checked before it is written below the destination. A Feed joins these parts and must outlive
 * the reading archive. moveTreeInto merges an unpacked tree into a folder on disk, and
 * usableProcessors estimates how many threads are worth starting.
 */
#include "renewal/archiveunpack.h"
#include "renewal/insidefile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QVector>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <dirent.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <ctime>
#include <unistd.h>

extern char** environ;

namespace {

// Tar headers are one block long, and data is padded to whole blocks.
const qint64 kBlock = 512;
const qint64 kMetaLimit = 1024 * 1024;      // pax and long-name headers
const qint64 kTrailerSlack = 1024 * 1024;   // read past the end marker before the stream is cut
const qint64 kChunk = 1024 * 1024;

// Reads errno, so it has to be called before a close or another system call can overwrite it.
QString sysError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Follows the tar stream header by header, as the bytes pass: the archive library reads a pax
// global header, a sparse map and oversized metadata without showing them as entries, and other
// tools apply the first to every later entry.
class TarWalk
{
public:
    // Empty, or why the stream is refused.
    QString feed(const char* data, qint64 n)
    {
        // The pieces may be cut anywhere: block, meta and remaining carry a half-read header or
        // entry over to the next call.
        while (n > 0 && state != Finished) {
            if (state == Header) {
                // With 300 bytes of a header already collected, at most 212 more are taken; the
                // rest of the piece belongs to what follows the header.
                const qint64 take = qMin(n, kBlock - block.size());
                block.append(data, int(take));
                data += take;
                n -= take;
                if (block.size() == kBlock) {
                    const QString why = header();
                    block.clear();
                    if (!why.isEmpty())
                        return why;
                }
                continue;
            }
            const qint64 take = qMin(n, remaining);
            // Only the declared bytes are kept. The padding after them still counts down
            // remaining, but would spoil the last record.
            if (state == Meta && meta.size() < metaSize)
                meta.append(data, int(qMin(take, metaSize - meta.size())));
            data += take;
            n -= take;
            remaining -= take;
            if (remaining == 0) {
                if (state == Meta && metaType != 'g')
                    takePax();
                state = Header;
            }
        }
        // When the empty block comes in the middle of a piece, n is what is left of that piece, so
        // the count starts right behind the marker.
        if (state == Finished)
            past += n;
        return QString();
    }

    bool finished() const { return state == Finished; }
    qint64 pastEnd() const { return past; }

private:
    // Header collects one block, Data lets content pass unread, Meta keeps the content of an
    // extended header for takePax. Nothing leaves Finished.
    enum State { Header, Data, Meta, Finished };

    // Reads a numeric header field, octal text or binary, and gives -1 for a negative or too large
    // binary value. Octal "00000001750" is 1000; a field of blanks is 0.
    static qint64 number(const char* field, int width)
    {
        const auto* u = reinterpret_cast<const unsigned char*>(field);
        if (u[0] & 0x80) { // base-256
            // The top bit marks the binary form and the next one the sign; the lower six bits
            // belong to the value.
            qint64 v = u[0] & 0x3f;
            for (int i = 1; i < width; ++i) {
                // At most 2^54 before the shift by 8 bits stays near 2^62, within a qint64.
                if (v > (Q_INT64_C(1) << 54))
                    return -1;
                v = (v << 8) | u[i];
            }
            return (u[0] & 0x40) ? -1 : v;
        }
        qint64 v = 0;
        int i = 0;
        while (i < width && (field[i] == ' ' || field[i] == '\0'))
            ++i;
        for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i) {
            if (v > (Q_INT64_C(1) << 58))
                return -1;
            v = v * 8 + (field[i] - '0');
        }
        return v;
    }

    // Judges one complete block and sets what feed does next: state, and in remaining the bytes up
    // to the following header. A returned text refuses the archive.
    QString header()
    {
        bool zero = true;
        for (char c : qAsConst(block))
            zero = zero && c == 0;
        if (zero) { // the archive library ends the archive at the first empty block
            state = Finished;
            return QString();
        }
        const char type = block.at(156);
        qint64 size = number(block.constData() + 124, 12);
        // A name that fills all 100 bytes has no closing zero, hence the bounded length. It serves
        // the messages only.
        const QString name = QString::fromUtf8(block.constData(), int(qstrnlen(block.constData(), 100)));
        if (size < 0)
            return QStringLiteral("the header of \"%1\" declares no valid size.").arg(name);
        if (type == 'g')
            return QStringLiteral("the archive has a global header (before \"%1\"), which tools read differently.").arg(name);
        if (type == 'S')
            return QStringLiteral("the entry \"%1\" is a sparse file.").arg(name);
        // "x" and "X" are pax headers, "L" and "K" carry a long name or link target. All describe
        // the entry that follows, so paxSize stays untouched here and survives a long-name header
        // in between.
        if (type == 'x' || type == 'X' || type == 'L' || type == 'K') {
            // Tested before anything is collected, so meta never grows beyond the limit.
            if (size > kMetaLimit)
                return QStringLiteral("the extended header of \"%1\" declares %2 bytes.").arg(name).arg(size);
            state = Meta;
            metaType = type;
            metaSize = size;
            meta.clear();
            // Rounded up to whole blocks: 1 and 512 bytes take 512, 513 take 1024, and 0 take
            // none.
            remaining = (size + kBlock - 1) / kBlock * kBlock;
        } else {
            // A pax size replaces the header's own for regular files. Using the wrong one would
            // make the walk look for the next header in the middle of the data.
            if (paxSize >= 0 && (type == '0' || type == '\0' || type == '7'))
                size = paxSize;
            // The archive library reads data after a hard link of a pax archive that gives it a
            // size; tar readers differ on it, and no release tool writes one.
            const qint64 linkSize = paxSize >= 0 ? paxSize : size;
            // The pax size holds for a single entry, so it is dropped once that entry's header has
            // used it.
            paxSize = -1;
            if ((type == '1' || type == '2') && linkSize > 0)
                return QStringLiteral("the link \"%1\" declares %2 bytes of data.").arg(name).arg(linkSize);
            // Links, folders and special files carry no data whatever their size field says.
            if (type == '1' || type == '2' || type == '3' || type == '4' || type == '5' || type == '6')
                size = 0;
            state = Data;
            remaining = (size + kBlock - 1) / kBlock * kBlock;
        }
        // Nothing lies between this header and the next one, so no data is waited for.
        if (remaining == 0)
            state = Header;
        return QString();
    }

    // A pax "size" record gives the size of the entry that follows.
    void takePax()
    {
        if (metaType != 'x' && metaType != 'X')
            return;
        // A pax record is "length key=value" and a newline, the length counting the whole record
        // with its own digits: "13 size=1000\n" is 13 bytes long, and its part after the space has
        // 13 - 2 - 1 = 10.
        int at = 0;
        while (at < meta.size()) {
            const int space = meta.indexOf(' ', at);
            if (space < 0)
                return;
            bool ok = false;
            const int length = meta.mid(at, space - at).toInt(&ok);
            // A record must be longer than its length digits; a length of 0 would keep the loop at
            // the same place.
            if (!ok || length <= space - at || at + length > meta.size())
                return;
            const QByteArray record = meta.mid(space + 1, length - (space - at) - 1);
            if (record.startsWith("size=")) {
                bool fine = false;
                const qint64 v = record.mid(5).trimmed().toLongLong(&fine);
                // The last size record counts. One that is no valid number sets -1, and the
                // header's own size is used.
                paxSize = fine && v >= 0 ? v : -1;
            }
            at += length;
        }
    }

    State state = Header;
    // The header read so far, up to 512 bytes.
    QByteArray block;
    // Bytes up to the next header, padding included; metaSize is without padding.
    qint64 remaining = 0;
    QByteArray meta;
    qint64 metaSize = 0;
    char metaType = 0;
    // -1 while no pax header has given a size; 0 is a real size.
    qint64 paxSize = -1;
    // Bytes seen after the first empty block, by which feedRead decides when to stop.
    qint64 past = 0;
};

// Decompressed tar bytes.
class Source
{
public:
    // unpackChecked deletes its source through this base class.
    virtual ~Source() = default;
    virtual bool open(QString* error) = 0;
    // Gives 1 to max bytes, 0 at the end of the stream, or a negative number with *error set.
    virtual qint64 read(char* buffer, qint64 max, QString* error) = 0;
    // Why the decompression failed, once the stream was read to its end; empty when it did not.
    virtual QString finish(bool early) = 0;
};

// Runs a decompressor as a child process and reads its standard output through a pipe. finish
// resets the descriptors and the process id, so the destructor may call it again after
// unpackChecked has.
class ProcessSource : public Source
{
public:
    ProcessSource(const QString& program, const QStringList& args) : program(program), args(args) {}
    ~ProcessSource() override { finish(true); }

    bool open(QString* error) override
    {
        // posix_spawn takes a path and does not search PATH itself.
        const QString path = QStandardPaths::findExecutable(program);
        if (path.isEmpty()) {
            *error = QStringLiteral("the program %1 is not found").arg(program);
            return false;
        }
        int fds[2];
        // Close-on-exec keeps the pipe's own descriptors out of the child, which gets only the
        // copy made as its standard output.
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            *error = QStringLiteral("no pipe for %1: %2").arg(program, sysError());
            return false;
        }
        // A memory file takes any amount of error text without a reader; a second pipe could fill
        // up and block the child while its output is being read here. Without the file the child
        // keeps this process's standard error.
        errors = ::memfd_create("decompressor-errors", MFD_CLOEXEC);
        QList<QByteArray> bytes{QFile::encodeName(path)};
        for (const QString& a : args)
            bytes << QFile::encodeName(a);
        // argv points into the arrays in bytes, so the list is complete before the first pointer
        // is taken and lives until the child is started.
        QVector<char*> argv;
        for (QByteArray& b : bytes)
            argv << b.data();
        argv << nullptr;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        if (errors >= 0)
            posix_spawn_file_actions_adddup2(&actions, errors, 2);
        const int rc = ::posix_spawn(&pid, argv.at(0), &actions, nullptr, argv.data(), environ);
        // This process's copy of the write end is closed next: as long as it stayed open, the
        // reader would wait for more after the child had exited.
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // posix_spawn returns the error number instead of setting errno, so the message is made
        // from rc.
        if (rc != 0) {
            ::close(fds[0]);
            // After a failed start the id names no child, and finish must neither signal nor wait
            // for it.
            pid = -1;
            *error = QStringLiteral("%1 could not be started: %2").arg(program, QString::fromLocal8Bit(std::strerror(rc)));
            return false;
        }
        fd = fds[0];
        return true;
    }

    qint64 read(char* buffer, qint64 max, QString* error) override
    {
        // A signal may interrupt the read before any byte came; only then is it tried again.
        for (;;) {
            const ssize_t n = ::read(fd, buffer, size_t(max));
            if (n >= 0)
                return n;
            if (errno != EINTR) {
                *error = QStringLiteral("reading from %1 failed: %2").arg(program, sysError());
                return -1;
            }
        }
    }

    QString finish(bool early) override
    {
        // Closed before the wait: a child blocked on a full pipe would otherwise never exit.
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        if (pid <= 0)
            return QString();
        // The caller wants no more output. The status is then that of a killed process and says
        // nothing about the archive, so no failure is reported below.
        if (early)
            ::kill(pid, SIGKILL);
        int status = 0;
        // The wait is repeated when a signal interrupts it, so that the child is collected and its
        // status is known.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        pid = -1;
        QByteArray text;
        if (errors >= 0) {
            char buffer[4096];
            // The child's writes moved the file position it shares with this descriptor, so the
            // text is read from offset 0 explicitly. The first 4096 bytes are enough for a
            // message.
            const ssize_t n = ::pread(errors, buffer, sizeof buffer, 0);
            if (n > 0)
                text = QByteArray(buffer, int(n)).trimmed();
            ::close(errors);
            errors = -1;
        }
        // Success is a normal exit with code 0; an end by a signal counts as a failure as well.
        if (early || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            return QString();
        const QString how = WIFEXITED(status) ? QStringLiteral("exit code %1").arg(WEXITSTATUS(status))
                                              : QStringLiteral("signal %1").arg(WTERMSIG(status));
        return QStringLiteral("decompression failed (%1 %2)%3")
            .arg(program, how, text.isEmpty() ? QString() : QStringLiteral(": ") + QString::fromLocal8Bit(text));
    }

private:
    QString program;
    QStringList args;
    pid_t pid = -1;
    int fd = -1;
    int errors = -1;
};

// The archive library's own decompression, for small archives and any compression it knows.
class LibrarySource : public Source
{
public:
    explicit LibrarySource(const QString& path) : path(path) {}
    ~LibrarySource() override { archive_read_free(a); }

    bool open(QString* error) override
    {
        a = archive_read_new();
        archive_read_support_filter_all(a);
        // The raw format presents the whole decompressed stream as a single entry. The tar inside
        // stays unparsed, so that TarWalk sees its bytes.
        archive_read_support_format_raw(a);
        archive_entry* e = nullptr;
        // The header of that single entry has to be read before its data can be.
        if (archive_read_open_filename(a, QFile::encodeName(path).constData(), 65536) != ARCHIVE_OK
            || archive_read_next_header(a, &e) != ARCHIVE_OK) {
            *error = QString::fromUtf8(archive_error_string(a));
            if (error->isEmpty())
                *error = QStringLiteral("the archive cannot be opened");
            return false;
        }
        return true;
    }

    qint64 read(char* buffer, qint64 max, QString* error) override
    {
        const la_ssize_t n = archive_read_data(a, buffer, size_t(max));
        if (n < 0) {
            // Kept for finish, which unpackChecked asks for the reason after the read has failed.
            failure = QStringLiteral("decompression failed: %1").arg(QString::fromUtf8(archive_error_string(a)));
            *error = failure;
        }
        return n;
    }

    // There is no process to end or wait for, so an early finish is no different.
    QString finish(bool) override { return failure; }

private:
    QString path;
    archive* a = nullptr;
    QString failure;
};

// What feedRead and unpackChecked share. refusal and readError are kept apart because the library
// reports both merely as a failed read. source is borrowed.
struct Feed
{
    Source* source = nullptr;
    TarWalk walk;
    // Filled anew by each feedRead; the library reads directly from it until it asks for the next
    // piece.
    QByteArray buffer = QByteArray(int(kChunk), Qt::Uninitialized);
    QString refusal;
    QString readError;
};

// The library's read callback: the number of bytes in *out, 0 at the end, or -1 with the error set
// on the archive.
la_ssize_t feedRead(archive* a, void* data, const void** out)
{
    auto* feed = static_cast<Feed*>(data);
    // Past the end marker nothing more is decompressed.
    if (feed->walk.finished() && feed->walk.pastEnd() > kTrailerSlack)
        return 0;
    const qint64 n = feed->source->read(feed->buffer.data(), feed->buffer.size(), &feed->readError);
    if (n < 0) {
        archive_set_error(a, EIO, "%s", feed->readError.toUtf8().constData());
        return -1;
    }
    // The whole piece is walked before the library gets any of it, so a refused header also holds
    // back the entries that stand before it in the same piece.
    const QString why = feed->walk.feed(feed->buffer.constData(), n);
    if (!why.isEmpty()) {
        feed->refusal = why;
        archive_set_error(a, EINVAL, "%s", why.toUtf8().constData());
        return -1;
    }
    *out = feed->buffer.constData();
    return la_ssize_t(n);
}

qint64 freeSpace(const QString& folder)
{
    struct statvfs st;
    if (::statvfs(QFile::encodeName(folder).constData(), &st) != 0)
        return -1;
    // Counts the blocks an ordinary user may take, without those reserved for root, in units of
    // f_frsize.
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

} // namespace

QString UnpackResult::text() const
{
    return member.isEmpty() ? cause : QStringLiteral("%1: %2").arg(member, cause);
}

namespace {

// Per processor: the busy and idle ticks of a /proc/stat reading ("cpuN user nice system idle
// iowait irq softirq steal ..."); waiting for the disk counts as idle.
QHash<int, QPair<qint64, qint64>> processorTicks(const QByteArray& stat)
{
    QHash<int, QPair<qint64, qint64>> ticks;
    for (const QByteArray& line : stat.split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // The line "cpu" without a number is the sum over all processors and is left out, as are
        // lines too short to hold idle and iowait.
        if (f.size() < 6 || !f[0].startsWith("cpu") || f[0].size() == 3)
            continue;
        bool ok = false;
        const int cpu = f[0].mid(3).toInt(&ok);
        if (!ok)
            continue;
        qint64 busy = 0;
        qint64 idle = 0;
        // Stops at steal: the guest times behind it are already contained in user and nice. "cpu0
        // 10 0 5 80 5 0 0 0" gives 15 busy and 85 idle.
        for (int i = 1; i < f.size() && i <= 8; ++i) {
            const qint64 v = f[i].toLongLong(&ok);
            if (!ok)
                break;
            (i == 4 || i == 5 ? idle : busy) += v;
        }
        // A line with an unreadable number is dropped whole, as half a sum would distort the
        // share.
        if (ok)
            ticks.insert(cpu, qMakePair(busy, idle));
    }
    return ticks;
}

// Empty when the file cannot be opened; idleProcessors then finds no processor and answers -1.
QByteArray readProcStat()
{
    QFile f(QStringLiteral("/proc/stat"));
    // A file of the proc file system has no size: read it whole.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Adds up the idle share of each processor between two readings: one idle for 9 of 10 ticks and
// one busy throughout give 0.9. -1 means nothing could be measured, which differs from 0, where
// all are busy.
double idleProcessors(const QByteArray& statBefore, const QByteArray& statAfter, const QVector<int>& cpus)
{
    const auto before = processorTicks(statBefore);
    const auto after = processorTicks(statAfter);
    double idle = 0;
    bool seen = false;
    for (int cpu : cpus) {
        if (!before.contains(cpu) || !after.contains(cpu))
            continue;
        const qint64 busy = after[cpu].first - before[cpu].first;
        const qint64 rest = after[cpu].second - before[cpu].second;
        // Counters that ran backwards give no usable share, so this processor is passed over.
        if (busy < 0 || rest < 0)
            continue;
        seen = true;
        // No tick in between (a very short wait): counted as idle, as the load was unknown.
        idle += busy + rest > 0 ? double(rest) / double(busy + rest) : 1.0;
    }
    return seen ? idle : -1;
}

int usableProcessors()
{
    // Only processors this process may run on count, which can be fewer than the machine has. When
    // they cannot be asked for, one thread is the answer.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    QVector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set))
            cpus.append(cpu);
    }
    const int allowed = qMax(1, cpus.size());
    // Processors that others keep busy are not free: on a loaded machine a thread per processor
    // made lbzip2 burn four times the processor time and take three times as long as one thread.
    // What counts is how busy this process's own processors are now: the load average is the
    // whole machine's and lags, so a run on a few idle processors of a busy machine, or right
    // after its own decompression, got one thread.
    const QByteArray before = readProcStat();
    // 0.1 seconds, long enough for the ticks to advance. Each call of this function takes at least
    // that long.
    const struct timespec pause = {0, 100 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
    const double idle = idleProcessors(before, readProcStat(), cpus);
    // Rounded to the nearest whole number but never below one: 2.6 idle processors give 3 threads,
    // 0.2 give 1.
    if (idle >= 0)
        return qBound(1, int(idle + 0.5), allowed);
    double load = 0;
    if (::getloadavg(&load, 1) != 1)
        return allowed;
    const long online = qMax(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
    // The load is taken as spread evenly over the machine: with 8 of 16 processors allowed and a
    // load of 4, these 8 carry 2, which leaves 6.
    return qBound(1, allowed - int(load * allowed / double(online) + 0.5), allowed);
}

// Entries are written as they are read, so a refusal or failure leaves the earlier ones on disk.
// writtenTops then still names the tops of the entries completed so far.
UnpackResult unpackChecked(const UnpackRequest& request)
{
    UnpackResult result;
    std::unique_ptr<Source> source;
    if (request.decompressor.isEmpty())
        source.reset(new LibrarySource(request.archivePath));
    else
        source.reset(new ProcessSource(request.decompressor, request.decompressorArgs + QStringList{request.archivePath}));
    const auto fail = [&](UnpackResult::Outcome outcome, const QString& member, const QString& cause) {
        result.outcome = outcome;
        result.member = member;
        result.cause = cause;
        return result;
    };
    QString error;
    if (!source->open(&error))
        return fail(UnpackResult::ReadFailed, QString(), error);

    // Measured once, before anything is written, because it is compared with the sum of all
    // declared sizes. A later measurement would count the space already used twice.
    const qint64 free = freeSpace(request.destination);
    if (free < 0)
        return fail(UnpackResult::WriteFailed, QString(), QStringLiteral("%1: %2").arg(request.destination, sysError()));

    Feed feed;
    feed.source = source.get();
    // This reader gets decompressed bytes, so it needs the tar formats but no decompression
    // filter.
    archive* in = archive_read_new();
    archive_read_support_format_tar(in);
    archive_read_support_format_gnutar(in);
    archive* out = archive_write_disk_new();
    // Names are checked before the folder's own absolute path is put in front of them, so the
    // library's refusal of absolute names would refuse every entry here.
    archive_write_disk_set_options(out, ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS
                                            | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    // The error texts belong to the archives, so each cause is copied before this is called.
    const auto freeAll = [&]() {
        archive_read_free(in);
        archive_write_free(out);
    };

    EntryCheck check;
    qint64 declared = 0;
    const QByteArray base = QFile::encodeName(request.destination) + '/';
    // Opening may already call feedRead, so feed is complete by now. From here on opened means
    // that reading has not failed.
    bool opened = archive_read_open(in, &feed, nullptr, feedRead, nullptr) == ARCHIVE_OK;
    for (bool more = opened; more;) {
        archive_entry* e = nullptr;
        const int rc = archive_read_next_header(in, &e);
        if (rc == ARCHIVE_EOF)
            break;
        // Warnings are let through; a result below them gives no entry to go on with.
        if (rc < ARCHIVE_WARN) {
            opened = false;
            break;
        }
        // Taken before the paths in e are rewritten below: checks and messages use the names of
        // the archive, not those on disk.
        const ArchiveEntry entry = archiveEntryOf(e);
        if (request.listed)
            request.listed(entry);
        // Asked for every entry, even one that is not wanted, because the check remembers links
        // and files to judge later entries by.
        QString why = check.refusal(entry);
        if (why.isEmpty() && request.extraCheck)
            why = request.extraCheck(entry);
        if (why.isEmpty() && entry.size > request.maxMemberSize)
            why = QStringLiteral("the entry \"%1\" declares %2 bytes, more than the %3 a member may have.")
                      .arg(entry.name)
                      .arg(entry.size)
                      .arg(request.maxMemberSize);
        const QString top = entryTop(entry.name);
        const bool write = !request.wanted || request.wanted(top);
        if (why.isEmpty() && entry.type == ArchiveEntry::File) {
            // Skipped members cost their decompression: they count against the caps as well,
            // before a byte of them is inflated.
            declared += entry.size;
            // With a cap of 100, files of 60 and 50 bytes end at the second header, with 110
            // declared.
            if (declared > request.maxTotalSize)
                why = QStringLiteral("the entries up to \"%1\" declare %2 bytes, more than the %3 a whole archive may have.")
                          .arg(entry.name)
                          .arg(declared)
                          .arg(request.maxTotalSize);
        }
        if (why.isEmpty() && entry.type == ArchiveEntry::File) {
            // declared includes this entry, so the reserve is still free after it is written.
            if (declared + request.spaceReserve > free)
                why = QStringLiteral("the entries up to \"%1\" declare %2 bytes; %3 has %4 bytes free and keeps %5.")
                          .arg(entry.name)
                          .arg(declared)
                          .arg(request.destination)
                          .arg(free)
                          .arg(request.spaceReserve);
        }
        if (!why.isEmpty()) {
            freeAll();
            // Ends the decompressor at once instead of letting it work through the rest of the
            // archive.
            source->finish(true);
            return fail(UnpackResult::Refused, entry.name, why);
        }
        if (!write) {
            // Passing over an entry still reads its bytes through feedRead, so damaged data can
            // show up here too.
            if (archive_read_data_skip(in) != ARCHIVE_OK) {
                opened = false;
                break;
            }
            continue;
        }
        // The checks passed the name in this form only: the writer gets no other spelling.
        archive_entry_copy_pathname(e, (base + QFile::encodeName(entryForm(entry.name))).constData());
        if (entry.type == ArchiveEntry::HardLink) {
            // What the target is on disk now, not what the headers said: a hard link to a link
            // would carry the link's text to another folder.
            const QByteArray target = base + QFile::encodeName(entryForm(entry.target));
            struct stat st;
            // The target must already be there: one that was not wanted, or that comes later in
            // the archive, is refused as well.
            if (::fstatat(AT_FDCWD, target.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
                freeAll();
                source->finish(true);
                return fail(UnpackResult::Refused, entry.name,
                            QStringLiteral("the hard link \"%1\" points to \"%2\", which is no file on disk.").arg(entry.name, entry.target));
            }
            // The library takes a hard link's target as a path on disk, so it needs the
            // destination in front like the name. The text of a symbolic link stays as stored.
            archive_entry_copy_hardlink(e, target.constData());
        }
        if (archive_write_header(out, e) < ARCHIVE_WARN) {
            const QString cause = QString::fromUtf8(archive_error_string(out));
            freeAll();
            source->finish(true);
            return fail(UnpackResult::WriteFailed, entry.name, cause);
        }
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int r = ARCHIVE_OK;
        // The offset is handed on with each block, so the data lands where the entry places it.
        while ((r = archive_read_data_block(in, &block, &size, &offset)) == ARCHIVE_OK) {
            if (archive_write_data_block(out, block, size, offset) < ARCHIVE_WARN) {
                const QString cause = QString::fromUtf8(archive_error_string(out));
                freeAll();
                source->finish(true);
                return fail(UnpackResult::WriteFailed, entry.name, cause);
            }
        }
        // Only the end of the entry's data is a good end. The name is kept so that the read
        // failure reported below can tell which entry it hit.
        if (r != ARCHIVE_EOF) {
            result.member = entry.name;
            opened = false;
            break;
        }
        if (archive_write_finish_entry(out) < ARCHIVE_WARN) {
            const QString cause = QString::fromUtf8(archive_error_string(out));
            freeAll();
            source->finish(true);
            return fail(UnpackResult::WriteFailed, entry.name, cause);
        }
        // Reached only when the entry is complete, and each top is listed once.
        if (!result.writtenTops.contains(top))
            result.writtenTops << top;
    }
    if (!opened) {
        const QString readCause = QString::fromUtf8(archive_error_string(in));
        const QString member = result.member;
        freeAll();
        // A refusal by the walk reaches the library as a failed read, so it is looked for first;
        // otherwise it would be reported as a damaged archive.
        if (!feed.refusal.isEmpty()) {
            source->finish(true);
            return fail(UnpackResult::Refused, member, feed.refusal);
        }
        // Waits for the decompressor's own verdict, which names the cause where the library may
        // only see the stream break off.
        const QString decompression = source->finish(false);
        return fail(UnpackResult::ReadFailed, member, decompression.isEmpty() ? readCause : decompression);
    }
    // Folder times and modes are set at the close.
    const bool closed = archive_write_close(out) == ARCHIVE_OK;
    // Copied whether the close failed or not, as the text is gone after freeAll.
    const QString closeCause = QString::fromUtf8(archive_error_string(out));
    freeAll();
    // Once the end marker was seen, a decompressor still writing what follows is ended and its
    // status ignored. Without the marker its exit status decides.
    const QString decompression = source->finish(feed.walk.finished());
    if (!decompression.isEmpty())
        return fail(UnpackResult::ReadFailed, QString(), decompression);
    if (!closed)
        return fail(UnpackResult::WriteFailed, QString(), closeCause);
    // No failure touched outcome on this path, so it still has the value UnpackResult starts with.
    return result;
}

namespace {

// check: only looks; otherwise moves. relative names the folder for messages.
bool mergeFolder(int from, int to, const QString& relative, bool check, QString* error)
{
    // The names are collected before the first rename, since moving entries changes the folder
    // being listed.
    QList<QByteArray> names;
    QString why;
    if (!InsideFile::entries(from, &names, &why)) {
        *error = QStringLiteral("%1: %2").arg(relative, why);
        return false;
    }
    bool ok = true;
    for (const QByteArray& name : qAsConst(names)) {
        const QString path = relative + QLatin1Char('/') + QFile::decodeName(name);
        struct stat source;
        struct stat target;
        // Links are looked at themselves and not followed, here and for the target, so a link to a
        // folder does not count as a folder.
        if (::fstatat(from, name.constData(), &source, AT_SYMLINK_NOFOLLOW) != 0) {
            *error = QStringLiteral("%1: %2").arg(path, sysError());
            return false;
        }
        const bool exists = ::fstatat(to, name.constData(), &target, AT_SYMLINK_NOFOLLOW) == 0;
        // Folders present on both sides are merged entry by entry; one missing in the target is
        // moved whole by the single rename below.
        if (S_ISDIR(source.st_mode) && exists) {
            if (!S_ISDIR(target.st_mode)) {
                *error = QStringLiteral("%1 is %2 on disk, not a folder").arg(path, S_ISLNK(target.st_mode) ? QStringLiteral("a link")
                                                                                                   : QStringLiteral("a file"));
                return false;
            }
            // Should the name have become a link since it was looked at, the open fails instead of
            // following it.
            const int subFrom = ::openat(from, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const int subTo = ::openat(to, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            ok = subFrom >= 0 && subTo >= 0 && mergeFolder(subFrom, subTo, path, check, error);
            // An empty error means the open failed and the nested call never ran; a message from
            // the nested call is more exact and is kept.
            if ((subFrom < 0 || subTo < 0) && error->isEmpty())
                *error = QStringLiteral("%1: %2").arg(path, sysError());
            if (subFrom >= 0)
                ::close(subFrom);
            if (subTo >= 0)
                ::close(subTo);
            if (!ok)
                return false;
            continue;
        }
        // A file or link never replaces a folder, while an existing file or link is replaced by
        // the rename.
        if (exists && S_ISDIR(target.st_mode)) {
            *error = QStringLiteral("%1 is a folder on disk").arg(path);
            return false;
        }
        // A rename works only within one file system, so both trees must lie on the same one.
        // Merged source folders stay behind, emptied.
        if (!check && ::renameat(from, name.constData(), to, name.constData()) != 0) {
            *error = QStringLiteral("%1: %2").arg(path, sysError());
            return false;
        }
    }
    return ok;
}

} // namespace

// Goes through the tree twice with the same code: the first pass finds conflicts before anything
// has moved, the second moves. A failure in the second pass leaves moved what was moved until
// then.
bool moveTreeInto(const QString& from, const QString& to, QString* error)
{
    const int source = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (source < 0) {
        *error = QStringLiteral("%1: %2").arg(from, sysError());
        return false;
    }
    int target = ::open(QFile::encodeName(to).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Only the last step of the path is created; its parent folder must exist.
    if (target < 0 && errno == ENOENT && ::mkdir(QFile::encodeName(to).constData(), 0755) == 0)
        target = ::open(QFile::encodeName(to).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (target < 0) {
        *error = QStringLiteral("%1: %2").arg(to, errno == ELOOP ? QStringLiteral("a link on disk") : sysError());
        ::close(source);
        return false;
    }
    const QString name = QFileInfo(to).fileName();
    // mergeFolder tells by an empty text whether a nested call has already reported, so an old
    // message must not remain.
    error->clear();
    const bool ok = mergeFolder(source, target, name, true, error) && mergeFolder(source, target, name, false, error);
    ::close(source);
    ::close(target);
    return ok;
}
