// Where actions and bus messages go, the users' rights, the connection list and the handling of
// closed gateway connections.

#include "supervisor/tkernelkeldrun.h"

#include "bus/dbsession.h"
#include "common/records.h"
#include "common/savednotices.h"
#include "common/tlog.h"

#include <QDateTime>
#include <QDebug>
#include <QMap>
#include <QSqlError>
#include <QSqlQuery>
#include <QtEndian>

#include <algorithm>
#include <functional>

namespace {

// Event names that only the supervisor itself may raise: a client trusts them from source 0 only,
// so a server's action of the same name is never relayed.
bool isSupervisorEventName(const QByteArray& command)
{
    return command == "Passwd_true" || command == "Passwd_false" || command == "ExamineUpdateVersion"
        || command == "CommandCloseAllClients" || command == "CloseServerCommand_StartTimer"
        || command == "Time correction" || command == "Not_delivered";
}

} // namespace

qint16 TKernelKeldrun::sourceOf(const TMyLocalSocket* link) const
{
    if (!link)
        return 0;
    const QString name = QString::fromUtf8(link->peerName);
    for (const TPlugin* instance : plugins) {
        if (instance->serverName == name)
            return instance->number;
    }
    return 0;
}

void TKernelKeldrun::NewAction(QByteArray& command, QByteArray& second, QByteArray& data, QColor& colour, int id,
                               TMyLocalSocket* link)
{
    if (command == "ServerMessage") {
        if (!link)
            return;
        const QByteArray frame = BusFrame::encodeCommand(second, data, 0);
        const QList<TMyLocalSocket*> links = connector->inConnections;
        for (TMyLocalSocket* other : links) {
            if (other->peerName != link->peerName)
                writeToServer(other, frame, ToServer::Notice);
        }
        if (second == "SavedUser" || second == "SavedPersonConfig")
            LoadPermisions();
        return;
    }
    if (command == "MessageToServerPlugin") {
        if (!link)
            return;
        QDataStream in(second);
        in.setVersion(BusFrame::StreamVersion);
        QByteArray target;
        QByteArray order;
        in >> target >> order;
        const QList<TMyLocalSocket*> links = connector->inConnections;
        for (TMyLocalSocket* other : links) {
            if (other->peerName == target && other->peerName != link->peerName) {
                writeToServer(other, BusFrame::encodeCommand(order, data, 0), ToServer::Command);
                break;
            }
        }
        return;
    }
    if (link && isSupervisorEventName(command)) {
        log(tr("Action \"%1\" from %2 dropped: only the supervisor raises it\n")
                .arg(QString::fromUtf8(command), QString::fromUtf8(link->peerName)));
        return;
    }
    routeEvent(sourceOf(link), command, second, data, colour, id);
}

namespace {

// Unwritten bytes a server link may hold before relayed notices wait for it.
constexpr qint64 NoticeRoom = 64 * 1024;

} // namespace

void TKernelKeldrun::relayNotice(TMyLocalSocket* link, const QByteArray& frame)
{
    auto it = noticeQueues.find(link);
    if (it == noticeQueues.end()) {
        if (link->bytesToWrite() < NoticeRoom) {
            link->writeFrame(frame);
            return;
        }
        // Links gone meanwhile leave their queues.
        for (auto q = noticeQueues.begin(); q != noticeQueues.end();)
            q = connector->inConnections.contains(q.key()) ? std::next(q) : noticeQueues.erase(q);
        it = noticeQueues.insert(link, {});
        connect(link, &QLocalSocket::bytesWritten, this, &TKernelKeldrun::noticeLinkDrained, Qt::UniqueConnection);
    }
    it->frames.append(frame);
    it->bytes += frame.size();
    trimNotices(link);
}

