/*
 * Turns bus frames into bytes and back. The encoders share buildFrame(), except encodeData(),
 * which lays out its header by hand in the same format. On the way in, BusFrameReader collects the
 * bytes of a link in buf, cuts out one body at a time and passes it to decodeBody(). Reader state
 * (pos and pending) carries over between calls, so a frame may arrive in pieces of any size.
 */
#include "bus/busframe.h"

#include <QBuffer>
#include <QtEndian>

#include <cstring>

namespace {

// Builds a frame: placeholder length, type, payload, then the real length.
template <class Fill>
QByteArray buildFrame(uchar type, int sizeHint, Fill fill)
{
    QByteArray bytes;
    bytes.reserve(BusFrame::LengthSize + 1 + sizeHint);
    {
        // The stream lives in its own block, so it is finished with bytes before the length is
        // written into them.
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(BusFrame::StreamVersion);
        out << qint32(0) << quint8(type);
        fill(out);
    }
    // The length leaves itself out: a hello named "abc" has 1 + 4 + 3 = 8 here and takes 12 bytes
    // in all.
    qToBigEndian<qint32>(qint32(bytes.size() - BusFrame::LengthSize), bytes.data());
    return bytes;
}

// Stream size of an array: a 4-byte length and the bytes. It only feeds the reserve hint, so a
// wrong sum would cost a reallocation, not a broken frame.
int arraySize(const QByteArray& a)
{
    return 4 + a.size();
}

#ifdef TESSIL_BUS_NOGUI
void writeRed(QDataStream& out)
{
    // One byte and five 16-bit values make the 11 bytes that decodeBody() skips; an 8-bit 255
    // travels as 0xFFFF.
    out << qint8(1) << quint16(0xFFFF) << quint16(0xFFFF) << quint16(0) << quint16(0) << quint16(0);
}
#endif

} // namespace

QByteArray BusFrame::encodeHello(const QByteArray& name)
{
    return buildFrame(Hello, arraySize(name), [&](QDataStream& out) { out << name; });
}

#ifndef TESSIL_BUS_NOGUI
QByteArray BusFrame::encodeAction(const QByteArray& command, const QByteArray& second, const QByteArray& data,
                                  const QColor& colour, qint32 id)
{
    return buildFrame(Action, arraySize(command) + arraySize(second) + arraySize(data) + 11 + 4,
                      [&](QDataStream& out) { out << command << second << data << colour << id; });
}
#endif

QByteArray BusFrame::encodeActionRed(const QByteArray& command, const QByteArray& second, const QByteArray& data,
                                     qint32 id)
{
#ifndef TESSIL_BUS_NOGUI
    return encodeAction(command, second, data, QColor(Qt::red), id);
#else
    return buildFrame(Action, arraySize(command) + arraySize(second) + arraySize(data) + 11 + 4,
                      [&](QDataStream& out) {
                          out << command << second << data;
                          writeRed(out);
                          out << id;
                      });
#endif
}

QByteArray BusFrame::encodeCommand(const QByteArray& command, const QByteArray& data, qint32 id)
{
    return buildFrame(Command, arraySize(command) + arraySize(data) + 4,
                      [&](QDataStream& out) { out << command << data << id; });
}

QByteArray BusFrame::encodeBusMessage(const QByteArray& first, const QByteArray& second, qint32 id)
{
    return buildFrame(BusMessage, arraySize(first) + arraySize(second) + 4,
                      [&](QDataStream& out) { out << first << second << id; });
}

QByteArray BusFrame::encodeData(uchar type, const QByteArray& data)
{
    // The hot path: header by hand, one copy of the payload.
    const bool null = data.isNull();
    // Must match what QDataStream writes for an array, since decodeBody() reads it that way. The
    // payload starts at 4 + 1 + 4 = 9, and a null array is marked by the length 0xFFFFFFFF, which
    // keeps it distinct from an empty one.
    const int n = data.size();
    QByteArray bytes(LengthSize + 1 + 4 + n, Qt::Uninitialized);
    char* p = bytes.data();
    qToBigEndian<qint32>(qint32(1 + 4 + n), p);
    p[4] = char(type);
    qToBigEndian<quint32>(null ? 0xFFFFFFFFu : quint32(n), p + 5);
    if (n > 0)
        std::memcpy(p + 9, data.constData(), size_t(n));
    return bytes;
}

QByteArray BusFrame::encode() const
{
    // A default frame of type 0 goes out as a data frame with a null array, 9 bytes long, not as a
    // bare zero length.
    switch (type) {
    case Hello:
        return encodeHello(command);
    case Action:
#ifndef TESSIL_BUS_NOGUI
        return encodeAction(command, second, data, colour, id);
#else
        return encodeActionRed(command, second, data, id);
#endif
    case Command:
        return encodeCommand(command, data, id);
    case BusMessage:
        return encodeBusMessage(command, second, id);
    default:
        return encodeData(type, data);
    }
}

