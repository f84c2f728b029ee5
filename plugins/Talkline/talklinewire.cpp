/*
 * Turns the relay's steps into bytes and back. Builders go through write(), readers open their own
 * stream, and both pass it to v11(), so the two directions agree on the format. Readers fill a
 * local step and copy it to *out after the checks, so a failed read leaves the caller's struct as
 * it was.
 */
#include "plugins/Talkline/talklinewire.h"

#include <QDataStream>

namespace TalklineWire {

namespace {

QDataStream& v11(QDataStream& s)
{
    s.setVersion(QDataStream::Qt_4_5);
    return s;
}

template <typename F>
QByteArray write(F fill)
{
    QByteArray b;
    QDataStream out(&b, QIODevice::WriteOnly);
    v11(out);
    fill(out);
    return b;
}

} // namespace

QByteArray fields(const QList<QByteArray>& list)
{
    // A null QByteArray goes out as length 0xFFFFFFFF, an empty non-null one as length 0.
    return write([&](QDataStream& s) {
        for (const QByteArray& f : list)
            s << f;
    });
}

QByteArray offer(quint32 id, const QByteArray& name, qint64 size)
{
    return write([&](QDataStream& s) { s << quint8(Offer) << id << name << size; });
}

QByteArray senderCancel(quint32 id)
{
    return write([&](QDataStream& s) { s << quint8(SenderCancel) << id; });
}

QByteArray reply(quint8 op, quint32 id, qint64 offset, const QByteArray& reason)
{
    return write([&](QDataStream& s) {
        s << op << id << offset;
        if (op == WriteFailed)
            s << reason;
    });
}

QByteArray pieceHeader(quint32 id, qint64 offset)
{
    return write([&](QDataStream& s) { s << id << offset; });
}

bool readOffer(const QByteArray& bytes, OfferStep* out)
{
    QDataStream in(bytes);
    v11(in);
    OfferStep step;
    in >> step.op >> step.id;
    if (step.op == Offer)
        in >> step.name >> step.size;
    else if (step.op != SenderCancel)
        return false;
    // Reading past the end sets the status and does not throw, so one check after the last field
    // covers the earlier ones too.
    if (in.status() != QDataStream::Ok)
        return false;
    *out = step;
    return true;
}

bool readReply(const QByteArray& bytes, ReplyStep* out)
{
    QDataStream in(bytes);
    v11(in);
    ReplyStep step;
    in >> step.op >> step.id >> step.offset;
    if (step.op == WriteFailed)
        in >> step.reason;
    if (in.status() != QDataStream::Ok || step.op < Accept || step.op > WriteFailed)
        return false;
    *out = step;
    return true;
}

bool readPieceHeader(const QByteArray& bytes, PieceHeader* out)
{
    QDataStream in(bytes);
    v11(in);
    PieceHeader h;
    in >> h.id >> h.offset;
    if (in.status() != QDataStream::Ok)
        return false;
    *out = h;
    return true;
}

QString safeFileName(const QByteArray& offered)
{
    const QString whole = QString::fromUtf8(offered);
    // Without a separator both searches give -1 and the whole name stays. For "dir/.." the cut is
    // 3, which leaves ".." to be refused below.
    const int cut = qMax(whole.lastIndexOf(QLatin1Char('/')), whole.lastIndexOf(QLatin1Char('\\')));
    const QString name = whole.mid(cut + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return QString();
    return name;
}

} // namespace TalklineWire
