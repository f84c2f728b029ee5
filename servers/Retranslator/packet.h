#pragma once

// One Retranslator datagram and the cards it carries. Wire forms are QDataStream version 11.

#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <QString>

// A byte array read as QDataStream reads one, but a length past the bytes left fails at once
// instead of allocating towards it (lengths come from the datagram).
struct Bounded
{
    QByteArray& bytes;
};
inline Bounded bounded(QByteArray& bytes)
{
    return Bounded{bytes};
}
QDataStream& operator>>(QDataStream& s, Bounded b);

// A stream set to the wire version, ready to read or write.
inline QDataStream& v11(QDataStream& s)
{
    s.setVersion(QDataStream::Qt_4_5);
    return s;
}

enum PacketType : qint8 { ptNavData = 1, ptCommand = 2 };

struct Packet
{
    qint16 serverId = 0;
    QString serverName;
    qint32 targetId = 0;
    qint8 type = 0;
    qint8 ttl = 0;
    qint8 compressed = 0;
    QByteArray payload;

    QByteArray getData() const;
    void setData(const QByteArray& datagram);
};

// zlib stream (level 7) of the bytes.
QByteArray compressPayload(const QByteArray& bytes);
// The inflated bytes, at most limit of them; ok false when the stream is broken or longer.
QByteArray decompressPayload(const QByteArray& bytes, int limit, bool* ok = nullptr);

struct CardRecord
{
    QByteArray name;
    qint16 type = 0;
    QByteArray value;
    QByteArray description;
    QByteArray visible;
    QByteArray data() const;
};

struct SensorRecord
{
    QByteArray name;
    QByteArray measure;
    qint16 quality = 0;
    qint16 type = 0;
    QByteArray vid;
    QByteArray enumText;
    QByteArray calculate;
    QByteArray rate;
    QByteArray data() const;
};

struct Card
{
    quint32 id = 0;
    QByteArray guid;
    QList<CardRecord> records;
    QList<SensorRecord> sensors;
    bool offered = false;
    QByteArray data() const;
    QByteArray hash() const;
};

QDataStream& operator<<(QDataStream& s, const CardRecord& r);
QDataStream& operator>>(QDataStream& s, CardRecord& r);
QDataStream& operator<<(QDataStream& s, const SensorRecord& r);
QDataStream& operator>>(QDataStream& s, SensorRecord& r);
QDataStream& operator<<(QDataStream& s, const Card& c);
QDataStream& operator>>(QDataStream& s, Card& c);
