#include "plugins/Report/answers/answerreader.h"

#include <QIODevice>
#include <QtEndian>

AnswerReader::AnswerReader(const QByteArray& bytes, bool versioned)
    : data(bytes)
    , in(data)
{
    if (versioned)
        in.setVersion(QDataStream::Qt_4_5);
}

void AnswerReader::fail(const QString& reason)
{
    if (failure.isEmpty())
        failure = reason;
}

qint64 AnswerReader::left() const
{
    return in.device() ? in.device()->bytesAvailable() : 0;
}

int AnswerReader::count(qint64 minItemBytes)
{
    if (!ok())
        return -1;
    quint32 n = 0;
    in >> n;
    if (in.status() != QDataStream::Ok) {
        fail(QStringLiteral("cut inside a count"));
        return -1;
    }
    if (qint64(n) * minItemBytes > left()) {
        fail(QStringLiteral("count %1 exceeds the %2 bytes left").arg(n).arg(left()));
        return -1;
    }
    return int(n);
}

#define READ_PLAIN(T)                                                                                                  \
    void AnswerReader::value(T& v)                                                                                     \
    {                                                                                                                  \
        v = T();                                                                                                       \
        if (!ok())                                                                                                     \
            return;                                                                                                    \
        in >> v;                                                                                                       \
        if (in.status() != QDataStream::Ok)                                                                            \
            fail(QStringLiteral("cut inside a " #T));                                                                  \
    }

READ_PLAIN(bool)
READ_PLAIN(qint16)
READ_PLAIN(qint32)
READ_PLAIN(quint32)
READ_PLAIN(qint64)
READ_PLAIN(double)

void AnswerReader::value(QPoint& v)
{
    qint32 x = 0, y = 0;
    value(x);
    value(y);
    v = ok() ? QPoint(x, y) : QPoint();
}

void AnswerReader::value(QString& v)
{
    v = QString();
    if (!ok())
        return;
    quint32 n = 0;
    in >> n;
    if (in.status() != QDataStream::Ok) {
        fail(QStringLiteral("cut inside a text length"));
        return;
    }
    if (n == 0xFFFFFFFFu)
        return; // the null text
    if (n & 1) {
        fail(QStringLiteral("odd text length %1").arg(n));
        return;
    }
    if (qint64(n) > left()) {
        fail(QStringLiteral("text of %1 bytes with %2 left").arg(n).arg(left()));
        return;
    }
    QByteArray raw(int(n), Qt::Uninitialized);
    if (in.readRawData(raw.data(), int(n)) != int(n)) {
        fail(QStringLiteral("cut inside a text"));
        return;
    }
    v.resize(int(n / 2));
    qFromBigEndian<quint16>(raw.constData(), n / 2, v.data());
}

// The engine's readers take the count themselves: peek it and check it against the bytes first.
static bool countFits(QDataStream& in, qint64 itemBytes, QString* why)
{
    const QByteArray head = in.device()->peek(4);
    if (head.size() < 4) {
        *why = QStringLiteral("cut inside a count");
        return false;
    }
    const qint32 n = qFromBigEndian<qint32>(head.constData());
    const qint64 left = in.device()->bytesAvailable() - 4;
    if (n < 0 || qint64(n) * itemBytes > left) {
        *why = QStringLiteral("count %1 exceeds the %2 bytes left").arg(n).arg(left);
        return false;
    }
    return true;
}

template <typename L>
void AnswerReader::engineList(L& out, qint64 itemBytes, const char* what)
{
    out.clear();
    if (!ok())
        return;
    QString why;
    if (!countFits(in, itemBytes, &why))
        return fail(why);
    in >> out;
    if (in.status() != QDataStream::Ok)
        fail(QStringLiteral("cut inside a %1").arg(QLatin1String(what)));
}

void AnswerReader::segments(QList<Segment>& out)
{
    engineList(out, 37, "segment");
}

void AnswerReader::speedings(QList<speeding>& out)
{
    engineList(out, 40, "speeding run");
}

AnswerVerdict AnswerReader::verdict() const
{
    AnswerVerdict v;
    if (!ok()) {
        v.brokenAt = done;
        v.reason = failure;
    } else if (!in.atEnd()) {
        v.brokenAt = done;
        v.reason = QStringLiteral("%1 bytes after the last object").arg(left());
    } else {
        v.complete = true;
    }
    return v;
}
