// Publication of the live table in a shared-memory segment, for readers on the same machine that
// are not on the bus.

#include "servers/Watchserver/tkernelwatchserver.h"

#include "common/tlog.h"

#include <QTimerEvent>
#include <QtEndian>

#include <cstring>

using namespace Watch;

void TKernelWatchserver::setupSharedMemory(const QString& prefix)
{
    const QString key = prefix + connector->GetServerName();
    if (segment.isAttached())
        segment.detach();
    segment.setKey(key);
    if (!segment.create(shmSize, QSharedMemory::ReadWrite)) {
        logMessage(tr("Can not create shared memory segment with key '%1': ").arg(key) + segment.errorString());
        shmEnabled = false;
        return;
    }
    // A negative period publishes nothing; a huge one is capped at what a timer can hold.
    if (shmPeriod > 0)
        shmTimerId = startTimer(int(qMin<qint64>(qint64(shmPeriod) * 1000, std::numeric_limits<int>::max())));
}

void TKernelWatchserver::timerEvent(QTimerEvent* event)
{
    if (shmTimerId != 0 && event->timerId() == shmTimerId) {
        if (shmEnabled)
            publishSharedMemory();
        return;
    }
    TServerPlugin::timerEvent(event);
}

QByteArray TKernelWatchserver::sharedMemorySnapshot() const
{
    int bytes = 8;
    for (const auto& entry : objectTable)
        bytes += 4 + mobImageSize(entry.second.state);
    QByteArray out;
    out.resize(bytes);
    char* p = out.data();
    qToBigEndian<qint32>(qint32(now()), p);
    qToBigEndian<qint32>(qint32(objectTable.size()), p + 4);
    p += 8;
    for (const auto& entry : objectTable) {
        qToBigEndian<quint32>(entry.first, p);
        p += 4;
        p = writeMobImage(entry.second.state, false, p);
    }
    return out;
}

void TKernelWatchserver::publishSharedMemory()
{
    if (!shmEnabled || !segment.isAttached())
        return;
    const QByteArray snapshot = sharedMemorySnapshot();
    if (segment.size() < snapshot.size()) {
        logMessage(tr("Sensors struct too long. Disabling shared memory. Hint: try to adjust the setting 'SegmentSize' in "
                      "section 'SharedMemory'."));
        shmEnabled = false;
        if (shmTimerId != 0) {
            killTimer(shmTimerId);
            shmTimerId = 0;
        }
        return;
    }
    if (!segment.lock()) {
        logMessage(tr("Shared memory segment not locked: %1").arg(segment.errorString()));
        return;
    }
    std::memcpy(segment.data(), snapshot.constData(), size_t(snapshot.size()));
    segment.unlock();
}