void TKernelKeldrun::trimNotices(TMyLocalSocket* link)
{
    auto it = noticeQueues.find(link);
    if (it == noticeQueues.end())
        return;
    // A server that reads nothing (stopped, hung) must not grow the supervisor without end: its
    // oldest notices go, the newest wait for it. What waits in the link counts as well. One that
    // reads is only slow: it loses none.
    if (!link->takesNothingFor(opts.noticeAwayMs))
        return;
    while (it->bytes + link->bytesToWrite() > opts.noticeBacklogBytes && it->frames.size() > 1) {
        it->bytes -= it->frames.takeFirst().size();
        if (floodLineDue(noticeDrops)) {
            log(tr("Server %1 takes nothing: %2 notice(s) for it dropped, the oldest first\n")
                    .arg(QString::fromUtf8(link->peerName))
                    .arg(noticeDrops.count));
            noticeDrops.count = 0;
        }
    }
}

void TKernelKeldrun::trimAllNotices()
{
    const QList<TMyLocalSocket*> links = noticeQueues.keys();
    for (TMyLocalSocket* link : links) {
        if (connector->inConnections.contains(link))
            trimNotices(link);
        else
            noticeQueues.remove(link);
    }
}

bool TKernelKeldrun::writeToServer(TMyLocalSocket* link, const QByteArray& frame, ToServer kind)
{
    if (kind == ToServer::Notice) {
        relayNotice(link, frame);
        return true;
    }
    // Waiting notices make room for a command; the bytes already in the link do not. A link that
    // took all it was given takes one command of any size the gateway lets in (an archive).
    const bool large = link->bytesToWrite() + frame.size() > opts.noticeBacklogBytes;
    if (kind == ToServer::Command && large && link->bytesToWrite() > 0) {
        if (floodLineDue(commandDrops)) {
            log(tr("Server %1 takes nothing: %2 command(s) for it dropped\n")
                    .arg(QString::fromUtf8(link->peerName))
                    .arg(commandDrops.count));
            commandDrops.count = 0;
        }
        return false;
    }
    // While the server reads such a command, the next hello must not find the link over its write
    // limit and close it: the link keeps room for the command beside its usual limit.
    if (kind == ToServer::Command && large && connector->linkWriteLimit() > 0)
        link->setWriteLimit(qMax(link->writeLimitBytes(), connector->linkWriteLimit() + frame.size()));
    link->writeFrame(frame);
    trimNotices(link);
    return true;
}

void TKernelKeldrun::noticeLinkDrained()
{
    auto* link = qobject_cast<TMyLocalSocket*>(sender());
    auto it = noticeQueues.find(link);
    if (it == noticeQueues.end())
        return;
    if (!connector->inConnections.contains(link)) {
        noticeQueues.erase(it);
        return;
    }
    while (!it->frames.isEmpty() && link->bytesToWrite() < NoticeRoom) {
        const QByteArray frame = it->frames.takeFirst();
        it->bytes -= frame.size();
        link->writeFrame(frame);
    }
    if (it->frames.isEmpty())
        noticeQueues.erase(it);
}

void TKernelKeldrun::routeEvent(qint16 source, const QByteArray& command, const QByteArray& second,
                                const QByteArray& data, const QColor& colour, int id)
{
    const QByteArray frame = encodeEventFrame(source, command, second, data, colour);

    const bool objectEvent = command == "NavData" || command == "Information" || command == "Alarm";
    // A saved notice ("SavedCard" and its kind): what was stored, for the administrators' open editors.
    const bool panelOnly = command == "InData" || command == "Watch_Arrow" || SavedNotices::isSavedNotice(command);
    // The update countdown and the closing order reach every connection, logged in or not.
    const bool toEveryone = command == "CloseServerCommand_StartTimer" || command == "CommandCloseAllClients";
    // A rule's section states (Routewatch, to every user): for those who may see the rule.
    const bool ruleEvent = command == "Every_sections_state";
    quint32 objectId = 0;
    if ((objectEvent || ruleEvent) && data.size() >= 4)
        objectId = quint32(qFromBigEndian<qint32>(data.constData()));

    const QList<MySSlSocket*> sockets = adminSockets;
    for (MySSlSocket* socket : sockets) {
        const int uid = socket->userId();
        if (objectEvent && objectId != 0) {
            const auto it = permissions.constFind(uid);
            if (it == permissions.constEnd() || !std::binary_search(it->cbegin(), it->cend(), objectId))
                continue;
        }
        if (ruleEvent && !adminIds.contains(uid)) {
            const auto it = layerPermissions.constFind(uid);
            if (it == layerPermissions.constEnd() || !std::binary_search(it->cbegin(), it->cend(), objectId))
                continue;
        }
        if (panelOnly && !(socket->fromPanel && adminIds.contains(uid)))
            continue;
        if (objectEvent && socket->fromPanel)
            continue;
        if (id == -1) {
            if (!socket->authorized && !toEveryone)
                continue;
        } else if (id == -3) {
            if (socket->authorized && uid != -3)
                continue;
        } else if (!socket->authorized || uid != id) {
            continue;
        }
        if (!socket->isEncrypted())
            continue;
        sendToClient(socket, frame, command == "NavData" ? objectId : 0);
    }
}

