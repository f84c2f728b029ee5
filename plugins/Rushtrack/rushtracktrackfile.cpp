#include "plugins/Rushtrack/rushtracktrackfile.h"

#include <QDataStream>
#include <QDebug>
#include <QFile>
#include <QSaveFile>

namespace {

constexpr QDataStream::Version kFileVersion = QDataStream::Qt_4_6; // 12

bool fail(QString* error, const QString& why)
{
    qWarning().noquote() << "Rushtrack:" << why;
    if (error)
        *error = why;
    return false;
}

} // namespace

void RushtrackTrackFile::write(QDataStream& s, const RushtrackRouteData& data) const
{
    s.setVersion(kFileVersion);
    s.setFloatingPointPrecision(QDataStream::DoublePrecision);
    s << qint32(from) << qint32(to) << quint32(objects.size());
    for (int id : objects)
        s << qint32(id);
    data.writeFileTables(s);
}

bool RushtrackTrackFile::save(const QString& path, const RushtrackRouteData& data, QString* error) const
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    write(s, data);
    // Unbuffered: a short write (disk full, size limit) shows in write()'s count here, where a
    // buffered flush at commit would drop the rest of the bytes silently.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(error, QStringLiteral("File not open for writing... %1: %2").arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        file.commit();
        return fail(error, QStringLiteral("track file %1 not saved, the old one kept: %2").arg(path, why));
    }
    if (!file.commit())
        return fail(error, QStringLiteral("track file %1 not saved, the old one kept: %2").arg(path, file.errorString()));
    return true;
}

bool RushtrackTrackFile::read(QIODevice* device, RushtrackRouteData* data, QString* error)
{
    QDataStream s(device);
    s.setVersion(kFileVersion);
    s.setFloatingPointPrecision(QDataStream::DoublePrecision);
    qint32 f = 0;
    qint32 t = 0;
    s >> f >> t;
    if (s.status() == QDataStream::Ok) {
        from = uint(f);
        to = uint(t);
    }
    objects.clear();
    readCheckedList(s, objects, 4);
    // On a stream already cut this only empties the tables.
    const bool whole = data->readFileTables(s);
    if (!whole)
        return fail(error, QStringLiteral("track file cut or corrupt at byte %1").arg(device->pos()));
    return true;
}

bool RushtrackTrackFile::load(const QString& path, RushtrackRouteData* data, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, QStringLiteral("File not open for reading... %1: %2").arg(path, file.errorString()));
    return read(&file, data, error);
}
