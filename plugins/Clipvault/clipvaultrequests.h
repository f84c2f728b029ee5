#pragma once

// The file server exchange of Clipvault ("Filekeep1"): request bodies and answer readers, version
// 11 data streams. Readers stop at the stream's end and never allocate by a count.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

struct ClipvaultServerFiles
{
    QHash<qint32, qint32> objectByFile;
    QHash<qint32, QByteArray> displayByFile;
    QHash<qint32, QByteArray> nameByFile;
    QHash<qint32, QDateTime> startByFile;
};

class ClipvaultRequests
{
public:
    // The largest content one "Upload" carries: the bus drops frames above 50,000,000 bytes.
    static constexpr qint64 MaxUploadBytes = 49000000;

    static QByteArray fileList(const QList<int>& ids, quint32 from, quint32 to);
    static QByteArray getFile(const QString& serverName);
    static QByteArray upload(qint32 objectId, const QString& name, const QByteArray& content,
                             const QDateTime& start, qint32 duration);

    // "Get_file_list": the four tables; false when one could not be read whole.
    static bool readFileList(const QByteArray& data, ClipvaultServerFiles* files);
    // "Get_file": ok, the name, and the content when ok; false when short.
    static bool readFile(const QByteArray& data, bool* ok, QString* name, QByteArray* content);
};
