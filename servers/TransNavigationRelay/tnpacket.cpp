/*
 * Turns records into TransNavigation frames and reads the receiver's answers back into keys. The
 * login and the records draw from one running number: the caller keeps the key that encode() hands
 * out and finds it again among the keys parse() collects, while parse() compares a login answer
 * with the number handshake() remembered. So handshake() comes before the answers of a connection
 * are read. Numbers are little-endian throughout.
 */
#include "servers/TransNavigationRelay/tnpacket.h"

#include "receivers/TransNavigationInlet/transnavigationframe.h"

#include <QDateTime>
#include <QtEndian>

#include <cmath>
#include <cstdlib>

namespace tnrelay {
namespace {

// Not-a-number counts as set, while -0.0 compares equal to 0 and does not.
bool nonZero(float v)
{
    return std::isnan(v) || v != 0.0f;
}

qint32 truncInt(float v)
{
    // Converting a float outside the qint32 range is undefined in C++, so such values become 0;
    // the limit 2e9 lies just below 2147483647. 12.7 gives 12, -3.9 gives -3 and 3e9 gives 0.
    if (!std::isfinite(v) || std::fabs(v) > 2e9f)
        return 0;
    return qint32(v);
}

quint32 rd32(const char* p)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(p));
}

} // namespace

QByteArray package(const QByteArray& body, quint32 sequence, quint16 type)
{
    QByteArray p;
    p.reserve(12 + body.size());
    // The length counts the 12-byte package header too: a 42-byte body gives 54.
    tnframe::appendU32(p, quint32(body.size() + 12));
    tnframe::appendU32(p, sequence);
    tnframe::appendU16(p, type);
    p.append(2, '\0');
    p.append(body);
    return p;
}

QByteArray navigationBody(const RecordMessage& m, const Identity& id, quint32 sendingTime, int randomValue)
{
    const MobData& r = m.record;
    float s13 = 0, s20 = 0, s76 = 0, s145 = 0;
    for (const Sensor& s : r.sensors) {
        switch (s.type) {
        case 13: s13 = s.value; break;
        case 20: s20 = s.value; break;
        case 76: s76 = s.value; break;
        case 145: s145 = s.value; break;
        default: break;
        }
    }
    quint8 status = 0;
    if (nonZero(s13))
        status |= 0x80;
    if (r.sens_1 != 0)
        status |= 0x40;
    if (r.sens_2 != 0)
        status |= 0x20;
    if (m.kind == RecordMessage::KindStored)
        status |= 0x08;
    if (nonZero(s76))
        status |= 0x04;
    if (nonZero(s145))
        status |= 0x02;
    // Yields 3 to 9 with bit 0x80 and 0 to 2 without. randomValue must not be negative, or the
    // remainder would be negative as well; std::rand() keeps to that.
    const int randomCount = (status & 0x80) ? randomValue % 7 + 3 : randomValue % 3;

    QByteArray b;
    b.reserve(42);
    tnframe::appendU32(b, id.deviceNumber);
    tnframe::appendU16(b, id.hardType);
    tnframe::appendU32(b, sendingTime);
    tnframe::appendU32(b, quint32(r.time_unix));
    b.append(char(status));
    // sens_2 goes out before sens_1, the reverse of the order of their status bits. Negative
    // values keep their two's complement bits.
    tnframe::appendU32(b, quint32(r.sens_2));
    tnframe::appendU32(b, quint32(r.sens_1));
    tnframe::appendU16(b, quint16(r.sens_3));
    tnframe::appendU16(b, quint16(r.sens_4));
    b.append(2, '\0');
    b.append(char(randomCount));
    tnframe::appendU32(b, quint32(truncInt(s20)));
    b.append(8, '\0');
    return b;
}

// The 6 bytes that encode() expects in message.packet: four for the number, two for the type. The
// two layouts must stay alike.
QByteArray packIdentity(const Identity& id)
{
    QByteArray b;
    tnframe::appendU32(b, id.deviceNumber);
    tnframe::appendU16(b, id.hardType);
    return b;
}

QByteArray Protocol::handshake()
{
    // Remembered so that parse() accepts only the answer to this login.
    loginNumber = sequenceNumber++;
    return tnframe::frame(package(login, loginNumber, 1));
}

QByteArray Protocol::shownOpening(const QByteArray& opening) const
{
    // The login identifier is a credential: never on an admin panel.
    QByteArray shown = opening;
    // The identifier starts at 24, after 12 bytes of frame header and 12 of package header. An
    // opening too short to hold it whole is returned unchanged.
    if (shown.size() >= 40)
        shown.replace(24, 16, QByteArray(16, '*'));
    return shown;
}

QByteArray Protocol::encode(const RecordMessage& message, quint32& key)
{
    Identity id;
    // A packet of any other size leaves the default Identity in place.
    if (message.packet.size() == 6) {
        id.deviceNumber = rd32(message.packet.constData());
        id.hardType = qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(message.packet.constData() + 4));
    }
    key = sequenceNumber++;
    const quint32 now = quint32(QDateTime::currentSecsSinceEpoch());
    return tnframe::frame(package(navigationBody(message, id, now, std::rand()), key, 2));
}

void Protocol::parse(QByteArray& buffer, RelayAnswers& out)
{
    int pos = 0;
    // Six bytes are the marker and the length, the least needed to judge a frame.
    while (buffer.size() - pos >= 6) {
        const char* f = buffer.constData() + pos;
        const quint32 length = rd32(f + 2);
        if (f[0] != '~' || f[1] != '~' || length < quint32(tnframe::Header + 1) || length > 65535) {
            out.problem = QStringLiteral("no frame");
            break;
        }
        // The frame is not complete yet; it stays in the buffer until a later call brings the
        // rest.
        if (quint32(buffer.size() - pos) < length)
            break;
        if (tnframe::xorOf(f, int(length) - 1) != quint8(f[length - 1])) {
            out.problem = QStringLiteral("frame check byte");
            break;
        }
        // Leaves the check byte out of the blocks.
        const int end = int(length) - 1;
        int off = tnframe::Header;
        while (off + 12 <= end) {
            // A length of 2^31 or more turns negative here and is caught by the comparison with
            // 12.
            const int blockLength = int(rd32(f + off));
            if (blockLength < 12 || off + blockLength > end)
                break;
            const quint32 number = rd32(f + off + 4);
            const quint16 type = qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(f + off + 8));
            if (type == 101) {
                if (number == loginNumber)
                    out.handshakeDone = true;
            } else if (type == 0) {
                // Each four bytes after the block header are one confirmed number; a shorter
                // remainder is ignored.
                for (int i = off + 12; i + 4 <= off + blockLength; i += 4)
                    out.keys.append(rd32(f + i));
            }
            off += blockLength;
        }
        pos += int(length);
    }
    // Drops the complete frames in one go. A damaged one stays at the front, so calling again with
    // the same buffer reports the problem again.
    buffer.remove(0, pos);
}

} // namespace tnrelay
