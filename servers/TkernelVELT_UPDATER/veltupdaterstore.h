#pragma once

// The updates folder of an installation as the update archive store sees it: its listing and the
// archives written into it or removed from it. No bus and no database: the kernel calls it.
//
// An archive is written whole or not at all: the bytes go into a hidden temporary file beside the
// final name (".<name>.XXXXXX", which no listing and no updater name check takes), every write is
// checked, the file is synced and then renamed over the name. Whatever fails on the way, the old
// file of that name stays as it was and the temporary file is removed.

#include <QCoreApplication>
#include <QDateTime>
#include <QString>
#include <QStringList>

class VeltUpdaterStore
{
    Q_DECLARE_TR_FUNCTIONS(VeltUpdaterStore)

public:
    // How the updater's last run ended, as it noted it in ".update.outcome": the revision it
    // tried; "installed", "switched back", "refused", "unreadable", "failed" or "nothing"; whether
    // the server ran after it ("yes", "no", or empty when the run did not start it); when; the
    // first error. All empty when no run noted anything.
    struct LastRun
    {
        QString revision;
        QString outcome;
        QString running;
        QDateTime time;
        QString detail;
    };

    explicit VeltUpdaterStore(const QString& folder);

    QString folder() const { return dir; }

    // Names left out of the listing (case-sensitive, anywhere in the name): the updater, its
    // translation, the revision files and the logs beside the archives.
    static bool hiddenFromListing(const QString& name);
    // A plain name directly in the folder: not empty, not ".", "..", no "/" or "\".
    static bool bareName(const QString& name);
    // Whether an archive may be added or deleted under name: a bare name that the listing shows
    // (so no hidden file, no updater and no log is ever replaced or removed from outside).
    static bool acceptedName(const QString& name, QString* error);

    // The plain, visible files of the folder that the listing shows, in character-code order;
    // empty when the folder is missing.
    QStringList list() const;
    LastRun lastRun() const;

    // Writes size bytes of data as the archive name, replacing any file of that name; creates the
    // folder (one level) when it is missing.
    [[nodiscard]] bool write(const QString& name, const char* data, qint64 size, QString* error) const;
    // Removes the temporary files of writes that a kill cut off, but none a live write holds;
    // returns their paths, for the log.
    QStringList removeCutOffWrites() const;
    // What an addition of name is made on: a digest of the file as it is now (another file put in
    // its place, even of the same size and time, has another), empty when there is none.
    QByteArray version(const QString& name) const;
    // Removes the archive name; false when it is not there or cannot be removed.
    [[nodiscard]] bool remove(const QString& name, QString* error) const;

private:
    QString path(const QString& name) const;

    QString dir;
};
