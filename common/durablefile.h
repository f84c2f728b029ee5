#pragma once

// Files a program keeps until another side or a later run reads them (stored payloads, spools,
// received files): written whole under a temporary name in the same folder, synced, then renamed
// over the file's own name, so that a kill or a power cut leaves the old file or the new one,
// never a cut-off one that a later pass reads or sends on as whole.

#include <QByteArray>
#include <QString>
#include <QStringList>

// partPath is the temporary name (path + ".part" when empty); the readers of the folder must
// pass over such names, and a cut-off one may be left there. The temporary file is locked
// (flock) while it is written. False when any step fails: *error says why, the temporary file
// is gone and a file at path stays as it was.
bool writeDurable(const QString& path, const QByteArray& bytes, const QString& partPath = QString(),
                  QString* error = nullptr);

// The same for a copy of the file at source, read and written a part at a time (large media);
// the copy has the source's permissions.
bool copyDurable(const QString& source, const QString& path, const QString& partPath = QString(),
                 QString* error = nullptr);

// Removes the temporary files a killed writer left in dir (the names matching partPattern,
// hidden ones too, but none matching a pattern of spare); one that a live writer holds locked
// is being written and stays. Returns the removed paths, for the caller's log.
QStringList removeCutOffParts(const QString& dir, const QString& partPattern, const QStringList& spare = {});
