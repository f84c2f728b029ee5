#pragma once

// Files written inside an installation without following a link on any step: each folder from
// the installation's root down is opened from the one before it with O_NOFOLLOW (openat), and so
// is the file itself, so a link planted among them (by an archive, or by anyone who can write
// there) fails the write instead of leading it to another file of the machine.

#include <QByteArray>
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

private:
    static int openIn(const QString& root, const QString& relative, int flags, bool makeFolder, QString* error);
};
