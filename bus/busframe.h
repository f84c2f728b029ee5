#pragma once

// The frame of the server bus, shared by every server program and the supervisor.
//
//   qint32 length   bytes that follow (type + payload), big-endian
//   quint8 type     200 hello, 202 action, 203 command, 204 bus message, any other value a data frame
//   payload         QDataStream fields, stream version 11 (Qt_4_5)
//
//   200 hello        QByteArray name
//   202 action       QByteArray command, QByteArray second, QByteArray data, QColor colour, qint32 id
//   203 command      QByteArray command, QByteArray data, qint32 id
//   204 bus message  QByteArray first, QByteArray second, qint32 id
//   other            QByteArray data
//
// The colour travels as QColor's own 11-byte stream form (colour-spec byte, alpha, red, green, blue, pad as
// 16-bit values). Programs without the GUI library build with TESSIL_BUS_NOGUI: they skip those
// 11 bytes when reading and write opaque red.
//
// Everything here works on plain byte arrays, so tests and relays can use it without sockets.

#include <QByteArray>
#include <QDataStream>
#include <QtGlobal>
#ifndef TESSIL_BUS_NOGUI
#include <QColor>
#endif

struct BusFrame
{
    enum Type : uchar {
        Hello = 200,
        Action = 202,
        Command = 203,
        BusMessage = 204,
    };
    // A data frame of the bus itself, never handed to a kernel: the receiving end of a peer link
    // says how many data frames of the link it has taken for good (kind TakenUpTo, a count since
    // the link opened), and a sender says that the next data frame was sent before, on a link
    // that dropped (kind ResentNext). Peers that do not know the type ignore it as any data frame.
    static constexpr uchar Taken = 205;
    enum TakenKind : uchar {
        TakenUpTo = 1,
        ResentNext = 2,
    };
    static QByteArray encodeTaken(TakenKind kind, quint64 count);
    static bool decodeTaken(const QByteArray& data, TakenKind* kind, quint64* count);
    // Data frames in bytes (whole frames back to back), the bus's own frames not counted.
    static int countData(const QByteArray& bytes);

    // A declared length above this that has not fully arrived aborts the link.
    static constexpr qint32 MaxPendingSize = 50000000;
    // The update store's links only (TConnector::setMaxFrameSize): an archive travels whole in
    // one command, and a release is larger than MaxPendingSize.
    static constexpr qint32 MaxArchiveFrameSize = 100000000;
    static constexpr int LengthSize = 4;
    static constexpr QDataStream::Version StreamVersion = QDataStream::Qt_4_5; // == 11

    uchar type = 0;
    // hello: the sender's name; action and command: the command; bus message: the first field
    QByteArray command;
    // action: second name; bus message: second field
    QByteArray second;
    // action, command and data frames
    QByteArray data;
#ifndef TESSIL_BUS_NOGUI
    QColor colour; // action only; invalid when the body was too short
#endif
    qint32 id = 0; // action, command, bus message

    bool isData() const { return !isControlType(type); }
    static bool isControlType(uchar t) { return t == Hello || t == Action || t == Command || t == BusMessage; }

    // Whole frames, length field included, ready to be written to a link.
    static QByteArray encodeHello(const QByteArray& name);
#ifndef TESSIL_BUS_NOGUI
    static QByteArray encodeAction(const QByteArray& command, const QByteArray& second, const QByteArray& data,
                                   const QColor& colour, qint32 id);
#endif
    // Without a colour: the colour field is opaque red.
    static QByteArray encodeActionRed(const QByteArray& command, const QByteArray& second, const QByteArray& data,
                                      qint32 id);
    static QByteArray encodeCommand(const QByteArray& command, const QByteArray& data, qint32 id);
    static QByteArray encodeBusMessage(const QByteArray& first, const QByteArray& second, qint32 id);
    static QByteArray encodeData(uchar type, const QByteArray& data);
    // Encodes this frame by its type.
    QByteArray encode() const;

    // Reads a body (type byte and payload, without the length field). Missing fields read as empty
    // arrays, zero numbers and an invalid colour; an empty body reads as an empty data frame of type 0.
    static BusFrame decodeBody(const QByteArray& body);
    static BusFrame decodeBody(const char* body, int size);
};

// Splits a byte stream into frames, with the same rules as the links: a frame is decoded only
// once all its bytes are present; a declared length of 0 or below consumes only the length field
// and yields an empty data frame of type 0.
class BusFrameReader
{
public:
    enum Result {
        NeedMore, // no whole frame buffered
        Ready,    // one frame decoded
        TooLarge, // declared length above the limit and not yet fully arrived: drop the link
    };

    explicit BusFrameReader(qint64 limit = BusFrame::MaxPendingSize) : maxPending(limit) {}

    void append(const QByteArray& bytes);
    void append(const char* bytes, int size);
    Result next(BusFrame& frame);
    // Like next() but hands back the raw body (type byte + payload) instead of decoding it.
    Result nextBody(QByteArray& body);

    qint64 buffered() const { return qint64(buf.size()) - pos; }
    qint32 pendingSize() const { return pending; }
    void clear();

private:
    QByteArray buf;
    int pos = 0;
    qint32 pending = 0;
    qint64 maxPending;
};
