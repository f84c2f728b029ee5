#pragma once

// Files written inside an installation without following a link on any step: each folder from
// the installation's root down is opened from the one before it with O_NOFOLLOW (openat), and so
// is the file itself, so a link planted among them (by an archive, or by anyone who can write
// there) fails the write instead of leading it to another file of the machine.

#include <QByteArray>
#include <QList>
#include <QString>

class InsideFile
{
public:
    // relative: "/" separated steps below root, without "." or "..". With makeLast the last
    // folder is made when missing (mode 0755); every other must exist. Returns a descriptor of
    // the last folder, or -1 with *error.
    static int openFolder(const QString& root, const QString& relative, bool makeLast, QString* error);
    // Replaces root/relative with bytes as a whole: a hidden temporary file beside it, synced,
    // then renamed over it (a link of that name is replaced itself, never followed).
    static bool replace(const QString& root, const QString& relative, const QByteArray& bytes, QString* error);
    // Appends bytes to root/relative, made when missing, and its folder too (a log).
    static bool append(const QString& root, const QString& relative, const QByteArray& bytes, QString* error);
    // Opens root/relative with flags (O_RDWR, O_APPEND, ...), made when missing; -1 with *error.
    static int open(const QString& root, const QString& relative, int flags, QString* error);

    // Opens an existing root/relative with flags, never made and never followed; -1 with *error.
    static int openExisting(const QString& root, const QString& relative, int flags, QString* error);
    // Removes the entry name of the folder dirFd and, for a folder, all below it: every step is
    // opened without following a link, so a link planted anywhere is removed itself and what it
    // leads to stays. Missing counts as removed. false with *error when anything is left.
    static bool removeTree(int dirFd, const QByteArray& name, QString* error);
    // removeTree for root/relative, the folders on the way opened as openFolder does.
    static bool remove(const QString& root, const QString& relative, QString* error);
    // Whether fd is a plain file; it is then made blocking again.
    static bool plainFile(int fd);
    // The bytes of the plain file at path, at most limit; *ok false for anything else (a pipe,
    // a device, a folder, a link as root, a larger file): nothing waits on what is not a file.
    static QByteArray readPlain(const QString& path, qint64 limit, bool* ok);
    // The names in the folder dirFd, without "." and "..".
    static bool entries(int dirFd, QList<QByteArray>* names, QString* error);

private:
    // The folder that holds root/relative's last step, and that step's name in *leaf.
    static int openParent(const QString& root, const QString& relative, bool makeFolder, QByteArray* leaf, QString* error);
    static int openIn(const QString& root, const QString& relative, int flags, bool makeFolder, QString* error, bool create = true);
    static void dropLeftTemporaries(int dir, const QByteArray& leaf);
};
