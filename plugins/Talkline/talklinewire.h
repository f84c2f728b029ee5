#pragma once

// What Talkline puts on the chat hub's relays (all version 11 data streams). Commands carry
// QByteArray fields. The file steps carry payloads of our own inside Talkhub's three relays:
//   "Chat_File_Send_Request": quint8 op (1 offer, 2 cancelled by the sender), quint32 id, and for
//                             an offer QByteArray name (UTF-8), qint64 size;
//   "Chat_File_Send_Accept":  quint8 op (1 accepted, 2 refused or cancelled by the receiver,
//                             3 piece written, 4 the file could not be written), quint32 id,
//                             qint64 offset (bytes written so far), and for op 4 QByteArray reason
//                             (UTF-8);
//   "Chat_File_Pice":         header quint32 id, qint64 offset; the part is the piece's bytes.
// Talkhub puts the sender's name in front of each relayed step.

#include <QByteArray>
#include <QList>
#include <QString>

namespace TalklineWire {

constexpr int kPieceBytes = 64 * 1024;
constexpr int kMaxUnacknowledged = 4;

enum OfferOp : quint8 { Offer = 1, SenderCancel = 2 };
enum ReplyOp : quint8 { Accept = 1, Refuse = 2, Written = 3, WriteFailed = 4 };

struct OfferStep
{
    quint8 op = 0;
    quint32 id = 0;
    QByteArray name;
    qint64 size = -1;
};

struct ReplyStep
{
    quint8 op = 0;
    quint32 id = 0;
    qint64 offset = 0;
    QByteArray reason; // WriteFailed only
};

struct PieceHeader
{
    quint32 id = 0;
    qint64 offset = -1;
};

// Command data: the fields one after the other; no fields give zero bytes.
QByteArray fields(const QList<QByteArray>& list);

QByteArray offer(quint32 id, const QByteArray& name, qint64 size);
QByteArray senderCancel(quint32 id);
QByteArray reply(quint8 op, quint32 id, qint64 offset, const QByteArray& reason = QByteArray());
QByteArray pieceHeader(quint32 id, qint64 offset);
// False for bytes that are no whole step of a known op.
bool readOffer(const QByteArray& bytes, OfferStep* out);
bool readReply(const QByteArray& bytes, ReplyStep* out);
bool readPieceHeader(const QByteArray& bytes, PieceHeader* out);

// The offered name reduced to its last path component ('/' or '\\'); empty when what is left is
// "", "." or "..", or holds a control character.
QString safeFileName(const QByteArray& offered);

} // namespace TalklineWire
