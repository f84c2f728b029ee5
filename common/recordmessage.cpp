#include "common/recordmessage.h"

#include <QDataStream>

QByteArray RecordMessage::encode() const
{
    QByteArray out;
    out.reserve(64 + record.sensors.size() * kSensorImageSize + packet.size());
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    s << record << packet << kind << flag;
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
    return true;
}