void TKernelKeldrun::answer(MySSlSocket* socket, const QByteArray& command, const QByteArray& data,
                            const QColor& colour, const QByteArray& second)
{
    routeEvent(0, command, second.isNull() ? QByteArray("") : second, data.isNull() ? QByteArray("") : data, colour,
               socket->userId());
}

void TKernelKeldrun::writeToAuthorized(const QByteArray& frame)
{
    const QList<MySSlSocket*> sockets = adminSockets;
    for (MySSlSocket* socket : sockets) {
        if (socket->authorized && socket->isEncrypted())
            socket->write(frame);
    }
}

void TKernelKeldrun::SendBusMessage(const QByteArray& first, const QByteArray& second, int id)
{
    const QByteArray frame = encodeBusMessageFrame(first, second);
    const QList<MySSlSocket*> sockets = adminSockets;
    for (MySSlSocket* socket : sockets) {
        if (!socket->isEncrypted() || !socket->authorized)
            continue;
        if (id != -1 && socket->userId() != id)
            continue;
        socket->write(frame);
    }
}

void TKernelKeldrun::loadPasswordCosts()
{
    // Only the parameters leave the database, never a hash.
    QList<PasswordCost> costs{passwordCost()};
    QSqlQuery query;
    if (!execSql(query,
                 QStringLiteral("SELECT DISTINCT substring(\"Password\" from ?) FROM \"Connections\" "
                                "WHERE \"Password\" LIKE '$argon2%'"),
                 {QStringLiteral("^\\$argon2[a-z]*\\$v=[0-9]+\\$m=[0-9]+,t=[0-9]+,p=[0-9]+")})) {
        log(tr("Password costs not read; the previous ones stay\n"));
        return;
    }
    while (query.next()) {
        PasswordCost cost;
        if (storedPasswordCost(query.value(0).toString(), &cost) && !costs.contains(cost))
            costs.append(cost);
    }
    storedCosts = costs;
}

