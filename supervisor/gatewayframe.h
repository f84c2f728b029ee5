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

#include <functional>

namespace Gateway {

constexpr QDataStream::Version StreamVersion = QDataStream::Qt_4_5;

// Before login only "Autorization", "CheckProtocolVers" and "Pong" act, a login's texts at most;
// a larger declared length is refused at once, and a connection sending more frames than a login
// takes is closed.
constexpr quint32 MaxFrameBeforeLogin = 4096;
constexpr int MaxFramesBeforeLogin = 16;
// What may wait unread behind a login whose password is being checked.
constexpr qint64 MaxUnreadBeforeLogin = 16384;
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

// The notice before a connection is closed for an administrative command of a user without the
// administrator's right.
constexpr const char* kNoAdminRightNotice = "Connection closed: the user holds no administrator's right";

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
    // A gateway link's next frame. Before a login: up to Gateway::MaxFrameBeforeLogin, whatever
    // the frame names. After: up to Gateway::MaxFrame, and up to Gateway::MaxArchiveFrame for a
    // frame whose first field is the archive addition (judged once its first bytes are in) when
    // mayTakeArchive() says so; it is asked only then, once a frame.
    Result nextCommandBody(qint32& frameSize, QByteArray& body, bool loggedIn,
                           const std::function<bool()>& mayTakeArchive);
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
