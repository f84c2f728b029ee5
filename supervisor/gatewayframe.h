#pragma once

// The frames of the gateway between the supervisor and its clients (GUI clients, admin panels).
//
//   CommandFrame, client to supervisor:
//     quint32 length   bytes that follow
//     QByteArray command, QByteArray receiver, QByteArray data
//   EventFrame, supervisor to client:
//     quint32 length   bytes that follow
//     qint16 source    number of the server instance that raised it, 0 for the supervisor
//     QByteArray command, QByteArray second, QByteArray data
//     qint8 red, green, blue, alpha   (left out in "BusMessage" frames)
//
// All of it QDataStream version 11 (Qt_4_5), big-endian. Plain byte arrays in and out, so tests,
// benchmarks and clients use the same code without sockets.

#include <QByteArray>
#include <QColor>
#include <QDataStream>
#include <QtGlobal>

namespace Gateway {

constexpr QDataStream::Version StreamVersion = QDataStream::Qt_4_5;

// Before login only "Autorization", "Select_Login", "CheckProtocolVers" and "Pong" act, all of
// them a few hundred bytes at most; a larger declared length is refused at once.
constexpr quint32 MaxFrameBeforeLogin = 16384;
// After login: the same ceiling as the server bus.
constexpr quint32 MaxFrame = 50000000;
// Only an archive addition for the update store goes above it: an archive travels whole in one
// frame, and a release is larger than MaxFrame. The store's bus link takes the same.
constexpr quint32 MaxArchiveFrame = 100000000;
constexpr char ArchiveAddition[] = "Addition_OneArchives_from_Server_AdminVELTUpdater";

} // namespace Gateway

struct CommandFrame
{
    QByteArray command;
    QByteArray receiver;
    QByteArray data;
};

struct EventFrame
{
    qint16 source = 0;
    QByteArray command;
    QByteArray second;
    QByteArray data;
    bool hasColour = false;
    quint8 red = 0;
    quint8 green = 0;
    quint8 blue = 0;
    quint8 alpha = 0;

    QColor colour() const { return hasColour ? QColor(red, green, blue, alpha) : QColor(); }
};

// Whole frames, length field included.
QByteArray encodeCommandFrame(const QByteArray& command, const QByteArray& receiver, const QByteArray& data);
QByteArray encodeEventFrame(qint16 source, const QByteArray& command, const QByteArray& second,
                            const QByteArray& data, const QColor& colour);
// "BusMessage": source 0, no colour bytes.
QByteArray encodeBusMessageFrame(const QByteArray& first, const QByteArray& second);

// Cuts a byte stream into frames. The declared length of the frame being awaited lives with the
// caller (the connection record keeps it), so the cutter only holds the bytes.
class FrameCutter
{
public:
    enum Result {
        NeedMore,  // no whole frame buffered yet
        Ready,     // one frame's body taken
        TooLarge,  // the declared length is above the limit: the link must be dropped
    };

    void append(const QByteArray& bytes);
    // frameSize: 0 while the next length is awaited, else the declared length of the frame under way.
    Result nextBody(qint32& frameSize, quint32 limit, QByteArray& body);
    // The same for a logged-in link: up to Gateway::MaxFrame, and up to Gateway::MaxArchiveFrame
    // for a frame whose first field is the archive addition (judged once its first bytes are in).
    Result nextCommandBody(qint32& frameSize, QByteArray& body);
    qint64 buffered() const { return qint64(buf.size()) - pos; }
    void clear();

private:
    QByteArray buf;
    int pos = 0;
};

// Decodes a CommandFrame body. False when the three arrays are not all there (the fields read so
// far are filled, the rest empty).
bool decodeCommandBody(const QByteArray& body, CommandFrame& frame);
// Decodes an EventFrame body; the colour is read unless the command is "BusMessage".
bool decodeEventBody(const QByteArray& body, EventFrame& frame);