void TKernelKeldrun::LoadPermisions()
{
    // Whenever the users are read again, so are the costs of their hashes.
    loadPasswordCosts();
    // Read into fresh tables and take them only when every read worked: a failed read keeps the
    // rights as they were, or a lost session would stop all live routing until the next save.
    QHash<qint32, KeyList> readRights;
    QList<qint32> readAdmins;
    QVariantList users;
    {
        QSqlQuery query;
        if (!execSql(query, QStringLiteral("SELECT \"Id\", \"Admin\" FROM \"Connections\""))) {
            log(tr("User rights not read; the previous rights stay\n"));
            return;
        }
        while (query.next()) {
            const qint32 id = query.value(0).toInt();
            if (query.value(1).toBool())
                readAdmins.append(id);
            users.append(id);
        }
    }
    closeSessionsOfDeletedUsers(users);
    if (users.isEmpty()) {
        permissions.clear();
        layerPermissions.clear();
        adminIds.clear();
        return;
    }

    // The known users go in as one bound array, never as text.
    QStringList ids;
    ids.reserve(users.size());
    for (const QVariant& v : qAsConst(users))
        ids.append(QString::number(v.toInt()));
    const QString idArray = QStringLiteral("{%1}").arg(ids.join(QLatin1Char(',')));
    QSqlQuery query;
    if (!execSql(query,
                 QStringLiteral("SELECT ps.\"Id_connect\", op.\"Id_objects\" FROM \"Person_Setup\" ps "
                                "JOIN \"Objects_property\" op ON op.\"Id_objects\" = ps.\"Id_object\" "
                                "WHERE ps.\"Id_PersProp\" = ? AND ps.\"Id_connect\" = ANY(CAST(? AS integer[])) AND ps.\"Type\" = ? "
                                "AND op.\"Name\" = ? ORDER BY op.\"Id_objects\""),
                 {201, idArray, 1, QStringLiteral("name")})) {
        log(tr("User rights not read; the previous rights stay\n"));
        return;
    }
    while (query.next())
        readRights[query.value(0).toInt()].append(quint32(query.value(1).toUInt()));

    // Meters: code 300 (kind 1) lets a user see a meter's "Information" and "Alarm". Meter ids
    // come from the vehicles' sequence, so the two never name one object. A database without
    // the metering schema has no meters; a database that went away keeps the old rights.
    QSqlQuery meters;
    if (execLive(meters, dbConnectionName,
                 QStringLiteral("SELECT ps.\"Id_connect\", ps.\"Id_object\" FROM \"Person_Setup\" ps "
                                "WHERE ps.\"Id_PersProp\" = 300 AND ps.\"Type\" = 1 AND ps.\"Id_connect\" = ANY(CAST(? AS integer[])) "
                                "AND EXISTS (SELECT 1 FROM meter.\"Objects\" m WHERE m.\"Id\" = ps.\"Id_object\")"),
                 {idArray})) {
        while (meters.next())
            readRights[meters.value(0).toInt()].append(quint32(meters.value(1).toUInt()));
        for (auto it = readRights.begin(); it != readRights.end(); ++it)
            std::sort(it->begin(), it->end());
    } else if (!QSqlDatabase::database(dbConnectionName, false).isOpen()) {
        log(tr("Meter rights not read: %1; the previous rights stay\n").arg(meters.lastError().text()));
        return;
    }
    // Operative layers, as Routewatch shows a layer's content: code 201 (observing) or 205 (editing).
    QHash<qint32, KeyList> readLayers;
    QSqlQuery layers;
    if (!execSql(layers,
                 QStringLiteral("SELECT DISTINCT \"Id_connect\", \"Id_object\" FROM \"Person_Setup\" WHERE \"Type\" = ? "
                                "AND \"Id_PersProp\" IN (201, 205) AND \"Id_connect\" = ANY(CAST(? AS integer[])) "
                                "ORDER BY \"Id_object\""),
                 {2, idArray})) {
        log(tr("User rights not read; the previous rights stay\n"));
        return;
    }
    while (layers.next())
        readLayers[layers.value(0).toInt()].append(quint32(layers.value(1).toUInt()));
    permissions.swap(readRights);
    layerPermissions.swap(readLayers);
    adminIds.swap(readAdmins);
}

QString TKernelKeldrun::userNameById(int id)
{
    QSqlQuery query;
    if (!execSql(query, QStringLiteral("SELECT \"Login\" FROM \"Connections\" WHERE \"Id\" = ?"), {id}) || !query.next())
        return QString();
    return query.value(0).toString();
}

