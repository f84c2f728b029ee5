/*
 * Relays records and object cards between the local bus and peer servers over UDP. NewData sends
 * bus records to the peers that list the object, and takeDatagram admits what peers send, which
 * goes to the bus under local ids found by guid. For cards only a hash goes out on a timer; a
 * receiver whose copy differs asks with "GetCard", and SaveCard stores the "Card" that answers.
 * LoadSettings fills servers, offeredCardIds and cards and has to run before Start, which uses its
 * port and interval. The map cards is keyed by guid, servers by settings group.
 */
#include "servers/Retranslator/retranslator.h"

#include "bus/commandlist.h"
#include "common/devicenumbers.h"
#include "common/recordmessage.h"
#include "common/savednotices.h"
#include "common/settings.h"
#include "common/tlog.h"

#include <QCryptographicHash>
#include <QNetworkDatagram>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#ifndef RELAY_REVISION
// A revision given by the build wins over this one. It has to be a string literal, because
// aboutText puts it into QStringLiteral.
#define RELAY_REVISION "0:000000000000"
#endif

namespace {

bool reservedGroup(const QString& g)
{
    // Every other group of the settings file is taken as a peer. A name missing here would be
    // loaded as one by LoadSettings, and setSchema would delete its section when a saved list does
    // not name it.
    return g == QLatin1String("Base") || g == QLatin1String("Keldrun") || g == QLatin1String("Main");
}

// "a.b.c.d" for an IPv4-mapped address, as peers are configured.
QString plainAddress(const QHostAddress& a)
{
    bool v4 = false;
    const quint32 ip = a.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip).toString() : a.toString();
}

QList<quint32> blankList(const QString& text)
{
    // Parts that are not unsigned numbers are skipped without a word: "7 x  9" gives 7 and 9, as
    // "x" and the empty part between the two blanks both fail to convert.
    QList<quint32> ids;
    for (const QString& part : text.split(QLatin1Char(' '))) {
        bool ok = false;
        const uint id = part.toUInt(&ok);
        if (ok)
            ids.append(id);
    }
    return ids;
}

QString sqlColumnText(QSqlDatabase db, const QString& sql, bool* ok)
{
    // Joins the first column into the form blankList reads: rows 3 and 5 give "3 5 ". A failed
    // query gives an empty text and ok false.
    QSqlQuery q(db);
    QString out;
    *ok = q.exec(sql);
    while (*ok && q.next())
        out += q.value(0).toString() + QLatin1Char(' ');
    return out;
}

} // namespace

Retranslator::Retranslator(QObject* parent)
    : TServerPlugin(parent)
    , udpSocket(this)
{
    connect(&udpSocket, &QUdpSocket::readyRead, this, &Retranslator::UdpDatagrams);
    // The socket signals no more datagrams until the waiting ones are read.
    connect(connector, &TConnector::dataWritten, this, [this] {
        if (datagramsWait && connector->peerBacklogBytes() <= BusBacklogBytes) {
            datagramsWait = false;
            // Queued, so that UdpDatagrams, which itself writes to the connector, does not run
            // inside the connector's own signal.
            QMetaObject::invokeMethod(this, &Retranslator::UdpDatagrams, Qt::QueuedConnection);
        }
    });
    connect(&cardHashTimer, &QTimer::timeout, this, &Retranslator::TimerEvent);
    connect(&statisticsTimer, &QTimer::timeout, this, &Retranslator::PrintStatistic);
    // Spaces out the hashes of forceQueue: forceNext sends one card each tick, so ten queued cards
    // take about a second instead of leaving in one burst.
    forceTimer.setInterval(100);
    connect(&forceTimer, &QTimer::timeout, this, &Retranslator::forceNext);
    connect(connector, SIGNAL(NewCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)), this,
            SLOT(AdminCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)));
    connect(connector, SIGNAL(NewData(uchar,QByteArray&,TMyLocalSocket*)), this,
            SLOT(NewData(uchar,QByteArray&,TMyLocalSocket*)));
}

Retranslator::~Retranslator()
{
    // The socket outlives the other members: it must not call back into them as it closes.
    udpSocket.disconnect(this);
}

