/*
 * Forwards the records of chosen objects to one server, with a unit identifier in place of the
 * device's packet bytes. LoadSettings has loadMain and selectIdentifiers fill the object list and
 * the identifier table, then hands limits and peer to the link. takeRecord looks up an arriving
 * record in both and either queues a copy in the link or drops it. cardSaved and reloadConfig
 * repeat the load, which affects the records taken afterwards; those already queued keep the
 * identifier they were given.
 */
#include "servers/WialonRelay/wialonrelay.h"

#include "common/tlog.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#ifndef RELAY_REVISION
#define RELAY_REVISION "0:000000000000"
#endif

WialonRelay::WialonRelay(QObject* parent)
    : RelayKernel(QStringLiteral(RELAY_REVISION), parent)
    , relay(&protocol, this)
{
    watch(&relay);
}

QList<QPair<QString, QString>> WialonRelay::mainDefaults() const
{
    return {{QStringLiteral("RemoteHost"), QStringLiteral("127.0.0.1")},
            {QStringLiteral("RemotePort"), QStringLiteral("10000")},
            {QStringLiteral("Objects"), QString()},
            {QStringLiteral("IdFieldName"), QStringLiteral("imei")}};
}

QString WialonRelay::connectionName() const
{
    return connector->GetServerName() + QStringLiteral("_Browser");
}

// The base class load comes first, because the limits, host and port handed to the link are the
// ones it has just read. The peer is set before the first start, so the link has its address by
// then.
bool WialonRelay::LoadSettings(QString path)
{
    const bool ok = RelayKernel::LoadSettings(path);
    relay.setLimits(limits);
    relay.setPeer(remoteHost, remotePort);
    // LoadSettings runs again after a saved card or a reload; the flag keeps the link from being
    // started twice.
    if (!started) {
        started = true;
        relay.start();
    }
    return ok;
}

void WialonRelay::loadMain(QSettings& s, bool dbOpen)
{
    remoteHost = s.value(QStringLiteral("RemoteHost")).toString();
    remotePort = quint16(s.value(QStringLiteral("RemotePort")).toUInt());
    idFieldName = s.value(QStringLiteral("IdFieldName")).toString();
    const QString objectsText = s.value(QStringLiteral("Objects")).toString();
    allObjects = objectsText == QLatin1String("*");
    // With "SQL:" the list is filled later by selectIdentifiers; with "*" it stays empty and
    // takeRecord does not consult it.
    objects.clear();
    if (!objectsText.startsWith(QLatin1String("SQL:")) && !allObjects)
        objects = idList(objectsText);
    // Without the database the listed objects keep their six-digit identifiers.
    if (!selectIdentifiers(objectsText) && dbOpen)
        logMessage(tr("Identifiers kept from the last load"));
}

// Rebuilds the identifiers from scratch, so that two objects never share a unit after a card
// changed; a failed query keeps the table of the last good load.
bool WialonRelay::selectIdentifiers(const QString& objectsText)
{
    QSqlDatabase db = QSqlDatabase::database(dbConnectionName, false);
    const bool open = db.isValid() && db.isOpen();
    QHash<uint, QByteArray> fresh;
    if (allObjects) {
        if (!open)
            return false;
        QSqlQuery q(db);
        // LIKE makes the property name a pattern, so % and _ in IdFieldName act as wildcards. If
        // several rows match for one object, the last one read stays in the table.
        q.prepare(QStringLiteral("SELECT \"Id_objects\", \"Value\" FROM \"Objects_property\" WHERE \"Name\" LIKE ?"));
        q.addBindValue(idFieldName);
        if (!q.exec()) {
            logMessage(tr("Identifiers not read: %1").arg(q.lastError().text()));
            return false;
        }
        while (q.next())
            fresh.insert(q.value(0).toUInt(), q.value(1).toByteArray());
    } else if (objectsText.startsWith(QLatin1String("SQL:"))) {
        if (!open)
            return false;
        // The condition is the administrator's own SQL from the settings file.
        QString condition = objectsText;
        condition.remove(QStringLiteral("SQL: "));
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT \"Id_objects\", \"Value\" FROM \"Objects_property\" WHERE \"Name\" LIKE ? "
                                 "AND \"Id_objects\" IN (SELECT \"Id_objects\" FROM \"Objects_property\" WHERE %1)")
                      .arg(condition));
        q.addBindValue(idFieldName);
        if (!q.exec()) {
            logMessage(tr("Objects not selected: %1").arg(q.lastError().text()));
            return false;
        }
        while (q.next()) {
            const uint id = q.value(0).toUInt();
            // One query yields both the list and the table. An object that meets the condition but
            // has no identifier property is therefore not listed, and takeRecord passes over its
            // records without counting them.
            objects.append(id);
            fresh.insert(id, q.value(1).toByteArray());
        }
    } else {
        QSqlQuery q(db);
        if (open)
            q.prepare(QStringLiteral("SELECT \"Value\" FROM \"Objects_property\" WHERE \"Name\" LIKE ? AND \"Id_objects\" = ? "
                                     "ORDER BY \"Id\" LIMIT 1"));
        for (uint id : qAsConst(objects)) {
            // Object 42 starts with "000042". A property row, if found, replaces it even with an
            // empty value, and then takeRecord sends nothing for that object.
            QByteArray ident = QByteArray::number(id).rightJustified(6, '0');
            if (open) {
                q.addBindValue(idFieldName);
                q.addBindValue(id);
                if (!q.exec()) {
                    logMessage(tr("Identifier of object %1 not read: %2").arg(id).arg(q.lastError().text()));
                    return false;
                }
                if (q.next())
                    ident = q.value(0).toByteArray();
            }
            fresh.insert(id, ident);
        }
    }
    identifiers = fresh;
    return true;
}

void WialonRelay::takeRecord(const RecordMessage& message)
{
    const uint id = uint(message.record.id);
    // The list is checked before the identifier, so withoutIdentity counts records of chosen
    // objects alone.
    if (!allObjects && !objects.contains(id))
        return;
    const QByteArray ident = identifiers.value(id);
    // Several objects under one empty unit would mix on the platform: not sent.
    if (ident.isEmpty()) {
        ++withoutIdentity;
        return;
    }
    RecordMessage queued;
    queued.record = message.record;
    queued.kind = message.kind;
    // Protocol::encode takes the identifier from this field, which is why the device's own packet
    // is not copied.
    queued.packet = ident;
    relay.enqueue(queued);
}

QStringList WialonRelay::workLines() const
{
    return {QString::fromUtf8("Сервер: %1:%2").arg(remoteHost).arg(remotePort),
            QString::fromUtf8("Количество ретранслируемых объектов: %1")
                .arg(allObjects ? QString::fromUtf8("все") : QString::number(objects.size())),
            QString::fromUtf8("В очереди: %1, ждут подтверждения: %2").arg(relay.queued()).arg(relay.unconfirmed()),
            QString::fromUtf8("Без идентификатора (не отправлены): %1").arg(withoutIdentity)};
}

// Any card may hold an identifier, so the command and object are ignored and everything is read
// again.
bool WialonRelay::cardSaved(const QByteArray&, int)
{
    LoadSettings(iniPath);
    return true;
}

bool WialonRelay::reloadConfig()
{
    LoadSettings(iniPath);
    return true;
}
