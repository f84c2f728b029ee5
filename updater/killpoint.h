#pragma once

// Test seams: when VELTUPDATER_KILL_AT names the step just reached, the updater kills itself
// there with SIGKILL, as a power cut or an operator's kill would; VELTUPDATER_FAIL_AT makes the
// named step fail as a full disk would.

#include <QByteArray>
#include <QString>

#include <csignal>

inline void killPoint(const QString& step)
{
    static const QByteArray wanted = qgetenv("VELTUPDATER_KILL_AT");
    if (!wanted.isEmpty() && wanted == step.toUtf8())
        ::raise(SIGKILL);
}

inline bool failPoint(const QString& step)
{
    static const QByteArray wanted = qgetenv("VELTUPDATER_FAIL_AT");
    return !wanted.isEmpty() && wanted == step.toUtf8();
}