bool Retranslator::LoadSettings(QString path)
{
    iniPath = path.isEmpty() ? getIniNameDefault(false) : path;
    TServerPlugin::LoadSettings(iniPath);
    QSettings s(iniPath, QSettings::IniFormat);
    QSettings* t = prepareTemplateSettings();
    t->beginGroup(QStringLiteral("Main"));
    t->setValue(QStringLiteral("UDP_Port"), QStringLiteral("5050"));
    t->setValue(QStringLiteral("Id"), QStringLiteral("0"));
    t->setValue(QStringLiteral("EndPoint"), QStringLiteral("1"));
    t->setValue(QStringLiteral("Name"), QStringLiteral("0"));
    t->setValue(QStringLiteral("EnableCompression"), QStringLiteral("0"));
    t->setValue(QStringLiteral("CommandTTL"), QStringLiteral("0"));
    t->setValue(QStringLiteral("NavDataTTL"), QStringLiteral("0"));
    t->setValue(QStringLiteral("SendHashTmeout"), QStringLiteral("60"));
    t->setValue(QStringLiteral("isDinamicIP"), QStringLiteral("0"));
    t->setValue(QStringLiteral("MaxInflate"), QString::number(4 * 1024 * 1024));
    t->endGroup();
    t->sync();
    rebuildSettingsByTemplate(s, *t);

    s.beginGroup(QStringLiteral("Main"));
    udpPort = s.value(QStringLiteral("UDP_Port")).toInt();
    serverId = quint16(s.value(QStringLiteral("Id")).toInt());
    endPoint = quint8(s.value(QStringLiteral("EndPoint")).toInt());
    serverName = s.contains(QStringLiteral("Name")) ? s.value(QStringLiteral("Name")).toString() : QString::number(serverId);
    compression = quint8(s.value(QStringLiteral("EnableCompression")).toInt());
    // The field is signed on the wire: 0 to 127 relays.
    const int navTtl = s.value(QStringLiteral("NavDataTTL")).toInt();
    ttl = qint8(qBound(0, navTtl, 127));
    // The two differ only when the bound was applied: 300 becomes 127 and -5 becomes 0, each with
    // a log line. makePacket puts this ttl on commands as well as on records.
    if (navTtl != ttl)
        logMessage(tr("NavDataTTL %1 out of 0..127: %2 is used").arg(navTtl).arg(int(ttl)));
    sendHashTimeout = s.value(QStringLiteral("SendHashTmeout")).toInt();
    dynamicIp = s.value(QStringLiteral("isDinamicIP")).toInt() != 0;
    // MaxAnnouncement is the floor, so a small value, or text that reads as 0, cannot bring the
    // limit for known peers below the one for announcements.
    maxInflate = qMax(MaxAnnouncement, s.value(QStringLiteral("MaxInflate")).toInt());
    s.endGroup();

    const QSet<quint32> offeredBefore = offeredCardIds;
    offeredCardIds.clear();
    servers.clear();
    statistics.clear();

    dbConnectionName = connector->GetServerName() + QStringLiteral("_Browser");
    // servers is already empty at this point, so without a database no peer is known and
    // takeDatagram drops whatever arrives.
    if (!openDataBaseBySettings(dbConnectionName, s, QStringLiteral("Base"), QString()))
        return false;
    QSqlDatabase db = QSqlDatabase::database(dbConnectionName, false);
    for (const QString& g : s.childGroups()) {
        if (reservedGroup(g))
            continue;
        s.beginGroup(g);
        Server srv;
        srv.name = g;
        // Has to be an address in the form plainAddress gives: takeDatagram compares the two as
        // text, and QHostAddress in send does not look up host names.
        srv.host = s.value(QStringLiteral("Host")).toString();
        srv.port = s.value(QStringLiteral("Port")).toInt();
        srv.dynamicHost = s.value(QStringLiteral("DynamicHost")).toInt() == 1;
        bool ok = true;
        QString objectsText = s.value(QStringLiteral("Objects")).toString();
        const QString objectsSql = s.value(QStringLiteral("ObjectsFromSQL")).toString();
        // A query, when there is one, takes the place of the written list; if it fails the list is
        // empty and this peer gets no records.
        if (!objectsSql.isEmpty())
            objectsText = sqlColumnText(db, objectsSql, &ok);
        srv.objects = blankList(objectsText);
        QString cardsText = s.value(QStringLiteral("Cards")).toString();
        const QString cardsSql = s.value(QStringLiteral("CardsFromSQL")).toString();
        if (!cardsSql.isEmpty())
            cardsText = sqlColumnText(db, cardsSql, &ok);
        srv.cards = blankList(cardsText);
        // The union over all peers: it tells that a card is offered to somebody. Whether one peer
        // may have it is asked of that peer's own list each time.
        for (quint32 id : qAsConst(srv.cards))
            offeredCardIds.insert(id);
        servers.insert(g, srv);
        s.endGroup();
    }
    // A card no longer offered is forgotten as sent. With 3 and 5 offered before and 5 and 8 now,
    // 3 leaves sentCardIds and 5 keeps its mark.
    for (quint32 id : offeredBefore) {
        if (!offeredCardIds.contains(id))
            sentCardIds.remove(id);
    }
    // Comes last, because LoadCard sets each card's offered flag from offeredCardIds, which the
    // loop over the groups has just filled.
    LoadCards();
    return true;
}

void Retranslator::Start()
{
    // Both families: an IPv4 peer arrives as an IPv4-mapped address, compared in plain form.
    if (!udpSocket.bind(QHostAddress::Any, quint16(udpPort)))
        logMessage(tr("Error: Cannot open UDP port!!!"));
    // The setting is in seconds, the timer in milliseconds: 60 becomes 60000. Each tick sends the
    // hash of one card, so with ten offered cards a full round takes ten minutes.
    cardHashTimer.start(sendHashTimeout * 1000);
    statisticsTimer.start(10000);
}

void Retranslator::Restart()
{
    // The socket must be closed before Start can bind it again. The settings are not read here: a
    // new port or interval counts only after LoadSettings.
    udpSocket.close();
    cardHashTimer.stop();
    statisticsTimer.stop();
    Start();
}

void Retranslator::inData(const QString& text)
{
    if (inputDataOn)
        SetAction(QByteArrayLiteral("InData"), text.toUtf8(), QByteArray(), QColor(Qt::blue), -1);
}

Packet Retranslator::makePacket(qint8 type, const QByteArray& payload, qint32 targetId) const
{
    Packet p;
    p.serverId = qint16(serverId);
    p.serverName = serverName;
    p.targetId = targetId;
    p.type = type;
    p.ttl = ttl;
    p.compressed = qint8(compression);
    // Only the value 1 compresses, and takeDatagram inflates only on 1. Any other value travels in
    // the packet with the payload left as it is.
    p.payload = compression == 1 ? compressPayload(payload) : payload;
    return p;
}

void Retranslator::send(const QByteArray& datagram, const QString& host, int port)
{
    // The size is that of the finished datagram, so a compressed payload is judged by its packed
    // length. Nothing is split: what is too long is logged and dropped.
    if (datagram.size() > MaxDatagram) {
        logMessage(tr("Datagram of %1 bytes to %2:%3 is over %4 bytes: not sent").arg(datagram.size()).arg(host).arg(port).arg(MaxDatagram));
        return;
    }
    udpSocket.writeDatagram(datagram, QHostAddress(host), quint16(port));
}

void Retranslator::NewData(uchar type, QByteArray& data, TMyLocalSocket*)
{
    if (type != BusDataRecord)
        return;
    RecordMessage m;
    if (!RecordMessage::decode(data, m))
        return;
    // Records this server put on the bus from its peers never go out again.
    if (m.flag == 1)
        return;
    const quint32 id = quint32(m.record.id);
    for (auto it = servers.cbegin(); it != servers.cend(); ++it) {
        if (!it->objects.contains(id))
            continue;
        QByteArray payload;
        QDataStream out(&payload, QIODevice::WriteOnly);
        // Ids are local to a site, so the guid goes in front and the receiver finds its own id by
        // it. handleNavData reads the three parts in this order.
        v11(out) << GuidByKey(id) << m.record << m.kind;
        send(makePacket(ptNavData, payload).getData(), it->host, it->port);
        // The key is built as srcKey is in takeDatagram, so what goes to a peer and what comes
        // from it are counted in one entry.
        ++statistics[it->host + QLatin1Char(':') + QString::number(it->port)].sentNavData;
    }
}

