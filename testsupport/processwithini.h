#pragma once

// The supervisor starts each server with "-settings <ini>": a test or bench finds the running
// server of one instance by that path.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

// The process started with that ini path; 0 when none runs.
inline qint64 processWithIni(const QString& iniPath)
{
    const QByteArray needle = iniPath.toUtf8();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& e : entries) {
        bool ok = false;
        const qint64 pid = e.toLongLong(&ok);
        if (!ok)
            continue;
        QFile f(QStringLiteral("/proc/") + e + QStringLiteral("/cmdline"));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> args = f.readAll().split('\0');
        if (args.size() >= 3 && args.contains("-settings") && args.contains(needle))
            return pid;
    }
    return 0;
}
