// Per-user private folders under the system's temporary directory, and files created in them
// exclusively: pictures and scripts written there can be neither read nor replaced by another
// account (no planted link, no file made in advance).
#pragma once

#include <QString>

class QFile;

namespace PrivateFolder {

// QDir::tempPath() + "/" + base + "-" + the user id, e.g. "/tmp/Quorbalin-1000".
QString userTempPath(const QString& base);

// Makes `path` with mode 0700 when missing, then checks that it is a real directory (not a
// link) owned by this user and open to nobody else. False with the reason in `error` otherwise.
bool ensure(const QString& path, QString* error = nullptr);

// Opens `path` for writing only when it does not exist yet (O_EXCL, no link followed), mode 0600.
bool createExclusive(QFile& file, const QString& path, QString* error = nullptr);

} // namespace PrivateFolder