void Retranslator::UdpDatagrams()
{
    while (udpSocket.hasPendingDatagrams()) {
        // A keeping peer that holds every record it is given (TConnector) is bounded only by its
        // writers holding back.
        if (connector->peerBacklogBytes() > BusBacklogBytes) {
            // Logged once for each hold-back: while the flag is set, further calls return without
            // a message.
            if (!datagramsWait)
                logMessage(tr("More than %1 KiB of records wait for the bus peers: datagrams wait until they take some")
                               .arg(BusBacklogBytes / 1024));
            datagramsWait = true;
            return;
        }
        const QNetworkDatagram d = udpSocket.receiveDatagram();
        takeDatagram(d.data(), d.senderAddress(), quint16(d.senderPort()));
    }
}

void Retranslator::takeDatagram(const QByteArray& bytes, const QHostAddress& from, quint16 fromPort)
{
    const QString srcHost = plainAddress(from);
    const int srcPort = fromPort;
    const QString srcKey = srcHost + QLatin1Char(':') + QString::number(srcPort);
    Packet p;
    p.setData(bytes);
    if (p.type != ptNavData && p.type != ptCommand)
        return;
    bool fromPeer = false;
    // A sender counts as a peer by address and port together. The server name inside the packet is
    // not looked at here; it matters only for the announcements below.
    for (const Server& s : qAsConst(servers)) {
        if (s.host == srcHost && s.port == srcPort) {
            fromPeer = true;
            break;
        }
    }
    if (!fromPeer) {
        // Only an address announcement of a peer that may move, read within a small bound.
        if (p.type != ptCommand)
            return;
        // Names are collected rather than references, since the loop that applies the move changes
        // the map through servers[n]. The moving peer's own "Name" setting must equal its group
        // name here.
        QList<QString> movable;
        for (const Server& s : qAsConst(servers)) {
            if (s.dynamicHost && s.name == p.serverName)
                movable << s.name;
        }
        if (movable.isEmpty())
            return;
        // A plain payload is measured as it came; a compressed one is measured while it inflates,
        // by the limit passed to decompressPayload.
        if (p.compressed != 1 && p.payload.size() > MaxAnnouncement) {
            logMessage(tr("Announcement of %1 from %2: %3 bytes, dropped").arg(p.serverName, srcKey).arg(p.payload.size()));
            return;
        }
        const QByteArray payload = p.compressed == 1 ? decompressPayload(p.payload, MaxAnnouncement) : p.payload;
        if (p.compressed == 1 && payload.isEmpty()) {
            logMessage(tr("Announcement of %1 from %2 does not inflate within %3 bytes: dropped").arg(p.serverName, srcKey).arg(MaxAnnouncement));
            return;
        }
        QDataStream in(payload);
        QByteArray name;
        v11(in) >> bounded(name);
        // The announcement is needed for one datagram only. Once the address is taken over, the
        // same peer's next ones match a known peer and reach handleCommand, where no branch takes
        // this name.
        if (name != "isDinamicIP")
            return;
        for (const QString& n : movable) {
            Server& s = servers[n];
            logMessage(tr("Peer %1 moves from %2:%3 to %4").arg(n, s.host).arg(s.port).arg(srcKey));
            statistics.remove(s.host + QLatin1Char(':') + QString::number(s.port));
            // The move is kept in memory only. The settings file still holds the old address, and
            // the next LoadSettings brings it back until the peer announces itself again.
            s.host = srcHost;
            s.port = srcPort;
            statistics[srcKey] = ServerStatistic();
        }
        return;
    }
    const QByteArray payload = p.compressed == 1 ? decompressPayload(p.payload, maxInflate) : p.payload;
    // The last condition lets a packet with no payload at all pass: nothing was there to inflate,
    // so that is no failure.
    if (p.compressed == 1 && payload.isEmpty() && !p.payload.isEmpty()) {
        logMessage(tr("Datagram from %1 does not inflate within %2 bytes: dropped").arg(srcKey).arg(maxInflate));
        return;
    }
    if (p.type == ptNavData)
        handleNavData(p, payload, srcKey, srcHost, srcPort);
    else
        handleCommand(p, payload, srcKey, srcHost, srcPort);
}

void Retranslator::handleNavData(Packet& p, const QByteArray& payload, const QString& srcKey, const QString& srcHost,
                                 int srcPort)
{
    QDataStream in(payload);
    v11(in);
    QByteArray guid;
    MobData record;
    qint8 kind = 0;
    in >> bounded(guid) >> record >> kind;
    ++statistics[srcKey].receivedNavData;
    const auto card = cards.constFind(guid);
    if (card == cards.constEnd()) {
        // Without a card the guid has no local id, so this record is dropped. The card is asked of
        // every peer, as the one that sent the record may have only passed it on; later records
        // get through once the card is stored.
        QByteArray request;
        QDataStream out(&request, QIODevice::WriteOnly);
        v11(out) << QByteArrayLiteral("GetCard") << guid;
        const QByteArray datagram = makePacket(ptCommand, request).getData();
        for (const Server& s : qAsConst(servers)) {
            send(datagram, s.host, s.port);
            ServerStatistic& st = statistics[s.host + QLatin1Char(':') + QString::number(s.port)];
            ++st.sentCommands;
            ++st.sentCardRequests;
        }
        return;
    }
    const quint32 id = card->id;
    inData(tr("Received NavData from Host: %3 Port: %4.\nKey %2\nGuid %1")
               .arg(QString::fromUtf8(guid))
               .arg(id)
               .arg(srcHost)
               .arg(srcPort));
    if (p.ttl > 0) {
        // Each relay takes one off, which ends any circle of servers: a packet that leaves its
        // maker with 2 is passed on by two relays, the second sending 0, and the third keeps it.
        // The maker's name and packed payload go on unchanged.
        --p.ttl;
        const QByteArray datagram = p.getData();
        for (const Server& s : qAsConst(servers)) {
            // Never back to where it came from, and only to peers that list the object.
            if ((s.host == srcHost && s.port == srcPort) || !s.objects.contains(id))
                continue;
            send(datagram, s.host, s.port);
            ++statistics[s.host + QLatin1Char(':') + QString::number(s.port)].sentNavData;
        }
    }
    if (id == 0)
        return;
    RecordMessage m;
    m.record = record;
    m.record.id = int(id);
    m.kind = kind;
    // This mark is what NewData tests: without it a record from one peer would leave again for all
    // peers that list the object.
    m.flag = 1;
    connector->SetDataAll(BusDataRecord, m.encode());
}

