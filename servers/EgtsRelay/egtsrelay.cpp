/*
 * Queues the bus records of the chosen objects on a link to one EGTS server. Loading the settings
 * fills the address, the dispatcher number, the object choice and the table of terminal
 * identifiers; takeRecord consults that choice and table to decide what is queued, and workLines
 * reports the counts. The link works through a pointer to the protocol member, so a dispatcher
 * number read on a reload lands in the same object the link uses.
 */
#include "servers/EgtsRelay/egtsrelay.h"

#include "common/tlog.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtEndian>

#ifndef RELAY_REVISION
#define RELAY_REVISION "0:000000000000"
#endif

EgtsRelay::EgtsRelay(QObject* parent)
    : RelayKernel(QStringLiteral(RELAY_REVISION), parent)
    , relay(&protocol, this)
{
    watch(&relay);
}

QList<QPair<QString, QString>> EgtsRelay::mainDefaults() const
{
    return {{QStringLiteral("RemoteHost"), QStringLiteral("127.0.0.1")},
            {QStringLiteral("RemotePort"), QStringLiteral("10000")},
            {QStringLiteral("Objects"), QString()},
            {QStringLiteral("DispatcherId"), QStringLiteral("0")}};
}

QString EgtsRelay::connectionName() const
{
    return QStringLiteral("Browser1");
}

bool EgtsRelay::LoadSettings(QString path)
{
    const bool ok = RelayKernel::LoadSettings(path);
    relay.setLimits(limits);
    relay.setPeer(remoteHost, remotePort);
    // The link is started by the first load alone; a later load only hands it the limits and the
    // address.
    if (!started) {
        started = true;
        relay.start();
    }
    return ok;
}

void EgtsRelay::loadMain(QSettings& s, bool dbOpen)
{
    remoteHost = s.value(QStringLiteral("RemoteHost")).toString();
    remotePort = quint16(s.value(QStringLiteral("RemotePort")).toUInt());
    protocol.dispatcherId = s.value(QStringLiteral("DispatcherId")).toUInt();
    const QString objectsText = s.value(QStringLiteral("Objects")).toString();
    allObjects = objectsText == QLatin1String("*");
    objects = idList(objectsText);
    // Emptied before the database is tried: with no database or a failed query no object has an
    // identifier, and takeRecord counts its records instead of queueing them.
    terminals.clear();
    if (!dbOpen)
        return;
    QSqlQuery q(QSqlDatabase::database(dbConnectionName, false));
    if (!q.exec(QStringLiteral("SELECT \"Id_objects\", \"Value\" FROM \"Objects_property\" WHERE \"Name\" LIKE 'modem'"))) {
        logMessage(tr("Terminal identifiers not read: %1").arg(q.lastError().text()));
        return;
    }
    while (q.next()) {
        const uint id = q.value(0).toUInt();
        if (!allObjects && !objects.contains(id))
            continue;
        // Text that is no number converts to 0, which takeRecord treats like a missing identifier.
        terminals.insert(id, q.value(1).toString().toUInt());
    }
}

void EgtsRelay::takeRecord(const RecordMessage& message)
{
    const uint id = uint(message.record.id);
    if (!allObjects && !objects.contains(id))
        return;
    const quint32 oid = terminals.value(id);
    // OID 0 names no terminal on the platform: not sent.
    if (oid == 0) {
        ++withoutIdentity;
        return;
    }
    RecordMessage queued;
    queued.record = message.record;
    queued.kind = message.kind;
    // Identifier 200005 (0x00030D45) is stored as 45 0d 03 00, whatever the byte order of the
    // machine.
    queued.packet.resize(4);
    qToLittleEndian<quint32>(oid, queued.packet.data());
    relay.enqueue(queued);
}

QStringList EgtsRelay::workLines() const
{
    return {QString::fromUtf8("Сервер: %1:%2").arg(remoteHost).arg(remotePort),
            QString::fromUtf8("Количество ретранслируемых объектов: %1")
                .arg(allObjects ? QString::fromUtf8("все") : QString::number(objects.size())),
            QString::fromUtf8("В очереди: %1, ждут подтверждения: %2").arg(relay.queued()).arg(relay.unconfirmed()),
            QString::fromUtf8("Без идентификатора (не отправлены): %1").arg(withoutIdentity)};
}
