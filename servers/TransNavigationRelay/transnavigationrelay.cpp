#include "servers/TransNavigationRelay/transnavigationrelay.h"

#include "common/tlog.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#ifndef RELAY_REVISION
#define RELAY_REVISION "0:000000000000"
#endif

TransNavigationRelay::TransNavigationRelay(QObject* parent)
    : RelayKernel(QStringLiteral(RELAY_REVISION), parent)
    , relay(&protocol, this)
{
    watch(&relay);
}

QList<QPair<QString, QString>> TransNavigationRelay::mainDefaults() const
{
    return {{QStringLiteral("Objects"), QString()},
            {QStringLiteral("RemoteHost"), QStringLiteral("127.0.0.1")},
            {QStringLiteral("RemotePort"), QStringLiteral("9999")},
            {QStringLiteral("MinimumTimeInterval"), QStringLiteral("0")},
            {QStringLiteral("LoginId"), QString(32, QLatin1Char('0'))}};
}

QString TransNavigationRelay::connectionName() const
{
    return connector->GetServerName() + QStringLiteral(" Browser");
}

bool TransNavigationRelay::LoadSettings(QString path)
{
    const bool ok = RelayKernel::LoadSettings(path);
    // The log is on whatever "Log" says.
    if (pLog)
        pLog->Enabled(true);
    relay.setLimits(limits);
    relay.setPeer(remoteHost, quint16(remotePort));
    if (!started) {
        started = true;
        relay.start();
    }
    return ok;
}

void TransNavigationRelay::loadMain(QSettings& s, bool dbOpen)
{
    const QString objectsText = s.value(QStringLiteral("Objects")).toString();
    allObjects = objectsText == QLatin1String("*");
    objectIds = allObjects ? QList<uint>() : idList(objectsText, true);
    remoteHost = s.value(QStringLiteral("RemoteHost")).toString();
    remotePort = s.value(QStringLiteral("RemotePort")).toInt();
    minimumTimeInterval = uint(s.value(QStringLiteral("MinimumTimeInterval")).toInt());
    const QByteArray login = QByteArray::fromHex(s.value(QStringLiteral("LoginId")).toString().toLatin1());
    if (login.size() != 16)
        logMessage(tr("\"LoginId\" is not 32 hexadecimal digits: the login carries %1 bytes of it, zero-padded").arg(qMin(16, login.size())));
    protocol.login = login.left(16).leftJustified(16, '\0');
    if (dbOpen)
        loadHash();
}

void TransNavigationRelay::loadHash()
{
    QSqlDatabase db = QSqlDatabase::database(dbConnectionName, false);
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT \"Id_objects\", \"Value\" FROM \"Objects_property\" WHERE \"Name\" = 'modem'"))) {
        logMessage(tr("Object map not read: %1").arg(q.lastError().text()));
        return;
    }
    QSqlQuery p(db);
    p.prepare(QStringLiteral("SELECT \"Name\", \"Value\" FROM \"Objects_property\" "
                             "WHERE \"Name\" IN ('tn_hard_type', 'tn_id') AND \"Id_objects\" = ? ORDER BY \"Id\""));
    while (q.next()) {
        TransNavObj o;
        o.objectId = q.value(0).toInt();
        o.modem = q.value(1).toInt();
        o.hardType = 695;
        p.addBindValue(o.objectId);
        if (p.exec()) {
            while (p.next()) {
                if (p.value(0).toString() == QLatin1String("tn_hard_type"))
                    o.hardType = p.value(1).toInt();
                else
                    o.tnId = p.value(1).toInt();
            }
        }
        o.lastSentTime = objectMap.value(uint(o.objectId)).lastSentTime;
        objectMap.insert(uint(o.objectId), o);
    }
}

void TransNavigationRelay::takeRecord(const RecordMessage& message)
{
    const uint id = uint(message.record.id);
    if (!allObjects && !objectIds.contains(id))
        return;
    auto it = objectMap.find(id);
    // Device number 0 names no device on the server: not sent.
    if (it == objectMap.end() || (it->tnId == 0 && it->modem == 0)) {
        ++withoutIdentity;
        return;
    }
    const uint now = uint(QDateTime::currentSecsSinceEpoch());
    if (now - it->lastSentTime < minimumTimeInterval)
        return;
    it->lastSentTime = now;
    tnrelay::Identity identity;
    identity.deviceNumber = quint32(it->tnId != 0 ? it->tnId : it->modem);
    identity.hardType = quint16(it->hardType);
    RecordMessage queued;
    queued.record = message.record;
    queued.kind = message.kind;
    queued.packet = tnrelay::packIdentity(identity);
    relay.enqueue(queued);
}

QStringList TransNavigationRelay::workLines() const
{
    return {QString::fromUtf8("Сервер: %1:%2").arg(remoteHost).arg(remotePort),
            QString::fromUtf8("Количество ретраслируемых объектов: %1").arg(allObjects ? objectMap.size() : objectIds.size()),
            QString::fromUtf8("В очереди: %1, ждут подтверждения: %2").arg(relay.queued()).arg(relay.unconfirmed()),
            QString::fromUtf8("Без идентификатора (не отправлены): %1").arg(withoutIdentity)};
}