// Every command handleCommand below takes from a peer, placed as one that stores or one that does
// not: a new branch adds its name to one of the two. A peer's card names no version (the wire has
// no room for one); it is refused for this site's own objects and when it gives its object the
// device number of another one. "isDinamicIP" is read before these, from a peer that moved.
namespace {

const char* const kPeerWriters[] = {"Card"};
const char* const kPeerReaders[] = {"CardHash", "GetCard"};

} // namespace

QList<QByteArray> Retranslator::peerWritingCommands()
{
    return commandList(kPeerWriters);
}

QList<QByteArray> Retranslator::peerReadingCommands()
{
    return commandList(kPeerReaders);
}

void Retranslator::handleCommand(Packet& p, const QByteArray& payload, const QString& srcKey, const QString& srcHost,
                                 int srcPort)
{
    QDataStream in(payload);
    v11(in);
    ServerStatistic& st = statistics[srcKey];
    ++st.receivedCommands;
    QString text = tr("New command: %1 Port: %2").arg(srcHost).arg(srcPort);
    QByteArray name;
    in >> bounded(name);
    text += tr("\nCommand name: '%1'").arg(QString::fromUtf8(name));
    auto isSource = [&](const Server& s) { return s.host == srcHost && s.port == srcPort; };
    // Hands the packet on as it came, with one less ttl, to the other peers whose card list holds
    // the object. A packet addressed to this server stops here. An unknown guid gives a default
    // Card with id 0 and so goes nowhere.
    auto relayToCardPeers = [&](const QByteArray& guid) {
        if (p.targetId == qint32(serverId) || p.ttl <= 0)
            return;
        --p.ttl;
        const quint32 localId = cards.value(guid).id;
        const QByteArray datagram = p.getData();
        for (const Server& s : qAsConst(servers)) {
            if (isSource(s) || localId == 0 || !s.cards.contains(localId))
                continue;
            send(datagram, s.host, s.port);
            ++statistics[s.host + QLatin1Char(':') + QString::number(s.port)].sentCommands;
        }
    };

    if (name == "CardHash") {
        QByteArray guid, hash;
        in >> bounded(guid) >> bounded(hash);
        // Done before the early returns below, because peers further on may need the hash even
        // when this server's copy is its own or already equal.
        relayToCardPeers(guid);
        text += tr("\nGuid: '%1'").arg(QString::fromUtf8(guid));
        const auto stored = cards.constFind(guid);
        if (stored != cards.constEnd() && stored->offered) {
            inData(text + tr("\nThis is my card. Skiping..."));
            return;
        }
        // A guid not known here is compared as a card without rows, so the hash of any card that
        // has content differs and the card is fetched.
        const QByteArray local = stored != cards.constEnd() ? stored->hash() : Card().hash();
        if (local == hash) {
            inData(text + tr("\nHash not modified. Skiping..."));
            return;
        }
        inData(text + tr("\nHash modified. Sending 'GetCard'") + tr("\nOld hash: %1").arg(QString::fromLatin1(local.toHex()))
               + tr("\nNew hash: %1").arg(QString::fromLatin1(hash.toHex())));
        QByteArray request;
        QDataStream out(&request, QIODevice::WriteOnly);
        v11(out) << QByteArrayLiteral("GetCard") << guid;
        // Sent to the address the datagram came from but addressed to the server that made it, so
        // a relay in between does not take itself for the target.
        send(makePacket(ptCommand, request, p.serverId).getData(), srcHost, srcPort);
        ServerStatistic& s2 = statistics[srcKey];
        ++s2.sentCommands;
        ++s2.receivedHashes;
        ++s2.sentCardRequests;
    } else if (name == "GetCard") {
        QByteArray guid;
        in >> bounded(guid);
        text += tr("\nGuid: '%1'").arg(QString::fromUtf8(guid));
        relayToCardPeers(guid);
        const auto stored = cards.constFind(guid);
        if (stored == cards.constEnd()) {
            inData(text + tr("\nNot have this card. Skip..."));
            return;
        }
        if (!stored->offered) {
            inData(text + tr("\nThis not my. Skip..."));
            return;
        }
        // Offered only means that some peer may have the card. The one that asks must have it in
        // its own list too.
        bool allowed = false;
        for (const Server& s : qAsConst(servers)) {
            if (isSource(s) && s.cards.contains(stored->id))
                allowed = true;
        }
        if (!allowed) {
            inData(text + tr("\nNo. Settings not alow send card to this server."));
            return;
        }
        inData(text + tr("\nOk. Send 'Card'"));
        QByteArray answer;
        QDataStream out(&answer, QIODevice::WriteOnly);
        v11(out) << QByteArrayLiteral("Card") << *stored;
        send(makePacket(ptCommand, answer, p.serverId).getData(), srcHost, srcPort);
        ServerStatistic& s2 = statistics[srcKey];
        ++s2.sentCommands;
        ++s2.receivedCardRequests;
        ++s2.sentCards;
    } else if (name == "Card") {
        Card card;
        in >> card;
        card.offered = false;
        QString peerName;
        if (p.targetId != qint32(serverId) && p.ttl > 0) {
            --p.ttl;
            const quint32 localId = cards.value(card.guid).id;
            const QByteArray datagram = p.getData();
            // The same relay rule as in relayToCardPeers, written out because the loop also picks
            // up the sender's group name on its way.
            for (const Server& s : qAsConst(servers)) {
                if (isSource(s)) {
                    peerName = s.name;
                } else if (localId != 0 && s.cards.contains(localId)) {
                    send(datagram, s.host, s.port);
                    ++statistics[s.host + QLatin1Char(':') + QString::number(s.port)].sentCommands;
                }
            }
        }
        const auto stored = cards.constFind(card.guid);
        if (stored != cards.constEnd() && stored->offered) {
            inData(text + tr("\nThis is my card. Skiping..."));
            return;
        }
        // The loop above does not run for a card addressed to this server or with its ttl used up.
        // SaveCard needs the name to choose the group of a new object.
        if (peerName.isEmpty()) {
            for (const Server& s : qAsConst(servers)) {
                if (isSource(s))
                    peerName = s.name;
            }
        }
        // SaveCard takes the card out of cards by its guid, so it has to be inserted first. If the
        // save fails, the kept map brings back the former card, or its absence.
        const QMap<QByteArray, Card> before = cards;
        cards.insert(card.guid, card);
        if (!SaveCard(card.guid, peerName)) {
            cards = before;
            inData(text + tr("\nCard not saved. Guid: %1").arg(QString::fromUtf8(card.guid)));
            return;
        }
        // A new guid may have joined the map, so the list of keys is taken again; the hash round
        // then starts from the first card.
        renewIterator();
        inData(text + tr("\nSave card. Guid: %1").arg(QString::fromUtf8(card.guid)));
        QByteArray idData;
        QDataStream out(&idData, QIODevice::WriteOnly);
        // Read from the map and not from card, whose id is still the sender's: SaveCard has
        // written the local id into the stored entry.
        v11(out) << qint32(cards.value(card.guid).id);
        SetAction(QByteArrayLiteral("ServerMessage"), QByteArrayLiteral("ReceivedCard"), idData, QColor(Qt::red), -1);
        ++statistics[srcKey].receivedCards;
    }
}

