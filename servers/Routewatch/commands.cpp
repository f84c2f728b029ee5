// The command table: who may send what, and which part does the work.

#include "servers/Routewatch/routewatch.h"

#include "bus/commandlist.h"
#include "bus/workingadmcommands.h"
#include "common/savednotices.h"
#include "common/tlog.h"

#include <QCoreApplication>

namespace {
bool isServer(int id)
{
    return id == 0 || id == -1;
}

// Every command the table below takes is placed in one of these two lists (WorkingAdmCommands'
// in its own);
// a writer's guard is tested with a stale save and one for a deleted target. The commands only
// the server side sends (records, links, positions, quitting) change no stored edit of a user.
const char* const kWriters[] = {
    "Fix_personal_setup_changes",
    "Copy_personal_setup",
    "Fix_layer",
    "Fix_graphobjects",
    "Fix_routes",
    "Create_layers_route_gobjs",
    "Set_check_mode",
    "Set_perehvat_onoff",
    "Update_sects_perehvat",
    "Fix_alarmzones",
    "Alarms_fix",
    "Alarms_fix_comment",
};

const char* const kReaders[] = {
    "Input_Data_On",
    "Input_Data_Off",
    "About",
    "Get_persprop4opercheck_desc",
    "Get_personalsetup4opercheck_X",
    "Get_tree_graphobj",
    "Get_tree_rulecheck",
    "Get_tree_alarmzones",
    "Get_all_layers",
    "Get_perehvat",
    "Sensors_update",
    "Connection_state_changed",
    "Check_pos_in_alarmzones",
    "Get_history_route",
    "Get_history4report",
    "Get_history4report_verbose",
    "Alarms_get",
    "Alarms_load_comments",
    "QuitSignal",
};
} // namespace

QList<QByteArray> Routewatch::writingCommands()
{
    return WorkingAdmCommands::writingCommands() + commandList(kWriters);
}

QList<QByteArray> Routewatch::readingCommands()
{
    return WorkingAdmCommands::readingCommands() + commandList(kReaders);
}

