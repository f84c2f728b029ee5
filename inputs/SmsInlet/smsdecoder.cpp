#include "inputs/SmsInlet/smsdecoder.h"

#include "common/tutils.h"
#include "inputs/SmsInlet/smscodec.h"

namespace {

QString fate(SmsDecoder::Outcome o)
{
    return o == SmsDecoder::ReadAgain ? QStringLiteral("read again at the next listing") : QStringLiteral("deleted");
}

} // namespace

void SmsDecoder::beginListing()
{
    failedBefore.swap(failedNow);
    failedNow.clear();
}

// A PDU read off the serial line may come garbled once; a message goes only when a second
// listing reads the same text and it fails again.
SmsDecoder::Outcome SmsDecoder::unreadable(const ListedMessage& message)
{
    if (failedBefore.value(message.index) == message.pdu)
        return Undecodable;
    failedNow.insert(message.index, message.pdu);
    return ReadAgain;
}

SmsDecoder::Outcome SmsDecoder::handle(const ListedMessage& message, const DecodeEnv& env, DecodeOutput& out)
{
    SmsMessage sms;
    if (!sms::decodeDeliver(message.pdu, sms)) {
        const Outcome o = unreadable(message);
        out.warn(QStringLiteral("SMS %1: no readable PDU; %2").arg(message.index).arg(fate(o)));
        return o;
    }
    QByteArray packet = sms::SMS2A4D5(sms.text);
    if (env.inputData)
        out.display.append(OutDisplay{QStringLiteral("Reseived SMS"), packet.isEmpty() ? sms.text : packet, QColor(Qt::blue)});
    QString why;
    if (!TUtils::isMk1FieldPacket(packet, &why)) {
        const Outcome o = unreadable(message);
        out.warn(QStringLiteral("SMS %1 from %2: no block packet (%3); %4").arg(message.index).arg(sms.senderNumber, why, fate(o)));
        return o;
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