QByteArray Retranslator::GuidByKey(uint id) const
{
    // The map is keyed by guid, so the way back from an id is a scan over all cards, made for each
    // peer a record goes to.
    for (const Card& c : cards) {
        if (c.id == id)
            return c.guid;
    }
    return QByteArray("");
}

Card Retranslator::LoadCard(uint id)
{
    QSqlDatabase db = QSqlDatabase::database(dbConnectionName, false);
    QSqlQuery q(db);
    QByteArray guid;
    if (!q.exec(QStringLiteral("SELECT \"guid\" FROM \"Objects\" WHERE \"Id\" = %1").arg(id)) || !q.next()) {
        // Deleted meanwhile: no guid is made up for it, nor a card with no rows offered to peers.
        Card gone;
        gone.id = id;
        return gone;
    }
    guid = q.value(0).toString().toUtf8();
    // Peers know the object by this guid alone, so a new one is written to the row at once;
    // otherwise the next load would make up another and the peers would see a second object.
    if (guid.isEmpty()) {
        guid = QUuid::createUuid().toString().toUtf8();
        QSqlQuery u(db);
        u.prepare(QStringLiteral("UPDATE \"Objects\" SET \"guid\" = ? WHERE \"Id\" = %1").arg(id));
        u.addBindValue(QString::fromUtf8(guid));
        u.exec();
    }
    Card card;
    card.id = id;
    card.guid = guid;
    if (q.exec(QStringLiteral("SELECT \"Name\", \"Type\", \"Value\", \"Description\", \"Visible\" FROM \"Objects_property\" "
                              "WHERE \"Id_objects\" = %1 ORDER BY \"Name\" ASC")
                   .arg(id))) {
        while (q.next()) {
            CardRecord r;
            r.name = q.value(0).toString().toUtf8();
            r.type = qint16(q.value(1).toInt());
            r.value = q.value(2).toByteArray();
            r.description = q.value(3).toString().toUtf8();
            r.visible = q.value(4).toString().toUtf8();
            // Being own is true of this site only. The card and its hash carry "0" while the row
            // keeps "1", which SaveCard looks for to refuse a peer's card. Receivers store "0"
            // too, so the hashes of both sides agree.
            if (r.name == "is_own" && r.value == "1")
                r.value = "0";
            card.records.append(r);
        }
    }
    // Fixed at load time: a changed offer list reaches the cards only when they are loaded again.
    card.offered = offeredCardIds.contains(id);
    if (q.exec(QStringLiteral("SELECT \"Name\", \"Measure\", \"Quality\", \"Type\", \"Vid\", \"Enum\", \"Calculate\", \"Rate\" "
                              "FROM \"Sensors\" WHERE \"Id_objects\" = %1 ORDER BY \"Name\" ASC")
                   .arg(id))) {
        while (q.next()) {
            SensorRecord s;
            s.name = q.value(0).toString().toUtf8();
            s.measure = q.value(1).toString().toUtf8();
            s.quality = qint16(q.value(2).toInt());
            s.type = qint16(q.value(3).toInt());
            s.vid = q.value(4).toString().toUtf8();
            s.enumText = q.value(5).toString().toUtf8();
            s.calculate = q.value(6).toString().toUtf8();
            s.rate = q.value(7).toByteArray();
            card.sensors.append(s);
        }
    }
    return card;
}

void Retranslator::LoadCards()
{
    QSqlQuery q(QSqlDatabase::database(dbConnectionName, false));
    QList<uint> ids;
    if (q.exec(QStringLiteral("SELECT \"Id\" FROM \"Objects\""))) {
        while (q.next())
            ids << q.value(0).toUInt();
    }
    cards.clear();
    // The ids are read to the end first, then each card is loaded with queries of its own. An
    // object deleted in between comes back without a guid and is left out.
    for (uint id : qAsConst(ids)) {
        const Card c = LoadCard(id);
        if (!c.guid.isEmpty())
            cards.insert(c.guid, c);
    }
    renewIterator();
}

