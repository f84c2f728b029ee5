// Per-user private folders under the system's temporary directory, and files created in them
// exclusively: pictures and scripts written there can be neither read nor replaced by another
// account (no planted link, no file made in advance).
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

class QFile;

namespace PrivateFolder {

// QDir::tempPath() + "/" + base + "-" + the user id, e.g. "/tmp/Quorbalin-1000".
QString userTempPath(const QString& base);

// Makes `path` with mode 0700 when missing, then checks that it is a real directory (not a
// link) owned by this user and open to nobody else. False with the reason in `error` otherwise.
bool ensure(const QString& path, QString* error = nullptr);

// Opens `path` for writing only when it does not exist yet (O_EXCL, no link followed), mode 0600.
bool createExclusive(QFile& file, const QString& path, QString* error = nullptr);

// This process's own folder inside the private folder `path` (made by ensure first): "run-"
// and a unique part, mode 0700, locked (flock on its "lock" file) until the process ends, so that
// removeEndedRuns of another process leaves it alone. The same folder on every call; empty with
// the reason in `error` when it cannot be made.
QString runFolder(const QString& path, QString* error = nullptr);

// Removes the run folders in `path` whose process has ended (killed ones too), with what they
// hold and the files of `path` their session list names. Returns the removed paths, for the
// caller's log.
QStringList removeEndedRuns(const QString& path);

// The files written for one user's session in the private folder `folder` (a fetched recording,
// a camera's picture): they leave it when his session ends and with their owner, and only they go,
// as the folder is shared. Their list is kept in this process's run folder too: the files of a
// process that ended without removing them (killed) go with its run folder at the next start,
// when the first list is made on that folder.
class SessionFiles
{
public:
    explicit SessionFiles(const QString& folder);
    SessionFiles(const SessionFiles&) = delete;
    SessionFiles& operator=(const SessionFiles&) = delete;
    ~SessionFiles() { removeAll(); }

    void keep(const QString& path);
    // Removes every file kept; returns those that could not be removed.
    QStringList removeAll();

private:
    void writeList();

    QString folder;
    QSet<QString> files;
};

} // namespace PrivateFolder
