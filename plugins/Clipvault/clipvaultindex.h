#pragma once

// The repository index "repositinfo.txt" of Clipvault: one line per file,
// "yyyyMMddHHmmss <duration s> <object id>/<name>". Lines are parsed apart from any file; the
// index is rewritten whole through QSaveFile, so a crash or a full disk keeps the old one.

#include <QDateTime>
#include <QList>
#include <QString>

struct ItemReposit
{
    qint32 objectId = 0;
    QString path; // "<object id>/<file name>" below the repository
    // The start as local wall time, as the index keeps it. Not a QDateTime: making a local one
    // asks the system zone each time, the bulk of reading a big index.
    QDate startDate;
    QTime startTime;
    quint32 duration = 0;
    // The line as read, written back unchanged while the entry is (a name's bytes that the
    // locale cannot decode, blanks around it); empty for an entry made here.
    QByteArray line;

    QDateTime start() const { return QDateTime(startDate, startTime); }
    void setStart(const QDateTime& t)
    {
        startDate = t.date();
        startTime = t.time();
    }
};

class ClipvaultIndex
{
public:
    static QString fileName() { return QStringLiteral("repositinfo.txt"); }

    // One line; false for a line that does not match, a bad start, an id outside 1..2^31-1, or
    // a path that is not "<id>/<one name>" of that id (a path leaving the object's folder).
    static bool parseLine(const QString& line, ItemReposit* item);
    static QString formatLine(const ItemReposit& item);

    // A file name the repository takes: not empty, ".", "..", no separators, no control characters.
    static bool isPlainName(const QString& name);

    // Reads the index file; false when it cannot be opened. Lines that do not parse are left out
    // of the items and handed back as they were (blank lines dropped).
    static bool read(const QString& file, QList<ItemReposit>* items, QList<QByteArray>* unreadable = nullptr);
    // Writes every item, then the unreadable lines unchanged, replacing the file only once all
    // are written.
    static bool write(const QString& file, const QList<ItemReposit>& items, const QList<QByteArray>& unreadable,
                      QString* error);

    // Keeps the entries of the chosen objects that overlap [from, to): start + duration not below
    // from, start below to (Unix seconds, unsigned). A start converts as start().toSecsSinceEpoch()
    // does (a wall time in a spring gap or an autumn overlap included).
    static void filter(QList<ItemReposit>* items, const QList<int>& ids, quint32 from, quint32 to);

    // The start a file name carries ("..._yyyyMMdd_HHmmss" before its first dot), else `fallback`.
    static QDateTime startFromName(const QString& fileName, const QDateTime& fallback);
};