bool Retranslator::SaveCard(const QByteArray& guid, const QString& peerName)
{
    // Everything up to the commit is one transaction, and each error after its start leaves
    // through fail, whose rollback brings back the old rows and frees the locks. The order is:
    // find or create the object, refuse this site's own, replace properties, judge the device
    // number, replace sensors, see to a group.
    const Card card = cards.value(guid);
    QSqlDatabase db = QSqlDatabase::database(dbConnectionName, false);
    if (!db.transaction()) {
        logMessage(tr("Card %1 not saved: %2").arg(QString::fromUtf8(guid), db.lastError().text()));
        return false;
    }
    QSqlQuery q(db);
    auto fail = [&](const QString& why) {
        db.rollback();
        logMessage(tr("Card %1 from %2 not saved: %3").arg(QString::fromUtf8(guid), peerName, why));
        return false;
    };
    // The object's row stays locked to the commit, as the objects server's card save locks it:
    // otherwise each writer's DELETE misses the other's new rows and the object keeps both cards.
    const auto lookUp = [&] {
        q.prepare(QStringLiteral("SELECT \"Id\" FROM \"Objects\" WHERE \"guid\" = ? ORDER BY \"Id\" LIMIT 1 FOR UPDATE"));
        q.addBindValue(QString::fromUtf8(guid));
        return q.exec();
    };
    if (!lookUp())
        return fail(q.lastError().text());
    bool existed = q.next();
    // A new object is looked for again under a lock no other writer of objects passes until the
    // commit: another instance storing the same peer's card meanwhile would go unseen, and the
    // guid would name two objects.
    if (!existed) {
        // In PostgreSQL this mode conflicts with itself and with the lock that inserts, updates
        // and deletes take, while plain reads go on. The second lookup must follow it, as only
        // then can no new row appear.
        if (!q.exec(QStringLiteral("LOCK TABLE \"Objects\" IN SHARE ROW EXCLUSIVE MODE")) || !lookUp())
            return fail(q.lastError().text());
        existed = q.next();
    }
    uint id = 0;
    if (existed) {
        id = q.value(0).toUInt();
    } else {
        q.prepare(QStringLiteral("INSERT INTO \"Objects\" (\"guid\") VALUES (?) RETURNING \"Id\""));
        q.addBindValue(QString::fromUtf8(guid));
        if (!q.exec() || !q.next())
            return fail(q.lastError().text());
        id = q.value(0).toUInt();
    }
    // handleCommand has refused the offered cards it found in memory. Here the database is asked,
    // which may know a guid that cards does not hold. A row inserted just above needs no such
    // test.
    if (existed) {
        // This site's own objects are described here, never by a peer.
        if (offeredCardIds.contains(id))
            return fail(tr("object %1 is offered by this server").arg(id));
        q.prepare(QStringLiteral("SELECT 1 FROM \"Objects_property\" WHERE \"Id_objects\" = ? AND \"Name\" = 'is_own' "
                                 "AND \"Value\" = '1'::bytea"));
        q.addBindValue(id);
        if (!q.exec())
            return fail(q.lastError().text());
        if (q.next())
            return fail(tr("object %1 is this site's own").arg(id));
    }
    // The device number and type as stored before: only a card that changes them is judged, so an
    // older clash does not stop the peer's other changes.
    const auto identity = [&](QByteArray* out) {
        // The length in front keeps the two columns apart: "12" and "3" give "2:123", while "1"
        // and "23" give "1:123". No row gives an empty array, which means below that there is no
        // device to judge.
        q.prepare(DeviceNumbers::identitiesSql());
        // The text form of a PostgreSQL array with one element: id 42 becomes {42}.
        q.addBindValue(QStringLiteral("{%1}").arg(id));
        if (!q.exec())
            return false;
        *out = q.next() ? QByteArray::number(q.value(1).toByteArray().size()) + ':' + q.value(1).toByteArray()
                              + q.value(2).toByteArray()
                        : QByteArray();
        return true;
    };
    QByteArray device;
    // Must be read before the DELETE below, which removes the properties of the object; afterwards
    // there would be nothing to compare the new card with.
    if (!identity(&device))
        return fail(q.lastError().text());
    // The old rows are deleted and not merged, so a property or sensor the peer has removed
    // disappears here as well.
    q.prepare(QStringLiteral("DELETE FROM \"Objects_property\" WHERE \"Id_objects\" = ?"));
    q.addBindValue(id);
    if (!q.exec())
        return fail(q.lastError().text());
    q.prepare(QStringLiteral("DELETE FROM \"Sensors\" WHERE \"Id_objects\" = ?"));
    q.addBindValue(id);
    if (!q.exec())
        return fail(q.lastError().text());
    // Prepared once and run for each record. The values are bound by position, so the calls below
    // must keep the order of this column list.
    q.prepare(QStringLiteral("INSERT INTO \"Objects_property\" (\"Type\", \"Value\", \"Description\", \"Visible\", "
                             "\"Id_objects\", \"Name\") VALUES (?, ?, ?, ?, ?, ?)"));
    for (const CardRecord& r : card.records) {
        q.addBindValue(int(r.type));
        // A "1" stored from a peer would turn the object into this site's own, and the check above
        // would then refuse every later card for it.
        q.addBindValue(r.name == "is_own" ? QByteArray("0") : r.value);
        q.addBindValue(QString::fromUtf8(r.description));
        q.addBindValue(QString::fromUtf8(r.visible));
        q.addBindValue(id);
        q.addBindValue(QString::fromUtf8(r.name));
        if (!q.exec())
            return fail(q.lastError().text());
    }
    // A receiver knows a device by its number within its type: a peer's card may not give this
    // object the number of another one, which would then take the other's records.
    QByteArray newDevice;
    if (!identity(&newDevice))
        return fail(q.lastError().text());
    // Read inside the same transaction, newDevice already reflects the rows just inserted. When it
    // is empty or unchanged, neither the lock nor the search for a clash is needed.
    if (!newDevice.isEmpty() && newDevice != device) {
        if (!q.exec(DeviceNumbers::lockSql()))
            return fail(q.lastError().text());
        q.prepare(DeviceNumbers::clashSql());
        q.addBindValue(QStringLiteral("{%1}").arg(id));
        if (!q.exec())
            return fail(q.lastError().text());
        // Refusing this late is possible because the rollback also undoes the deletes and inserts
        // above: the object keeps its former card whole.
        if (q.next())
            return fail(tr("its device number is that of object %1 (same device type)").arg(q.value(1).toInt()));
    }
    q.prepare(QStringLiteral("INSERT INTO \"Sensors\" (\"Id_objects\", \"Name\", \"Measure\", \"Quality\", \"Type\", \"Vid\", "
                             "\"Enum\", \"Calculate\", \"Rate\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const SensorRecord& s : card.sensors) {
        q.addBindValue(id);
        q.addBindValue(QString::fromUtf8(s.name));
        q.addBindValue(QString::fromUtf8(s.measure));
        q.addBindValue(int(s.quality));
        q.addBindValue(int(s.type));
        q.addBindValue(QString::fromUtf8(s.vid));
        q.addBindValue(QString::fromUtf8(s.enumText));
        q.addBindValue(QString::fromUtf8(s.calculate));
        q.addBindValue(s.rate);
        if (!q.exec())
            return fail(q.lastError().text());
    }
    q.prepare(QStringLiteral("SELECT 1 FROM \"Groups_objects\" WHERE \"Id_object\" = ?"));
    q.addBindValue(id);
    if (!q.exec())
        return fail(q.lastError().text());
    // An object that is already in some group stays where it was put. Only one without a group
    // goes to the group named after the peer, which is created when missing.
    if (!q.next()) {
        // Looked up under the lock, held to the commit: another instance adding the peer's group
        // meanwhile would go unseen and the peer would get two groups of its name. "Groups"."Id"
        // has no sequence either: the next number is taken under the same lock.
        if (!q.exec(QStringLiteral("LOCK TABLE \"Groups\" IN SHARE ROW EXCLUSIVE MODE")))
            return fail(q.lastError().text());
        q.prepare(QStringLiteral("SELECT \"Id\" FROM \"Groups\" WHERE \"Name\" = ? ORDER BY \"Id\" LIMIT 1"));
        q.addBindValue(peerName);
        if (!q.exec())
            return fail(q.lastError().text());
        qint64 group = 0;
        if (q.next()) {
            group = q.value(0).toLongLong();
        } else {
            // The next free number: a highest Id of 7 gives 8, and an empty table, where max is
            // null, gives 1.
            if (!q.exec(QStringLiteral("SELECT coalesce(max(\"Id\"), 0) + 1 FROM \"Groups\"")) || !q.next())
                return fail(q.lastError().text());
            group = q.value(0).toLongLong();
            q.prepare(QStringLiteral("INSERT INTO \"Groups\" (\"Id\", \"Name\", \"IsRoot\") VALUES (?, ?, TRUE)"));
            q.addBindValue(group);
            q.addBindValue(peerName);
            if (!q.exec())
                return fail(q.lastError().text());
        }
        q.prepare(QStringLiteral("INSERT INTO \"Groups_objects\" (\"Id_group\", \"Id_object\") VALUES (?, ?)"));
        q.addBindValue(group);
        q.addBindValue(id);
        if (!q.exec())
            return fail(q.lastError().text());
    }
    if (!db.commit())
        return fail(db.lastError().text());
    // Only after the commit does the local id take the place of the sender's, so a failed save
    // leaves no id behind that the database does not have.
    cards[guid].id = id;
    if (existed)
        logMessage(tr("Card of object %1 replaced by the card %2 from %3").arg(id).arg(QString::fromUtf8(guid), peerName));
    return true;
}

void Retranslator::renewIterator()
{
    // A list of its own, so the round in TimerEvent keeps its place while cards changes. Each key
    // is looked up again before use, as its card may be gone.
    iteratorKeys = cards.keys();
    iteratorPos = 0;
}

void Retranslator::TimerEvent()
{
    if (iteratorPos < 0)
        return;
    if (iteratorPos >= iteratorKeys.size())
        iteratorPos = 0;
    // One offered card for each tick, the others are passed over. With keys A, B, C and B not
    // offered, the first tick sends A, the second C, and the third starts again at A. A tick that
    // finds no more offered cards up to the end sends nothing.
    while (iteratorPos < iteratorKeys.size()) {
        const QByteArray key = iteratorKeys.at(iteratorPos++);
        const auto it = cards.constFind(key);
        if (it != cards.constEnd() && it->offered) {
            SendCardHash(*it);
            return;
        }
    }
}

void Retranslator::SendCardHash(const Card& card)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    const QByteArray hash = card.hash();
    // Only the hash travels, so an unchanged card costs a small datagram. The receiver compares it
    // with its own copy and asks for the card itself when they differ.
    v11(out) << QByteArrayLiteral("CardHash") << card.guid << hash;
    const QByteArray datagram = makePacket(ptCommand, payload).getData();
    for (const Server& s : qAsConst(servers)) {
        if (!s.cards.contains(card.id))
            continue;
        send(datagram, s.host, s.port);
        // Remembered by local id once at least one peer lists the card; LoadSettings takes out the
        // ids that are no longer offered.
        sentCardIds.insert(card.id);
        inData(QStringLiteral("Send hash to %1 %2. Hash: ").arg(s.host).arg(s.port) + QString::fromLatin1(hash.toHex()));
        ServerStatistic& st = statistics[s.host + QLatin1Char(':') + QString::number(s.port)];
        ++st.sentCommands;
        ++st.sentHashes;
    }
}

