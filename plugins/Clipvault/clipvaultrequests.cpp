/*
 * Builds the request bodies for the file server and decodes its answers, each over a stream pinned
 * to one version so that both directions share a byte layout. The fields carry no tags: the order
 * of the writes and reads is the format, and changing it on one side breaks the exchange. The
 * readers judge success by the stream's status after reading, and a file list is accepted whole or
 * handed back empty.
 */
#include "plugins/Clipvault/clipvaultrequests.h"

#include <QDataStream>
#include <QIODevice>

namespace {
// Qt's own QHash reader takes the count as given; this one stops at the first short entry.
template <typename V>
bool readHash(QDataStream& s, QHash<qint32, V>* hash)
{
    hash->clear();
    quint32 count = 0;
    s >> count;
    for (quint32 i = 0; i < count && s.status() == QDataStream::Ok; ++i) {
        qint32 key = 0;
        V value;
        s >> key >> value;
        // A short read can leave key or value half filled, so the status is asked again before the
        // entry goes in. A repeated key keeps the later value.
        if (s.status() == QDataStream::Ok)
            hash->insert(key, value);
    }
    if (s.status() != QDataStream::Ok) {
        hash->clear();
        return false;
    }
    return true;
}
} // namespace

QByteArray ClipvaultRequests::fileList(const QList<int>& ids, quint32 from, quint32 to)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    s << qint32(ids.size());
    for (int id : ids)
        s << qint32(id);
    // The bounds travel as signed 32-bit numbers with their bits unchanged: 4294967295 goes out as
    // -1, the same four bytes.
    s << qint32(from) << qint32(to);
    return out;
}

QByteArray ClipvaultRequests::getFile(const QString& serverName)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    s << serverName;
    return out;
}

QByteArray ClipvaultRequests::upload(qint32 objectId, const QString& name, const QByteArray& content,
                                     const QDateTime& start, qint32 duration)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    s << objectId << name << content << start << duration;
    return out;
}

bool ClipvaultRequests::readFileList(const QByteArray& data, ClipvaultServerFiles* files)
{
    QDataStream s(data);
    s.setVersion(QDataStream::Qt_4_5);
    // The tables follow one another with no marker between them, so after one fails the next
    // cannot be located; && stops there.
    const bool ok = readHash(s, &files->objectByFile) && readHash(s, &files->displayByFile)
        && readHash(s, &files->nameByFile) && readHash(s, &files->startByFile);
    if (!ok)
        *files = ClipvaultServerFiles();
    return ok;
}

bool ClipvaultRequests::readFile(const QByteArray& data, bool* ok, QString* name, QByteArray* content)
{
    QDataStream s(data);
    s.setVersion(QDataStream::Qt_4_5);
    *ok = false;
    s >> *ok >> *name;
    content->clear();
    // A refusal carries no content to read. The function still returns true for it, so callers
    // must look at both the result and *ok.
    if (*ok)
        s >> *content;
    return s.status() == QDataStream::Ok;
}
