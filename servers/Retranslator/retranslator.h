#pragma once

// Retranslator: exchanges the records of chosen objects with other Retranslator servers over
// UDP, one datagram each, and keeps the object cards of both sides in step so that an object
// has one identity (its guid) on every site. Datagrams are taken only from configured peers;
// a peer with "DynamicHost" = 1 may announce a new address under its name.

#include "bus/tserverplugin.h"
#include "common/records.h"
#include "servers/Retranslator/packet.h"

#include <QMap>
#include <QSet>
#include <QTimer>
#include <QUdpSocket>

struct Server
{
    QString name;
    QString host;
    int port = 0;
    QList<quint32> objects;
    QList<quint32> cards;
    bool dynamicHost = false;
};

struct ServerStatistic
{
    quint16 sentNavData = 0;
    quint16 sentCommands = 0;
    quint16 sentCards = 0;
    quint16 sentHashes = 0;
    quint16 sentCardRequests = 0;
    quint16 receivedNavData = 0;
    quint16 receivedCommands = 0;
    quint16 receivedCards = 0;
    quint16 receivedHashes = 0;
    quint16 receivedCardRequests = 0;
};

class Retranslator : public TServerPlugin
{
    Q_OBJECT
public:
    explicit Retranslator(QObject* parent = nullptr);
    ~Retranslator() override;

    bool LoadSettings(QString path);
    void Start() override;

    // The card of object id as stored; its guid is empty when the object is not (deleted, or the
    // database cannot be read).
    Card LoadCard(uint id);
    void LoadCards();
    // Writes the card stored under guid, in one transaction; false (old rows kept) when it is
    // refused or fails.
    bool SaveCard(const QByteArray& guid, const QString& peerName);
    QByteArray GuidByKey(uint id) const;
    void SendCardHash(const Card& card);
    void SendCardHash(uint id);
    QString aboutText() const;
    // The administrator commands AdminCommand takes (its own and the shared ones), placed as those
    // that change what is stored or what peers are given to store, and those that do not; and the
    // same for the commands peers send.
    static QList<QByteArray> writingCommands();
    static QList<QByteArray> readingCommands();
    static QList<QByteArray> peerWritingCommands();
    static QList<QByteArray> peerReadingCommands();
    // One datagram as it came from the socket (the socket's slot reads every pending one).
    void takeDatagram(const QByteArray& bytes, const QHostAddress& from, quint16 fromPort);

    static constexpr int MaxDatagram = 65507;
    static constexpr int MaxAnnouncement = 256;
    // Above this many bytes of records not yet taken by the bus peers (the monitoring server
    // hung, or waiting for a keeper that is away), no datagram is read until they take some: the
    // records wait in the socket, and past its buffer the system drops the newest datagrams.
    static constexpr qint64 BusBacklogBytes = 4 * 1024 * 1024;

    QUdpSocket udpSocket;
    int udpPort = 5050;
    quint16 serverId = 0;
    QString serverName;
    quint8 endPoint = 1;
    quint8 compression = 0;
    qint8 ttl = 0;
    bool inputDataOn = false;
    QMap<QString, Server> servers;
    QMap<QString, ServerStatistic> statistics;
    QMap<QByteArray, Card> cards;
    QString iniPath;
    QSet<quint32> offeredCardIds;
    QSet<quint32> sentCardIds;
    QTimer statisticsTimer;
    QTimer cardHashTimer;
    QString dbConnectionName;
    int sendHashTimeout = 60;
    bool dynamicIp = false;
    int maxInflate = 4 * 1024 * 1024;

public slots:
    void Restart();
    void UdpDatagrams();
    void AdminCommand(QByteArray& command, QByteArray& data, int userId, TMyLocalSocket* from);
    void NewData(uchar type, QByteArray& data, TMyLocalSocket* from);
    void TimerEvent();
    void PrintStatistic();

private:
    Packet makePacket(qint8 type, const QByteArray& payload, qint32 targetId = 0) const;
    void send(const QByteArray& datagram, const QString& host, int port);
    void inData(const QString& text);
    void renewIterator();
    void handleNavData(Packet& p, const QByteArray& payload, const QString& srcKey, const QString& srcHost, int srcPort);
    void handleCommand(Packet& p, const QByteArray& payload, const QString& srcKey, const QString& srcHost, int srcPort);
    void forceNext();
    QList<Setting> schema();
    QByteArray schemaVersion();
    void saveSchema(QDataStream& in, int userId);
    // False when the settings file could not be written.
    bool setSchema(const QList<Setting>& list);

    QList<QByteArray> iteratorKeys; // snapshot of the card guids for the hash rotation
    int iteratorPos = -1;           // -1: never loaded
    QList<quint32> forceQueue;
    QTimer forceTimer;
    bool datagramsWait = false; // held back by the bus backlog
};