void Retranslator::SendCardHash(uint id)
{
    // The copy shares its data with cards and keeps c valid even if the map changes during the
    // send.
    const QMap<QByteArray, Card> copy = cards;
    for (const Card& c : copy) {
        if (c.id == id) {
            if (offeredCardIds.contains(id))
                SendCardHash(c);
            return;
        }
    }
}

void Retranslator::forceNext()
{
    // The timer stops itself on the first tick that finds the queue empty, so whoever fills the
    // queue has to start it again.
    if (forceQueue.isEmpty()) {
        forceTimer.stop();
        return;
    }
    SendCardHash(uint(forceQueue.takeFirst()));
}

void Retranslator::PrintStatistic()
{
    // The announcement rides on the statistics timer, every 10 seconds and whether or not the
    // statistics are shown. Peers that allow this server to move take its new address from where
    // the datagram came.
    if (dynamicIp) {
        QByteArray payload;
        QDataStream out(&payload, QIODevice::WriteOnly);
        v11(out) << QByteArrayLiteral("isDinamicIP") << true;
        const QByteArray datagram = makePacket(ptCommand, payload).getData();
        for (const Server& s : qAsConst(servers))
            send(datagram, s.host, s.port);
    }
    // The counters go on adding up while nobody watches, as they are cleared only after a print.
    // The first text then covers the whole time since the last one.
    if (!inputDataOn)
        return;
    QString text;
    for (auto it = statistics.cbegin(); it != statistics.cend(); ++it) {
        const ServerStatistic& s = it.value();
        // %10 has to be replaced before %1: otherwise the %1 inside it would be taken first and
        // the server's name followed by a 0 would stand in place of the count.
        text += QStringLiteral("----------\nServer: %1\nReceived: %3 ptNavData, %4 ptCommand (%7 hash, %8 cards)\n"
                               "Sended: %5 ptNavData, %6 ptCommand (%9 hash, %10 cards)\n")
                    .replace(QLatin1String("%10"), QString::number(s.sentCards))
                    .replace(QLatin1String("%1"), it.key())
                    .replace(QLatin1String("%3"), QString::number(s.receivedNavData))
                    .replace(QLatin1String("%4"), QString::number(s.receivedCommands))
                    .replace(QLatin1String("%5"), QString::number(s.sentNavData))
                    .replace(QLatin1String("%6"), QString::number(s.sentCommands))
                    .replace(QLatin1String("%7"), QString::number(s.receivedHashes))
                    .replace(QLatin1String("%8"), QString::number(s.receivedCards))
                    .replace(QLatin1String("%9"), QString::number(s.sentHashes));
    }
    statistics.clear();
    inData(text);
}

