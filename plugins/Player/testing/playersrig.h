#pragma once

// The track players' end-to-end set-up on the report end-to-end rig, shared by the players' end
// to end test and the picture driver: objects 1 and 2 drive the generated day
// (testsupport/daygen.h), object 3 carries the black box of modem and block 258; the server side
// with Watchserver, Objectkeep, the archive, the operative check server (which archives what the
// monitoring server takes, "TestData"), the route data server and Profilekeep; the clients'
// read-only database account handed to the host; the host with Linkgate, the map and both
// players. Needs the plug-in paths LINKGATE_PLUGIN, LUMO_PLUGIN, RUSHTRACK_PLUGIN, PLAYER_PLUGIN.
//
//   ReportE2ERig rig;
//   PlayersRig players;
//   players.configure(rig);
//   rig.start();
//   players.grantAccount(rig);

#include <QFile>
#include <QStandardItemModel>
#include <QUuid>

#include <functional>

#include "plugins/Report/testing/e2erig.h"
#include "testsupport/clientaccount.h"
#include "testsupport/daygen.h"

struct PlayersRig
{
    static constexpr int kBlackBoxObject = 3;
    static constexpr int kBlackBoxModem = 258;

    QString role; // the client role; the supervisor hands out its member "<role>_<user id>"

    void configure(ReportE2ERig& rig)
    {
        rig.objects = 3;
        rig.days = 0; // no report fleet records: the generated day only
        rig.reportPage = false;
        rig.servers = {{QStringLiteral("Watchserver"), QStringLiteral("Watchserver1")},
                       {QStringLiteral("Objectkeep"), QStringLiteral("Objectkeep1")},
                       {QStringLiteral("Archive"), QStringLiteral("DOvariro1")},
                       {QStringLiteral("Routewatch"), QStringLiteral("Routewatch1")},
                       {QStringLiteral("Rushfeed"), QStringLiteral("Rushtrack_Server1")},
                       {QStringLiteral("Profilekeep"), QStringLiteral("Profilekeep1")}};
        rig.plugins << QStringLiteral(LINKGATE_PLUGIN) << QStringLiteral(LUMO_PLUGIN) << QStringLiteral(RUSHTRACK_PLUGIN)
                    << QStringLiteral(PLAYER_PLUGIN);
        role = QStringLiteral("players_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        rig.serverKeys[QStringLiteral("keldrun")].insert(QStringLiteral("Base/ClientSqlLogin"), role);
        // As in the default scheme: the monitoring server hands records on to the operative
        // check server, which archives each once.
        rig.serverKeys[QStringLiteral("Watchserver1")].insert(QStringLiteral("Base/Connections"), QStringLiteral("Routewatch1"));
        rig.serverKeys[QStringLiteral("Routewatch1")].insert(QStringLiteral("Base/Connections"), QStringLiteral("DOvariro1"));
        QFile roleSql(QStringLiteral(TESSIL_SOURCE_DIR "/scripts/lib/client-role.sql"));
        roleSql.open(QIODevice::ReadOnly);
        rig.extraSql << QStringLiteral("CREATE ROLE %1 LOGIN").arg(role)
                     << QStringLiteral("SET tessil.client_role = '%1'").arg(role) << QString::fromUtf8(roleSql.readAll())
                     // The report generator's sensors make way for the day's own.
                     << QStringLiteral("DELETE FROM public.\"Sensors\"")
                     << QStringLiteral("UPDATE public.\"Objects_property\" SET \"Value\" = convert_to('%1', 'UTF8') "
                                       "WHERE \"Id_objects\" = %2 AND \"Name\" = 'modem'")
                            .arg(kBlackBoxModem)
                            .arg(kBlackBoxObject);
        DayGen day;
        day.objects = {1, 2};
        rig.extraSql << day.statements();
    }

    bool grantAccount(ReportE2ERig& rig)
    {
        return rig.tdb->exec(QStringLiteral("GRANT CONNECT ON DATABASE \"%1\" TO %2").arg(rig.tdb->name(), role));
    }

    // The host's plug-in object of that name.
    static QObject* plugin(MainWindow* host, const QString& name)
    {
        for (VeltPlugin* p : *host->GetPlugins())
            if (p->plugin->Name() == name)
                return p->object;
        return nullptr;
    }

    // Checks exactly the objects `ids` in a tree of checkable object items (id in kTreeIdRole).
    static void checkObjects(QStandardItemModel* items, const QList<int>& ids)
    {
        std::function<void(QStandardItem*)> walk = [&](QStandardItem* parent) {
            for (int r = 0; r < parent->rowCount(); ++r) {
                QStandardItem* it = parent->child(r, 0);
                const QVariant id = it->data(kTreeIdRole);
                if (it->isCheckable() && id.isValid() && it->rowCount() == 0)
                    it->setCheckState(ids.contains(id.toInt()) ? Qt::Checked : Qt::Unchecked);
                walk(it);
            }
        };
        walk(items->invisibleRootItem());
    }

    void dropAccount(ReportE2ERig& rig)
    {
        if (!rig.tdb || role.isEmpty())
            return;
        ClientAccount::dropRole(rig.tdb.get(), role);
    }
};