void TKernelKeldrun::SendConnectionList()
{
    QMap<QString, QString> addresses;
    QMap<QString, QString> revisions;
    const QList<MySSlSocket*> sockets = adminSockets;
    for (MySSlSocket* socket : sockets) {
        if (!socket->isEncrypted() || !socket->authorized)
            continue;
        const QString address = socket->peerAddress().toString() + QStringLiteral(":%1").arg(socket->peerPort());
        // The name it logged in with: a query per user at every login made a burst of logins
        // after a restart quadratic in database round trips.
        const QString loginName = socket->loginName.isEmpty() ? userNameById(socket->userId()) : socket->loginName;
        if (loginName.isEmpty())
            continue;
        addresses[loginName] = address;
        revisions[loginName] = socket->revision;
    }

    MobData stamp;
    stamp.time_unix = int(QDateTime::currentSecsSinceEpoch());
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(Gateway::StreamVersion);
    out << stamp << addresses << revisions;

    for (MySSlSocket* socket : sockets) {
        if (!adminSockets.contains(socket))
            continue;
        if (socket->isEncrypted() && socket->authorized && socket->fromPanel && adminIds.contains(socket->userId()))
            routeEvent(0, QByteArrayLiteral("ActiveConnectionList"), QByteArray(""), payload, QColor(255, 0, 0, 255),
                       socket->userId());
    }
}

void TKernelKeldrun::SendClientDisconnectionNotify(int userId)
{
    const QByteArray frame = BusFrame::encodeCommand(QByteArrayLiteral("ClientDisconnected"), QByteArray(), userId);
    const QList<TMyLocalSocket*> links = connector->inConnections;
    for (TMyLocalSocket* link : links)
        writeToServer(link, frame, ToServer::Command);
}

void TKernelKeldrun::AdminDisconnected()
{
    auto* socket = qobject_cast<MySSlSocket*>(sender());
    if (!socket) {
        SendConnectionList();
        return;
    }
    const int userId = socket->userId();
    // No session ended: it never logged in (id 0) or its login was refused (a temporary id).
    if (userId <= 0 && !socket->authorized) {
        if (floodLineDue(strangerCloses)) {
            log(strangerCloses.count > 1 ? tr("Disconnect from server: %0:%1 (%2 connection(s) that never logged in "
                                              "closed since the last such line)")
                                               .arg(socket->peerAddress().toString())
                                               .arg(socket->peerPort())
                                               .arg(strangerCloses.count)
                                         : tr("Disconnect from server: %0:%1").arg(socket->peerAddress().toString()).arg(socket->peerPort()));
            strangerCloses.count = 0;
        }
        adminSockets.removeAll(socket);
        socket->deleteLater();
        noticeStrangerGone(userId, true);
        return;
    }
    log(tr("Disconnect from server: %0:%1").arg(socket->peerAddress().toString()).arg(socket->peerPort()));
    adminSockets.removeAll(socket);
    shareLeft(socket);
    const QString user = socket->loginName.isEmpty() ? userNameById(userId) : socket->loginName;
    if (!user.isEmpty())
        WriteToLog(tr("User '%1' (IP: %2) logged off the system").arg(user, socket->peerText()).toUtf8(), 0);
    if (socket->authorized)
        sessionEnded(userId);
    socket->deleteLater();
    SendClientDisconnectionNotify(userId);
    SendConnectionList();
}

void TKernelKeldrun::sessionEnded(int userId)
{
    // A forced-off connection leaves its user logged in on the newer one.
    for (const MySSlSocket* other : qAsConst(adminSockets)) {
        if (other->authorized && other->userId() == userId)
            return;
    }
    endClientLogin(userId);
}

void TKernelKeldrun::noticeStrangerGone(int userId, bool disconnected)
{
    if (disconnected)
        strangerIdsGone.insert(userId);
    strangerListDue = true;
    // The first at once, then at most one of each a second: a flood of connects from many
    // addresses must not become as many frames to every server and panel.
    if (!strangerNotices->isActive())
        sendStrangerNotices();
}

void TKernelKeldrun::sendStrangerNotices()
{
    if (strangerIdsGone.isEmpty() && !strangerListDue)
        return;
    QList<int> ids = strangerIdsGone.values();
    std::sort(ids.begin(), ids.end(), std::greater<int>());
    strangerIdsGone.clear();
    strangerListDue = false;
    for (const int id : qAsConst(ids))
        SendClientDisconnectionNotify(id);
    SendConnectionList();
    strangerNotices->start();
}
