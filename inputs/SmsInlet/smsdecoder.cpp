#include "inputs/SmsInlet/smsdecoder.h"

#include "common/tutils.h"
#include "inputs/SmsInlet/smscodec.h"

SmsDecoder::Outcome SmsDecoder::handle(const ListedMessage& message, const DecodeEnv& env, DecodeOutput& out)
{
    SmsMessage sms;
    if (!sms::decodeDeliver(message.pdu, sms)) {
        out.warn(QStringLiteral("SMS %1: no readable PDU; deleted").arg(message.index));
        return Undecodable;
    }
    QByteArray packet = sms::SMS2A4D5(sms.text);
    if (env.inputData)
        out.display.append(OutDisplay{QStringLiteral("Reseived SMS"), packet.isEmpty() ? sms.text : packet, QColor(Qt::blue)});
    if (packet.size() < 13 || quint8(packet.at(0)) != 0xA4 || quint8(packet.at(1)) != 0xD5) {
        out.warn(QStringLiteral("SMS %1 from %2: no block packet; deleted").arg(message.index).arg(sms.senderNumber));
        return Undecodable;
    }
    if (devices.size() == 0) {
        out.warn(QStringLiteral("SMS %1: no objects loaded (database?); the message stays on the modem").arg(message.index));
        return Kept;
    }
    MobData r;
    bool flag = false;
    QList<MobData> extra;
    QList<QByteArray> fields;
    TUtils::ParceMK1(packet, r, flag, &extra, &fields, nullptr, true);
    const quint32 modem = quint32(r.id);
    SmsDevice* dev = r.id > 0 ? devices.find(modem) : nullptr;
    if (!dev) {
        out.warn(QStringLiteral("SMS %1: block %2 not registered; deleted").arg(message.index).arg(r.id));
        return NotOurs;
    }
    r.id = dev->objectId;
    dev->lastRecordTime = r.time_unix;
    ++dev->messageCount;
    r.sensors.append(Sensor(255, 0, float(dev->messageCount), 0));
    dev->lastReceived = env.now;
    for (int i = dev->realtime.size() - 1; i >= 0; --i) {
        if (env.now - dev->realtime.at(i).received > PendingAge)
            dev->realtime.removeAt(i);
    }
    dev->realtime.append(RealtimePackage{modem, quint8(packet.at(2)), env.now});
    for (const QByteArray& f : qAsConst(fields)) {
        if (f.size() < 3 || quint8(f.at(0)) != 0xE5)
            continue;
        const quint8 low = quint8(f.at(1));
        const quint8 high = quint8(f.at(2));
        for (int i = dev->realtime.size() - 1; i >= 0; --i) {
            const quint8 n = dev->realtime.at(i).number;
            if (n >= low && n <= high)
                dev->realtime.removeAt(i);
        }
    }
    r.sensors.append(Sensor(255, 54, 2.0f, 0));
    out.addRecord(*dev, r, packet, RecordMessage::KindLive, env, 0);
    return Sent;
}
