#include "common/recordmessage.h"

#include <QDataStream>
#include <QtEndian>

QByteArray RecordMessage::encode() const
{
    // The stream's form (Qt_4_5, big-endian) built by hand: a stream on a byte array costs a
    // device and a write call per field, for every record a receiver sends.
    QByteArray out;
    out.reserve(64 + record.sensors.size() * kSensorImageSize + packet.size());
    appendMobDataImage(out, record);
    char length[4];
    qToBigEndian<quint32>(packet.isNull() ? 0xffffffffu : quint32(packet.size()), length); // null: 0xffffffff
    out.append(length, 4);
    out.append(packet);
    out.append(char(kind));
    out.append(char(flag));
    return out;
}

bool RecordMessage::decode(const QByteArray& payload, RecordMessage& out)
{
    QDataStream s(payload);
    s.setVersion(QDataStream::Qt_4_5);
    out = RecordMessage();
    s >> out.record;
    if (s.status() != QDataStream::Ok)
        return false;
    s >> out.packet;
    if (s.status() != QDataStream::Ok) {
        out.packet.clear();
        out.kind = 0;
        out.flag = 0;
        return true;
    }
    // Missing trailing bytes read as 0, as QDataStream leaves them.
    out.kind = 0;
    out.flag = 0;
    s >> out.kind >> out.flag;
    return true;
}

QByteArray InformationMessage::encode() const
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    s << record << text << level;
    if (rule != 0)
        s << rule;
    return out;
}

bool InformationMessage::decode(const QByteArray& payload, InformationMessage& out)
{
    QDataStream s(payload);
    s.setVersion(QDataStream::Qt_4_5);
    out = InformationMessage();
    s >> out.record;
    if (s.status() != QDataStream::Ok)
        return false;
    out.level = 0;
    s >> out.text >> out.level;
    if (s.status() == QDataStream::Ok && !s.atEnd()) {
        s >> out.rule;
        if (s.status() != QDataStream::Ok)
            out.rule = 0;
    }
    return true;
}
