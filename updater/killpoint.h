#pragma once

// Test seams: when VELTUPDATER_KILL_AT names the step just reached, the updater kills itself
// there with SIGKILL, as a power cut or an operator's kill would; VELTUPDATER_STOP_AT stops it
// there (SIGSTOP) until it is continued, for a test to act as someone racing the run;
// VELTUPDATER_TRACE_STEPS writes every step reached to standard error ("step: <name>");
// VELTUPDATER_FAIL_AT makes the named step fail as a full disk would.

#include <QByteArray>
#include <QString>

#include <csignal>
#include <cstdio>

inline void killPoint(const QString& step)
{
    static const QByteArray wanted = qgetenv("VELTUPDATER_KILL_AT");
    static const QByteArray stopAt = qgetenv("VELTUPDATER_STOP_AT");
    static const bool trace = !qgetenv("VELTUPDATER_TRACE_STEPS").isEmpty();
    const QByteArray now = step.toUtf8();
    if (trace)
        std::fprintf(stderr, "step: %s\n", now.constData());
    if (!stopAt.isEmpty() && stopAt == now)
        ::raise(SIGSTOP);
    if (!wanted.isEmpty() && wanted == now)
        ::raise(SIGKILL);
}

inline bool failPoint(const QString& step)
{
    static const QByteArray wanted = qgetenv("VELTUPDATER_FAIL_AT");
    return !wanted.isEmpty() && wanted == step.toUtf8();
}
