#pragma once

// A headless client host over a plugins folder of its own: the chosen stand-in plug-ins are copied
// into <tmp>/plugins under the given file names, "Settings/Kalmo.ini" gets the number of map
// windows, and the host is started on that folder.

#include <QDir>
#include <QFile>
#include <QPair>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>

#include "shell/mainwindow.h"
#include "shell/testing/probe.h"

#ifndef HOST_PLUGIN_DIR
#error HOST_PLUGIN_DIR must name the folder of the stand-in plug-ins
#endif

struct HostFixture
{
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> host;

    // plugins: (stand-in name: map, connection, alpha, beta, foreign, or a plug-in's absolute path;
    // file name in the folder)
    bool start(const QList<QPair<QString, QString>>& plugins, int windows = 1, int flushMs = 50)
    {
        probe::reset();
        if (!dir.isValid() || !QDir(dir.path()).mkpath(QStringLiteral("plugins")))
            return false;
        for (const auto& p : plugins) {
            // A stand-in by name, or any built plug-in by its absolute path.
            const QString src = p.first.startsWith(QLatin1Char('/'))
                ? p.first
                : QStringLiteral(HOST_PLUGIN_DIR "/libstandin_%1.so").arg(p.first);
            if (!QFile::copy(src, dir.filePath(QStringLiteral("plugins/") + p.second)))
                return false;
        }
        {
            QSettings s(dir.filePath(QStringLiteral("Settings/Kalmo.ini")), QSettings::IniFormat);
            s.setValue(QStringLiteral("Main/MapWindows"), windows);
        }
        host = std::make_unique<MainWindow>(dir.path());
        host->setFlushInterval(flushMs);
        host->start();
        return true;
    }

    // The usual set: map, connection and two ordinary plug-ins, under names whose order differs
    // from the host's list order.
    static QList<QPair<QString, QString>> all()
    {
        return {{QStringLiteral("connection"), QStringLiteral("a_connection.so")},
                {QStringLiteral("beta"), QStringLiteral("b_beta.so")},
                {QStringLiteral("alpha"), QStringLiteral("c_alpha.so")},
                {QStringLiteral("map"), QStringLiteral("z_map.so")}};
    }

    void stop() { host.reset(); }

    // A loaded plug-in's object by its Name(); null when none.
    QObject* plugin(const QString& name) const
    {
        for (VeltPlugin* p : *host->GetPlugins())
            if (p->plugin->Name() == name)
                return p->object;
        return nullptr;
    }

    // Through the stand-in connection ("Connection"): the data of the last request of a command,
    // and an answer handed in as the server would send it.
    QByteArray sentData(const QByteArray& command) const
    {
        QByteArray out;
        QMetaObject::invokeMethod(plugin(QStringLiteral("Connection")), "sentData", Q_RETURN_ARG(QByteArray, out),
                                  Q_ARG(QByteArray, command));
        return out;
    }
    bool deliver(const QByteArray& command, const QByteArray& data) const
    {
        return QMetaObject::invokeMethod(plugin(QStringLiteral("Connection")), "deliver", Q_ARG(QByteArray, command),
                                         Q_ARG(QByteArray, data));
    }
};