void Routewatch::AdminCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket*)
{
    if (pLog && pLog->level > 1)
        logMessage(QStringLiteral("IDConnection: %2, Command: %1").arg(QString::fromUtf8(command.constData())).arg(id, 3));
    QDataStream in(data);
    operative::setProtocolVersion(in);
    QByteArray answerBytes;
    QDataStream out(&answerBytes, QIODevice::WriteOnly);
    operative::setProtocolVersion(out);
    const QByteArray cmd(command.constData()); // up to the first zero byte
    auto reply = [&](const QByteArray& name) { send(name, name, answerBytes, id); };

    const auto tellPanels = [this](const QByteArray& kind, const QByteArray& payload) { noticePanels(kind, payload); };
    if (WorkingAdmCommands::AdminCommand(command, in, id, db, out, tellPanels) != 0) {
        reply(cmd);
        return;
    }
    if (cmd == "Input_Data_On" || cmd == "Input_Data_Off") {
        if (isAdmin(id))
            inputDataOn = cmd == "Input_Data_On";
        else
            logMessage(tr("%1 refused: user %2 is not an administrator").arg(QString::fromLatin1(cmd)).arg(id));
    } else if (cmd == "About") {
        const QString text = QStringLiteral("----\nИнформация о сборке.\nВерсия модуля: %1\nВерсия Tessil: %4\n")
                                 .arg(QStringLiteral("5.4.") + QStringLiteral(ROUTEWATCH_REVISION))
                                 .arg(getTessilVersion());
        send(QByteArrayLiteral("About"), text.toUtf8(), QByteArray(), id, QColor(Qt::red));
    } else if (cmd == "Get_persprop4opercheck_desc") {
        out << qint32(1) << qint32(0) << QStringLiteral("Разрешения").toUtf8() << qint32(2);
        out << qint32(201) << QStringLiteral("Наблюдение").toUtf8() << qint32(0);
        out << qint32(205) << QStringLiteral("Редактирование свойств").toUtf8() << qint32(0);
        reply(cmd);
    } else if (cmd == "Get_personalsetup4opercheck_X") {
        qint32 user = 0;
        in >> user;
        WorkingAdmCommands::GetPersonalSetup(2, user, db, out, id);
        reply(cmd);
    } else if (cmd == "Fix_personal_setup_changes") {
        WorkingAdmCommands::FixPersonalSetup(in, id, db, out);
        // A withdrawn or granted zone right holds from the next alarm on.
        loadAlarmZonesToIdConnect();
        reply(cmd);
        tellRightsChanged();
    } else if (cmd == "Copy_personal_setup") {
        WorkingAdmCommands::CopyPersonalSetup(in, id, db, out);
        loadAlarmZonesToIdConnect();
        reply(cmd);
        tellRightsChanged();
    } else if (cmd == "Get_tree_graphobj") {
        gobjsLoaded = loadMapGObjs();
        getLayers(1, id, out, [this](int l, QDataStream& s) { getGraphObjs(l, s); });
        reply(cmd);
    } else if (cmd == "Get_tree_rulecheck") {
        loadMapRoutes(mapRoutes, 2, {});
        getLayers(2, id, out, [this](int l, QDataStream& s) { getRoute(l, s); });
        reply(cmd);
        for (Route* r : qAsConst(mapRoutes))
            if (r->modeCheck == 1)
                calcEverySectionsState(r, false);
    } else if (cmd == "Get_tree_alarmzones") {
        zonesLoaded = loadAlarmZones();
        getLayers(4, id, out, [this](int l, QDataStream& s) { getAlarmZone(l, s); }, 0, true);
        reply(cmd);
    } else if (cmd == "Get_all_layers") {
        getAllLayers(0, out);
        reply(cmd);
    } else if (cmd == "Fix_layer") {
        qint32 layer = 0, parent = 0;
        QString name;
        bool checkable = false;
        in >> layer;
        if (layer == 0)
            in >> parent >> name >> checkable;
        else if (layer > 0)
            in >> name >> checkable;
        // A rename from an editor that shows refusals names, trailing, the name it was made on and
        // is answered, after the result, with why it was not stored (empty when it was).
        QString loadedName;
        const bool checked = layer > 0 && in.status() == QDataStream::Ok && !in.atEnd();
        if (checked)
            in >> loadedName;
        int result = layer == 0 ? -1 : 0;
        QString why;
        if (in.status() == QDataStream::Ok)
            result = fixLayer(layer, name, parent, checkable, id, checked ? &loadedName : nullptr, &why);
        else if (checked)
            why = QStringLiteral("the request is cut");
        // A new zone layer takes its parent's watchers; a deleted one has none left.
        loadAlarmZonesToIdConnect();
        out << qint32(result);
        if (checked)
            out << why;
        reply(cmd);
    } else if (cmd == "Fix_graphobjects") {
        fixGraphObjs(in, out, id);
        reply(cmd);
    } else if (cmd == "Fix_routes") {
        fixRoutes(in, out, id);
        reply(cmd);
    } else if (cmd == "Create_layers_route_gobjs") {
        createLayersRouteGObjs(in, out, id);
        reply(cmd);
    } else if (cmd == "Set_check_mode") {
        setCheckMode(in, out, mapRoutes, id, {205});
        reply(cmd);
    } else if (cmd == "Get_perehvat") {
        getPerehvatCommand(id, answerBytes);
    } else if (cmd == "Set_perehvat_onoff") {
        QList<int> switched;
        const unsigned t = setCheckMode(in, out, mapPerehvat, id, {201, 205}, &switched);
        reply(QByteArrayLiteral("Set_check_mode"));
        qint32 planId = 0;
        in >> planId;
        // Only a plan this request switched has its run's comments closed.
        if (in.status() == QDataStream::Ok && switched.contains(planId)) {
            fixPerehvatComments(planId, 0, t, QString());
            QByteArray unused;
            QDataStream marks(&unused, QIODevice::WriteOnly);
            loadPerehvatState(mapPerehvat.value(planId, nullptr), marks);
        }
    } else if (cmd == "Update_sects_perehvat") {
        qint32 planId = 0, section = 0, time = 0;
        QString text;
        in >> planId >> section >> text >> time;
        if (in.status() != QDataStream::Ok) {
            logMessage(tr("Update_sects_perehvat: a short request was dropped"));
            return;
        }
        const bool allowed = mayObservePlan(id, planId);
        // An editor that shows refusals names, trailing, the patrol or the text its change starts
        // from, and is answered why it was not stored (empty when it was).
        QString from;
        const bool checked = !in.atEnd();
        if (checked)
            in >> from;
        if (in.status() != QDataStream::Ok) {
            logMessage(tr("Update_sects_perehvat: a short request was dropped"));
            return;
        }
        if (section < 0) {
            QString why;
            if (allowed)
                fixPerehvatComments(planId, section, 0, text, checked ? &from : nullptr, &why);
            else
                logMessage(tr("Comment of plan %1 refused: user %2 holds no right on it").arg(planId).arg(id));
            if (!checked)
                return; // an older editor is never answered a comment
            out << false << (allowed ? why : QStringLiteral("the user holds no right on the plan"));
            reply(cmd);
            return;
        }
        if (allowed) {
            closePerehvatSection(out, planId, section, unsigned(time), text, checked ? &from : nullptr);
        } else {
            logMessage(tr("Closing on plan %1 refused: user %2 holds no right on it").arg(planId).arg(id));
            out << false;
            if (checked)
                out << QStringLiteral("the user holds no right on the plan");
        }
        reply(cmd);
    } else if (cmd == "Sensors_update") {
        if (!isServer(id))
            return;
        MobData m;
        in >> m;
        auto it = mapLastMobdata.find(m.id);
        if (in.status() != QDataStream::Ok || it == mapLastMobdata.end())
            return;
        for (const Sensor& s : qAsConst(m.sensors)) {
            if (s.type == 52 || s.type == 53)
                continue;
            for (Sensor& x : it->sensors) {
                if (x.type == s.type) {
                    x.value = s.value;
                    x.status = s.status;
                }
            }
        }
    } else if (cmd == "Connection_state_changed") {
        if (!isServer(id))
            return;
        MobData m;
        bool connected = false;
        in >> m >> connected;
        if (in.status() != QDataStream::Ok)
            return;
        if (connected) {
            listDiscon.remove(m.id);
        } else {
            listDiscon.insert(m.id);
            fixResult(m, 'u', -3, -2, QByteArray());
        }
    } else if (cmd == "Check_pos_in_alarmzones") {
        if (!isServer(id))
            return;
        QByteArray text;
        MobData m;
        in >> text >> m;
        if (in.status() != QDataStream::Ok) {
            logMessage(tr("Check_pos_in_alarmzones: a short request was dropped"));
            return;
        }
        checkPosAlarm(text, m);
    } else if (cmd == "Get_history_route") {
        qint32 object = 0;
        in >> object;
        startHistoryRoute(object, id);
    } else if (cmd == "Get_history4report" || cmd == "Get_history4report_verbose") {
        startHistoryReport(cmd, in, id);
    } else if (cmd == "Fix_alarmzones") {
        fixAlarmZones(in, out, id);
        reply(cmd);
    } else if (cmd == "Alarms_get") {
        if (alarmsGet(out, id))
            reply(cmd);
    } else if (cmd == "Alarms_fix") {
        if (alarmsFix(out, in, id))
            reply(cmd);
    } else if (cmd == "Alarms_fix_comment") {
        // The comments as stored; after a refused edit, why it was refused (older clients stop
        // before it).
        QString why;
        if (alarmsFixComment(in, id, &why) && alarmsLoadComments(out)) {
            if (!why.isEmpty())
                out << why;
            reply(QByteArrayLiteral("Alarms_load_comments"));
        }
    } else if (cmd == "Alarms_load_comments") {
        if (alarmsLoadComments(out))
            reply(cmd);
    } else if (cmd == "QuitSignal") {
        if (id == -1)
            QCoreApplication::exit(0);
    }
}
