/*
 * Builds the gateway's length-prefixed frames, and cuts and decodes them on the receiving side.
 * The encoders write a zero length first, which finish() overwrites once the size is known.
 * FrameCutter gathers stream bytes and hands out one body per call; the caller's frameSize carries
 * the length of a half-received frame from call to call, so it must stay paired with its cutter.
 * The decoders take such a body, without the length field.
 */
#include "supervisor/gatewayframe.h"

#include <QtEndian>

#include <cstring>

namespace {

void writeColour(QDataStream& out, const QColor& colour)
{
    // Each component travels as one byte: 255 is written as the signed byte -1.
    out << qint8(colour.red()) << qint8(colour.green()) << qint8(colour.blue()) << qint8(colour.alpha());
}

// The length leaves out its own four bytes: a buffer of 20 gets 16.
QByteArray finish(QByteArray& buffer)
{
    qToBigEndian<quint32>(quint32(buffer.size() - 4), buffer.data());
    return buffer;
}

} // namespace

QByteArray encodeCommandFrame(const QByteArray& command, const QByteArray& receiver, const QByteArray& data)
{
    QByteArray buffer;
    QDataStream out(&buffer, QIODevice::WriteOnly);
    out.setVersion(Gateway::StreamVersion);
    out << quint32(0) << command << receiver << data;
    return finish(buffer);
}

QByteArray encodeEventFrame(qint16 source, const QByteArray& command, const QByteArray& second,
                            const QByteArray& data, const QColor& colour)
{
    QByteArray buffer;
    // The 12 covers the 4-byte lengths of three arrays.
    buffer.reserve(4 + 2 + 12 + command.size() + second.size() + data.size() + 4);
    QDataStream out(&buffer, QIODevice::WriteOnly);
    out.setVersion(Gateway::StreamVersion);
    out << quint32(0) << source << command << second << data;
    writeColour(out, colour);
    return finish(buffer);
}

QByteArray encodeBusMessageFrame(const QByteArray& first, const QByteArray& second)
{
    QByteArray buffer;
    QDataStream out(&buffer, QIODevice::WriteOnly);
    out.setVersion(Gateway::StreamVersion);
    out << quint32(0) << qint16(0) << QByteArrayLiteral("BusMessage") << first << second;
    return finish(buffer);
}

void FrameCutter::append(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    // Drop what has been consumed before growing, so a long-lived link does not keep it.
    if (pos > 0 && (pos == buf.size() || pos > 65536)) {
        buf.remove(0, pos);
        pos = 0;
    }
    buf.append(bytes);
}

FrameCutter::Result FrameCutter::nextBody(qint32& frameSize, quint32 limit, QByteArray& body)
{
    if (frameSize == 0) {
        if (buffered() < 4)
            return NeedMore;
        const quint32 declared = qFromBigEndian<quint32>(buf.constData() + pos);
        // Refused before pos moves, so asking again gives the same answer; limit must fit qint32
        // for the cast below.
        if (declared > limit)
            return TooLarge;
        pos += 4;
        // Has to return here, as a frameSize of 0 means that no length was read.
        if (declared == 0) {
            body.clear();
            return Ready;
        }
        frameSize = qint32(declared);
    }
    if (buffered() < frameSize)
        return NeedMore;
    body = buf.mid(pos, frameSize);
    pos += frameSize;
    frameSize = 0;
    if (pos == buf.size()) {
        buf.clear();
        pos = 0;
    }
    return Ready;
}

FrameCutter::Result FrameCutter::nextCommandBody(qint32& frameSize, QByteArray& body)
{
    if (frameSize == 0 && buffered() >= 4) {
        const quint32 declared = qFromBigEndian<quint32>(buf.constData() + pos);
        // Only peeks, so NeedMore leaves the length to be judged again. A declared 60000000 waits
        // for 57 bytes: two 4-byte lengths and the 49-character name.
        if (declared > Gateway::MaxFrame && declared <= Gateway::MaxArchiveFrame) {
            const int length = int(sizeof(Gateway::ArchiveAddition)) - 1;
            if (buffered() < 8 + length)
                return NeedMore;
            const char* head = buf.constData() + pos + 4;
            if (qFromBigEndian<quint32>(head) != quint32(length) || std::memcmp(head + 4, Gateway::ArchiveAddition, size_t(length)) != 0)
                return TooLarge;
        }
        if (declared > Gateway::MaxFrame)
            return nextBody(frameSize, Gateway::MaxArchiveFrame, body);
    }
    // An archive frame under way continues here too: once frameSize is set, nextBody() ignores the
    // limit.
    return nextBody(frameSize, Gateway::MaxFrame, body);
}

// The caller must zero its frameSize as well, or new bytes count as the old frame's rest.
void FrameCutter::clear()
{
    buf.clear();
    pos = 0;
}

bool decodeCommandBody(const QByteArray& body, CommandFrame& frame)
{
    QDataStream in(body);
    in.setVersion(Gateway::StreamVersion);
    in >> frame.command >> frame.receiver >> frame.data;
    return in.status() == QDataStream::Ok;
}

bool decodeEventBody(const QByteArray& body, EventFrame& frame)
{
    QDataStream in(body);
    in.setVersion(Gateway::StreamVersion);
    in >> frame.source >> frame.command >> frame.second >> frame.data;
    frame.hasColour = false;
    if (in.status() != QDataStream::Ok)
        return false;
    // No colour follows, so leftover bytes make the frame invalid.
    if (frame.command == "BusMessage")
        return in.atEnd();
    qint8 r = 0, g = 0, b = 0, a = 0;
    in >> r >> g >> b >> a;
    if (in.status() != QDataStream::Ok)
        return false;
    frame.hasColour = true;
    // Undoes the signed byte: -1 becomes 255 again.
    frame.red = quint8(r);
    frame.green = quint8(g);
    frame.blue = quint8(b);
    frame.alpha = quint8(a);
    return true;
}
