#include "receivers/TransNavigationInlet/transnavigationdecoder.h"
#include "receivers/TransNavigationInlet/transnavigationframe.h"

#include <QCoreApplication>
#include <QtEndian>

namespace {

inline quint16 u16(const char* p) { return qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(p)); }
inline quint32 u32(const char* p) { return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(p)); }
inline qint32 i32(const char* p) { return qFromLittleEndian<qint32>(reinterpret_cast<const uchar*>(p)); }

void appendU32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian<quint32>(v, b);
    out.append(b, 4);
}

constexpr quint16 StoredBit = 0x0800; // bit 3 of the speed's high byte

} // namespace

quint8 TransNavigationDecoder::xorOf(const char* data, int size)
{
    return tnframe::xorOf(data, size);
}

QByteArray TransNavigationDecoder::answerFrame(const QByteArray& body)
{
    QByteArray block;
    block.reserve(4 + body.size());
    appendU32(block, quint32(body.size() + 4));
    block.append(body);
    return tnframe::frame(block);
}

void TransNavigationDecoder::decode(ConnectionState& base, const DecodeEnv& env, DecodeOutput& out)
{
    TransNavigationConnection& conn = static_cast<TransNavigationConnection&>(base);
    QByteArray& buf = conn.buffer;
    int pos = 0;
    while (buf.size() - pos >= 6) {
        const char* h = buf.constData() + pos;
        const quint32 length = u32(h + 2);
        if (h[0] != '~' || h[1] != '~' || length == 0) {
            out.closeConnection(QStringLiteral("Connection from %1:%2: no frame header. Closing connection")
                                    .arg(conn.peerAddress.toString())
                                    .arg(conn.peerPort));
            buf.clear();
            return;
        }
        if (length > quint32(MaxFrame) || length < quint32(FrameHeader + 1)) {
            out.closeConnection(QStringLiteral("Connection from %1:%2: frame length %3 refused. Closing connection")
                                    .arg(conn.peerAddress.toString())
                                    .arg(conn.peerPort)
                                    .arg(length));
            buf.clear();
            return;
        }
        if (quint32(buf.size() - pos) < length)
            break; // the rest of the frame is still on its way
        frame(buf.mid(pos, int(length)), conn, env, out);
        pos += int(length);
    }
    if (pos > 0)
        buf.remove(0, pos);
}

void TransNavigationDecoder::frame(const QByteArray& f, TransNavigationConnection& conn, const DecodeEnv& env,
                                   DecodeOutput& out)
{
    // The texts are those of the GTx0 receiver, whose translation file this receiver shares.
    if (env.inputData || env.logLevel > 1)
        out.show(env,
                 QCoreApplication::translate("Gtx0Inlet", "Reseved data from %1:%2")
                     .arg(conn.peerAddress.toString())
                     .arg(conn.peerPort),
                 f);

    const int length = f.size();
    const char* d = f.constData();
    if (xorOf(d, length - 1) != quint8(d[length - 1])) {
        out.warn(QStringLiteral("TransNavigation frame of %1 bytes from %2:%3 with a wrong check byte: dropped")
                     .arg(length)
                     .arg(conn.peerAddress.toString())
                     .arg(conn.peerPort));
        return;
    }

    // Blocks lie between the frame header and the check byte.
    const qint64 end = length - 1;
    qint64 offset = FrameHeader;
    QByteArray answer;
    while (offset + 4 <= end) {
        const quint32 blockLength = u32(d + offset);
        if (blockLength == 0)
            break;
        if (blockLength < quint32(BlockHeader) || offset + qint64(blockLength) > end) {
            out.detail(env, QStringLiteral("TransNavigation block of %1 bytes at %2 does not fit its frame of %3")
                                .arg(blockLength)
                                .arg(offset)
                                .arg(length));
            break;
        }
        const quint32 number = u32(d + offset + 4);
        const quint16 type = u16(d + offset + 8);
        QByteArray block = f.mid(int(offset), int(blockLength));
        offset += blockLength;

        bool acknowledge = false;
        if (type == 1) {
            answer.clear();
            appendU32(answer, number);
            answer.append(char(0x65)).append(char(0x00)); // type 101
            answer.append(3, '\0');
            break;
        } else if (type == 2) {
            acknowledge = true;
            record(number, block, env, out);
            if (block.isNull())
                acknowledge = false;
        } else if (type == 10) {
            acknowledge = true;
        }
        if (!acknowledge)
            continue;
        if (answer.isEmpty()) {
            appendU32(answer, number);
            answer.append(4, '\0'); // type 0 and two reserved bytes
        }
        appendU32(answer, number);
    }
    if (!answer.isEmpty())
        out.answer(answerFrame(answer));

    conn.lastFrame = env.now;
    if (!conn.active) {
        conn.active = true;
        if (activated)
            activated(conn);
    }
}

