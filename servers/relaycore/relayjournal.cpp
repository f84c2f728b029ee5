#include "servers/relaycore/relayjournal.h"

#include "common/durablefile.h"
#include "common/tlog.h"

#include <QDir>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 SegmentBytes = 8 * 1024 * 1024;
constexpr int DoneIntervalMs = 1000;

const QString DoneName = QStringLiteral("done");

// The folder entry of a new file outlives a power cut too.
void syncFolder(const QString& dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

RelayJournal::RelayJournal(QObject* parent)
    : QObject(parent)
{
    doneTimer.setInterval(DoneIntervalMs);
    connect(&doneTimer, &QTimer::timeout, this, &RelayJournal::writeDone);
}

RelayJournal::~RelayJournal() = default;

QString RelayJournal::segmentPath(quint64 first) const
{
    return folder + QLatin1Char('/') + QStringLiteral("%1.seg").arg(first, 20, 10, QLatin1Char('0'));
}

bool RelayJournal::open(const QString& dir, std::function<int()> queued,
                        const std::function<void(const QByteArray&)>& requeue, QString* error)
{
    folder = dir;
    queuedCount = std::move(queued);
    if (!QDir().mkpath(folder)) {
        *error = tr("cannot make the folder %1").arg(folder);
        return false;
    }
    removeCutOffParts(folder, QStringLiteral("*.part"));
    quint64 done = 0;
    QFile doneFile(folder + QLatin1Char('/') + DoneName);
    if (doneFile.open(QIODevice::ReadOnly))
        done = doneFile.readAll().trimmed().toULongLong();
    doneFile.close();

    QStringList names = QDir(folder).entryList({QStringLiteral("*.seg")}, QDir::Files, QDir::Name);
    quint64 next = done;
    replaying = true;
    for (int i = 0; i < names.size(); ++i) {
        bool ok = false;
        const quint64 first = names.at(i).section(QLatin1Char('.'), 0, 0).toULongLong(&ok);
        const QString path = folder + QLatin1Char('/') + names.at(i);
        if (!ok) {
            logMessage(tr("Relay journal: %1 is no segment, passed over").arg(path));
            continue;
        }
        QFile seg(path);
        if (!seg.open(QIODevice::ReadOnly)) {
            logMessage(tr("Relay journal: cannot read %1: %2").arg(path, seg.errorString()));
            continue;
        }
        const QByteArray bytes = seg.readAll();
        quint64 n = first;
        int pos = 0;
        while (pos + 4 <= bytes.size()) {
            const quint32 size = qFromBigEndian<quint32>(bytes.constData() + pos);
            if (qint64(size) > bytes.size() - pos - 4)
                break;
            if (n >= done)
                requeue(bytes.mid(pos + 4, int(size)));
            pos += 4 + int(size);
            ++n;
        }
        if (pos != bytes.size())
            logMessage(tr("Relay journal: %1 ends in a cut-off item, %2 bytes passed over").arg(path).arg(bytes.size() - pos));
        next = std::max(next, n);
        segments.push_back(Segment{first, path});
    }
    replaying = false;
    appended = synced = next;
    doneWritten = done;
    if (!startSegment(error))
        return false;
    writeDone();
    doneTimer.start();
    return true;
}

bool RelayJournal::startSegment(QString* error)
{
    file.close();
    const QString path = segmentPath(appended);
    file.setFileName(path);
    // A segment of that number holds only items below it that left already (or nothing).
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        if (error)
            *error = tr("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    if (segments.empty() || segments.back().path != path)
        segments.push_back(Segment{appended, path});
    syncFolder(folder);
    return true;
}

void RelayJournal::append(const QByteArray& item)
{
    if (replaying || !file.isOpen())
        return;
    if (file.size() >= SegmentBytes) {
        sync();
        QString error;
        if (!startSegment(&error))
            logMessage(tr("Relay journal: %1; the queue is kept in memory only").arg(error));
    }
    ++appended;
    uchar head[4];
    qToBigEndian<quint32>(quint32(item.size()), head);
    if (!file.isOpen() || file.write(reinterpret_cast<const char*>(head), 4) != 4 || file.write(item) != item.size())
        logMessage(tr("Relay journal: an item was not written to %1: %2").arg(file.fileName(), file.errorString()));
    if (!syncPosted) {
        syncPosted = true;
        QMetaObject::invokeMethod(this, &RelayJournal::sync, Qt::QueuedConnection);
    }
}

void RelayJournal::sync()
{
    syncPosted = false;
    if (synced == appended)
        return;
    // A failed sync leaves the items in memory only, as a relay without a journal keeps them:
    // holding the bus back for a disk that fails would stop the road for every other server.
    if (file.isOpen() && ::fdatasync(int(file.handle())) != 0)
        logMessage(tr("Relay journal: %1 was not synced: %2").arg(file.fileName(), QString::fromLocal8Bit(strerror(errno))));
    synced = appended;
    emit progressed();
}

void RelayJournal::writeDone()
{
    if (!queuedCount)
        return;
    const quint64 done = appended - std::min<quint64>(appended, quint64(std::max(0, queuedCount())));
    if (done == doneWritten && segments.size() <= 1)
        return;
    QString error;
    if (done != doneWritten) {
        if (!writeDurable(folder + QLatin1Char('/') + DoneName, QByteArray::number(done), QString(), &error)) {
            logMessage(tr("Relay journal: %1").arg(error));
            return;
        }
        doneWritten = done;
    }
    // A segment ends where the next begins; the newest is written to.
    while (segments.size() > 1 && segments[1].first <= doneWritten) {
        QFile::remove(segments.front().path);
        segments.pop_front();
    }
}