QByteArray BusFrame::encodeTaken(TakenKind kind, quint64 count)
{
    char payload[9];
    payload[0] = char(kind);
    qToBigEndian<quint64>(count, payload + 1);
    return encodeData(Taken, QByteArray(payload, sizeof payload));
}

bool BusFrame::decodeTaken(const QByteArray& data, TakenKind* kind, quint64* count)
{
    // Anything but nine bytes with a known kind is refused, and then neither output is written.
    if (data.size() != 9 || (uchar(data.at(0)) != TakenUpTo && uchar(data.at(0)) != ResentNext))
        return false;
    *kind = TakenKind(uchar(data.at(0)));
    *count = qFromBigEndian<quint64>(data.constData() + 1);
    return true;
}

int BusFrame::countData(const QByteArray& bytes)
{
    int n = 0;
    qint64 at = 0;
    // Goes on only while at least a type byte follows the length field. The 64-bit position keeps
    // a large declared length from overflowing the sum. A 12-byte hello followed by a 12-byte data
    // frame moves it 0, 12, 24 and counts 1.
    while (at + LengthSize < bytes.size()) {
        const qint32 length = qFromBigEndian<qint32>(bytes.constData() + at);
        // There is no type byte to look at, so this is stepped over without being counted.
        if (length <= 0) {
            at += LengthSize;
            continue;
        }
        const uchar type = uchar(bytes.at(int(at + LengthSize)));
        if (!isControlType(type) && type != Taken)
            ++n;
        at += LengthSize + qint64(length);
    }
    return n;
}

BusFrame BusFrame::decodeBody(const QByteArray& body)
{
    return decodeBody(body.constData(), body.size());
}

BusFrame BusFrame::decodeBody(const char* body, int size)
{
    BusFrame f;
    if (size <= 0)
        return f;
    // The stream only reads; fromRawData avoids copying the body, and every array read from it is a copy.
    const QByteArray raw = QByteArray::fromRawData(body, size);
    QDataStream in(raw);
    in.setVersion(StreamVersion);
    quint8 t = 0;
    in >> t;
    f.type = t;
    switch (f.type) {
    case Hello:
        in >> f.command;
        break;
    case Action:
        in >> f.command >> f.second >> f.data;
#ifndef TESSIL_BUS_NOGUI
        in >> f.colour;
#else
        // The id comes after the colour and would be read from the wrong bytes without this skip.
        in.skipRawData(11);
#endif
        in >> f.id;
        break;
    case Command:
        in >> f.command >> f.data >> f.id;
        break;
    case BusMessage:
        in >> f.command >> f.second >> f.id;
        break;
    default:
        in >> f.data;
        break;
    }
    return f;
}

void BusFrameReader::append(const QByteArray& bytes)
{
    append(bytes.constData(), bytes.size());
}

void BusFrameReader::append(const char* bytes, int size)
{
    // Dropping read bytes moves the rest, so it is done when nothing is left or when the read part
    // is both over 65536 bytes and more than half. With pos at 70000, a buffer of 100000 is
    // compacted and one of 200000 waits. A pending length stays right, being a count and not a
    // position.
    if (pos > 0 && pos == buf.size()) {
        buf.clear();
        pos = 0;
    } else if (pos > 65536 && pos > buf.size() / 2) {
        buf.remove(0, pos);
        pos = 0;
    }
    buf.append(bytes, size);
}

BusFrameReader::Result BusFrameReader::nextBody(QByteArray& body)
{
    const qint64 avail = buffered();
    // Zero means that the next bytes are a length field. Once read, the length is kept in pending,
    // so a call that returns NeedMore does not read it twice.
    if (pending == 0) {
        if (avail < BusFrame::LengthSize)
            return NeedMore;
        pending = qFromBigEndian<qint32>(buf.constData() + pos);
        pos += BusFrame::LengthSize;
        if (pending <= 0) {
            // Only the length field is consumed; reads as an empty data frame of type 0.
            pending = 0;
            body.clear();
            return Ready;
        }
    }
    if (qint64(pending) > buffered()) {
        // The limit applies only while bytes are lacking: a larger body that is already buffered
        // whole is still handed out.
        if (qint64(pending) > maxPending)
            return TooLarge;
        return NeedMore;
    }
    body = buf.mid(pos, pending);
    pos += pending;
    pending = 0;
    return Ready;
}

BusFrameReader::Result BusFrameReader::next(BusFrame& frame)
{
    QByteArray body;
    const Result r = nextBody(body);
    // Without a whole frame the caller's frame stays as it was.
    if (r == Ready)
        frame = BusFrame::decodeBody(body);
    return r;
}

void BusFrameReader::clear()
{
    buf.clear();
    pos = 0;
    // A leftover length would take the start of the next stream for the rest of an old body.
    pending = 0;
}