QString Retranslator::aboutText() const
{
    // Each arg fills the lowest number still open, not the first place in the text: %4 stands
    // second but gets the last value.
    return QString::fromUtf8("----\nИнформация о сборке.\nВерсия модуля: %1\nВерсия Tessil: %4\n\n----\n"
                             "Информация о работе модуля.\nСлушается порт: %2\nЗагружено объектов: %3\n")
        .arg(QStringLiteral("5.4.") + QStringLiteral(RELAY_REVISION))
        .arg(udpPort)
        .arg(cards.size())
        .arg(getTessilVersion());
}

QList<Setting> Retranslator::schema()
{
    QList<Setting> list;
    // Read from the file and not from servers, so an edit shows before it is loaded, and the
    // address a moving peer has announced does not.
    QSettings s(iniPath, QSettings::IniFormat);
    QSqlDatabase db = QSqlDatabase::database(dbConnectionName, false);
    for (const QString& g : s.childGroups()) {
        if (reservedGroup(g))
            continue;
        s.beginGroup(g);
        list.append({g + QStringLiteral("//Host"), s.value(QStringLiteral("Host")).toString()});
        list.append({g + QStringLiteral("//Port"), s.value(QStringLiteral("Port")).toString()});
        bool ok = true;
        QString objects = s.value(QStringLiteral("Objects")).toString();
        // The same precedence as in LoadSettings: the editor sees the ids the query yields, not
        // the list written beside it.
        if (!s.value(QStringLiteral("ObjectsFromSQL")).toString().isEmpty())
            objects = sqlColumnText(db, s.value(QStringLiteral("ObjectsFromSQL")).toString(), &ok);
        list.append({g + QStringLiteral("//Objects"), objects});
        QString cardsText = s.value(QStringLiteral("Cards")).toString();
        if (!s.value(QStringLiteral("CardsFromSQL")).toString().isEmpty())
            cardsText = sqlColumnText(db, s.value(QStringLiteral("CardsFromSQL")).toString(), &ok);
        list.append({g + QStringLiteral("//Cards"), cardsText});
        s.endGroup();
    }
    return list;
}

// The version of the stored scheme: a digest of every key and value of the peer groups (the
// queries, not the lists they yield), so a save made on an older reading is told apart.
QByteArray Retranslator::schemaVersion()
{
    QSettings s(iniPath, QSettings::IniFormat);
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    v11(out);
    for (const QString& g : s.childGroups()) {
        if (reservedGroup(g))
            continue;
        s.beginGroup(g);
        // The stream writes lengths with the strings, so a character that moves from a key into
        // its neighbour changes the digest too.
        out << g;
        for (const QString& key : s.allKeys())
            out << key << s.value(key);
        s.endGroup();
    }
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// "Set_schema_retrans": the list, then from editors that know versions the one they loaded; a
// save on a scheme changed since is refused. Answered with why it was not stored (empty when it
// was), then the version now stored; older editors ignore the answer.
void Retranslator::saveSchema(QDataStream& in, int userId)
{
    QList<Setting> list;
    in >> list;
    QByteArray loaded;
    // Only bytes left after a list that was read whole count as a version. Without them the save
    // is compared with nothing and goes ahead.
    const bool versioned = in.status() == QDataStream::Ok && !in.atEnd();
    if (versioned)
        in >> loaded;
    // One thread reads, compares and writes: no other save comes between.
    QString why;
    if (versioned && loaded != schemaVersion())
        why = tr("the scheme was changed by someone else since it was loaded");
    else if (!setSchema(list))
        why = tr("the settings file cannot be written");
    if (!why.isEmpty())
        logMessage(tr("\"Set_schema_retrans\" from user %1 refused: %2").arg(userId).arg(why));
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    v11(out);
    // Computed after the write, so the editor can save again from this version without loading
    // anew. After a refusal it is the version of the scheme that stands.
    out << why.toUtf8() << schemaVersion();
    SetAction(QByteArrayLiteral("Set_schema_retrans"), QByteArrayLiteral("Set_schema_retrans"), answer,
              QColor(Qt::blue), userId);
    if (!why.isEmpty())
        return;
    // Every administrator's panel, whose open scheme editor reads it again or says that a save of
    // its edits would be refused.
    QByteArray notice;
    QDataStream n(&notice, QIODevice::WriteOnly);
    v11(n);
    n << schemaVersion();
    SetAction(QByteArray(SavedNotices::kRetransScheme), QByteArray(SavedNotices::kRetransScheme), notice, QColor(Qt::red), -1);
}

bool Retranslator::setSchema(const QList<Setting>& list)
{
    static const QStringList fields{QStringLiteral("Host"), QStringLiteral("Port"), QStringLiteral("Objects"), QStringLiteral("Cards")};
    QList<QPair<QString, QString>> accepted; // group/field -> value
    QSet<QString> named;
    for (const Setting& e : list) {
        // "Peer/Host" and "Peer//Host" name one key, as in the settings file: the admin panel
        // sends one slash, this server's own list has two.
        const QStringList parts = e.key.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // Both "Peer/Host" and "Peer//Host" split into two parts. A key with one part or three,
        // such as "Peer/a/Host", leaves both names empty and is refused below.
        const QString group = parts.size() == 2 ? parts.at(0) : QString();
        const QString field = parts.size() == 2 ? parts.at(1) : QString();
        // Only the four peer keys of a plain peer group: no query, no other group's keys.
        if (group.isEmpty() || group.contains(QLatin1Char('/')) || reservedGroup(group) || !fields.contains(field)) {
            logMessage(tr("Scheme key \"%1\" refused").arg(e.key));
            continue;
        }
        accepted.append({group + QLatin1Char('/') + field, e.value});
        named.insert(group);
    }
    QSettings s(iniPath, QSettings::IniFormat);
    // The list is the whole scheme: a peer group without an accepted key in it is removed, and an
    // empty list removes them all. In a group that stays, keys not sent, such as the queries and
    // "DynamicHost", are kept.
    for (const QString& g : s.childGroups()) {
        if (!reservedGroup(g) && !named.contains(g))
            s.remove(g);
    }
    for (const auto& a : qAsConst(accepted))
        s.setValue(a.first, a.second);
    // Written out now, so that status() can tell whether the file took it and schemaVersion reads
    // the new state. The peers in memory stay as they are until LoadSettings runs.
    s.sync();
    return s.status() != QSettings::AccessError;
}