bool TransNavigationDecoder::ParseBlock(QByteArray& block, MobData& data, quint32& deviceNumber, quint16& hardType)
{
    if (block.isEmpty() || block.size() < BlockHeader || quint32(block.size()) < u32(block.constData()))
        return false;
    if (block.size() - BlockHeader < RecordPayload)
        return false;
    block.remove(0, BlockHeader);
    const char* p = block.constData();
    deviceNumber = u32(p);
    hardType = u16(p + 4);
    data.time_unix = int(u32(p + 10));
    const quint8 flags = quint8(p[14]);
    data.sensors.clear();
    data.sensors.append(Sensor(255, 13, (flags & 0x80) ? 1.0f : 0.0f, (flags & 0x80) ? 1 : 0));
    data.sens_2 = i32(p + 15);
    data.sens_1 = i32(p + 19);
    // Bit 11 of the speed (bit 3 of its high byte) marks a stored record; it is no speed.
    data.sens_3 = u16(p + 23) & ~StoredBit;
    data.sens_4 = u16(p + 25);
    const bool alarm = (flags & 0x04) != 0;
    data.sensors.append(Sensor(255, 76, alarm ? 1.0f : 0.0f, alarm ? 15 : 0));
    data.sensors.append(Sensor(255, 145, (flags & 0x02) ? 1.0f : 0.0f, 0));
    data.sensors.append(Sensor(255, 15, alarm ? 1.0f : 0.0f, alarm ? 15 : 0));
    return true;
}

// A type-2 block: the record of a known device with the right hardware type goes out. block
// comes back null when the block made no record because it is malformed (not acknowledged).
void TransNavigationDecoder::record(quint32 blockNumber, QByteArray& block, const DecodeEnv& env, DecodeOutput& out)
{
    quint32 number = 0;
    quint16 hardType = 0;
    MobData data;
    if (!ParseBlock(block, data, number, hardType)) {
        out.detail(env, QStringLiteral("TransNavigation record block %1 of %2 bytes too short").arg(blockNumber).arg(block.size()));
        block = QByteArray();
        return;
    }
    TransNavigationObj* device = number != 0 ? devices.find(number) : nullptr;
    if (!device || device->hardType != hardType)
        return;
    const bool stored = (quint8(block.at(24)) & 0x08) != 0;

    MobData rec = device->lastState;
    rec.time_unix = data.time_unix;
    rec.sens_1 = data.sens_1;
    rec.sens_2 = data.sens_2;
    rec.sens_3 = data.sens_3;
    rec.sens_4 = data.sens_4;
    rec.sensors = data.sensors;
    rec.sensors.append(Sensor(255, 0, float(device->lastBlockNumber), 0));
    if (rec.sens_1 == 0 && rec.sens_2 == 0) {
        rec.sens_1 = device->lastState.sens_1;
        rec.sens_2 = device->lastState.sens_2;
    }
    rec.sensors.append(Sensor(255, 49, 0, 0));
    rec.sensors.append(Sensor(255, 54, 1, 0));
    if (out.addRecord(*device, std::move(rec), block, stored ? RecordMessage::KindStored : RecordMessage::KindLive, env,
                      DecodeOutput::UpdateLastState))
        device->lastBlockNumber = blockNumber;
}
